#include "core/config/program_options.h"
#include "core/conversion/engine/list_conversion.h"
#include "core/i18n/lang_texts.h"
#include "core/i18n/language_file.h"
#include "core/i18n/text_keys.h"
#include "core/list/input_list.h"
#include "core/platform/program_settings.h"
#include "core/platform/settings_store.h"
#include "find_child.h"
#include "gui/app/main_window.h"
#include "gui/conversion/conversion_run.h"
#include "gui/conversion/finish_dialog.h"
#include "gui/options/options_dialog.h"
#include "gui/progress/progress_form.h"
#include "screenshots.h"

#include "open_files.h"
#include "progress_window.h"
#include "run_once_when.h"
#include "test_home.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolTip>
#include <QTreeView>
#include <QtEndian>

#include <functional>
#include <memory>

using i18n::TextKey;

namespace {

// Calls `seen` each time `watched` gets an event of `type`, before the object handles it.
class EventWatch : public QObject {
public:
    EventWatch(QObject* watched, QEvent::Type type, std::function<void()> seen)
        : type_(type), seen_(std::move(seen)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_)
            seen_();
        return false;
    }

private:
    QEvent::Type type_;
    std::function<void()> seen_;
};

// Runs a program to its end; its exit code, -1 when it could not run; its output in `out`.
int runProgram(const QString& program, const QStringList& arguments, QByteArray* out = nullptr) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    if (out)
        *out = process.readAllStandardOutput();
    return process.exitCode();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString fixture(const QString& name) {
    return QDir(qEnvironmentVariable("QUENBY_FIXTURES")).filePath(name);
}

// Everything in a folder, hidden entries too, by name; the record of what was written there
// is no output.
QStringList listing(const QString& folder) {
    QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    entries.removeAll(QStringLiteral(".quenby-library.json"));
    return entries;
}

// True when `part` is a whole WAV file of its own that holds the beginning of `whole`'s audio:
// the same format, the sizes of its own length in the header, whole sample frames, and fewer of
// them than `whole` has.
bool isBeginningOf(const QByteArray& part, const QByteArray& whole) {
    constexpr qsizetype header = 44;
    const auto field32 = [](const QByteArray& bytes, qsizetype at) {
        return qint64(qFromLittleEndian<quint32>(bytes.constData() + at));
    };
    if (part.size() <= header || part.size() >= whole.size())
        return false;
    const int frameBytes = qFromLittleEndian<quint16>(part.constData() + 32);
    return part.first(4) == whole.first(4) && part.sliced(8, 32) == whole.sliced(8, 32) &&
           field32(part, 4) == part.size() - 8 && part.sliced(36, 4) == "data" &&
           field32(part, 40) == part.size() - header && frameBytes > 0 &&
           (part.size() - header) % frameBytes == 0 &&
           whole.sliced(header, part.size() - header) == part.sliced(header);
}

// The paths of open files, sorted; a file held open twice is there twice.
QStringList openPaths(const QList<testsupport::OpenFile>& files) {
    QStringList paths;
    for (const testsupport::OpenFile& file : files)
        paths << file.target;
    paths.sort();
    return paths;
}

// What the finish dialog showed, and how the test answered it.
struct FinishShown {
    QString message;
    bool checked = false;
    QString details;
    bool detailsOffered = false; // the Details button is there
    bool detailsOpen = false;
};

} // namespace

class ConversionRunTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> home_;
    std::unique_ptr<QTemporaryDir> work_;
    std::unique_ptr<MainWindow> window_;
    QStringList messages_;
    QList<FinishShown> finishes_;
    QList<QUrl> opened_;
    // How the finish dialog is answered; OK by default.
    std::function<void(FinishDialog&)> answerFinish_;
    QStringList arguments_;

    MainWindow& makeWindow() {
        TfmServices s = TfmServices::standard();
        s.message = [this](QMessageBox::Icon, const QString&, const QString& text) {
            if (text != QLatin1String("Error initializing audio!"))
                messages_ << text;
        };
        s.openUrl = [this](const QUrl& url) { opened_ << url; };
        s.execDialog = [this](QDialog& dialog) {
            auto* finish = qobject_cast<FinishDialog*>(&dialog);
            if (!finish)
                return int(QDialog::Rejected);
            finishes_.append({finish->labMessage->text(), finish->cbShowMessage->isChecked(),
                              finish->memDetails->toPlainText(), !finish->btnDetails->isHidden(),
                              finish->detailsOpen()});
            finish->setResult(QDialog::Rejected);
            if (answerFinish_)
                answerFinish_(*finish);
            else
                finish->btnOK->click();
            return finish->result();
        };
        s.arguments = arguments_;
        window_ = std::make_unique<MainWindow>(s);
        auto* options = new TfmOptions(window_.get());
        window_->setOptionsDialog(options);
        // One file after the other unless a test asks for more, so that "during the second
        // entry" means one moment.
        options->cbFilesAtOnce->setCurrentIndex(options->cbFilesAtOnce->findData(1));
        return *window_;
    }

    // A copy of a fixture in the work folder, under the given name.
    QString source(const QString& fixtureName, const QString& name) {
        const QString path = work_->filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::remove(path);
        if (!QFile::copy(fixture(fixtureName), path))
            qFatal("cannot copy fixture %s", qPrintable(fixtureName));
        return path;
    }

    QList<int> statuses() const {
        QList<int> list;
        for (int row = 0; row < window_->inputList().count(); ++row)
            list << int(window_->inputList().entry(row).Status);
        return list;
    }

    // Convert, and back once the run has ended (the window idle again).
    void convert(MainWindow& w) {
        w.btnConvertClick();
        QTRY_VERIFY_WITH_TIMEOUT(child<ConversionRun>(w)->idle(), 120000);
    }

    // Runs `action` once, as the entry in `row` begins to convert (before its first block).
    void whenEntryStarts(MainWindow& w, int row, std::function<void()> action) {
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(child<ConversionRun>(w), &ConversionRun::entryStarted, &w,
                              [row, action, connection](int started) {
                                  if (started != row)
                                      return;
                                  QObject::disconnect(*connection);
                                  action();
                              });
    }

    // Runs `action` once, from inside the run, as soon as `when` holds.
    void during(std::function<bool()> when, std::function<void()> action) {
        runOnceWhen(window_.get(), std::move(when), std::move(action));
    }

    void threeFiles(MainWindow& w) {
        w.addChosenFiles({source("alac16.m4a", "one.m4a"),
                          source("aac_stereo_44100.m4a", "two.m4a"),
                          source("mono_22050.m4a", "three.m4a")});
        child<QComboBox>(w, "cbOutputFormat")->setCurrentIndex(0);
        w.setOutputFolderIndex(0);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(i18n::loadLanguageFile(qEnvironmentVariable("QUENBY_SOURCE_DIR") + "/lang/",
                                       QStringLiteral("English"), i18n::langTexts()));
    }

    void init() {
        home_ = std::make_unique<TestHome>();
        work_ = std::make_unique<QTemporaryDir>();
        messages_.clear();
        finishes_.clear();
        opened_.clear();
        answerFinish_ = nullptr;
        arguments_.clear();
    }

    void cleanup() {
        window_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Before the next test's home is made, so that it restores the real one.
        home_.reset();
    }

    void anEmptyListOpensAndClosesTheProgressOnly() {
        MainWindow& w = makeWindow();
        convert(w);
        QVERIFY(child<ConversionRun>(w)->idle());
        QVERIFY(finishes_.isEmpty());
        QVERIFY(messages_.isEmpty());
        QCOMPARE(child<QAction>(w, "mnConvert")->text(), i18n::text(TextKey::Convert));
    }

    void everyEntryIsConvertedAndAgainAfterAReset() {
        MainWindow& w = makeWindow();
        threeFiles(w);
        const QSignalSpy converted(child<ConversionRun>(w), &ConversionRun::fileConverted);
        convert(w);
        QCOMPARE(statuses(), (QList<int>{1, 1, 1}));
        QCOMPARE(converted.count(), 3);
        for (const char* name : {"one.wav", "two.wav", "three.wav"})
            QVERIFY(QFileInfo(work_->filePath(name)).size() > 44);
        QCOMPARE(finishes_.size(), 1);
        QCOMPARE(finishes_[0].message, i18n::text(TextKey::ConvertedBesideInputs));
        QVERIFY(finishes_[0].checked);
        QVERIFY(!finishes_[0].detailsOffered); // nothing to list

        // Reset on: the next run converts everything again.
        QFile::remove(work_->filePath("two.wav"));
        convert(w);
        QVERIFY(QFileInfo::exists(work_->filePath("two.wav")));
        QCOMPARE(converted.count(), 6);

        // Reset off with everything converted: nothing is done, the dialog still shows.
        child<TfmOptions>(w, "fmOptions")->cbResetStatus->setChecked(false);
        QFile::remove(work_->filePath("two.wav"));
        convert(w);
        QVERIFY(!QFileInfo::exists(work_->filePath("two.wav")));
        QCOMPARE(finishes_.size(), 3);
        QCOMPARE(converted.count(), 6);
        // The window counted them, and keeps the count for the next start.
        window_.reset();
        QCOMPARE(platform::SettingsStore(platform::kProgramSettingsKey)
                     .readInt(QStringLiteral("TotalFiles"), -1),
                 6);
    }

    // Two workers: every entry gets its status (a missing source also its reason), an entry
    // dropped on the window during the run is converted in it, and each MP3 holds the bytes
    // quenby-cli writes for the same file and options.
    void twoWorkersConvertTheListAsTheCommandLineDoes() {
        MainWindow& w = makeWindow();
        child<TfmOptions>(w, "fmOptions")
            ->cbFilesAtOnce->setCurrentIndex(
                child<TfmOptions>(w, "fmOptions")->cbFilesAtOnce->findData(2));
        const QStringList sources{source("ramp_20s.m4a", "one.m4a"),
                                  source("aac_stereo_44100.m4a", "two.m4a"),
                                  source("mono_22050.m4a", "three.m4a")};
        w.addChosenFiles({sources[0], sources[1], work_->filePath("gone.m4a"), sources[2]});
        const QString late = source("alac16.m4a", "late.m4a");
        const QString out = work_->filePath("window");
        QVERIFY(QDir().mkpath(out));
        child<QLineEdit>(w, "edOutputFolder")->setText(out);
        w.setOutputFolderIndex(1);
        child<QComboBox>(w, "cbOutputFormat")->setCurrentIndex(1);
        int mostAtOnce = 0;
        connect(child<ConversionRun>(w), &ConversionRun::entryStarted, &w, [&w, &mostAtOnce] {
            mostAtOnce = std::max(mostAtOnce,
                                  int(child<ConversionRun>(w)->conversion()->activeRows().size()));
        });
        whenEntryStarts(w, 0, [&w, late] { w.addDroppedFiles({late}); });
        convert(w);
        QCOMPARE(statuses(), (QList<int>{1, 1, 2, 1, 1}));
        QCOMPARE(mostAtOnce, 2);
        QVERIFY(!w.inputList().entry(2).FailureReason.isEmpty());
        QVERIFY(w.inputList().entry(0).FailureReason.isEmpty());
        QCOMPARE(finishes_.size(), 1);
        QVERIFY(finishes_[0].message.contains(
            i18n::formatText(i18n::text(TextKey::FilesNotConverted), {1})));

        const QString cliOut = work_->filePath("cli");
        QVERIFY(QDir().mkpath(cliOut));
        QProcess cli;
        cli.start(QStringLiteral(QUENBY_CLI),
                  QStringList{"--format", "mp3", "--output-dir", cliOut} + sources +
                      QStringList{late});
        QVERIFY(cli.waitForFinished(120000));
        QCOMPARE(cli.exitCode(), 0);
        for (const char* name : {"one.mp3", "two.mp3", "three.mp3", "late.mp3"}) {
            QFile window(QDir(out).filePath(name)), command(QDir(cliOut).filePath(name));
            QVERIFY2(window.open(QIODevice::ReadOnly) && command.open(QIODevice::ReadOnly), name);
            QVERIFY2(window.readAll() == command.readAll(), name);
        }
    }

    // Closing the window during a run stops it: the window stays until the workers have ended
    // their files (stopped, each keeping the part converted), then closes; the file not yet
    // started is left alone.
    void closingDuringARunStopsItAndThenCloses() {
        MainWindow& w = makeWindow();
        child<TfmOptions>(w, "fmOptions")
            ->cbFilesAtOnce->setCurrentIndex(
                child<TfmOptions>(w, "fmOptions")->cbFilesAtOnce->findData(2));
        const QStringList sources{source("ramp_20s.m4a", "one.m4a"),
                                  source("ramp_20s.m4a", "two.m4a"),
                                  source("mono_22050.m4a", "three.m4a")};
        w.addChosenFiles(sources);
        child<QComboBox>(w, "cbOutputFormat")->setCurrentIndex(1);
        w.setOutputFolderIndex(0);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        bool closedAtOnce = true;
        bool closeAsked = false;
        // What the run had done when the window went: the order of the two is the point.
        struct AtHide {
            bool seen = false;
            bool closeAsked = false;
            bool idle = false;
            QList<int> statuses;
            qsizetype outputsOpen = -1;
        } atHide;
        const ConversionRun* conversionRun = child<ConversionRun>(w);
        EventWatch hidden(&w, QEvent::Hide, [&] {
            if (atHide.seen)
                return;
            atHide = {true, closeAsked, conversionRun->idle(), statuses(),
                      testsupport::openFilesIn(work_->path(), sources).size()};
        });
        during(
            [conversionRun] {
                const ListConversion* run = conversionRun->conversion();
                return run && run->activeRows().size() == 2 && run->position() >= 20;
            },
            [&] {
                // Paused first: the close must also reach workers held by a pause.
                theProgressWindow().btnPause->click();
                closeAsked = true;
                closedAtOnce = w.close();
            });
        w.btnConvertClick();
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 60000);
        QVERIFY(!closedAtOnce);
        QVERIFY(atHide.seen);
        QVERIFY(atHide.closeAsked);
        QVERIFY(atHide.idle);
        QCOMPARE(atHide.statuses, (QList<int>{3, 3, 0}));
        QCOMPARE(atHide.outputsOpen, 0);
        QVERIFY(child<ConversionRun>(w)->idle());
        QCOMPARE(statuses(), (QList<int>{3, 3, 0}));
        QVERIFY(finishes_.isEmpty());
        QVERIFY(QFileInfo::exists(work_->filePath("one.mp3")));
    }

    void aMissingSourceFailsAndIsCounted() {
        MainWindow& w = makeWindow();
        const QString missing = work_->filePath("gone.m4a");
        w.addChosenFiles({source("alac16.m4a", "one.m4a"), missing});
        child<QComboBox>(w, "cbOutputFormat")->setCurrentIndex(1);
        w.setOutputFolderIndex(0);
        convert(w);
        QCOMPARE(statuses(), (QList<int>{1, 2}));
        QVERIFY(QFileInfo(work_->filePath("one.mp3")).size() > 0);
        QCOMPARE(finishes_.size(), 1);
        QCOMPARE(finishes_[0].message,
                 i18n::text(TextKey::ConvertedBesideInputs) + "\n\n" +
                     i18n::formatText(i18n::text(TextKey::FilesNotConverted), {1}));
    }

    // Failures the user can act on: a missing source and a download cut short fail, a file with
    // a damaged stretch converts with a warning. The status cell shows each reason as its
    // tooltip and gives it to screen readers as the cell's accessible description; the finish
    // dialog's details, closed at first, list the two failures with their reasons and the
    // warning, and open below the message without making the dialog wider.
    void aFailingEntryTellsWhyInTheListAndTheFinishDialog() {
        MainWindow& w = makeWindow();
        const QString missing = work_->filePath("gone.m4a");
        const QString cut = source("cut_short.m4a", "cut.m4a");
        const QString damaged = source("damaged_middle.m4a", "damaged.m4a");
        w.addChosenFiles({source("alac16.m4a", "one.m4a"), missing, cut, damaged});
        child<QComboBox>(w, "cbOutputFormat")->setCurrentIndex(0);
        w.setOutputFolderIndex(0);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QSize closed, opened;
        bool detailsInside = false;
        answerFinish_ = [&](FinishDialog& finish) {
            finish.show();
            closed = finish.size();
            finish.btnDetails->click();
            opened = finish.size();
            detailsInside = finish.memDetails->isVisible() &&
                            finish.rect().contains(finish.memDetails->geometry());
            finish.btnOK->click();
        };
        convert(w);
        QCOMPARE(statuses(), (QList<int>{1, 2, 2, 1}));

        QAccessibleInterface* view =
            QAccessible::queryAccessibleInterface(child<QTreeView>(w, "tree"));
        QVERIFY(view && view->tableInterface());
        const struct {
            int row;
            const char* says;
        } cases[] = {{1, "no such file"}, {2, "cut short"}, {3, "replaced by silence"}};
        QCOMPARE(finishes_.size(), 1);
        const FinishShown& finish = finishes_[0];
        for (const auto& c : cases) {
            const TInputFile& entry = w.inputList().entry(c.row);
            const QString why = entry.Status == EntryStatus::Failed ? entry.FailureReason
                                                                    : entry.Warnings.join('\n');
            QVERIFY2(why.contains(QLatin1String(c.says)), qPrintable(why));

            const QModelIndex cell = w.inputList().index(c.row, InputList::ColumnStatus);
            const QRect place = child<QTreeView>(w, "tree")->visualRect(cell);
            QHelpEvent help(QEvent::ToolTip, place.center(),
                            child<QTreeView>(w, "tree")->viewport()->mapToGlobal(place.center()));
            QCoreApplication::sendEvent(child<QTreeView>(w, "tree")->viewport(), &help);
            QTRY_COMPARE(QToolTip::text(), why);
            QToolTip::hideText();

            QAccessibleInterface* accessible =
                view->tableInterface()->cellAt(c.row, InputList::ColumnStatus);
            QVERIFY(accessible);
            QCOMPARE(accessible->text(QAccessible::Name), InputList::statusText(entry.Status));
            QCOMPARE(accessible->text(QAccessible::Description), why);

            const QFileInfo file(entry.FileName);
            QVERIFY2(finish.details.contains(file.fileName() + " (" + file.path() + ")\n" + why),
                     qPrintable(finish.details));
        }
        // The converted file has neither, and is not listed.
        QCOMPARE(view->tableInterface()
                     ->cellAt(0, InputList::ColumnStatus)
                     ->text(QAccessible::Description),
                 QString());
        QVERIFY(!finish.details.contains(work_->filePath("one.m4a")));
        // The failures under their heading, then the warnings under theirs.
        const QString failedHeading = i18n::text(TextKey::NotConvertedHeading),
                      warnedHeading = i18n::text(TextKey::ConvertedWithWarningsHeading);
        QVERIFY(finish.details.startsWith(failedHeading));
        QVERIFY(finish.details.indexOf("gone.m4a") < finish.details.indexOf(warnedHeading));
        QVERIFY(finish.details.indexOf("cut.m4a") < finish.details.indexOf(warnedHeading));
        QVERIFY(finish.details.indexOf(warnedHeading) < finish.details.indexOf("damaged.m4a"));
        QVERIFY(finish.detailsOffered);
        QVERIFY(!finish.detailsOpen);
        QCOMPARE(opened.width(), closed.width());
        QVERIFY(opened.height() > closed.height());
        QVERIFY(detailsInside);
    }

    // "Reset status" converts every entry again on each Convert. An entry that fails this time
    // (its input was cut short meanwhile) or is stopped after writing part of its new output
    // keeps the output of the run before byte for byte; the entry that converts replaces its
    // output with the new one. No temporary file is left in the folder, named or unnamed.
    void aFailedOrStoppedEntryKeepsItsEarlierOutput_data() {
        QTest::addColumn<int>("format");
        QTest::newRow("WAV") << 0;
        QTest::newRow("MP3") << 1;
    }
    void aFailedOrStoppedEntryKeepsItsEarlierOutput() {
        QFETCH(int, format);
        const QString ext = format == 0 ? QStringLiteral(".wav") : QStringLiteral(".mp3");
        auto bytes = [this](const QString& name) { return readFile(work_->filePath(name)); };
        MainWindow& w = makeWindow();
        const QStringList sources{source("alac16.m4a", "good.m4a"),
                                  source("aac_stereo_44100.m4a", "cut.m4a"),
                                  // Long enough that the stop comes while it converts.
                                  source("ramp_180s.m4a", "stopped.m4a")};
        w.addChosenFiles(sources);
        child<QComboBox>(w, "cbOutputFormat")->setCurrentIndex(format);
        w.setOutputFolderIndex(0);
        convert(w);
        QCOMPARE(statuses(), (QList<int>{1, 1, 1}));
        const QByteArray good = bytes("good" + ext);
        const QByteArray cut = bytes("cut" + ext);
        const QByteArray stopped = bytes("stopped" + ext);
        QVERIFY(!good.isEmpty() && !cut.isEmpty() && !stopped.isEmpty());
        const QStringList listed = listing(work_->path());
        QCOMPARE(listed.size(), 6);

        // Meanwhile the first input changed and the second was cut short; the third is stopped
        // while its new output is being written.
        source("mono_22050.m4a", "good.m4a");
        source("cut_short.m4a", "cut.m4a");
        const QString folder = work_->path();
        // The list's tag reader keeps the last file it read open (here the third input); that
        // is the list's, not the run's.
        const QStringList openBefore = openPaths(testsupport::openFilesIn(folder));
        QStringList listedAtStop;
        QList<testsupport::OpenFile> openAtStop;
        const ConversionRun* conversionRun = child<ConversionRun>(w);
        during(
            [conversionRun, folder, sources, format] {
                // The entry reports progress and its new output is open. A WAV has audio in it
                // by then; an MP3's encoded bytes wait in memory until its end.
                const ListConversion* run = conversionRun->conversion();
                const QList<testsupport::OpenFile> open = testsupport::openFilesIn(folder, sources);
                return run && conversionRun->currentNode() == 2 && run->position() > 200 &&
                       open.size() == 1 && (format == 1 || open[0].size > 0);
            },
            [&] {
                listedAtStop = listing(folder);
                openAtStop = testsupport::openFilesIn(folder, sources);
                theProgressWindow().btnStop->click();
            });
        convert(w);
        QCOMPARE(statuses(), (QList<int>{1, 2, 3}));
        // At the stop the new output was on its way beside the earlier one, under no name.
        QCOMPARE(listedAtStop, listed);
        QCOMPARE(openAtStop.size(), 1);
        QVERIFY2(bytes("good" + ext) != good, "the converted entry's output was not replaced");
        QVERIFY(!bytes("good" + ext).isEmpty());
        QVERIFY2(bytes("cut" + ext) == cut, "the failed entry's earlier output changed");
        QVERIFY2(bytes("stopped" + ext) == stopped, "the stopped entry's earlier output changed");
        QCOMPARE(listing(folder), listed);
        // Nothing of the run stays open: neither an output nor, once the run object has gone
        // (it is deleted when control is back in the event loop), an input.
        QVERIFY(testsupport::openFilesIn(folder, sources).isEmpty());
        QTRY_COMPARE(openPaths(testsupport::openFilesIn(folder)), openBefore);
        QCOMPARE(finishes_.size(), 2);
        QCOMPARE(finishes_[1].message,
                 i18n::text(TextKey::ConvertedBesideInputs) + "\n\n" +
                     i18n::formatText(i18n::text(TextKey::FilesNotConverted), {1}) + "\n" +
                     i18n::formatText(i18n::text(TextKey::FilesStopped), {1}));
    }

    // Stopped once the second entry has written part of its output: the first stays converted,
    // the second keeps the part written under its output's name (a shorter WAV holding the
    // beginning of the whole one), the third never starts. No temporary file is left in the
    // output folder, named or unnamed.
    void stoppingDuringTheSecondEntry_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Stop button") << "stop";
        QTest::newRow("Convert again") << "convert";
        QTest::newRow("Stop while paused") << "paused";
    }
    void stoppingDuringTheSecondEntry() {
        QFETCH(QString, how);
        MainWindow& w = makeWindow();
        // Long enough that the stop comes while it converts, however fast the machine.
        const QString two = source("ramp_180s.m4a", "two.m4a");
        w.addChosenFiles(
            {source("alac16.m4a", "one.m4a"), two, source("mono_22050.m4a", "three.m4a")});
        const QString out = work_->filePath("out");
        QVERIFY(QDir().mkpath(out));
        child<QLineEdit>(w, "edOutputFolder")->setText(out);
        w.setOutputFolderIndex(1);
        child<QComboBox>(w, "cbOutputFormat")->setCurrentIndex(0);
        const ConversionRun* run = child<ConversionRun>(w);
        const QSignalSpy converted(run, &ConversionRun::fileConverted);
        QStringList listedAtStop;
        QList<testsupport::OpenFile> openAtStop;
        during(
            [run, out] {
                // The entry reports progress, and its output has more than the header.
                const ListConversion* list = run->conversion();
                return list && run->currentNode() == 1 && list->position() > 100 &&
                       testsupport::bytesOpenIn(out) > 44;
            },
            [&] {
                listedAtStop = listing(out);
                openAtStop = testsupport::openFilesIn(out);
                TfmProgressForm* form = &theProgressWindow();
                if (how == "convert") {
                    child<QAction>(w, "mnConvert")->trigger();
                } else {
                    if (how == "paused")
                        form->btnPause->click();
                    form->btnStop->click();
                }
            });
        convert(w);
        QCOMPARE(statuses(), (QList<int>{1, 3, 0}));
        QCOMPARE(converted.count(), 1);
        QVERIFY(child<ConversionRun>(w)->idle());
        // The finish message counts the stopped file, as it counts failed and skipped ones.
        QCOMPARE(finishes_.size(), 1);
        QCOMPARE(finishes_[0].message,
                 i18n::formatText(i18n::text(TextKey::ConvertedIntoFolder), {out}) + "\n\n" +
                     i18n::formatText(i18n::text(TextKey::FilesStopped), {1}));
        // The run's progress window went with it: the next run starts with its own, without
        // this one's Pause and Stop.
        QVERIFY(shownProgressWindows().isEmpty());
        QTRY_COMPARE(progressWindowsAlive(), 0);
        QCOMPARE(child<QAction>(w, "mnConvert")->text(), i18n::text(TextKey::Convert));
        QVERIFY(child<QTreeView>(w, "tree")->isEnabled());

        // At the stop the second output was being written under no name; afterwards it is there
        // under its own, and nothing else is left behind.
        QCOMPARE(listedAtStop, QStringList{"one.wav"});
        QCOMPARE(openAtStop.size(), 1);
        QCOMPARE(listing(out), (QStringList{"one.wav", "two.wav"}));
        QVERIFY(testsupport::openFilesIn(out).isEmpty());
        const QString whole = work_->filePath("whole");
        QVERIFY(QDir().mkpath(whole));
        QCOMPARE(
            runProgram(QStringLiteral(QUENBY_CLI), {"--format", "wav", "--output-dir", whole, two}),
            0);
        QVERIFY2(isBeginningOf(readFile(out + "/two.wav"), readFile(whole + "/two.wav")),
                 "the stopped entry's output is not the beginning of the whole one");
    }

    void aSpecifiedFolderThatGoesAwayStopsTheRun() {
        MainWindow& w = makeWindow();
        threeFiles(w);
        const QString out = work_->filePath("out folder");
        QVERIFY(QDir().mkpath(out));
        child<QLineEdit>(w, "edOutputFolder")->setText(out);
        w.setOutputFolderIndex(1);
        connect(&w.inputList(), &InputList::dataChanged, &w.inputList(), [this, out] {
            if (window_->inputList().entry(0).Status == EntryStatus::Converted)
                QDir(out).removeRecursively();
        });
        convert(w);
        QCOMPARE(statuses(), (QList<int>{1, 0, 0}));
        QCOMPARE(messages_, QStringList{i18n::text(TextKey::OutputFolderCannotBeOpened)});
        QVERIFY(finishes_.isEmpty());
        QVERIFY(child<ConversionRun>(w)->idle());

        // At the start, a folder that cannot be entered refuses the run.
        messages_.clear();
        convert(w);
        QCOMPARE(messages_, QStringList{i18n::text(TextKey::OutputFolderCannotBeOpened)});
        QCOMPARE(statuses(), (QList<int>{0, 0, 0}));
        QVERIFY(child<ConversionRun>(w)->idle());
    }

    void outputIntoASpecifiedFolderWithAnyName() {
        MainWindow& w = makeWindow();
        const QString in = source("alac16.m4a", "in \"quoted\" ü/Лекция 1.m4a");
        w.addChosenFiles({in});
        const QString out = work_->filePath("выход 'x' ") + QString(120, u'n');
        QVERIFY(QDir().mkpath(out));
        child<QLineEdit>(w, "edOutputFolder")->setText(out);
        w.setOutputFolderIndex(1);
        child<QComboBox>(w, "cbOutputFormat")->setCurrentIndex(0);
        answerFinish_ = [](FinishDialog& dialog) { dialog.btnOpenFolder->click(); };
        convert(w);
        QCOMPARE(statuses(), QList<int>{1});
        QVERIFY(QFileInfo(out + "/Лекция 1.wav").size() > 44);
        QCOMPARE(finishes_[0].message,
                 i18n::formatText(i18n::text(TextKey::ConvertedIntoFolder), {out}));
        QCOMPARE(opened_, QList<QUrl>{QUrl::fromLocalFile(out)});
    }

    void autoClearKeepsOnlyTheFailedEntry() {
        MainWindow& w = makeWindow();
        child<TfmOptions>(w, "fmOptions")->cbAutoClear->setChecked(true);
        w.addChosenFiles({source("alac16.m4a", "a/one.m4a"), source("not_audio.m4a", "b/bad.m4a"),
                          source("mono_22050.m4a", "c/three.m4a")});
        child<QComboBox>(w, "cbOutputFormat")->setCurrentIndex(0);
        w.setOutputFolderIndex(0);
        answerFinish_ = [](FinishDialog& dialog) { dialog.btnOpenFolder->click(); };
        convert(w);
        QCOMPARE(w.inputList().count(), 1);
        QCOMPARE(w.inputList().entry(0).FileName, work_->filePath("b/bad.m4a"));
        QCOMPARE(w.inputList().entry(0).Status, EntryStatus::Failed);
        // Open Folder went to the first entry's folder as the list stood at the end.
        QCOMPARE(opened_, QList<QUrl>{QUrl::fromLocalFile(work_->filePath("a"))});
    }

    void theListChangingDuringARunNeverBreaksIt() {
        MainWindow& w = makeWindow();
        threeFiles(w);
        // The last entry is removed while the first converts: it is simply not converted.
        whenEntryStarts(w, 0, [&w] { w.inputList().removeEntries({2}); });
        convert(w);
        QCOMPARE(statuses(), (QList<int>{1, 1}));
        QVERIFY(!QFileInfo::exists(work_->filePath("three.wav")));

        // Clear List during the run: the entry being converted is dropped, the run ends.
        finishes_.clear();
        w.addChosenFiles({work_->filePath("three.m4a")});
        whenEntryStarts(w, 1, [&w] { child<QAction>(w, "mnClearList")->trigger(); });
        convert(w);
        QCOMPARE(w.inputList().count(), 0);
        QVERIFY(child<ConversionRun>(w)->idle());
        QVERIFY(finishes_.isEmpty()); // the list is empty at the end
        QVERIFY(!QFileInfo::exists(work_->filePath("three.wav")));
    }

    void theFinishDialogCheckBox() {
        MainWindow& w = makeWindow();
        w.addChosenFiles({source("alac16.m4a", "one.m4a")});
        child<QComboBox>(w, "cbOutputFormat")->setCurrentIndex(0);
        w.setOutputFolderIndex(0);
        // Cleared and Escape: the option stays on.
        answerFinish_ = [](FinishDialog& dialog) {
            dialog.cbShowMessage->setChecked(false);
            QTest::keyClick(&dialog, Qt::Key_Escape);
        };
        convert(w);
        QVERIFY(child<TfmOptions>(w, "fmOptions")->programOptions().showFinishMessage);
        // The next showing is checked again, as the option is; cleared and OK switch it off.
        answerFinish_ = [](FinishDialog& dialog) {
            dialog.cbShowMessage->setChecked(false);
            dialog.btnOK->click();
        };
        convert(w);
        QCOMPARE(finishes_.size(), 2);
        QVERIFY(finishes_[1].checked);
        QVERIFY(!child<TfmOptions>(w, "fmOptions")->programOptions().showFinishMessage);
        convert(w);
        QCOMPARE(finishes_.size(), 2);
    }

    // Pictures of the progress window and the finish dialog for the documentation; runs only
    // when asked for a folder to put them in.
    // A book's chapters through the window's run as the option says, each output the bytes
    // quenby-cli writes with the matching switch; kept chapters read back by mutagen.
    void aBooksChaptersAsTheOptionSays_data() {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("cliSwitch");
        QTest::newRow("kept") << int(ChapterHandling::Keep) << "--chapters";
        QTest::newRow("one file each") << int(ChapterHandling::Split) << "--split-chapters";
        QTest::newRow("left out") << int(ChapterHandling::None) << "";
    }
    void aBooksChaptersAsTheOptionSays() {
        QFETCH(int, choice);
        QFETCH(QString, cliSwitch);
        const QString book = work_->filePath("book.m4b");
        const QString meta = work_->filePath("chapters.txt");
        QByteArray text = ";FFMETADATA1\ntitle=The Book\n";
        for (int i = 0; i < 3; ++i)
            text += QStringLiteral("[CHAPTER]\nTIMEBASE=1/1000\nSTART=%1\nEND=%2\ntitle=Part %3\n")
                        .arg(i * 1500)
                        .arg((i + 1) * 1500)
                        .arg(i + 1)
                        .toUtf8();
        QFile metaFile(meta);
        QVERIFY(metaFile.open(QIODevice::WriteOnly) && metaFile.write(text) == text.size());
        metaFile.close();
        QCOMPARE(runProgram("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                       "sine=frequency=440:sample_rate=44100:d=4.5", "-i", meta,
                                       "-map_metadata", "1", "-map_chapters", "1", "-c:a", "aac",
                                       "-f", "mp4", book}),
                 0);

        MainWindow& w = makeWindow();
        QComboBox& chapters = *child<TfmOptions>(w, "fmOptions")->cbBookChapters;
        chapters.setCurrentIndex(chapters.findData(choice));
        w.addChosenFiles({book});
        child<QComboBox>(w, "cbOutputFormat")->setCurrentIndex(1);
        const QString out = work_->filePath("window");
        QVERIFY(QDir().mkpath(out));
        child<QLineEdit>(w, "edOutputFolder")->setText(out);
        w.setOutputFolderIndex(1);
        convert(w);
        QCOMPARE(statuses(), QList<int>{1});

        const QString cliOut = work_->filePath("cli");
        QVERIFY(QDir().mkpath(cliOut));
        QStringList arguments{"--format", "mp3", "--output-dir", cliOut, book};
        if (!cliSwitch.isEmpty())
            arguments.prepend(cliSwitch);
        QCOMPARE(runProgram(QStringLiteral(QUENBY_CLI), arguments), 0);
        QDirIterator made(out, QDir::Files, QDirIterator::Subdirectories);
        QStringList names;
        while (made.hasNext()) {
            const QString path = made.next();
            const QString name = QDir(out).relativeFilePath(path);
            names << name;
            QVERIFY2(readFile(path) == readFile(QDir(cliOut).filePath(name)), qPrintable(name));
        }
        QCOMPARE(names.size(), choice == int(ChapterHandling::Split) ? 3 : 1);
        if (choice == int(ChapterHandling::Keep)) {
            QByteArray count;
            QCOMPARE(runProgram("/usr/bin/python3",
                                {"-c",
                                 "import sys; from mutagen.id3 import ID3; "
                                 "print(len(ID3(sys.argv[1]).getall('CHAP')))",
                                 QDir(out).filePath("book.mp3")},
                                &count),
                     0);
            QCOMPARE(count.trimmed(), QByteArray("3"));
        }
    }

    void screenshots() {
        if (screenshots::folder().isEmpty())
            QSKIP("QUENBY_SCREENSHOT_DIR is not set");
        MainWindow& w = makeWindow();
        threeFiles(w);
        child<QComboBox>(w, "cbOutputFormat")->setCurrentIndex(1);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto save = [](QWidget& widget, const QString& name) {
            QVERIFY(screenshots::save(widget, name, 300));
        };
        const ConversionRun* conversionRun = child<ConversionRun>(w);
        during(
            [conversionRun] {
                return conversionRun->currentNode() == 1 && shownProgressWindow() &&
                       shownProgressWindow()->pbrProgress->value() > 0;
            },
            [&save] {
                TfmProgressForm* form = &theProgressWindow();
                form->btnPause->click(); // holds the run still for the picture
                save(*form, QStringLiteral("progress-window"));
                form->btnPause->click();
            });
        answerFinish_ = [&save](FinishDialog& finish) {
            finish.show();
            save(finish, QStringLiteral("finish-dialog"));
            finish.btnOK->click();
        };
        convert(w);
        QCOMPARE(statuses(), (QList<int>{1, 1, 1}));

        // The finish dialog with its details open, after a run with two failures and a
        // warning, in English and in German (the reasons stay the engine's own words).
        const QString album = screenshots::sampleAlbum();
        QVERIFY(!album.isEmpty());
        w.mnClearListClick();
        QStringList files;
        for (const auto& [fixtureName, name] :
             {std::pair{"alac16.m4a", "01 Opening.m4a"},
              std::pair{"cut_short.m4a", "02 Interview.m4a"}, std::pair{"", "03 Lost Track.m4a"},
              std::pair{"damaged_middle.m4a", "04 Finale.m4a"}}) {
            const QString path = album + u'/' + QString::fromLatin1(name);
            if (*fixtureName)
                QVERIFY(QFile::copy(fixture(QString::fromLatin1(fixtureName)), path));
            files << path;
        }
        w.addChosenFiles(files);
        child<QComboBox>(w, "cbOutputFormat")->setCurrentIndex(0);
        const QString lang = qEnvironmentVariable("QUENBY_SOURCE_DIR") + "/lang/";
        for (const auto& [language, name] : {std::pair{"German", "finish-dialog-details-de"},
                                             std::pair{"English", "finish-dialog-details"}}) {
            QVERIFY(i18n::loadLanguageFile(lang, QString::fromLatin1(language), i18n::langTexts()));
            w.applyLanguage();
            child<FinishDialog>(w, "fmResult")->applyLanguage();
            answerFinish_ = [&save, name](FinishDialog& finish) {
                finish.show();
                finish.btnDetails->click();
                save(finish, QString::fromLatin1(name));
                finish.btnOK->click();
            };
            convert(w);
            QCOMPARE(statuses(), (QList<int>{1, 2, 2, 1}));
        }
        QDir(QFileInfo(album).path()).removeRecursively();
    }

    void theCommandLineRun_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("made");
        QTest::addColumn<int>("listed");
        QTest::addColumn<int>("format");
        QTest::newRow("MP3, b.txt skipped")
            << QStringList{"/convert", "MP3", "a.m4a", "b.txt", "c.M4B"}
            << QStringList{"a.mp3", "c.mp3"} << 2 << 1;
        QTest::newRow("mp3 means WAV")
            << QStringList{"/convert", "mp3", "a.m4a"} << QStringList{"a.wav"} << 1 << 0;
        QTest::newRow("two arguments")
            << QStringList{"/convert", "MP3"} << QStringList{} << 0 << -1;
        QTest::newRow("not first")
            << QStringList{"MP3", "/convert", "a.m4a"} << QStringList{} << -1 << -1;
        QTest::newRow("longer than /convert")
            << QStringList{"/converted", "MP3", "a.m4a"} << QStringList{} << -1 << -1;
    }
    void theCommandLineRun() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, made);
        QFETCH(int, listed);
        QFETCH(int, format);
        source("alac16.m4a", "a.m4a");
        source("mono_22050.m4a", "c.M4B");
        QFile b(work_->filePath("b.txt"));
        QVERIFY(b.open(QIODevice::WriteOnly));
        b.close();
        for (QString& argument : arguments) {
            if (argument.contains(u'.'))
                argument = work_->filePath(argument);
        }
        arguments_ = arguments;
        MainWindow& w = makeWindow();
        child<QComboBox>(w, "cbOutputFormat")->setCurrentIndex(1 - std::max(format, 0));
        w.setOutputFolderIndex(1);
        w.show();
        // The files of the command line are listed as its run starts.
        QTRY_VERIFY(w.inputList().count() == listed || listed <= 0);
        QTest::qWait(50);
        QTRY_VERIFY_WITH_TIMEOUT(child<ConversionRun>(w)->idle(), 60000);
        if (listed >= 0)
            QCOMPARE(w.inputList().count(), listed);
        for (const QString& name : made)
            QVERIFY2(QFileInfo(work_->filePath(name)).size() > 0, qPrintable(name));
        const QStringList outputs = QDir(work_->path()).entryList({"*.mp3", "*.wav"}, QDir::Files);
        QCOMPARE(outputs.size(), made.size());
        if (format >= 0)
            QCOMPARE(child<QComboBox>(w, "cbOutputFormat")->currentIndex(), format);
        QCOMPARE(w.outputFolderIndex(), 1); // the remembered choice is back
    }
};

QTEST_MAIN(ConversionRunTest)
#include "conversion_run_test.moc"
