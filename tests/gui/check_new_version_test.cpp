/*
 * Drives the dialog that checks for a new version, from the click to the texts, colours and window
 * height it shows. A loopback server plays the web site: a test sets its answers, the scheduler
 * component fetches and stores them, and the dialog shows the component's state. The clock is
 * fixed and the settings folder is temporary, so results do not depend on the day or on earlier
 * runs. The server must exist before the component, whose setup contains the server's addresses.
 */
#include "gui/update/check_new_version_form.h"

#include "core/i18n/lang_texts.h"
#include "core/platform/settings_store.h"
#include "loopback_server.h"
#include "update/day_number.h"
#include "update/update_check_job.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <memory>

using namespace update;
using update::ui::TfmCheckNewVersion;

namespace {
const QString kRegPath = QStringLiteral("Software\\Velmora\\QuenbyApp");
// Time counted in days, half a day past a whole number. The value and its sum with 7 are exact in
// a double, so they can be compared for equality.
constexpr double kNow = 45000.5;
// The full window is 687 high; without the reasons it loses 265 and without the history another
// 263, which leaves 159.
constexpr int kSmallest = 687 - 265 - 263;
// Bold, italic, colour and size changes within three paragraphs, so that both the plain text and
// the formatting of the result can be checked.
const std::string kReasons =
    "{\\rtf1\\ansi{\\colortbl ;\\red0\\green0\\blue192;}\\fs24 {\\b Faster} "
    "conversion\\par\\fs20 1. \\cf1 Two covers\\cf0  are copied\\par "
    "2. {\\i Lyrics} are kept\\par}";
} // namespace

// Receives the addresses the dialog hands to the browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    // QDesktopServices calls this by its name, given as a string, so it has to stay a slot with
    // this name and a QUrl parameter.
    void open(const QUrl& url) { urls.append(url); }
};

// Each test starts with its own settings folder, server and component, made in init and dropped in
// cleanup. The dialog is not owned here; it is fetched anew through dialog() each time.
class CheckNewVersionTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> config_;
    std::unique_ptr<testsupport::LoopbackServer> server_;
    std::unique_ptr<UpdateCheckScheduler> component_;

    // Can be null as long as no dialog has been made, which is why cleanup asks first.
    TfmCheckNewVersion* dialog() { return ui::checkDialog(); }

    // Needs a running server, since the addresses are built from its own.
    UpdateCheckSetup setup() const {
        UpdateCheckSetup s;
        s.Active = false;
        s.CheckPeriod = 1;
        s.RegPath = kRegPath;
        s.ProgramName = QStringLiteral("Quenby");
        s.ProgramID = QStringLiteral("quenby-app");
        s.CurrentVersion = QStringLiteral("1.0");
        s.CurrentBuild = QStringLiteral("Build 64 from 8/29/12");
        // The number that the served latest and critical versions are measured against: 1000 and
        // 1000 mean up to date, 1001 and 900 an optional update, 900 and 1001 an old version.
        s.CurrentInternalVersion = 1000;
        s.VersionPath = server_->url(QStringLiteral("/cgi-bin/version"));
        s.WhatsNewPath = server_->url(QStringLiteral("/quenby-site/WhatsNew.txt"));
        s.ReasonsPath = server_->url(QStringLiteral("/quenby-site/reasons.rtf"));
        s.SitePath = server_->url(QStringLiteral("/quenby-site/"));
        s.DownloadPath = server_->url(QStringLiteral("/cgi-bin/download/quenby-dl-update.htm"));
        s.Now = [] { return kNow; };
        s.DialogHost = &ui::checkDialogHost();
        return s;
    }

    void makeComponent() { component_ = std::make_unique<UpdateCheckScheduler>(setup()); }

    // Answers with one tab-separated line that starts with the program's ID and ends with the
    // latest and the critical number. Serving a path again replaces its earlier answer, which lets
    // a test change the result between two checks.
    void serve(int latest, int critical, const std::string& reasons = kReasons) {
        server_->serve("/cgi-bin/version", "quenby-app\tq\t1.1\tBuild 70 from 1/2/13\t" +
                                               std::to_string(latest) + "\t" +
                                               std::to_string(critical) + "\r\n");
        server_->serve("/quenby-site/WhatsNew.txt", "1.1\r\n- faster");
        server_->serve("/quenby-site/reasons.rtf", reasons);
    }

    // Starts a check and runs the event loop until its job has finished, so callers can look at
    // the result at once.
    void checkNow() {
        component_->CheckNow();
        QTRY_VERIFY_WITH_TIMEOUT(component_->job()->isFinished(), 20000);
    }

    // Saves the window's picture when QUENBY_SCREENSHOTS names a folder.
    void screenshot(const QString& name) {
        const QString folder = qEnvironmentVariable("QUENBY_SCREENSHOTS");
        if (!folder.isEmpty())
            dialog()->grab().save(QDir(folder).filePath(name));
    }

private Q_SLOTS:
    void init() {
        config_ = std::make_unique<QTemporaryDir>();
        // Set before the component is made, so that a settings folder looked up from this variable
        // is already the temporary one.
        qputenv("XDG_CONFIG_HOME", config_->path().toLocal8Bit());
        server_ = std::make_unique<testsupport::LoopbackServer>();
        makeComponent();
    }

    // Runs after failed tests too. The dialog is hidden while its component still exists, and the
    // component goes before the server it has addresses of.
    void cleanup() {
        if (dialog())
            dialog()->hide();
        component_.reset();
        server_.reset();
        config_.reset();
    }

    void neverCheckedShowsQuestionMarksAndTheSmallestWindow() {
        component_->ShowCheckDialog();
        QVERIFY(dialog() && dialog()->isVisible());
        QCOMPARE(dialog()->lblLatestVersionValue->text(), QStringLiteral("???"));
        QCOMPARE(dialog()->lblLastCheckedValue->text(), QStringLiteral("???"));
        QCOMPARE(dialog()->lblErrorText->text(), QString());
        QCOMPARE(dialog()->lblProgramNameValue->text(), QStringLiteral("Quenby"));
        QCOMPARE(dialog()->lblInstalledVersionValue->text(),
                 QStringLiteral("1.0. Build 64 from 8/29/12"));
        // The value stands 5 pixels to the right of its caption, however wide the caption is.
        QCOMPARE(dialog()->lblProgramNameValue->x(),
                 dialog()->lblProgramName->x() + dialog()->lblProgramName->width() + 5);
        QCOMPARE(dialog()->height(), kSmallest);
        QCOMPARE(dialog()->windowTitle(), QStringLiteral("Check for a new version"));
        QCOMPARE(dialog()->btnCheckNewVersion->text(), QStringLiteral("Check new version"));
    }

    void theCheckButtonChecksAndTheDialogFollowsTheResult() {
        serve(1000, 1000);
        component_->ShowCheckDialog();
        QTest::mouseClick(dialog()->btnCheckNewVersion, Qt::LeftButton);
        // The click itself must have brought the dialog into this state, as the wait for the job
        // comes only afterwards.
        QVERIFY2(!dialog()->btnCheckNewVersion->isEnabled(), "no second click while checking");
        QCOMPARE(dialog()->lblErrorText->text(), QStringLiteral("Updating in progress..."));
        QCOMPARE(dialog()->lblErrorText->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        QTRY_VERIFY_WITH_TIMEOUT(component_->job()->isFinished(), 20000);
        QVERIFY(dialog()->btnCheckNewVersion->isEnabled());
        QCOMPARE(dialog()->lblErrorText->text(),
                 QStringLiteral("You have the latest version of the program."));
        QCOMPARE(dialog()->lblErrorText->palette().color(QPalette::WindowText), QColor(0, 128, 0));
        QCOMPARE(dialog()->lblLatestVersionValue->text(),
                 QStringLiteral("1.1. Build 70 from 1/2/13"));
        QVERIFY(dialog()->lblLastCheckedValue->text() != QStringLiteral("???"));
        QCOMPARE(dialog()->height(), kSmallest);
        QVERIFY(!dialog()->memReasonsForUpdating->isVisible());
        screenshot(QStringLiteral("check-latest-version.png"));
    }

    void anUpdateShowsTheFormattedReasonsAndTheHistory() {
        // 1001 is above the installed 1000 while the critical 900 is not, so the update is
        // optional. The check runs before the dialog is shown, which must then display the stored
        // result.
        serve(1001, 900);
        checkNow();
        component_->ShowCheckDialog();
        QCOMPARE(dialog()->lblErrorText->text(), QStringLiteral("An optional update exists"));
        QCOMPARE(dialog()->height(), 687);
        QVERIFY(dialog()->memReasonsForUpdating->isVisible());
        QVERIFY(dialog()->memProgramHistory->isVisible());
        QCOMPARE(dialog()->memProgramHistory->toPlainText(), QStringLiteral("1.1\n- faster"));
        QTextEdit* reasons = dialog()->memReasonsForUpdating;
        QCOMPARE(reasons->toPlainText(),
                 QStringLiteral("Faster conversion\n1. Two covers are copied\n2. Lyrics are kept"));
        QTextCursor cursor(reasons->document());
        // A cursor reports the format of the character before it: position 2 is the "a" of the
        // bold "Faster", position 10 an "n" in the plain "conversion".
        cursor.setPosition(2);
        QCOMPARE(cursor.charFormat().fontWeight(), int(QFont::Bold));
        cursor.setPosition(10);
        QVERIFY(cursor.charFormat().fontWeight() != int(QFont::Bold));
        QCOMPARE(dialog()->btnOK->y(), 655);
        screenshot(QStringLiteral("check-optional-update.png"));

        // The critical number 1001 alone makes the installed version old, although the latest is
        // given as 900. The empty reasons take away their box and 265 of the height, leaving 422
        // with the OK button at 390.
        serve(900, 1001, "");
        checkNow(); // the showing dialog follows by itself
        QCOMPARE(dialog()->lblErrorText->text(),
                 QStringLiteral("You have an old version of the program."));
        QCOMPARE(dialog()->lblErrorText->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QVERIFY(!dialog()->memReasonsForUpdating->isVisible());
        QCOMPARE(dialog()->height(), 687 - 265);
        QVERIFY(dialog()->memProgramHistory->geometry().bottom() < dialog()->btnOK->y());
        QCOMPARE(dialog()->btnOK->y(), 687 - 265 - 32);
    }

    void aFailedCheckHidesTheStoredValues() {
        serve(1000, 1000);
        checkNow();
        // The first check succeeded and left its values stored; this answer has no line that can
        // be parsed. The component keeps the old values, but the dialog must not show them beside
        // an error.
        server_->serve("/cgi-bin/version", "garbage");
        checkNow();
        component_->ShowCheckDialog();
        QCOMPARE(dialog()->lblErrorText->text(),
                 QStringLiteral("Error in program version values parsing."));
        QVERIFY(!component_->lastCheck().LatestCheckVersion.isEmpty());
        QCOMPARE(dialog()->lblLatestVersionValue->text(), QStringLiteral("???"));
        QCOMPARE(dialog()->lblLastCheckedValue->text(), QStringLiteral("???"));
    }

    void thePeriodIsChosenByCaption() {
        UpdateCheckSetup stored = setup();
        // A period of 2 is shown with the same caption as a period of 1, and merely showing the
        // dialog must not change the stored number.
        stored.CheckPeriod = 2;
        component_->setSetup(stored);
        component_->ShowCheckDialog();
        QComboBox* box = dialog()->cbCheckForNewVersion;
        QCOMPARE(box->count(), 5);
        QCOMPARE(box->currentText(), QStringLiteral("Every day"));
        QCOMPARE(component_->CheckPeriod(), 2);

        // Setting the index in code does not send activated, which Qt keeps for a choice by the
        // user, so the test sends it itself.
        box->setCurrentIndex(2);
        Q_EMIT box->activated(2);
        QCOMPARE(component_->CheckPeriod(), 7);

        // Captions in another language still find their periods.
        component_->applyTexts([](int key) {
            return key >= 1081 && key <= 1085 ? QStringLiteral("Periode %1").arg(key) : QString();
        });
        dialog()->RefreshView();
        // The choice of 7 days is kept while its caption changes: index 2 has the text of key 1081
        // + 2.
        QCOMPARE(box->currentText(), QStringLiteral("Periode 1083"));
        box->setCurrentIndex(4);
        Q_EMIT box->activated(4);
        QCOMPARE(component_->CheckPeriod(), 30);
        // With no caption left to match, the period falls back to 1.
        box->clear();
        Q_EMIT box->activated(-1);
        QCOMPARE(component_->CheckPeriod(), 1);
    }

    void aChosenPeriodStaysThroughTheChecksThatFollow() {
        // A period stored by an earlier run; the user picks another and checks at once.
        platform::SettingsStore(kRegPath).writeDWord(QStringLiteral("CheckPeriod"), 1);
        serve(1000, 1000);
        component_->ShowCheckDialog();
        QComboBox* box = dialog()->cbCheckForNewVersion;
        QCOMPARE(box->currentText(), QStringLiteral("Every day"));
        box->setCurrentIndex(2);
        Q_EMIT box->activated(2);
        QTest::mouseClick(dialog()->btnCheckNewVersion, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(component_->job()->isFinished(), 20000);
        QCOMPARE(component_->CheckPeriod(), 7);
        QCOMPARE(box->currentText(), QStringLiteral("Every week"));
        // The next check is a week away, and the choice is what the next start reads.
        QCOMPARE(component_->lastCheck().DateNextCheck, kNow + 7);
        // A second check must not bring back the 1 that was stored at the start. The default of 0
        // in the last line would reveal a value that was never written.
        checkNow();
        QCOMPARE(component_->CheckPeriod(), 7);
        QCOMPARE(platform::SettingsStore(kRegPath).readInt(QStringLiteral("CheckPeriod"), 0), 7);
    }

    void theButtonsOpenTheSiteAndTheDownloadPage() {
        UrlCatcher catcher;
        // Takes over http addresses for the length of the clicks, so no browser is started.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
        component_->ShowCheckDialog();
        QTest::mouseClick(dialog()->btnVisitWebSite, Qt::LeftButton);
        QTest::mouseClick(dialog()->btnDownloadNewVersion, Qt::LeftButton);
        // The handler is removed before the catcher goes out of scope. No check stands between
        // setting and removing it, since a failing one would return early and leave a dangling
        // handler.
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QCOMPARE(catcher.urls.size(), 2);
        QVERIFY(catcher.urls[0].path().endsWith(QStringLiteral("/quenby-site/")));
        QVERIFY(catcher.urls[1].path().endsWith(QStringLiteral("quenby-dl-update.htm")));
        QTest::mouseClick(dialog()->btnOK, Qt::LeftButton);
        QVERIFY(!dialog()->isVisible());
    }

    // Only two texts are set; the web site button, which has none in the table, keeps its English
    // caption.
    void captionsFollowTheTextTable() {
        i18n::langTexts().setText(1069, QStringLiteral("Nach neuer Version suchen"));
        i18n::langTexts().setText(1074, QStringLiteral("Schließen"));
        component_->ShowCheckDialog();
        QCOMPARE(dialog()->windowTitle(), QStringLiteral("Nach neuer Version suchen"));
        QCOMPARE(dialog()->btnOK->text(), QStringLiteral("Schließen"));
        QCOMPARE(dialog()->btnOK->accessibleName(), QStringLiteral("Schließen"));
        QCOMPARE(dialog()->btnVisitWebSite->text(), QStringLiteral("Visit Web-site"));
        // The table is shared by the whole program, and other tests expect the English captions.
        i18n::langTexts().clear();
    }

    void everyControlHasAnAccessibleName() {
        component_->ShowCheckDialog();
        const auto widgets = dialog()->findChildren<QWidget*>();
        // The name prefixes pick out the form's own labels, buttons, text boxes and combo box;
        // helper widgets that Qt creates inside them under other names are passed over.
        for (QWidget* widget : widgets) {
            if (widget->objectName().startsWith(u"lbl") ||
                widget->objectName().startsWith(u"btn") ||
                widget->objectName().startsWith(u"mem") || widget->objectName().startsWith(u"cb"))
                QVERIFY2(!widget->accessibleName().isEmpty(), qPrintable(widget->objectName()));
        }
    }
};

// Widgets need a full application object, which this macro creates.
QTEST_MAIN(CheckNewVersionTest)
#include "check_new_version_test.moc"
