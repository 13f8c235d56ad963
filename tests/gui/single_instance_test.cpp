// One window per desktop session: a second start of the real program hands its files to the
// running window over a private session bus and ends; without a bus, or without an answer, a
// start is a window of its own.

#include "core/i18n/lang_texts.h"
#include "core/i18n/language_file.h"
#include "core/list/input_list.h"
#include "core/platform/program_settings.h"
#include "core/platform/settings_store.h"
#include "gui/app/hand_over.h"
#include "gui/app/main_window.h"
#include "gui/app/single_instance.h"
#include "gui/conversion/finish_dialog.h"

#include "find_child.h"
#include "test_home.h"

#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Generous for a loaded machine; every wait ends as soon as its condition holds.
constexpr int kWaitMs = 60000;

QString fixture(const QString& name) {
    return QDir(qEnvironmentVariable("QUENBY_FIXTURES")).filePath(name);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList listed(const MainWindow& window) {
    QStringList paths;
    for (int row = 0; row < window.inputList().count(); ++row)
        paths << window.inputList().entry(row).FileName;
    return paths;
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> home_;
    std::unique_ptr<QTemporaryDir> work_;
    std::unique_ptr<MainWindow> window_;
    int finishes_ = 0;

    MainWindow& makeWindow() {
        TfmServices s = TfmServices::standard();
        s.message = [](QMessageBox::Icon, const QString&, const QString&) {};
        s.execDialog = [this](QDialog& dialog) {
            if (qobject_cast<FinishDialog*>(&dialog))
                ++finishes_;
            return int(QDialog::Accepted);
        };
        s.arguments = {};
        window_ = std::make_unique<MainWindow>(s);
        return *window_;
    }

    QString source(const QString& fixtureName, const QString& name) {
        const QString path = work_->filePath(name);
        if (!QFile::copy(fixture(fixtureName), path))
            qFatal("cannot copy fixture %s", qPrintable(fixtureName));
        return path;
    }

    // Starts the real program in the work folder, as a file manager's "Open with" does.
    void startSecond(QProcess& second, const QStringList& arguments) {
        second.setWorkingDirectory(work_->path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home_->path());
        env.insert("XDG_CONFIG_HOME", home_->filePath(".config"));
        second.setProcessEnvironment(env);
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(QStringLiteral(QUENBY_PROGRAM), arguments);
        QVERIFY(second.waitForStarted(kWaitMs));
    }

    // Waits with the event loop running, so that this window answers the second start.
    void expectEndsAtOnce(QProcess& second) {
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, kWaitMs);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
        QVERIFY(i18n::loadLanguageFile(qEnvironmentVariable("QUENBY_SOURCE_DIR") + "/lang/",
                                       QStringLiteral("English"), i18n::langTexts()));
    }

    void init() {
        home_ = std::make_unique<TestHome>();
        work_ = std::make_unique<QTemporaryDir>();
        QVERIFY(home_->isValid() && work_->isValid());
        finishes_ = 0;
    }

    void cleanup() {
        window_.reset();
        home_.reset();
    }

    void aSecondStartHandsItsFilesToTheRunningWindowAndEnds() {
        MainWindow& window = makeWindow();
        window.show();
        window.showMinimized();
        SingleInstance first;
        QCOMPARE(first.start({}), SingleInstance::Role::First);
        WindowHandOver handOver(window);
        first.setReceiver([&handOver](const QStringList& arguments) { handOver.take(arguments); });

        const QString one = source("aac_stereo_44100.m4a", "one.m4a");
        const QString two = source("alac16.m4a", "two.M4B");
        QFile(work_->filePath("notes.txt")).open(QIODevice::WriteOnly);
        // Names relative to the second start's folder, which the first window does not share;
        // the text file is left out as a drop leaves it.
        QProcess second;
        startSecond(second, {"one.m4a", "two.M4B", "notes.txt"});
        expectEndsAtOnce(second);
        QTRY_COMPARE_WITH_TIMEOUT(listed(window), QStringList({one, two}), kWaitMs);
        QVERIFY2(!window.isMinimized(), "the window comes to the front");

        // A start without files only brings the window to the front; one with a file listed
        // already adds nothing.
        window.showMinimized();
        QProcess third;
        startSecond(third, {one});
        expectEndsAtOnce(third);
        QTRY_VERIFY_WITH_TIMEOUT(!window.isMinimized(), kWaitMs);
        QCOMPARE(listed(window), QStringList({one, two}));
    }

    void aConversionHandedOverWaitsUntilTheWindowIsIdle() {
        MainWindow& window = makeWindow();
        window.show();
        SingleInstance first;
        QCOMPARE(first.start({}), SingleInstance::Role::First);
        WindowHandOver handOver(window);
        first.setReceiver([&handOver](const QStringList& arguments) { handOver.take(arguments); });

        // A question the user has not answered yet: nothing starts under it.
        QMessageBox question(QMessageBox::Question, "Quenby", "Still there?", QMessageBox::Ok,
                             &window);
        question.setWindowModality(Qt::ApplicationModal);
        question.show();
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() == &question, kWaitMs);

        const QString book = source("aac_stereo_44100.m4a", "book.m4a");
        const QString wav = work_->filePath("book.wav");
        QProcess second;
        startSecond(second, {"/convert", "WAV", "book.m4a"});
        expectEndsAtOnce(second);
        QTRY_COMPARE_WITH_TIMEOUT(handOver.waitingConversions(), 1, kWaitMs);
        // Long enough for the window to look several times whether it may start.
        QTest::qWait(1000);
        QCOMPARE(handOver.waitingConversions(), 1);
        QVERIFY(!QFileInfo::exists(wav));
        QVERIFY(listed(window).isEmpty());

        question.accept();
        QTRY_COMPARE_WITH_TIMEOUT(handOver.waitingConversions(), 0, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(finishes_, 1, kWaitMs);
        QCOMPARE(listed(window), QStringList({book}));
        QCOMPARE(window.inputList().entry(0).Status, EntryStatus::Converted);
        QCOMPARE(child<QComboBox>(window, "cbOutputFormat")->currentIndex(), 0);
        QVERIFY(QFileInfo(wav).size() > 44);
    }

    // Two starts at the same moment, each with a file to convert: the bus gives the name to one
    // of them; the other hands its conversion over and ends, and the one window converts both
    // files, each to the bytes quenby-cli writes for it.
    void twoStartsAtTheSameMomentMakeOneWindowThatConvertsBoth() {
        // A finish dialog would wait for an answer between the two conversions.
        platform::SettingsStore(platform::kProgramSettingsKey)
            .writeBool(QStringLiteral("ShowMessage"), false);
        const QStringList sources{source("aac_stereo_44100.m4a", "one.m4a"),
                                  source("alac16.m4a", "two.m4a")};
        QProcess a;
        QProcess b;
        startSecond(a, {"/convert", "WAV", "one.m4a"});
        startSecond(b, {"/convert", "WAV", "two.m4a"});
        QTRY_VERIFY_WITH_TIMEOUT(
            a.state() == QProcess::NotRunning || b.state() == QProcess::NotRunning, kWaitMs);
        QProcess& ended = a.state() == QProcess::NotRunning ? a : b;
        QProcess& window = &ended == &a ? b : a;
        QCOMPARE(ended.exitStatus(), QProcess::NormalExit);
        QCOMPARE(ended.exitCode(), 0);
        QVERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(
            single_instance::kServiceName));

        const QString whole = work_->filePath("cli");
        QVERIFY(QDir().mkpath(whole));
        QProcess cli;
        cli.start(QStringLiteral(QUENBY_CLI),
                  QStringList{"--format", "wav", "--output-dir", whole} + sources);
        QVERIFY(cli.waitForFinished(kWaitMs));
        QCOMPARE(cli.exitCode(), 0);
        // An output appears under its name only once it is complete.
        for (const char* name : {"one.wav", "two.wav"}) {
            const QByteArray expected = readFile(QDir(whole).filePath(name));
            QVERIFY2(expected.size() > 44, name);
            QTRY_VERIFY2_WITH_TIMEOUT(readFile(work_->filePath(name)) == expected, name, kWaitMs);
        }
        QVERIFY2(window.state() != QProcess::NotRunning, "the window stays");
        window.kill();
        QVERIFY(window.waitForFinished(kWaitMs));
    }

    void withoutABusOrAnAnswerAStartIsAWindowOfItsOwn() {
        QDBusConnection none =
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "none");
        QVERIFY(!none.isConnected());
        SingleInstance noBus(none);
        QCOMPARE(noBus.start({"/tmp/a.m4a"}), SingleInstance::Role::Alone);
        QDBusConnection::disconnectFromBus("none");

        // The first window owns the name but cannot answer: it runs on this thread, which waits
        // for the answer.
        QDBusConnection firstBus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, "first");
        QDBusConnection laterBus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, "later");
        {
            SingleInstance first(firstBus);
            QCOMPARE(first.start({}), SingleInstance::Role::First);
            SingleInstance later(laterBus);
            QCOMPARE(later.start({"/tmp/a.m4a"}), SingleInstance::Role::Alone);
            QVERIFY(firstBus.interface()->isServiceRegistered(single_instance::kServiceName));
        }
        // A first window that ends gives the name up for the next start.
        QVERIFY(!laterBus.interface()->isServiceRegistered(single_instance::kServiceName));
        QDBusConnection::disconnectFromBus("first");
        QDBusConnection::disconnectFromBus("later");
    }
};

QTEST_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
