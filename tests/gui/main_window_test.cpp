/*
 * Builds real main windows against a settings store in a temporary home, works them through their
 * child widgets, and checks what they show and what they leave stored. A typical test seeds the
 * store, creates the window, which reads its settings while being constructed, changes something,
 * destroys the window and reads the store again. That destruction has to come before the final
 * reads, because totals, sizes and choices are written as the window goes. Message boxes are
 * recorded in a list shared by the fixture, so nothing waits for a user. The later tests also
 * cover the ways the program ends and how the progress window follows the main one.
 */
#include "core/platform/program_settings.h"
#include "core/platform/settings_store.h"
#include "core/platform/system_version.h"
#include "core/util/string_utils.h"
#include "gui/app/main_window.h"
#include "gui/app/signal_closer.h"
#include "gui/conversion/conversion_run.h"
#include "gui/progress/progress_form.h"
#include "gui/update/check_new_version_form.h"
#include "gui/update/news_window.h"
#include "update/update_check_scheduler.h"

#include "find_child.h"
#include "progress_window.h"
#include "test_home.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <csignal>
#include <cstdlib>
#include <memory>

using platform::SettingsStore;

namespace {

// A message box the window asked for, recorded instead of shown, so that a test can check its
// icon, caption and text afterwards.
struct Message {
    QMessageBox::Icon icon;
    QString caption;
    QString text;
};

QString stored(const QString& name) {
    return SettingsStore(platform::kProgramSettingsKey)
        .stringValue(name)
        .value_or(QStringLiteral("<none>"));
}

} // namespace

// Qt Test runs each test slot between init() and cleanup() on this one object, so whatever a test
// must not inherit has to be renewed in init().
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // Has to outlive the windows of a test, because their destructors still write settings. The
    // windows are locals of the test function, so they are gone before cleanup() drops the home,
    // even when a failed check returns early.
    std::unique_ptr<TestHome> home_;
    // Filled in the order the messages are raised, through the callback made in services().
    QList<Message> messages_;

    // The real audio library and processor, with message boxes answered at once.
    TfmServices services() {
        TfmServices s = TfmServices::standard();
        // The callback holds a pointer to this fixture and is copied along with the services, so a
        // window must not outlive the test object.
        s.message = [this](QMessageBox::Icon icon, const QString& caption, const QString& text) {
            messages_.append({icon, caption, text});
        };
        // The window starts without arguments, whatever the test program itself was called with.
        s.arguments.clear();
        return s;
    }

    // Seeds the store with text values. Call it before creating the window, which reads them
    // during construction; if a name is given twice, the later value stays.
    void writeSettings(const QList<std::pair<QString, QString>>& values) {
        SettingsStore store(platform::kProgramSettingsKey);
        for (const auto& [name, value] : values)
            store.writeString(name, value);
    }

    // What the window counts when its run reports converted files.
    static void countConverted(MainWindow& window, int files) {
        // Emits the run's own signal from outside, so the window's total grows without any file
        // being converted.
        for (int i = 0; i < files; ++i)
            Q_EMIT child<ConversionRun>(window)->fileConverted();
    }

    // Has to name the file the settings store uses inside the test's home: one test plants a
    // damaged file here, another checks that no file appeared.
    QString iniPath() const { return home_->filePath(".config/Velmora/QuenbyApp.ini"); }

    // Messages other than the one a machine without sound gives.
    QStringList unexpectedMessages() const {
        // Whether the sound message comes depends on the machine, so tests using the real audio
        // output compare this list and not messages_. The filter matches the whole text.
        QStringList texts;
        for (const Message& m : messages_) {
            if (m.text != QLatin1String("Error initializing audio!"))
                texts << m.text;
        }
        return texts;
    }

private Q_SLOTS:
    void init() {
        // A fresh home for each test keeps stored settings from leaking into the next one. If the
        // check below fails, Qt Test skips the test function.
        home_ = std::make_unique<TestHome>();
        QVERIFY(home_->isValid());
        messages_.clear();
    }

    void cleanup() { home_.reset(); }

    void firstRunWritesEveryDefault() {
        auto window = std::make_unique<MainWindow>(services());
        QVERIFY(window->startedUp());
        QCOMPARE(window->windowTitle(), QStringLiteral("Quenby 1.0"));
        QCOMPARE(window->size(), QSize(950, 670));
        QCOMPARE(window->pos(), QPoint(0, 0));
        QCOMPARE(child<QComboBox>(*window, "cbOutputFormat")->currentText(), QStringLiteral("MP3"));
        QCOMPARE(window->outputFolderIndex(), 0);
        QVERIFY(!child<QLineEdit>(*window, "edOutputFolder")->isEnabled());
        QCOMPARE(child<QLineEdit>(*window, "edOutputFolder")->text(),
                 QDir(home_->filePath("Music")).absolutePath());
        QCOMPARE(window->language(), QStringLiteral("English"));
        QVERIFY(child<ConversionRun>(*window)->idle());
        QCOMPARE(child<QLabel>(*window, "labTime")->text(), QStringLiteral("00:00"));

        // The identifier is on disk right after the start, before any exit, and the update
        // check sends it.
        const QString userId = stored("UserID");
        // The value cannot be known beforehand, so its form is checked here, and the same value is
        // expected again after the exit.
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(userId).hasMatch());
        QCOMPARE(child<update::UpdateCheckScheduler>(*window)->setup().UserHash, userId);

        window->show();
        // Lets the event loop handle the events from showing the window before it is closed.
        QTest::qWait(50);
        window->close();
        QVERIFY(!window->isVisible());
        // Closing has only hidden the window; the values below are complete once it is destroyed.
        window.reset();

        // Numbers are compared as decimal text, the form stored() returns. OutputFormat 1 is the
        // index of the MP3 entry seen above.
        const QList<std::pair<const char*, QString>> expected = {
            {"FolderIndex", "0"},
            {"OutputFolder", QDir(home_->filePath("Music")).absolutePath()},
            {"UserID", userId},
            {"Left", "0"},
            {"Top", "0"},
            {"Width", "950"},
            {"Height", "670"},
            {"Column0Width", "380"},
            {"Column1Width", "60"},
            {"Column2Width", "100"},
            {"Column3Width", "100"},
            {"Column4Width", "100"},
            {"ExecPath", QCoreApplication::applicationFilePath()},
            {"Build", "1000"},
            {"ProgramVersion", "1.0"},
            {"Language", "English"},
            {"Windows", platform::SystemVersionText()},
            {"AllowSendBug", "1"},
            {"TotalTags2", "0"},
            {"TotalTags", "0"},
            {"TotalFiles", "0"},
            {"OutputFormat", "1"},
            {"flFirst", "1"},
        };
        for (const auto& [name, value] : expected)
            QCOMPARE(stored(name), value);
        // Neither value is created by a first run. An existing Clear is a different case: the next
        // test stores 1 and finds 0 after the exit.
        QCOMPARE(stored("Clear"), QStringLiteral("<none>"));
        QVERIFY(stored("CheckInterval") == QStringLiteral("<none>"));
#if defined(__x86_64__)
        QVERIFY(!stored("ProcessorName").isEmpty());
        QCOMPARE(stored("ProcessorVendor").size(), 12);
        QVERIFY(stored("ProcessorFrequency").toInt() > 0);
#endif
        QCOMPARE(unexpectedMessages(), QStringList());
    }

    // The seeded values differ from what a first run would store, so a setting that was not read
    // shows up as a mismatch.
    void storedValuesAreReadAndWrittenBack() {
        writeSettings({{"FolderIndex", "1"},
                       {"OutputFolder", "/data/out"},
                       {"CheckInterval", "7"},
                       {"UserID", "0123456789abcdef0123456789abcdef"},
                       {"Language", "German"},
                       {"Left", "30"},
                       {"Top", "40"},
                       {"Width", "800"},
                       {"Height", "500"},
                       {"Column0Width", "200"},
                       {"Column1Width", "77"},
                       {"Column2Width", "111"},
                       {"Column3Width", "122"},
                       {"Column4Width", "133"},
                       {"TotalFiles", "42"},
                       {"AllowSendBug", "0"},
                       {"OutputFormat", "0"},
                       {"Clear", "1"}});
        {
            // A value the update component keeps, in its own kind, must survive the exit.
            SettingsStore store(platform::kProgramSettingsKey);
            store.writeDWord("CheckPeriod", 14);
            // This QByteArray constructor stops at the first zero byte, so the sample has none and
            // keeps its full 8 bytes.
            store.writeBinary("DateCheck", QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08"));
        }

        auto window = std::make_unique<MainWindow>(services());
        QCOMPARE(window->outputFolderIndex(), 1);
        QVERIFY(child<QLineEdit>(*window, "edOutputFolder")->isEnabled());
        QCOMPARE(child<QLineEdit>(*window, "edOutputFolder")->text(), QStringLiteral("/data/out"));
        const update::UpdateCheckScheduler* updateCheck =
            child<update::UpdateCheckScheduler>(*window);
        QCOMPARE(updateCheck->setup().CheckInterval, 7);
        QCOMPARE(updateCheck->setup().UserHash, QStringLiteral("0123456789abcdef0123456789abcdef"));
        QCOMPARE(window->language(), QStringLiteral("German"));
        QCOMPARE(window->pos(), QPoint(30, 40));
        QCOMPARE(window->size(), QSize(800, 500));
        const QHeaderView* header = child<QTreeView>(*window, "tree")->header();
        QCOMPARE(header->sectionSize(0), 200);
        QCOMPARE(header->sectionSize(1), 60); // never restored
        QCOMPARE(header->sectionSize(2), 111);
        QCOMPARE(header->sectionSize(3), 122);
        QCOMPARE(header->sectionSize(4), 133);
        QCOMPARE(child<QComboBox>(*window, "cbOutputFormat")->currentIndex(), 0);

        // 42 read, and 3 converted now.
        countConverted(*window, 3);
        // Column 1 is saved on exit although it is not restored at the start. 90 differs from both
        // the stored 77 and the default 60, so finding it later proves that the current width was
        // written.
        child<QTreeView>(*window, "tree")->header()->resizeSection(1, 90);
        window->setOutputFolderIndex(0);
        child<QComboBox>(*window, "cbOutputFormat")->setCurrentIndex(1);
        window->setGeometry(QRect(50, 60, 640, 480));
        window.reset();

        // 42 from the store plus the 3 signals sent above.
        QCOMPARE(stored("TotalFiles"), QStringLiteral("45"));
        QCOMPARE(stored("Column1Width"), QStringLiteral("90"));
        QCOMPARE(stored("Clear"), QStringLiteral("0"));
        QCOMPARE(stored("AllowSendBug"), QStringLiteral("0"));
        QCOMPARE(stored("FolderIndex"), QStringLiteral("0"));
        QCOMPARE(stored("OutputFormat"), QStringLiteral("1"));
        QCOMPARE(stored("Language"), QStringLiteral("German"));
        QCOMPARE(stored("CheckInterval"), QStringLiteral("7"));
        QCOMPARE(stored("Width"), QStringLiteral("640"));
        QCOMPARE(stored("Height"), QStringLiteral("480"));
        SettingsStore store(platform::kProgramSettingsKey);
        // Read back through the typed calls, so a value rewritten as plain text or changed on exit
        // would be noticed.
        QCOMPARE(store.dwordValue("CheckPeriod"), std::optional<std::uint32_t>(14));
        QCOMPARE(store.binaryValue("DateCheck"),
                 std::optional<QByteArray>(QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08")));
    }

    // Each bad value falls back on its own, without spoiling the others. Text that is only partly
    // a number is refused whole: "6 70" gives the height 670 and not 6, and "1e3" counts as 0 and
    // not 1000. A well-formed number can be refused as well: OutputFormat 7 gives index 1.
    void unusableValuesReadAsDefaults() {
        writeSettings({{"FolderIndex", "x"},
                       {"Language", ""},
                       {"Width", "abc"},
                       {"Height", "6 70"},
                       {"OutputFormat", "7"},
                       {"UserID", ""},
                       {"TotalFiles", "1e3"},
                       {"AllowSendBug", "yes"},
                       {"Column0Width", "-"}});
        {
            MainWindow window(services());
            QCOMPARE(window.outputFolderIndex(), 0);
            QCOMPARE(window.language(), QStringLiteral("English"));
            QCOMPARE(window.size(), QSize(950, 670));
            QCOMPARE(child<QComboBox>(window, "cbOutputFormat")->currentIndex(), 1);
            // Read while the window still exists, because a replacement identifier is stored
            // during the start and does not wait for the exit.
            QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(stored("UserID")).hasMatch());
            QCOMPARE(child<QTreeView>(window, "tree")->header()->sectionSize(0), 380);
        }
        // The window was destroyed at the end of the block, and the defaults it used have replaced
        // the unusable text.
        QCOMPARE(stored("TotalFiles"), QStringLiteral("0"));
        QCOMPARE(stored("AllowSendBug"), QStringLiteral("1"));
    }

    void garbledSettingsFileGivesDefaults() {
        QVERIFY(QDir().mkpath(QFileInfo(iniPath()).path()));
        QFile file(iniPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A hex escape runs on for as long as hex digits follow. The W after \xfe ends it; a
        // letter from a to f in that place would become part of the escape.
        static const char kGarbage[] = "[General\n\0\xff\xfeWidth\n=1\n[[x]]]\nHeight==\x80\n";
        // The length is passed because the text contains a zero byte, where a plain C string would
        // end. The subtracted 1 is the terminator.
        QByteArray garbage(kGarbage, sizeof kGarbage - 1);
        // The cast keeps the low byte of i * 131: 0, 131, then 262 - 256 = 6, and so on. As 131 is
        // odd, the first 256 steps produce every byte value once, and the data is the same on each
        // run.
        for (int i = 0; i < 2000; ++i)
            garbage.append(static_cast<char>(i * 131));
        file.write(garbage);
        file.close();

        auto window = std::make_unique<MainWindow>(services());
        QVERIFY(window->startedUp());
        QCOMPARE(window->size(), QSize(950, 670));
        QCOMPARE(window->language(), QStringLiteral("English"));
        QCOMPARE(child<QComboBox>(*window, "cbOutputFormat")->currentIndex(), 1);
        window.reset();
        // The exit leaves a store that can be read again, in spite of the damaged file it started
        // from.
        QCOMPARE(stored("Width"), QStringLiteral("950"));
        QCOMPARE(stored("flFirst"), QStringLiteral("1"));
    }

    // The window is closed and destroyed while still maximised. The stored position and size must
    // stay those of the normal window, or the next start would open it at screen size; the column
    // widths are saved as usual.
    void maximisedWindowKeepsItsStoredGeometry() {
        writeSettings({{"Left", "10"}, {"Top", "20"}, {"Width", "700"}, {"Height", "500"}});
        auto window = std::make_unique<MainWindow>(services());
        window->showMaximized();
        QTest::qWait(50);
        QVERIFY(window->isMaximized());
        window->close();
        window.reset();
        QCOMPARE(stored("Left"), QStringLiteral("10"));
        QCOMPARE(stored("Top"), QStringLiteral("20"));
        QCOMPARE(stored("Width"), QStringLiteral("700"));
        QCOMPARE(stored("Height"), QStringLiteral("500"));
        QCOMPARE(stored("Column0Width"), QStringLiteral("380"));
    }

    void wrongAudioLibraryEndsBeforeAnySetting() {
        TfmServices s = services();
        bool initialised = false;
        s.audioVersionMatches = [] { return false; };
        // Assigns and returns true in one expression, so the flag records that the output was
        // tried. The start must stop at the version check before getting here.
        s.initAudioOutput = [&] { return initialised = true; };
        auto window = std::make_unique<MainWindow>(s);
        // Construction still completes after the refusal; callers have to ask startedUp() before
        // using the window.
        QVERIFY(!window->startedUp());
        QVERIFY(!initialised);
        QCOMPARE(messages_.size(), 1);
        QCOMPARE(messages_[0].icon, QMessageBox::Critical);
        QCOMPARE(messages_[0].caption, QStringLiteral("Error"));
        QCOMPARE(messages_[0].text, QStringLiteral("An incorrect version of BASS.DLL was loaded"));
        window.reset();
        // Checked after the destruction, so neither the start nor the exit of a refused window may
        // create the settings file.
        QVERIFY(!QFileInfo::exists(iniPath()));
    }

    // Unlike a wrong library version, this failure does not stop the start. Forcing it gives
    // exactly one message on machines with and without sound.
    void failedAudioInitialisationIsReportedAndStartGoesOn() {
        TfmServices s = services();
        s.initAudioOutput = [] { return false; };
        auto window = std::make_unique<MainWindow>(s);
        QVERIFY(window->startedUp());
        QCOMPARE(messages_.size(), 1);
        QCOMPARE(messages_[0].icon, QMessageBox::NoIcon);
        QCOMPARE(messages_[0].caption, QString()); // the application's title
        QCOMPARE(messages_[0].text, QStringLiteral("Error initializing audio!"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Quenby 1.0"));
        QVERIFY(!stored("UserID").isEmpty());
    }

    // Without processor data the old name and frequency stay as they were, and the vendor, which
    // was not stored, is not created. The values written after that still arrive.
    void missingProcessorDataSkipsOnlyItsValues() {
        writeSettings({{"ProcessorName", "Old CPU"}, {"ProcessorFrequency", "1234"}});
        TfmServices s = services();
        s.cpuInfo = [](const CpuWarning& warn) -> std::optional<TCpuInfo> {
            warn(QStringLiteral("This CPU does not support the CPUID instruction!!!"));
            return std::nullopt;
        };
        auto window = std::make_unique<MainWindow>(s);
        window.reset();
        QCOMPARE(stored("ProcessorName"), QStringLiteral("Old CPU"));
        QCOMPARE(stored("ProcessorFrequency"), QStringLiteral("1234"));
        QCOMPARE(stored("ProcessorVendor"), QStringLiteral("<none>"));
        QCOMPARE(stored("TotalTags2"), QStringLiteral("0"));
        QCOMPARE(stored("flFirst"), QStringLiteral("1"));
        QCOMPARE(unexpectedMessages(),
                 QStringList{"This CPU does not support the CPUID instruction!!!"});
        // Takes the last entry because the sound message may stand before it on a machine without
        // audio.
        QCOMPARE(messages_.last().icon, QMessageBox::Warning);
    }

    void exitAndTerminationSignalsCloseTheWindow() {
        // 0 stands for the Exit menu entry, the others are signal numbers. All rounds share one
        // home, so the seed differs for each: with SIGTERM as 15, 115 is stored and 116 expected,
        // which a value left by an earlier round cannot satisfy.
        for (const int how : {0, SIGTERM, SIGINT}) {
            writeSettings({{"TotalFiles", QString::number(100 + how)}});
            auto window = std::make_unique<MainWindow>(services());
            SignalCloser closer(window.get());
            // The handler has to be in place before std::raise(), because the default action of
            // both signals would end the test program.
            QVERIFY(closer.isActive());
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            if (how == 0)
                child<QAction>(*window, "mnExit")->trigger();
            else
                std::raise(how);
            // A close caused by a signal may come later through the event loop, so the check is
            // repeated while events are handled.
            QTRY_VERIFY(!window->isVisible());
            // The settings are written as the window goes, not as it closes.
            countConverted(*window, 1);
            window.reset();
            QCOMPARE(stored("TotalFiles"), QString::number(101 + how));
        }
    }

    // The program ends when its main window closes, whatever else is open, also on a
    // desktop's logout (SIGTERM).
    void closingTheMainWindowEndsTheProgramWithOtherWindowsOpen() {
        for (const int how : {0, SIGTERM}) {
            auto window = std::make_unique<MainWindow>(services());
            SignalCloser closer(window.get());
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            update::ui::newsWindow().show();
            child<update::UpdateCheckScheduler>(*window)->ShowCheckDialog();
            // Without a second window really open, the rest of the round would prove nothing.
            QVERIFY(update::ui::checkDialog() && update::ui::checkDialog()->isVisible());

            // Queued so that it runs inside exec(). A quit request made before the loop has
            // started would have no effect, and the loop would go on until the watchdog.
            QTimer::singleShot(0, window.get(), [&] {
                if (how == 0)
                    child<QAction>(*window, "mnExit")->trigger();
                else
                    std::raise(how);
            });
            // Only against a hang: the loop ends from the close (0), never from here (99).
            QTimer watchdog;
            watchdog.setSingleShot(true);
            connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
            watchdog.start(60000);
            const int result = QApplication::exec();
            watchdog.stop();
            QCOMPARE(result, 0);
            QVERIFY(!window->isVisible());
            // The dialog can still be open when the loop has ended. Hiding it makes the next round
            // show it anew.
            update::ui::checkDialog()->hide();
            window.reset();
        }
    }

    // A run's progress window goes to the task bar with the program and comes back with the
    // main window: after its own Minimize, and when the main window itself is minimised.
    void theRunsProgressWindowFollowsTheMainWindowToTheTaskBarAndBack() {
        // Declared before the window and so destroyed after it, which keeps the folder there for
        // as long as the run may use it.
        QTemporaryDir work;
        const QString input = work.filePath("book.m4a");
        // Long enough that the run still goes when the test is done with it.
        QVERIFY(QFile::copy(QDir(qEnvironmentVariable("QUENBY_FIXTURES")).filePath("ramp_180s.m4a"),
                            input));
        TfmServices s = services();
        // Dialogs run through this service are answered as rejected at once, so none of them
        // blocks the test.
        s.execDialog = [](QDialog&) { return int(QDialog::Rejected); };
        auto window = std::make_unique<MainWindow>(s);
        window->addChosenFiles({input});
        window->setOutputFolderIndex(0);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->btnConvertClick();
        // The progress window may appear some time after the click, so it is awaited before its
        // pointer is taken.
        QTRY_VERIFY(shownProgressWindow());
        TfmProgressForm* form = shownProgressWindow();
        form->btnPause->click(); // the run waits meanwhile
        // The window system reports each state change later on; a user's next click comes
        // after those reports, and so does each step here.
        const auto settled = [] { QTest::qWait(0); };

        // Adds or removes just the minimised flag, leaving other states such as maximised as they
        // are.
        window->setWindowState(window->windowState() | Qt::WindowMinimized);
        settled();
        QTRY_VERIFY_WITH_TIMEOUT(form->isMinimized(), 1000);
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        settled();
        QTRY_VERIFY_WITH_TIMEOUT(!form->isMinimized(), 1000);
        QVERIFY(form->isVisible());

        form->btnMinimize->click();
        // Both states are read right after the click with no events handled in between, so the
        // click itself has to minimise both windows.
        QVERIFY(form->isMinimized());
        QVERIFY(window->isMinimized());
        settled();
        // The user brings the program back through the main window's task bar entry.
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        settled();
        QTRY_VERIFY_WITH_TIMEOUT(!form->isMinimized(), 1000);
        QTRY_VERIFY_WITH_TIMEOUT(!window->isMinimized(), 1000);

        // The run is still paused here, so Stop has to end a waiting run as well. The long limit
        // gives it time to wind up, after which no progress window may be left.
        form->btnStop->click();
        QTRY_VERIFY_WITH_TIMEOUT(child<ConversionRun>(*window)->idle(), 60000);
        QCOMPARE(shownProgressWindows().size(), 0);
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
