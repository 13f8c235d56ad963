/*
 * Builds the main window against a loopback HTTP server and checks what its update component does
 * with it. The fixture stores the server's address in the settings first, because the window reads
 * it while it is being constructed. The tests then reach the scheduler as a child of the window,
 * wait on its job, and judge the outcome by the requests the server counted, the state of the
 * dialog and the settings left behind once the window is gone.
 */
#include "core/platform/program_settings.h"
#include "core/platform/settings_store.h"
#include "gui/app/main_window.h"
#include "gui/update/check_new_version_form.h"
#include "update/day_number.h"
#include "update/update_check_job.h"
#include "update/update_check_scheduler.h"

#include "find_child.h"
#include "loopback_server.h"
#include "test_home.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

#include <memory>

using platform::SettingsStore;
using update::TUpdateState;

// The main window's update component: its addresses on the ServerURL setting, the scheduled
// check at start, Help > Check new version..., and what it leaves in the settings.
class MainWindowUpdateTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> home_;
    std::unique_ptr<testsupport::LoopbackServer> server_;

    // The message callback does nothing, so no message box can stop a test, and the empty argument
    // list keeps the window from acting on command-line arguments.
    TfmServices services() {
        TfmServices s = TfmServices::standard();
        s.message = [](QMessageBox::Icon, const QString&, const QString&) {};
        s.arguments.clear();
        return s;
    }

private Q_SLOTS:
    void init() {
        home_ = std::make_unique<TestHome>();
        server_ = std::make_unique<testsupport::LoopbackServer>();
        server_->serve("/cgi-bin/version",
                       "quenby-app\tq\t1.0\tBuild 64 from 8/29/12\t1000\t1000\r\n");
        SettingsStore store(platform::kProgramSettingsKey);
        // Written before a test builds its window. The slash ends the base address, and the start
        // test expects paths such as /cgi-bin/version directly after it.
        store.writeString(QStringLiteral("ServerURL"), server_->base() + u'/');
        store.writeString(QStringLiteral("CheckInterval"), QStringLiteral("1"));
    }

    // The dialog is reached through a global accessor and is only hidden here, so a later test
    // that expects it to be visible cannot pass on one left open.
    void cleanup() {
        if (update::ui::checkDialog())
            update::ui::checkDialog()->hide();
        server_.reset();
        home_.reset();
    }

    void theStartChecksOnScheduleAgainstTheServerSetting() {
        auto window = std::make_unique<MainWindow>(services());
        QVERIFY(window->startedUp());
        // The identifier the window made and stored at its start.
        const QString userId =
            SettingsStore(platform::kProgramSettingsKey).readString(QStringLiteral("UserID"));
        QVERIFY(!userId.isEmpty());
        update::UpdateCheckScheduler& component = *child<update::UpdateCheckScheduler>(*window);
        const update::UpdateCheckSetup& setup = component.setup();
        QCOMPARE(setup.VersionPath, server_->url(QStringLiteral("/cgi-bin/version")));
        QCOMPARE(setup.SitePath, server_->url(QStringLiteral("/quenby-site/")));
        QCOMPARE(setup.DownloadPath,
                 server_->url(QStringLiteral("/cgi-bin/download/quenby-dl-update.htm")));
        QCOMPARE(setup.ReasonsPath, server_->url(QStringLiteral("/quenby-site/reasons.rtf")));
        QCOMPARE(setup.WhatsNewPath, server_->url(QStringLiteral("/quenby-site/WhatsNew.txt")));
        QCOMPARE(setup.UserHash, userId);
        // The job exists as soon as the window does and first waits out its delay of one second,
        // so the state is already usChecking although no request has been answered.
        QVERIFY(component.job());
        QCOMPARE(component.job()->params().DelaySeconds, 1);
        QCOMPARE(component.lastCheck().State, TUpdateState::usChecking);

        QTRY_VERIFY_WITH_TIMEOUT(component.job()->isFinished(), 20000);
        QCOMPARE(component.lastCheck().State, TUpdateState::usLatestVersion);
        QCOMPARE(server_->targets().size(), size_t(1));
        // Spaces in the build text are percent-encoded while its slashes stay: "Build 64 from
        // 8/29/12" is sent as "Build%2064%20from%208/29/12".
        QCOMPARE(server_->targets().front(),
                 "/cgi-bin/version?prog=quenby-app&version=1.0&build=Build%2064%20from%208/29/12"
                 "&internal=1000&hash=" +
                     userId.toStdString());
        // The settings are read only after the window is destroyed, so values written on closing
        // count too. The references component and setup must not be used from here on.
        window.reset();

        const SettingsStore store(platform::kProgramSettingsKey);
        QCOMPARE(store.dwordValue(QStringLiteral("CheckPeriod")), std::optional<std::uint32_t>(1));
        QCOMPARE(store.dwordValue(QStringLiteral("LatestInternalVersion")),
                 std::optional<std::uint32_t>(1000));
        QVERIFY(store.binaryValue(QStringLiteral("DateCheck")).has_value());
        const SettingsStore record(QStringLiteral("Software\\Kestrane\\Quenby"));
        QCOMPARE(record.stringValue(QStringLiteral("Version")), std::optional<QString>("1.0"));
        QCOMPARE(record.stringValue(QStringLiteral("InternalBuild")),
                 std::optional<QString>("1000"));
    }

    void theHelpCommandShowsTheDialogWithoutChecking() {
        auto window = std::make_unique<MainWindow>(services());
        // The scheduled check is not wanted here.
        child<update::UpdateCheckScheduler>(*window)->job()->requestInterruption();
        QTRY_VERIFY_WITH_TIMEOUT(child<update::UpdateCheckScheduler>(*window)->job()->isFinished(),
                                 5000);
        child<QAction>(*window, "mnCheckNewVersion")->trigger();
        QVERIFY(update::ui::checkDialog() && update::ui::checkDialog()->isVisible());
        QCOMPARE(update::ui::checkDialog()->component(),
                 child<update::UpdateCheckScheduler>(*window));
        QCOMPARE(update::ui::checkDialog()->lblProgramNameValue->text(), QStringLiteral("Quenby"));
        // Covers both halves of the test: the scheduled job was interrupted during its delay, and
        // opening the dialog sent nothing by itself.
        QCOMPARE(server_->totalRequests(), 0);
    }

    void closingWhileTheServerNeverAnswersIsQuick() {
        // Declared before the window so that it outlives it. Its address replaces the one init()
        // stored.
        testsupport::SilentServer silent;
        SettingsStore(platform::kProgramSettingsKey)
            .writeString(QStringLiteral("ServerURL"), silent.url(QString()));
        auto window = std::make_unique<MainWindow>(services());
        child<update::UpdateCheckScheduler>(*window)->CheckNow();
        // Gives the check time to get under way, so that destroying the window has to abandon a
        // running job. The clock starts after this wait.
        QTest::qWait(500);
        QElapsedTimer clock;
        clock.start();
        window.reset();
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    }
};

QTEST_MAIN(MainWindowUpdateTest)
#include "main_window_update_test.moc"
