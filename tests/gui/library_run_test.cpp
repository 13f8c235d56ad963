// A music library converted from the window: an added folder keeps its tree below the output
// folder, two inputs of one name never share an output, a second run skips what exists, and
// names come from the tags with the pattern the options page shows an example of.

#include "core/i18n/lang_texts.h"
#include "core/i18n/language_file.h"
#include "core/i18n/text_keys.h"
#include "core/list/input_list.h"
#include "gui/app/main_window.h"
#include "gui/app/window_parts.h"
#include "gui/conversion/conversion_run.h"
#include "gui/conversion/finish_dialog.h"
#include "gui/options/options_dialog.h"

#include "files_below.h"
#include "foreign_drive.h"
#include "screenshots.h"
#include "test_home.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>

#include <memory>

using i18n::TextKey;

using testsupport::filesBelow;

namespace {

QString fixture(const QString& name) {
    return QDir(qEnvironmentVariable("QUENBY_FIXTURES")).filePath(name);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A widget of the window's by its object name; the test fails when there is none.
template <class Widget> Widget& named(QObject& owner, const char* name) {
    auto* found = owner.findChild<Widget*>(QLatin1String(name));
    if (!found)
        qFatal("no %s named %s", Widget::staticMetaObject.className(), name);
    return *found;
}

// Picks the item whose data is `value` in a combo box, as a user's choice would.
void choose(QComboBox& box, const QVariant& value) {
    const int index = box.findData(value);
    if (index < 0)
        qFatal("%s offers no %s", qPrintable(box.objectName()), qPrintable(value.toString()));
    box.setCurrentIndex(index);
}

} // namespace

class LibraryRunTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> home_;
    std::unique_ptr<QTemporaryDir> work_;
    std::unique_ptr<MainWindow> window_;
    TfmOptions* options_ = nullptr;
    QStringList messages_;
    QStringList finishMessages_;
    QStringList finishDetails_;
    // Takes the finish dialog's picture when set.
    QString finishPicture_;

    MainWindow& makeWindow() {
        TfmServices s = TfmServices::standard();
        s.message = [this](QMessageBox::Icon, const QString&, const QString& text) {
            if (text != QLatin1String("Error initializing audio!"))
                messages_ << text;
        };
        s.execDialog = [this](QDialog& dialog) {
            if (auto* finish = qobject_cast<FinishDialog*>(&dialog)) {
                finishMessages_ << finish->labMessage->text();
                finishDetails_ << finish->memDetails->toPlainText();
                if (!finishPicture_.isEmpty()) {
                    finish->show();
                    if (!QTest::qWaitForWindowExposed(finish) ||
                        !screenshots::save(*finish, finishPicture_, 300))
                        qWarning("the finish dialog's picture was not taken");
                }
                finish->btnOK->click();
                return finish->result();
            }
            // The options dialog opens as the program opens it; the test answers it.
            if (qobject_cast<TfmOptions*>(&dialog))
                return dialog.exec();
            return int(QDialog::Rejected);
        };
        window_ = std::make_unique<MainWindow>(s);
        // As the program starts it: Options and Setup open this dialog.
        attachOptionsAndPreview(*window_);
        options_ = window_->findChild<TfmOptions*>();
        if (!options_)
            qFatal("the window has no options dialog");
        return *window_;
    }

    InputList& list() {
        return *qobject_cast<InputList*>(named<QTreeView>(*window_, "tree").model());
    }

    QList<int> statuses() {
        QList<int> result;
        for (int row = 0; row < list().count(); ++row)
            result << int(list().entry(row).Status);
        return result;
    }

    QString statusTip(int row) {
        return list().index(row, InputList::ColumnStatus).data(Qt::ToolTipRole).toString();
    }

    // A copy of a fixture at `name` below the work folder.
    QString place(const QString& fixtureName, const QString& name) {
        const QString path = work_->filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!QFile::copy(fixture(fixtureName), path))
            qFatal("cannot copy fixture %s", qPrintable(fixtureName));
        return path;
    }

    // Two albums holding a track of the same name, as a library does.
    QString makeLibrary() {
        place("aac_stereo_44100.m4a", "Music/Artist A/Album/01 Intro.m4a");
        place("mono_22050.m4a", "Music/Artist B/Album/01 Intro.m4a");
        place("alac16.m4a", "Music/Artist B/Album/02 Song.m4a");
        return work_->filePath("Music");
    }

    void addFolder(const QString& folder, int expectedCount) {
        window_->addFolders({folder});
        QTRY_COMPARE_WITH_TIMEOUT(list().count(), expectedCount, 20000);
    }

    void outputTo(const QString& folder, int formatIndex) {
        QDir().mkpath(folder);
        named<QLineEdit>(*window_, "edOutputFolder").setText(folder);
        named<QRadioButton>(*window_, "rbSpecifyFolder").click();
        named<QComboBox>(*window_, "cbOutputFormat").setCurrentIndex(formatIndex);
    }

    void convert() {
        window_->btnConvertClick();
        auto* run = window_->findChild<ConversionRun*>();
        QVERIFY(run);
        QTRY_VERIFY_WITH_TIMEOUT(run->idle(), 120000);
    }

    // quenby-cli's output for one file on its own, with the same format and defaults.
    QByteArray singleConversion(const QString& source, const QString& format) {
        const QString out = work_->filePath("single-" + QString::number(++singles_));
        QDir().mkpath(out);
        QProcess cli;
        cli.start(QStringLiteral(QUENBY_CLI), {"--format", format, "--output-dir", out, source});
        if (!cli.waitForFinished(120000) || cli.exitCode() != 0)
            return {};
        const QStringList written = filesBelow(out);
        return written.size() == 1 ? readFile(QDir(out).filePath(written.first())) : QByteArray();
    }
    int singles_ = 0;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(i18n::loadLanguageFile(qEnvironmentVariable("QUENBY_SOURCE_DIR") + "/lang/",
                                       QStringLiteral("English"), i18n::langTexts()));
    }

    void init() {
        home_ = std::make_unique<TestHome>();
        work_ = std::make_unique<QTemporaryDir>();
        messages_.clear();
        finishMessages_.clear();
        finishDetails_.clear();
        finishPicture_.clear();
    }

    void cleanup() {
        window_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        home_.reset();
    }

    // The tree of an added folder below the output folder, a file added on its own straight
    // into it; a second run that skips existing outputs opens no input (they are garbage now)
    // and leaves every output as it was.
    void anAddedFolderKeepsItsTreeAndARerunSkipsWhatExists() {
        makeWindow();
        const QString music = makeLibrary();
        const QString single = place("alac24.m4a", "Single.m4a");
        addFolder(music, 3);
        window_->addChosenFiles({single});
        const QString out = work_->filePath("out");
        outputTo(out, 0);
        convert();
        QCOMPARE(statuses(), (QList<int>{1, 1, 1, 1}));
        QCOMPARE(filesBelow(out), (QStringList{"Music/Artist A/Album/01 Intro.wav",
                                               "Music/Artist B/Album/01 Intro.wav",
                                               "Music/Artist B/Album/02 Song.wav", "Single.wav"}));
        QVERIFY(messages_.isEmpty());

        QHash<QString, QByteArray> written;
        for (const QString& name : filesBelow(out))
            written.insert(name, readFile(QDir(out).filePath(name)));
        // New inputs beside the old ones: only they are converted the second time.
        const QString added = place("mono_22050.m4a", "Music/Artist C/03 New.m4a");
        for (int row = 0; row < list().count(); ++row) {
            QFile input(list().entry(row).FileName);
            QVERIFY(input.open(QIODevice::WriteOnly | QIODevice::Truncate));
            input.write(QByteArray(4096, 'x'));
        }
        addFolder(music, 5);
        QCOMPARE(list().entry(4).FileName, added);
        choose(named<QComboBox>(*options_, "cbExistingOutput"), int(ExistingOutput::Skip));
        convert();
        QCOMPARE(statuses(), (QList<int>{4, 4, 4, 4, 1}));
        QCOMPARE(list().data(list().index(0, InputList::ColumnStatus)).toString(),
                 QString("Skipped"));
        QCOMPARE(statusTip(0), QString("the output exists"));
        for (auto it = written.cbegin(); it != written.cend(); ++it)
            QVERIFY2(readFile(QDir(out).filePath(it.key())) == it.value(), qPrintable(it.key()));
        QVERIFY(QFileInfo::exists(QDir(out).filePath("Music/Artist C/03 New.wav")));
        QCOMPARE(finishMessages_.size(), 2);
        QVERIFY2(finishMessages_[1].contains("4 file(s) skipped: their output files exist."),
                 qPrintable(finishMessages_[1]));
        QVERIFY(!finishMessages_[1].contains(
            i18n::formatText(i18n::text(TextKey::FilesNotConverted), {4})));
    }

    // A library converted from the window onto a FAT32 stick: names the stick cannot hold are
    // made portable, and every MP3 is written with its tags, as quenby-cli writes it.
    void aLibraryGoesOntoAFatDriveWithNamesItCanHold() {
        testsupport::ForeignDrive drive(testsupport::ForeignDrive::Kind::Fat32);
        QVERIFY2(drive.mounted(), qPrintable(drive.error()));
        makeWindow();
        const QString tagged =
            place("aac_stereo_44100.m4a", "Music/Band: Name?/Album./Who? What.m4a");
        place("alac16.m4a", "Music/CON.m4a");
        addFolder(work_->filePath("Music"), 2);
        outputTo(drive.path(), 1);
        convert();
        QCOMPARE(statuses(), (QList<int>{1, 1}));
        QCOMPARE(filesBelow(drive.path()),
                 (QStringList{"Music/Band_ Name_/Album/Who_ What.mp3", "Music/CON_.mp3"}));
        const QByteArray mp3 = readFile(drive.file("Music/Band_ Name_/Album/Who_ What.mp3"));
        QVERIFY(mp3.startsWith("ID3") && mp3.contains("Test Title"));
        QCOMPARE(mp3, singleConversion(tagged, "mp3"));
        QVERIFY(messages_.isEmpty());
    }

    // Without the tree two inputs of one name meet in the output folder: the later one gets a
    // numbered name and a warning naming the first; each output holds what a conversion of its
    // input alone writes.
    void twoInputsOfOneNameKeepBothOutputs() {
        makeWindow();
        const QString music = makeLibrary();
        addFolder(music, 3);
        named<QCheckBox>(*options_, "cbKeepFolders").setChecked(false);
        const QString out = work_->filePath("out");
        outputTo(out, 1);
        convert();
        QCOMPARE(statuses(), (QList<int>{1, 1, 1}));
        QCOMPARE(filesBelow(out), (QStringList{"01 Intro (2).mp3", "01 Intro.mp3", "02 Song.mp3"}));
        const QString first = list().entry(0).FileName;
        QVERIFY2(statusTip(1).contains(first) && statusTip(1).contains("01 Intro (2).mp3"),
                 qPrintable(statusTip(1)));
        QVERIFY(statusTip(0).isEmpty());
        QVERIFY2(finishDetails_.value(0).contains("01 Intro (2).mp3"),
                 qPrintable(finishDetails_.value(0)));
        QCOMPARE(readFile(QDir(out).filePath("01 Intro.mp3")),
                 singleConversion(list().entry(0).FileName, "mp3"));
        QCOMPARE(readFile(QDir(out).filePath("01 Intro (2).mp3")),
                 singleConversion(list().entry(1).FileName, "mp3"));
    }

    // Keep both, chosen on the options page: the second run writes "X (2)" beside the first
    // run's output, which stays byte for byte as it was.
    void keepBothWritesTheNewFileBesideTheEarlierOne() {
        makeWindow();
        const QString song = place("aac_stereo_44100.m4a", "in/X.m4a");
        window_->addChosenFiles({song});
        const QString out = work_->filePath("out");
        outputTo(out, 1);
        convert();
        QCOMPARE(filesBelow(out), QStringList{"X.mp3"});
        const QByteArray before = readFile(out + "/X.mp3");
        choose(named<QComboBox>(*options_, "cbExistingOutput"), int(ExistingOutput::KeepBoth));
        convert();
        QCOMPARE(statuses(), QList<int>{1});
        QCOMPARE(filesBelow(out), (QStringList{"X (2).mp3", "X.mp3"}));
        QVERIFY(readFile(out + "/X.mp3") == before);
        QCOMPARE(readFile(out + "/X (2).mp3"), singleConversion(song, "mp3"));
    }

    // A file that fails takes no name: the next file gets the name it wanted, with no word of
    // the failed one — one file after another, and with files converted at once, where the
    // later ones start while the failed one is still under way.
    void aFailedFileTakesNoName() {
        makeWindow();
        place("not_audio.m4a", "in/0broken.m4a");
        place("ramp_20s.m4a", "in/a.m4a");
        place("ramp_20s.m4a", "in/b.m4a");
        addFolder(work_->filePath("in"), 3);
        choose(named<QComboBox>(*options_, "cbNameOutputs"), true);
        auto& pattern = named<QLineEdit>(*options_, "edNamePattern");
        pattern.selectAll();
        QTest::keyClicks(&pattern, "{title}");
        named<QCheckBox>(*options_, "cbKeepFolders").setChecked(false);
        const QString out = work_->filePath("out");
        outputTo(out, 0);
        for (const int atOnce : {1, 0}) { // one at a time; Auto, one per core
            choose(named<QComboBox>(*options_, "cbFilesAtOnce"), atOnce);
            QVERIFY(QDir(out).removeRecursively() && QDir().mkpath(out));
            convert();
            QCOMPARE(statuses(), (QList<int>{2, 1, 1}));
            QCOMPARE(filesBelow(out), (QStringList{"Unknown Title (2).wav", "Unknown Title.wav"}));
            QVERIFY2(!statusTip(1).contains("0broken"), qPrintable(statusTip(1)));
            QVERIFY2(statusTip(2).contains(list().entry(1).FileName), qPrintable(statusTip(2)));
        }
    }

    // Folder pictures go where their album's outputs go alone, byte for byte; into one flat
    // folder for two albums, none goes, and the finish dialog says why.
    void folderPicturesGoOnlyWhereTheirAlbumGoesAlone() {
        makeWindow();
        const QString music = makeLibrary();
        QByteArray pictureA = "\xFF\xD8 the cover of A", pictureB = "\x89PNG the cover of B";
        for (const auto& [path, bytes] :
             {std::pair{music + "/Artist A/Album/cover.jpg", pictureA},
              std::pair{music + "/Artist B/Album/Folder.PNG", pictureB}}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        addFolder(music, 3);
        named<QCheckBox>(*options_, "cbCopyCovers").setChecked(true);
        const QString out = work_->filePath("out");
        outputTo(out, 0);
        convert();
        QCOMPARE(readFile(out + "/Music/Artist A/Album/cover.jpg"), pictureA);
        QCOMPARE(readFile(out + "/Music/Artist B/Album/Folder.PNG"), pictureB);

        named<QCheckBox>(*options_, "cbKeepFolders").setChecked(false);
        const QString flat = work_->filePath("flat");
        outputTo(flat, 0);
        convert();
        QCOMPARE(filesBelow(flat),
                 (QStringList{"01 Intro (2).wav", "01 Intro.wav", "02 Song.wav"}));
        QVERIFY2(finishDetails_.last().contains("were not copied"),
                 qPrintable(finishDetails_.last()));
    }

    // The options page shows the first listed file's name under the pattern as it is typed; a
    // pattern that cannot name a file is refused before the run writes anything.
    void namesComeFromTheTagsWithTheExampleShownAsTyped() {
        makeWindow();
        const QString music = makeLibrary();
        addFolder(music, 3);
        const QString out = work_->filePath("out");
        outputTo(out, 0);

        QString exampleShown, exampleTyped, exampleRefused;
        QTimer::singleShot(0, options_, [&] {
            choose(named<QComboBox>(*options_, "cbNameOutputs"), true);
            auto& pattern = named<QLineEdit>(*options_, "edNamePattern");
            exampleShown = named<QLabel>(*options_, "labNameExample").text();
            pattern.selectAll();
            QTest::keyClicks(&pattern, "{artist}/{track:02} {title}");
            exampleTyped = named<QLabel>(*options_, "labNameExample").text();
            pattern.selectAll();
            QTest::keyClicks(&pattern, "{artist}/../{title}");
            exampleRefused = named<QLabel>(*options_, "labNameExample").text();
            options_->accept();
        });
        named<QAction>(*window_, "mnOptions").trigger();
        QCOMPARE(exampleShown, QString("Example: Album Artist/Test Album/03 Test Title.wav"));
        QCOMPARE(exampleTyped, QString("Example: Test Artist/03 Test Title.wav"));
        QVERIFY2(exampleRefused.startsWith("This pattern cannot be used: "),
                 qPrintable(exampleRefused));

        convert();
        QCOMPARE(messages_.size(), 1);
        QVERIFY2(messages_[0].startsWith("This pattern cannot be used: "),
                 qPrintable(messages_[0]));
        QCOMPARE(statuses(), (QList<int>{0, 0, 0}));
        QVERIFY(filesBelow(out).isEmpty());

        auto& pattern = named<QLineEdit>(*options_, "edNamePattern");
        pattern.selectAll();
        QTest::keyClicks(&pattern, "{artist}/{track:02} {title}");
        convert();
        QCOMPARE(statuses(), (QList<int>{1, 1, 1}));
        QCOMPARE(filesBelow(out),
                 (QStringList{"Test Artist/03 Test Title.wav", "Unknown Artist/00 Lossless 16.wav",
                              "Unknown Artist/00 Mono.wav"}));
    }

    // Pictures for the documentation: scripts/screenshots.sh runs this under Xvfb. A second
    // run over a library that skips what exists and meets a file damaged meanwhile.
    void screenshots() {
        if (screenshots::folder().isEmpty())
            QSKIP("QUENBY_SCREENSHOT_DIR is not set");
        makeWindow();
        const QString album = screenshots::sampleAlbum();
        QVERIFY(!album.isEmpty());
        const QString music = QFileInfo(album).path();
        for (const auto& [fixtureName, name] :
             {std::pair{"alac16.m4a", "01 Opening.m4a"}, std::pair{"mono_22050.m4a", "02 Song.m4a"},
              std::pair{"aac_stereo_44100.m4a", "03 Finale.m4a"}})
            QVERIFY(QFile::copy(fixture(fixtureName), album + u'/' + QLatin1String(name)));
        addFolder(music, 3);
        const QString out = QDir::tempPath() + QStringLiteral("/quenby-screenshots/MP3");
        QDir(out).removeRecursively();
        outputTo(out, 1);
        convert();
        // A song damaged since, and a finale whose output was deleted: both are converted again.
        QFile damaged(album + "/02 Song.m4a");
        QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(QByteArray(2048, 'x'));
        damaged.close();
        QVERIFY(QFile::remove(out + "/Music/Sample Album/02 Song.mp3"));
        QVERIFY(QFile::remove(out + "/Music/Sample Album/03 Finale.mp3"));
        choose(named<QComboBox>(*options_, "cbExistingOutput"), int(ExistingOutput::Skip));
        finishPicture_ = QStringLiteral("finish-dialog-skipped");
        convert();
        QCOMPARE(statuses(), (QList<int>{4, 2, 1}));
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        QVERIFY(screenshots::save(*window_, QStringLiteral("library-rerun")));
    }
};

QTEST_MAIN(LibraryRunTest)
#include "library_run_test.moc"
