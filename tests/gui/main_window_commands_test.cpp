// The main window's commands: the list and its files, the language menu, the tutorial link,
// Setup and Options, Help and About, and the controls around a conversion run.

#include "core/i18n/lang_texts.h"
#include "core/i18n/text_keys.h"
#include "core/list/input_list.h"
#include "core/platform/program_settings.h"
#include "core/platform/settings_store.h"
#include "find_child.h"
#include "gui/app/about_box.h"
#include "gui/app/main_window.h"
#include "gui/app/window_parts.h"
#include "gui/conversion/conversion_run.h"
#include "gui/options/options_dialog.h"
#include "gui/widgets/link_label.h"
#include "screenshots.h"

#include "test_home.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <memory>

#include <unistd.h>

using i18n::TextKey;

namespace {

// Resolves a fixture's name below the folder in QUENBY_FIXTURES. With the variable unset QDir
// falls back to the working directory, and the copies the tests then make fail at their QVERIFY.
QString fixture(const QString& name) {
    return QDir(qEnvironmentVariable("QUENBY_FIXTURES")).filePath(name);
}

// The trailing slash is part of the result: copyShipped() appends the bare file name to it.
QString shippedLanguageFolder() {
    return qEnvironmentVariable("QUENBY_SOURCE_DIR") + QStringLiteral("/lang/");
}

// WriteOnly truncates, so a second call on the same path replaces the text; the tests use that to
// change L03.lng and articles.txt. The QFile flushes and closes when the function returns, so the
// window reads complete content afterwards. A file that cannot be opened or is written short gives
// false.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Names without their folders, in row order, so that one comparison checks the content and the
// order of the list whatever temporary folder the files are in.
QStringList listed(const MainWindow& window) {
    QStringList names;
    for (int row = 0; row < window.inputList().count(); ++row)
        names << QFileInfo(window.inputList().entry(row).FileName).fileName();
    return names;
}

} // namespace

// Each test function gets fresh folders and an empty text table from init(), puts the language
// files or articles it needs into data_, and only then builds a window with makeWindow(). The
// window's messages, links and dialogs end in the recorders below instead of on the desktop.
// Windows are locals of the test functions, so they are gone before cleanup() takes their folders
// away.
class MainWindowCommandsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> home_;
    std::unique_ptr<QTemporaryDir> data_; // the program's data folder for the test
    // Texts the window passed to its message service since init(), in order. Tests compare the
    // whole list, so a message nobody expected fails them as well.
    QStringList messages_;
    // Addresses the window asked to open, recorded in order; no browser starts.
    QList<QUrl> opened_;
    // Stands in for the user at a dialog: it gets the dialog before it is executed and returns the
    // dialog's result. While it is empty the dialog runs its own exec(), which blocks until
    // something closes it. Tests store lambdas that refer to their own locals, so init() empties
    // it before the next test can reach them.
    std::function<int(QDialog&)> answerDialog_;

    // Builds a window on the standard services with five of them replaced. It loads no language
    // and attaches no options dialog or preview; tests that need those call SetLanguage() or
    // attachOptionsAndPreview() themselves. The callbacks hold `this`, so the window must not
    // outlive the test object.
    std::unique_ptr<MainWindow> makeWindow(const QStringList& arguments = {}) {
        TfmServices s = TfmServices::standard();
        s.message = [this](QMessageBox::Icon, const QString&, const QString& text) {
            // Whether audio starts depends on the machine. Were this text recorded, the
            // comparisons of messages_ would fail where it does not.
            if (text != QLatin1String("Error initializing audio!"))
                messages_ << text;
        };
        s.openUrl = [this](const QUrl& url) { opened_ << url; };
        // The path is taken once, here. A test that replaces data_ has to do so before it makes
        // the window, or the window keeps looking in the deleted folder.
        s.programFolder = data_->path() + u'/';
        s.arguments = arguments;
        // answerDialog_ is looked up at each call, not when the window is made, so a test can set
        // or change its answer while the window lives.
        s.execDialog = [this](QDialog& dialog) {
            return answerDialog_ ? answerDialog_(dialog) : dialog.exec();
        };
        auto window = std::make_unique<MainWindow>(s);
        return window;
    }

    // QFile::copy does not overwrite, so a name can be copied once per test. A failing QVERIFY
    // here leaves only this helper: the failure is recorded, but the calling test goes on.
    void copyShipped(const QString& name) {
        QVERIFY(QFile::copy(shippedLanguageFolder() + name, data_->filePath(name)));
    }

private Q_SLOTS:
    void init() {
        home_ = std::make_unique<TestHome>();
        data_ = std::make_unique<QTemporaryDir>();
        // Qt Test does not run the test function when init() fails, so no test works on a folder
        // that was never created.
        QVERIFY(home_->isValid() && data_->isValid());
        messages_.clear();
        opened_.clear();
        answerDialog_ = nullptr;
        // The text table is shared by the whole process, and a loaded language file only
        // overwrites the keys it has. Texts left over from an earlier test would otherwise show up
        // in this one's window.
        i18n::langTexts().clear();
    }

    void cleanup() {
        i18n::langTexts().clear();
        data_.reset();
        home_.reset();
    }

    // Follows the captions through three states of the text table: empty, English, and German laid
    // over English; then the table is cleared and German loaded alone.
    void captionsHintsAndHeadersComeFromTheLanguageFile() {
        copyShipped("English.lng");
        auto window = makeWindow();
        // Before any language is loaded the window shows its design texts.
        QCOMPARE(child<QAction>(*window, "mnAddFiles")->text(), QStringLiteral("&Add Files..."));
        // language() only names the language the window starts with. The texts change when
        // SetLanguage() reads the file of that name from data_.
        QVERIFY(window->SetLanguage(window->language()));
        QCOMPARE(child<QAction>(*window, "mnAddFiles")->text(), i18n::text(TextKey::AddFiles));
        QCOMPARE(child<QToolButton>(*window, "btnAddFiles")->text(),
                 QStringLiteral("Add Files")); // Qt drops "..." there
        QCOMPARE(child<QMenu>(*window, "mnFile")->title(), QStringLiteral("&File"));
        QCOMPARE(child<QGroupBox>(*window, "gbInputFiles")->title(), QStringLiteral("Input files"));
        QCOMPARE(
            child<QTreeView>(*window, "tree")->model()->headerData(1, Qt::Horizontal).toString(),
            QStringLiteral("Track #"));
        QCOMPARE(child<LinkLabel>(*window, "LinkMoreFormats")->text(),
                 QStringLiteral("Need more formats?"));

        // The status bar shows the long part of a hint.
        QStatusTipEvent tip(child<QAction>(*window, "mnRemove")->statusTip());
        // sendEvent() delivers the event before it returns, so the label can be read on the next
        // line without waiting.
        QCoreApplication::sendEvent(window.get(), &tip);
        QCOMPARE(child<QLabel>(*window, "StatusHint")->text(),
                 QStringLiteral("Remove the selected files from the list"));
        QCOMPARE(child<QAction>(*window, "mnRemove")->statusTip(),
                 QStringLiteral("Remove the selected files from the list"));
        QVERIFY(
            child<QAction>(*window, "mnRemove")->toolTip().startsWith(QStringLiteral("Remove")));

        // A second file that lacks a key keeps the first file's text; one that sets 5 but not 6
        // after a clear table shows an empty hint.
        QVERIFY(writeFile(data_->filePath("German.lng"), "5=&Dateien hinzuf\xC3\xBCgen...\n"));
        // The bytes C3 BC are the UTF-8 form of the letter expected below. The escape ends by
        // itself before "gen", because g is no hexadecimal digit.
        QVERIFY(window->SetLanguage(QStringLiteral("German")));
        QCOMPARE(child<QAction>(*window, "mnAddFiles")->text(),
                 QStringLiteral("&Dateien hinzufügen..."));
        QCOMPARE(child<QAction>(*window, "mnRemove")->text(), QStringLiteral("&Remove"));
        // With the English texts gone the hint has nothing to fall back on. The German file sets
        // the caption (5) but no hint (6), so the status tip must become empty rather than keep
        // its earlier text.
        i18n::langTexts().clear();
        QVERIFY(window->SetLanguage(QStringLiteral("German")));
        QCOMPARE(child<QAction>(*window, "mnAddFiles")->statusTip(), QString());
        QCOMPARE(messages_, QStringList());
    }

    // Checks two things that pull against each other: the Status column must grow with the
    // language's texts, while the list's total width and the stored Filename width stay what they
    // were.
    void statusColumnFitsItsLongestTextInEveryLanguage() {
        copyShipped("English.lng");
        // Only one status gets a German text, a longer one than the English. The others keep their
        // English texts, since English is loaded first in the loop below.
        QVERIFY(writeFile(data_->filePath("German.lng"),
                          "17=Nicht konvertiert (noch nicht begonnen)\n"));
        auto window = makeWindow();
        QHeaderView* header = child<QTreeView>(*window, "tree")->header();
        // The sum of all column widths before any language is loaded; each later state is compared
        // with it.
        const int listWidth = header->length();
        const QFontMetrics metrics(child<QTreeView>(*window, "tree")->font());
        for (const QString& language : {QStringLiteral("English"), QStringLiteral("German")}) {
            QVERIFY(window->SetLanguage(language));
            // The width must be strictly greater than the text's: a column exactly as wide as its
            // text would leave no room for the cell's margin.
            for (const EntryStatus status : {EntryStatus::NotConverted, EntryStatus::Converted,
                                             EntryStatus::Failed, EntryStatus::Stopped})
                QVERIFY2(header->sectionSize(InputList::ColumnStatus) >
                             metrics.horizontalAdvance(InputList::statusText(status)),
                         qPrintable(language + u' ' + InputList::statusText(status)));
            // The Filename column gives the room, so no scroll bar appears.
            QCOMPARE(header->length(), listWidth);
        }
        // The stored Filename width does not creep from run to run.
        window.reset();
        // The window stored its settings while it was destroyed, with Filename having given room
        // to the German text. Storing that narrowed width would take a little more off the column
        // at each run. The default of 0 makes a value that was never written fail the comparison
        // too.
        QCOMPARE(platform::SettingsStore(platform::kProgramSettingsKey)
                     .readInt(QStringLiteral("Column0Width"), 0),
                 380);
        // A second window starts from the stored widths. Loading German again has to arrive at the
        // same total as in the first window.
        window = makeWindow();
        QVERIFY(window->SetLanguage(QStringLiteral("German")));
        QCOMPARE(child<QTreeView>(*window, "tree")->header()->length(), listWidth);
    }

    void languageMenuListsTwentyFilesAndSwitches() {
        // The number is padded to two digits, L00 to L24, so sorting by name gives the numeric
        // order and the item at index 3 below is L03.
        for (int i = 0; i < 25; ++i)
            QVERIFY(writeFile(data_->filePath(QStringLiteral("L%1.lng").arg(i, 2, 10, QChar(u'0'))),
                              QStringLiteral("5=Add %1\n").arg(i).toUtf8()));
        QVERIFY(writeFile(data_->filePath("Pt.BR.lng"), "5=no\n"));
        QVERIFY(writeFile(data_->filePath("Pt.lng"), "5=Adicionar\n"));
        auto window = makeWindow();
        const QList<QAction*> items = child<QMenu>(*window, "mnLanguage")->actions();
        // There are 27 language files by now, 25 numbered ones and two for Pt; the menu stops at
        // 20.
        QCOMPARE(items.size(), 20);
        QCOMPARE(items.first()->text(), QStringLiteral("L00"));

        // Rewritten after the menu was built. The caption "Three" instead of "Add 3" shows that a
        // click reads the file anew rather than using something kept from the listing.
        QVERIFY(writeFile(data_->filePath("L03.lng"), "5=Three\n"));
        window->mnLangClick(items[3]);
        QCOMPARE(window->language(), QStringLiteral("L03"));
        QVERIFY(items[3]->isChecked());
        QCOMPARE(child<QAction>(*window, "mnAddFiles")->text(), QStringLiteral("Three"));
    }

    // The menu takes a file's name up to its first dot, so "Pt.BR.lng" is listed as "Pt", and a
    // click then asks for "Pt.lng". Both files wait in a separate folder so that the second can be
    // added after the first click has failed.
    void twoDotNameIsListedAndLoadedUpToItsFirstDot() {
        QTemporaryDir other;
        QVERIFY(writeFile(other.filePath("Pt.BR.lng"), "5=Brasil\n"));
        QVERIFY(writeFile(other.filePath("Pt.lng"), "5=Portugal\n"));
        // Assigning a new folder deletes the one init() made. It comes before makeWindow(), which
        // takes the path.
        data_ = std::make_unique<QTemporaryDir>();
        QVERIFY(QFile::copy(other.filePath("Pt.BR.lng"), data_->filePath("Pt.BR.lng")));
        auto window = makeWindow();
        const QList<QAction*> items = child<QMenu>(*window, "mnLanguage")->actions();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first()->text(), QStringLiteral("Pt"));
        // Choosing it looks for "Pt.lng", which is not there.
        window->mnLangClick(items.first());
        QCOMPARE(messages_, QStringList{"Can't set the language"});
        QVERIFY(QFile::copy(other.filePath("Pt.lng"), data_->filePath("Pt.lng")));
        // The same menu item works now that "Pt.lng" exists. The text is that file's "Portugal",
        // not "Brasil" from the file that put the item into the menu.
        window->mnLangClick(items.first());
        QCOMPARE(child<QAction>(*window, "mnAddFiles")->text(), QStringLiteral("Portugal"));
    }

    void failedLanguageCommandLeavesEverythingAsItWas() {
        copyShipped("English.lng");
        QVERIFY(writeFile(data_->filePath("German.lng"), "5=Deutsch\n"));
        auto window = makeWindow();
        QVERIFY(window->SetLanguage(window->language()));
        const QList<QAction*> items = child<QMenu>(*window, "mnLanguage")->actions();
        // Two language files give two items in name order, so the first is English and the last
        // German.
        QAction* english = items.first();
        QAction* german = items.last();
        QVERIFY(english->isChecked());
        // The file disappears after the menu has listed it, so the click runs into a language that
        // can no longer be loaded.
        QVERIFY(QFile::remove(data_->filePath("German.lng")));
        window->mnLangClick(german);
        QCOMPARE(messages_, QStringList{"Can't set the language"});
        QCOMPARE(window->language(), QStringLiteral("English"));
        // The check marks are the exception: after the failed click no item is checked, though
        // language() still says English and the captions are unchanged.
        for (QAction* item : items)
            QVERIFY(!item->isChecked());
        QCOMPARE(child<QAction>(*window, "mnAddFiles")->text(), QStringLiteral("&Add Files..."));
        QVERIFY(!window->SetLanguage(QStringLiteral("../English")));
    }

    // Dropped files are filtered by kind and extension and listed once. Two of the things dropped
    // here qualify, and their order in the list is their order in the drop.
    void dropAddsOnlyInputFilesOnceAndKeepsTheOrder() {
        auto window = makeWindow();
        QTemporaryDir dir;
        // A folder with an input file's extension: judging by the name alone would list it.
        const QString folder = dir.filePath("folder.m4a");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(dir.filePath("a.wav"), "x"));
        // The upper-case extension must be accepted like ".m4b".
        const QString m4b = dir.filePath("book.M4B");
        QVERIFY(QFile::copy(fixture("aac_stereo_44100.m4a"), m4b));
        // With its extension the name has 304 characters, more than the 255 bytes that common file
        // systems allow. The copy's result is ignored because the path has to be listed whole in
        // either case, even when no such file exists.
        const QString longName = dir.filePath(QString(300, u'n') + QStringLiteral(".m4a"));
        QFile::copy(fixture("alac16.m4a"), longName); // may fail on short-name file systems

        // Qt delivers drop events only during a real drag; the handler gets what it would get.
        QVERIFY(window->acceptDrops());
        // Of six addresses two remain: the folder, the .wav file, the web address and the second
        // mention of the .M4B file are left out.
        QCOMPARE(window->WMDropFiles({QUrl::fromLocalFile(folder),
                                      QUrl::fromLocalFile(dir.filePath("a.wav")),
                                      QUrl::fromLocalFile(m4b), QUrl("http://example.org/c.m4a"),
                                      QUrl::fromLocalFile(longName), QUrl::fromLocalFile(m4b)}),
                 2);
        QCOMPARE(window->inputList().entry(0).FileName, m4b);
        QCOMPARE(window->inputList().entry(0).TrackText, QStringLiteral("3/12"));
        QCOMPARE(window->inputList().entry(1).FileName, longName); // whole, never cut

        // The same file again, through a path with "..": not listed twice.
        QCOMPARE(window->addDroppedFiles({dir.filePath("x/../book.M4B")}), 0);
    }

    // The dialog is less strict than a drop: a.wav, which a drop ignores, is listed when it is
    // chosen by name. The list keeps the order typed, b before a, and does not sort.
    void addFilesDialogTakesAnyExtensionInItsOrder() {
        auto window = makeWindow();
        QTemporaryDir dir;
        QVERIFY(QFile::copy(fixture("alac16.m4a"), dir.filePath("b.m4a")));
        QVERIFY(writeFile(dir.filePath("a.wav"), "x"));
        QStringList filters;
        answerDialog_ = [&](QDialog& dialog) {
            auto* files = qobject_cast<QFileDialog*>(&dialog);
            if (!files)
                return int(QDialog::Rejected);
            filters = files->nameFilters();
            // exec() below blocks until the dialog closes, so the typing is queued first and runs
            // inside the dialog's own event loop.
            QTimer::singleShot(0, files, [files, &dir] {
                files->setDirectory(dir.path());
                // This is the object name of the name field in Qt's own file dialog. A native
                // dialog of the desktop has no such child, and the pointer would be null.
                auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                // Several quoted names separated by spaces are how Qt's dialog takes a selection
                // of more than one file.
                edit->setText(QStringLiteral("\"b.m4a\" \"a.wav\""));
                // accept() is protected in QFileDialog, so it is called by name through the
                // meta-object.
                QMetaObject::invokeMethod(files, "accept");
            });
            return files->exec();
        };
        child<QAction>(*window, "mnAddFiles")->trigger();
        QCOMPARE(filters.size(), 2);
        QVERIFY(filters[0].contains(QStringLiteral("*.m4a")) && filters[0].contains("*.3gp"));
        QCOMPARE(listed(*window), (QStringList{"b.m4a", "a.wav"}));
        QCOMPARE(window->inputList().entry(0).Title, QStringLiteral("Lossless 16"));

        // Cancelled: nothing changes.
        answerDialog_ = [](QDialog&) { return int(QDialog::Rejected); };
        window->btnAddFilesClick();
        QCOMPARE(window->inputList().count(), 2);
    }

    // A long selection is listed in slices: the call lists the first at once, the event loop
    // turns between the slices, and the files come in their order, those of a second add
    // after them.
    void aLongSelectionIsListedInItsOrderWhileTheWindowAnswers() {
        auto window = makeWindow();
        QTemporaryDir dir;
        QStringList files;
        // Many, so that even a fast machine needs more than one slice for them.
        for (int i = 0; i < 2000; ++i) {
            // Four digits with leading zeros keep the names distinct and in numeric order, 0000 to
            // 1999.
            files << dir.filePath(QStringLiteral("%1.m4a").arg(i, 4, 10, QLatin1Char('0')));
            // Hard links give 2000 readable files without copying the audio 2000 times. link()
            // works only within one file system, so the temporary folder and the fixtures have to
            // share one.
            QVERIFY(::link(QFile::encodeName(fixture("alac16.m4a")).constData(),
                           QFile::encodeName(files.last()).constData()) == 0);
        }
        int listedAtFirstTurn = -1;
        // Fires at the first turn of the event loop and notes how far the listing has come. A
        // count below 2001 shows that the window could answer before the work was done; the
        // starting value of -1 shows whether the timer ran at all.
        QTimer::singleShot(0, window.get(),
                           [&] { listedAtFirstTurn = window->inputList().count(); });
        const int atOnce = window->addChosenFiles(files);
        // The first slice is listed before the call returns and holds at least 64 files; the call
        // returns the number listed so far, not the number asked for.
        QVERIFY(atOnce >= 64);
        QCOMPARE(window->inputList().count(), atOnce);
        const QString late = dir.filePath("late.m4a");
        QVERIFY(QFile::copy(fixture("mono_22050.m4a"), late));
        // files[1] was already given in the first add and must not count again, so the total is
        // 2000 + 1 = 2001. This second add arrives while files of the first may still be waiting,
        // and late.m4a must come after all of them.
        window->addChosenFiles({files[1], late});
        QTRY_COMPARE_WITH_TIMEOUT(window->inputList().count(), 2001, 60000);
        QVERIFY2(listedAtFirstTurn >= 0 && listedAtFirstTurn < 2001,
                 qPrintable(QString::number(listedAtFirstTurn)));
        QStringList expected;
        for (const QString& file : std::as_const(files))
            expected << QFileInfo(file).fileName();
        QCOMPARE(listed(*window), expected << QStringLiteral("late.m4a"));
        // The files of later slices are read as those of the first are.
        QCOMPARE(window->inputList().entry(1999).Title, QStringLiteral("Lossless 16"));
    }

    // Walks through the ways to remove entries: the menu action, the command itself, the Delete
    // key, a double-click and Clear List. After each the list's current row matters, because Play
    // takes its file from there.
    void removeFocusesTheEntryAfterTheLastRemovedOne() {
        copyShipped("English.lng");
        auto window = makeWindow();
        QVERIFY(window->SetLanguage("English"));
        attachOptionsAndPreview(*window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTemporaryDir dir;
        // These files are never created. addChosenFiles() lists them all the same, which is enough
        // for testing the list.
        const QStringList names = {"a.m4a", "b.m4a", "c.m4a", "d.m4a"};
        for (const QString& name : names)
            window->addChosenFiles({dir.filePath(name)});
        QItemSelectionModel* selection = child<QTreeView>(*window, "tree")->selectionModel();
        // Selects rows 1 and 2, b and c. After the removal d moves from row 3 to row 1, and that
        // row must be both current and the only selected one.
        selection->select(window->inputList().index(1, 0),
                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        selection->select(window->inputList().index(2, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        child<QAction>(*window, "mnRemove")->trigger();
        QCOMPARE(listed(*window), (QStringList{"a.m4a", "d.m4a"}));
        QCOMPARE(child<QTreeView>(*window, "tree")->currentIndex().row(), 1);
        QCOMPARE(selection->selectedRows().size(), 1);

        // Removing the last entry leaves no entry selected and none focused, so Play asks for
        // a file instead of playing the one above.
        selection->clearSelection();
        selection->select(window->inputList().index(1, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        window->btnRemoveClick();
        QCOMPARE(listed(*window), QStringList{"a.m4a"});
        QVERIFY(selection->selectedRows().isEmpty());
        QVERIFY(!child<QTreeView>(*window, "tree")->currentIndex().isValid());
        window->addChosenFiles({dir.filePath("b.m4a"), dir.filePath("c.m4a")});
        child<QTreeView>(*window, "tree")->setCurrentIndex(window->inputList().index(2, 0));
        child<QTreeView>(*window, "tree")->setFocus();
        // c in row 2 is the last entry, so nothing follows it. The current index must become
        // invalid instead of moving up to b.
        QTest::keyClick(child<QTreeView>(*window, "tree"), Qt::Key_Delete);
        QCOMPARE(listed(*window), (QStringList{"a.m4a", "b.m4a"}));
        QVERIFY(!child<QTreeView>(*window, "tree")->currentIndex().isValid());
        child<QAction>(*window, "mnPlay")->trigger();
        QCOMPARE(messages_, QStringList{i18n::text(TextKey::NothingToPlay)});
        QVERIFY(!child<QAction>(*window, "actStopButton")->isEnabled());
        child<QTreeView>(*window, "tree")->selectAll();
        child<QAction>(*window, "mnRemove")->trigger();
        QCOMPARE(window->inputList().count(), 0);
        window->addChosenFiles({dir.filePath("a.m4a")});

        // Delete in the list, then a double-click on the focused entry.
        window->addChosenFiles({dir.filePath("e.m4a")});
        child<QTreeView>(*window, "tree")->setFocus();
        child<QTreeView>(*window, "tree")->setCurrentIndex(window->inputList().index(0, 0));
        QTest::keyClick(child<QTreeView>(*window, "tree"), Qt::Key_Delete);
        QCOMPARE(listed(*window), QStringList{"e.m4a"});
        child<QTreeView>(*window, "tree")->setCurrentIndex(window->inputList().index(0, 0));
        // visualRect() answers in the viewport's coordinates, so the mouse events below go to the
        // viewport and not to the tree itself.
        const QRect cell =
            child<QTreeView>(*window, "tree")->visualRect(window->inputList().index(0, 0));
        // The single click presses the row first, as a user's hand would. The double-click then
        // removes the entry, and the count goes from 1 to 0.
        QTest::mouseClick(child<QTreeView>(*window, "tree")->viewport(), Qt::LeftButton, {},
                          cell.center());
        QTest::mouseDClick(child<QTreeView>(*window, "tree")->viewport(), Qt::LeftButton, {},
                           cell.center());
        QCOMPARE(window->inputList().count(), 0);

        for (const QString& name : names)
            window->addChosenFiles({dir.filePath(name)});
        child<QAction>(*window, "mnClearList")->trigger();
        QCOMPARE(window->inputList().count(), 0);
    }

    // The last row removed through the menu or the toolbar: when the menu closes the list gets
    // the focus back, and it must not make up a focused row that Play would then play.
    void playAsksForAFileAfterTheLastRowIsRemoved_data() {
        // Qt Test runs the function of the same name without "_data" once per row added here, with
        // init() and cleanup() around each run.
        QTest::addColumn<bool>("throughMenu");
        QTest::newRow("File > Remove") << true;
        QTest::newRow("toolbar Remove, mouse") << false;
    }

    void playAsksForAFileAfterTheLastRowIsRemoved() {
        QFETCH(bool, throughMenu);
        copyShipped("English.lng");
        auto window = makeWindow();
        QVERIFY(window->SetLanguage("English"));
        attachOptionsAndPreview(*window);
        window->show();
        window->activateWindow();
        // Keyboard focus and the F9 shortcut work only in an active window; being visible is not
        // enough.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTemporaryDir dir;
        for (const char* name : {"a.m4a", "b.m4a", "c.m4a"})
            window->addChosenFiles({dir.filePath(name)});

        child<QTreeView>(*window, "tree")->setFocus();
        // The current row is moved with real key presses. From no current row, up to three presses
        // lead to row 0, 1 and 2; the limit on the loop lets the check below fail instead of
        // pressing keys forever.
        for (int row = 0; row < 3 && child<QTreeView>(*window, "tree")->currentIndex().row() != 2;
             ++row)
            QTest::keyClick(child<QTreeView>(*window, "tree"), Qt::Key_Down);
        QCOMPARE(child<QTreeView>(*window, "tree")->currentIndex().row(), 2);
        if (throughMenu) {
            // popup() returns at once, unlike exec(), so the test can go on to choose an item with
            // the keyboard.
            child<QMenu>(*window, "mnFile")->popup(window->mapToGlobal(QPoint(10, 10)));
            QVERIFY(QTest::qWaitForWindowExposed(child<QMenu>(*window, "mnFile")));
            child<QMenu>(*window, "mnFile")->setActiveAction(child<QAction>(*window, "mnRemove"));
            QTest::keyClick(child<QMenu>(*window, "mnFile"), Qt::Key_Return);
            QTRY_VERIFY(!child<QMenu>(*window, "mnFile")->isVisible());
            // On a desktop the closing menu hands the keyboard back to the list, which then
            // looks for a current row; the offscreen platform sends no such focus change.
            QFocusEvent focusBack(QEvent::FocusIn, Qt::PopupFocusReason);
            QApplication::sendEvent(child<QTreeView>(*window, "tree"), &focusBack);
        } else {
            QTest::mouseClick(child<QToolButton>(*window, "btnRemove"), Qt::LeftButton);
        }
        QCOMPARE(listed(*window), (QStringList{"a.m4a", "b.m4a"}));
        // The focus may return through the event loop, so this waits for it. F9 pressed too early
        // would not test the list with the focus back on it.
        QTRY_COMPARE(QApplication::focusWidget(), child<QTreeView>(*window, "tree"));
        // F9 reaches Play as a shortcut of the window. The message that there is nothing to play
        // shows that no row became current when the list got the focus back.
        QTest::keyClick(window.get(), Qt::Key_F9);
        QCOMPARE(messages_, QStringList{i18n::text(TextKey::NothingToPlay)});
        QVERIFY(!child<QTreeView>(*window, "tree")->currentIndex().isValid());
        QVERIFY(!child<QAction>(*window, "actStopButton")->isEnabled());
    }

    void commandLineFilesAreAddedAtTheFirstShowing() {
        QTemporaryDir dir;
        QVERIFY(QFile::copy(fixture("aac_stereo_44100.m4a"), dir.filePath("a.m4a")));
        QVERIFY(writeFile(dir.filePath("b.wav"), "x"));
        // Four arguments, one entry: the .wav file and the folder are passed over and the second
        // a.m4a is a repeat. Nothing is listed until the window is first shown.
        auto window = makeWindow(
            {dir.filePath("a.m4a"), dir.filePath("b.wav"), dir.path(), dir.filePath("a.m4a")});
        QCOMPARE(window->inputList().count(), 0);
        window->show();
        QTRY_COMPARE(listed(*window), QStringList{"a.m4a"});
        // The program has one main window: two update components waiting on each other's
        // start-up check would never end.
        window.reset();

        // "/convert" arguments belong to the command-line run, which lists and converts them.
        answerDialog_ = [](QDialog& dialog) { return dialog.result(); };
        // The answer set above returns at once without executing the dialog, so a dialog opened
        // during the run does not block the test.
        auto converting = makeWindow({"/convert", "MP3", dir.filePath("a.m4a")});
        converting->show();
        QTRY_COMPARE(listed(*converting), QStringList{"a.m4a"});
        QTRY_VERIFY_WITH_TIMEOUT(child<ConversionRun>(*converting)->idle(), 60000);
        QVERIFY(QFile::exists(dir.filePath("a.mp3")));
    }

    void runDisablesInputCommandsAndLeavesStopToThePreview() {
        auto window = makeWindow();
        QAction* button = child<QAction>(*window, "actStopButton");
        // Enabled by hand, as a playing preview would leave it. Otherwise the check that
        // DisableElements() disables it could pass without anything having been done.
        button->setEnabled(true);
        window->DisableElements();
        for (QAction* action :
             {child<QAction>(*window, "mnAddFiles"), child<QAction>(*window, "mnRemove"),
              child<QAction>(*window, "mnPlay"), child<QAction>(*window, "mnStop"), button})
            QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));
        QVERIFY(!child<QToolButton>(*window, "btnAddFiles")->isEnabled());
        QVERIFY(!child<QToolButton>(*window, "btnStop")->isEnabled());
        QVERIFY(!child<QPushButton>(*window, "btnSetup")->isEnabled());
        QVERIFY(!child<QTreeView>(*window, "tree")->isEnabled());
        // The element type is spelled out because pointers to three different widget classes do
        // not deduce to one common list type. These controls stay usable during a run.
        for (QWidget* usable : std::initializer_list<QWidget*>{
                 child<QToolButton>(*window, "btnConvert"),
                 child<QComboBox>(*window, "cbOutputFormat"),
                 child<QLineEdit>(*window, "edOutputFolder")->parentWidget()})
            QVERIFY(usable->isEnabled());
        QVERIFY(child<QAction>(*window, "mnClearList")->isEnabled() &&
                child<QAction>(*window, "mnOptions")->isEnabled());

        window->EnableElements();
        for (QAction* action :
             {child<QAction>(*window, "mnAddFiles"), child<QAction>(*window, "mnRemove"),
              child<QAction>(*window, "mnPlay"), child<QAction>(*window, "mnStop")})
            QVERIFY(action->isEnabled());
        QVERIFY(child<QPushButton>(*window, "btnSetup")->isEnabled() &&
                child<QTreeView>(*window, "tree")->isEnabled());
        QVERIFY(!child<QToolButton>(*window, "btnStop")->isEnabled()); // the preview enables it
    }

    // Setup goes to the page of the chosen output format, Options to whichever page was open last.
    // The third result is tsWAV because the second Setup left the dialog there.
    void setupOpensTheOutputFormatsSubPageOptionsTheLastPage() {
        auto window = makeWindow();
        attachOptionsAndPreview(*window);
        QStringList pages;
        answerDialog_ = [&](QDialog& dialog) {
            // The pages are read before the dialog is executed, so the window must have selected
            // them beforehand. Rejecting leaves the options as they are.
            if (auto* options = qobject_cast<TfmOptions*>(&dialog))
                pages << options->pc->currentWidget()->objectName() + u'/' +
                             options->pcFormats->currentWidget()->objectName();
            return int(QDialog::Rejected);
        };
        child<QComboBox>(*window, "cbOutputFormat")->setCurrentIndex(1);
        QTest::mouseClick(child<QPushButton>(*window, "btnSetup"), Qt::LeftButton);
        child<QComboBox>(*window, "cbOutputFormat")->setCurrentIndex(0);
        window->btnSetupClick();
        child<QAction>(*window, "mnOptions")->trigger();
        QCOMPARE(pages, (QStringList{"tsFormats/tsMP3", "tsFormats/tsWAV", "tsFormats/tsWAV"}));
    }

    void outputFolderFieldFollowsTheChoiceAndTheBrowser() {
        copyShipped("English.lng");
        auto window = makeWindow();
        QVERIFY(window->SetLanguage("English"));
        // The path must survive switching to the input's folder and back: the field is only
        // disabled, never cleared.
        child<QLineEdit>(*window, "edOutputFolder")->setText(QStringLiteral("/keep/me"));
        window->setOutputFolderIndex(1);
        QVERIFY(child<QLineEdit>(*window, "edOutputFolder")->isEnabled());
        QVERIFY(child<QToolButton>(*window, "btnBrowseFolder")->isEnabled());
        child<QRadioButton>(*window, "rbInputFolder")->click();
        QVERIFY(!child<QLineEdit>(*window, "edOutputFolder")->isEnabled());
        QVERIFY(!child<QToolButton>(*window, "btnBrowseFolder")->isEnabled());
        QCOMPARE(child<QLineEdit>(*window, "edOutputFolder")->text(), QStringLiteral("/keep/me"));
        // Repeats the change from code after a click has moved the choice, so the field has to
        // follow both ways of setting it.
        window->setOutputFolderIndex(1);
        QVERIFY(child<QToolButton>(*window, "btnBrowseFolder")->isEnabled());
        child<QRadioButton>(*window, "rbInputFolder")->click();

        QTemporaryDir dir;
        QString title;
        child<QRadioButton>(*window, "rbSpecifyFolder")->click();
        QVERIFY(child<QToolButton>(*window, "btnBrowseFolder")->isEnabled());
        // Accepts without running the dialog. The window then reads the folder from the dialog's
        // selection, which is why selectFile() is enough.
        answerDialog_ = [&](QDialog& dialog) {
            title = dialog.windowTitle();
            auto* browser = qobject_cast<QFileDialog*>(&dialog);
            browser->setDirectory(dir.path());
            browser->selectFile(dir.path());
            return int(QDialog::Accepted);
        };
        child<QToolButton>(*window, "btnBrowseFolder")->click();
        QCOMPARE(title, i18n::text(TextKey::ChooseOutputFolderHint));
        QCOMPARE(child<QLineEdit>(*window, "edOutputFolder")->text(), dir.path());
        answerDialog_ = [](QDialog&) { return int(QDialog::Rejected); };
        window->edOutputFolderButtonClick();
        QCOMPARE(child<QLineEdit>(*window, "edOutputFolder")->text(), dir.path());
    }

    void aboutShowsTheCounterAndLinksGoToTheServer() {
        copyShipped("English.lng");
        {
            // The counter and the server address are stored before the window is made; the inner
            // scope closes the store first.
            platform::SettingsStore store(platform::kProgramSettingsKey);
            store.writeString("ServerURL", "http://127.0.0.1:9/");
            store.writeString("TotalFiles", "7");
        }
        auto window = makeWindow();
        QStringList counters;
        answerDialog_ = [&](QDialog& dialog) {
            dialog.show();
            // Read after show() and before hide(), so this is the text as the user would see it.
            counters << child<TfmAbout>(*window, "fmAbout")->labTotalFiles->text();
            dialog.hide();
            return int(QDialog::Accepted);
        };
        child<QAction>(*window, "mnAbout")->trigger();
        QVERIFY(window->SetLanguage("English"));
        // Two files converted meanwhile.
        for (int i = 0; i < 2; ++i)
            Q_EMIT child<ConversionRun>(*window)->fileConverted();
        child<QAction>(*window, "mnAbout")->trigger();
        // The first text is only the number, because no language was loaded and its caption was
        // empty. The second has the English caption and counts the two conversions signalled in
        // between: 7 + 2 = 9.
        QCOMPARE(counters, (QStringList{" 7", "Files converted: 9"}));
        QCOMPARE(child<TfmAbout>(*window, "fmAbout")->windowTitle(), QStringLiteral("About"));
        QVERIFY(child<TfmAbout>(*window, "fmAbout")
                    ->Titler->toPlainText()
                    .startsWith("Quenby 1.0\nBuild 64 from 8/29/12"));

        QCOMPARE(window->language(), QStringLiteral("English"));
        child<QAction>(*window, "mnProgramHelp")->trigger();
        QTest::mouseClick(child<LinkLabel>(*window, "LinkMoreFormats"), Qt::LeftButton);
        QTest::mouseClick(child<TfmAbout>(*window, "fmAbout")->InternetLink, Qt::LeftButton);
        // One address each from the Help command, the formats link and the about box, in the order
        // they were used. All start with the stored server address.
        QCOMPARE(opened_.size(), 3);
        QCOMPARE(opened_[0].toString(),
                 "http://127.0.0.1:9/cgi-bin/visits?prog=quenby_app_help&lang=English");
        QCOMPARE(opened_[1].toString(), "http://127.0.0.1:9/cgi-bin/visits?prog=mp4-additional");
        QVERIFY(opened_[2].toString().startsWith(
            "http://127.0.0.1:9/cgi-bin/visits?prog=quenby_app_help&version=1.0&lang="));
    }

    void tutorialLinkNeedsTwoEntriesAndRotates() {
        // An entry is two lines, a title and its address. With a single entry there is nothing to
        // rotate to, and the link stays hidden.
        QVERIFY(writeFile(data_->filePath("articles.txt"), "Only\nhttp://a/1\n"));
        auto single = makeWindow();
        QVERIFY(child<LinkLabel>(*single, "LinkTutorial")->isHidden());
        single.reset(); // one main window at a time, as in the program

        // The first address carries the marker twice. Whichever entry the window starts with, no
        // "m4a-tutorial" may remain in it, so a replacement that stopped after the first match
        // would be caught.
        QVERIFY(writeFile(data_->filePath("articles.txt"),
                          "One\nhttp://a/1?ref=m4a-tutorial&x=?ref=m4a-tutorial\n"
                          "Two\nhttp://a/2?ref=m4a-tutorial\n"));
        auto window = makeWindow();
        QVERIFY(!child<LinkLabel>(*window, "LinkTutorial")->isHidden());
        QVERIFY(child<LinkLabel>(*window, "LinkTutorial")
                    ->url()
                    .toString()
                    .contains("?ref=mp4-tutorial"));
        QVERIFY(
            !child<LinkLabel>(*window, "LinkTutorial")->url().toString().contains("m4a-tutorial"));
        QCOMPARE(child<LinkLabel>(*window, "LinkTutorial")->toolTip(),
                 child<LinkLabel>(*window, "LinkTutorial")->text());
        // Its title is its hint in the status bar, like every other control's.
        QCOMPARE(child<LinkLabel>(*window, "LinkTutorial")->statusTip(),
                 child<LinkLabel>(*window, "LinkTutorial")->text());
        // An enter event is what the link gets when the mouse moves over it, and it must put the
        // link's title into the status bar.
        QEnterEvent hover(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(child<LinkLabel>(*window, "LinkTutorial"), &hover);
        QCOMPARE(child<QLabel>(*window, "StatusHint")->text(),
                 child<LinkLabel>(*window, "LinkTutorial")->text());
        QCOMPARE(child<QTimer>(*window, "TimerTutorial")->interval(), 20000);
        // Twenty picks without waiting 20 seconds for each. timeout() is a private signal of
        // QTimer and cannot be emitted from here, so it is invoked by name; the direct connection
        // runs its slots before the call returns.
        for (int i = 0; i < 20; ++i)
            QMetaObject::invokeMethod(child<QTimer>(*window, "TimerTutorial"), "timeout",
                                      Qt::DirectConnection);
        // The timer's picks keep the address as the file has it.
        QVERIFY(child<LinkLabel>(*window, "LinkTutorial")
                    ->url()
                    .toString()
                    .contains("?ref=m4a-tutorial"));
    }

    void messagesStandInTheMenuBarAndStopIsSetApartFromThePreview() {
        copyShipped("English.lng");
        auto window = makeWindow();
        QVERIFY(window->SetLanguage("English"));
        const QList<QAction*> bar = window->menuBar()->actions();
        QCOMPARE(bar.size(), 4);
        QCOMPARE(bar[0], child<QMenu>(*window, "mnFile")->menuAction());
        QCOMPARE(bar[1], child<QMenu>(*window, "mnHelp")->menuAction());
        QVERIFY(bar[2]->isSeparator());
        QCOMPARE(bar[3], child<QMenu>(*window, "mnProgramNews")->menuAction());
        QVERIFY(!child<QMenu>(*window, "mnProgramNews")->menuAction()->isVisible());
        QCOMPARE(child<QMenu>(*window, "mnHelp")->actions().last(),
                 child<QAction>(*window, "mnCheckNewVersion"));
        QVERIFY(!child<QMenu>(*window, "mnHelp")
                     ->actions()
                     .contains(child<QMenu>(*window, "mnProgramNews")->menuAction()));

        const QList<QAction*> tools = child<QToolBar>(*window, "tbMain")->actions();
        const qsizetype stop = tools.indexOf(child<QAction>(*window, "actStopButton"));
        // Two more toolbar actions must follow Stop, the separator and the preview panel's holder,
        // or the indexes below would run past the end.
        QVERIFY(stop >= 0 && stop + 2 < tools.size());
        QVERIFY(tools[stop + 1]->isSeparator());
        QVERIFY(child<QWidget>(*window, "PanelToolbar")
                    ->isAncestorOf(child<QSlider>(*window, "tbPlay")));
        // The toolbar holds the panel's parent and not the panel, so the panel can be hidden while
        // its place in the toolbar remains.
        QCOMPARE(child<QToolBar>(*window, "tbMain")->widgetForAction(tools[stop + 2]),
                 child<QWidget>(*window, "PanelToolbar")->parent());
        // It shows with the panel: without it, Convert's separator alone follows Stop.
        QVERIFY(!tools[stop + 1]->isVisible());
        // The window itself is never shown in this test, so the separator has to follow the
        // panel's own show() and hide().
        child<QWidget>(*window, "PanelToolbar")->show();
        QVERIFY(tools[stop + 1]->isVisible());
        child<QWidget>(*window, "PanelToolbar")->hide();
        QVERIFY(!tools[stop + 1]->isVisible());
    }

    void everyControlHasAnAccessibleName() {
        copyShipped("English.lng");
        auto window = makeWindow();
        QVERIFY(window->SetLanguage("English"));
        // The preview panel starts hidden, and the loop skips hidden widgets; shown, its controls
        // are checked as well.
        child<QWidget>(*window, "PanelToolbar")->show();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QStringList unnamed;
        const QList<QWidget*> widgets = window->findChildren<QWidget*>();
        for (QWidget* widget : widgets) {
            // Widgets that cannot take the keyboard focus are passed over, as are those hidden
            // within the window.
            if (!widget->isVisibleTo(window.get()) || widget->focusPolicy() == Qt::NoFocus)
                continue;
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
            if (!face || face->text(QAccessible::Name).trimmed().isEmpty())
                unnamed << widget->metaObject()->className() + QStringLiteral(" ") +
                               widget->objectName();
        }
        // Comparing with an empty list prints the class and object name of all the offenders at
        // once instead of stopping at the first.
        QCOMPARE(unnamed, QStringList());
        // Named explicitly because the loop above can miss them: a label, for one, takes no focus
        // by default.
        for (QWidget* named : std::initializer_list<QWidget*>{child<QSlider>(*window, "tbPlay"),
                                                              child<QLabel>(*window, "labTime")})
            QVERIFY(
                !QAccessible::queryAccessibleInterface(named)->text(QAccessible::Name).isEmpty());
        // Menus tell their keys.
        QCOMPARE(child<QAction>(*window, "mnAddFiles")->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::Key_O));
        QVERIFY(child<QAction>(*window, "mnAddFiles")->toolTip().contains("Ctrl+O"));
    }

    // Pictures for the documentation: scripts/screenshots.sh runs this under Xvfb, at the
    // normal scale and at twice it.
    void screenshots() {
        if (screenshots::folder().isEmpty())
            QSKIP("QUENBY_SCREENSHOT_DIR is not set");
        copyShipped("English.lng");
        copyShipped("articles.txt");
        // The counter the about box shows.
        platform::SettingsStore(platform::kProgramSettingsKey)
            .writeString(QStringLiteral("TotalFiles"), QStringLiteral("128"));
        auto window = makeWindow();
        QVERIFY(window->SetLanguage("English"));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // A failing QVERIFY returns only from this lambda, so the failure is recorded and the
        // remaining pictures are still attempted.
        auto save = [](QWidget* widget, const QString& name) {
            QVERIFY(screenshots::save(*widget, name));
        };
        const QString album = screenshots::sampleAlbum();
        QVERIFY(!album.isEmpty());
        child<QLineEdit>(*window, "edOutputFolder")->setText(QFileInfo(album).path());
        save(window.get(), "main-window");

        const QList<std::pair<const char*, const char*>> files = {
            {"aac_stereo_44100.m4a", "01 Test Title.m4a"},
            {"alac16.m4a", "02 Lossless.m4a"},
            {"raw_stereo_44100.aac", "03 Radio Recording.aac"},
            {"stereo_48000.m4a", "04 Audiobook Chapter.m4b"}};
        QStringList paths;
        for (const auto& [from, to] : files) {
            QVERIFY(QFile::copy(fixture(from), album + u'/' + to));
            paths << album + u'/' + to;
        }
        window->addDroppedFiles(paths);
        // Set by hand so that the picture shows a converted row beside the others without running
        // a conversion.
        window->inputList().setStatus(0, EntryStatus::Converted);
        child<QTreeView>(*window, "tree")->setCurrentIndex(window->inputList().index(1, 0));
        // Puts the hint into the status bar directly, with no mouse involved.
        child<QLabel>(*window, "StatusHint")
            ->setText(child<QAction>(*window, "mnAddFiles")->statusTip());
        save(window.get(), "main-window-files");

        // Shows the dialog without executing it, so control stays here while the picture is taken.
        // If it never appears, the answer is Rejected and no picture is saved.
        answerDialog_ = [&](QDialog& dialog) {
            dialog.show();
            if (!QTest::qWaitForWindowExposed(&dialog))
                return int(QDialog::Rejected);
            save(&dialog, "about");
            dialog.hide();
            return int(QDialog::Accepted);
        };
        child<QAction>(*window, "mnAbout")->trigger();
        // Removes the folder that contains the album, and so the files copied into the album with
        // it.
        QDir(QFileInfo(album).path()).removeRecursively();
    }
};

// Creates the application object and runs the private slots in the order of their declaration. The
// .moc file has to be included below because the class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_MAIN(MainWindowCommandsTest)
#include "main_window_commands_test.moc"
