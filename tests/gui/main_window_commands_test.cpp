// The main window's commands: the list and its files, the language menu, the tutorial link,
// Setup and Options, Help and About, and the controls around a conversion run.

#include "core/i18n/lang_texts.h"
#include "core/list/input_list.h"
#include "core/platform/program_settings.h"
#include "core/platform/settings_store.h"
#include "gui/app/about_box.h"
#include "gui/app/main_window.h"
#include "gui/app/window_parts.h"
#include "gui/conversion/conversion_run.h"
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
#include <QStatusTipEvent>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <memory>

namespace {

QString fixture(const QString& name) {
    return QDir(qEnvironmentVariable("QUENBY_FIXTURES")).filePath(name);
}

QString shippedLanguageFolder() {
    return qEnvironmentVariable("QUENBY_SOURCE_DIR") + QStringLiteral("/lang/");
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList listed(const MainWindow& window) {
    QStringList names;
    for (int row = 0; row < window.FInputList->count(); ++row)
        names << QFileInfo(window.FInputList->entry(row).FileName).fileName();
    return names;
}

} // namespace

class MainWindowCommandsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> home_;
    std::unique_ptr<QTemporaryDir> data_; // the program's data folder for the test
    QStringList messages_;
    QList<QUrl> opened_;
    std::function<int(QDialog&)> answerDialog_;

    std::unique_ptr<MainWindow> makeWindow(const QStringList& arguments = {}) {
        TfmServices s = TfmServices::standard();
        s.message = [this](QMessageBox::Icon, const QString&, const QString& text) {
            if (text != QLatin1String("Error initializing audio!"))
                messages_ << text;
        };
        s.openUrl = [this](const QUrl& url) { opened_ << url; };
        s.programFolder = data_->path() + u'/';
        s.arguments = arguments;
        s.execDialog = [this](QDialog& dialog) {
            return answerDialog_ ? answerDialog_(dialog) : dialog.exec();
        };
        auto window = std::make_unique<MainWindow>(s);
        return window;
    }

    void copyShipped(const QString& name) {
        QVERIFY(QFile::copy(shippedLanguageFolder() + name, data_->filePath(name)));
    }

private Q_SLOTS:
    void init() {
        home_ = std::make_unique<TestHome>();
        data_ = std::make_unique<QTemporaryDir>();
        QVERIFY(home_->isValid() && data_->isValid());
        messages_.clear();
        opened_.clear();
        answerDialog_ = nullptr;
        i18n::langTexts().clear();
    }

    void cleanup() {
        i18n::langTexts().clear();
        data_.reset();
        home_.reset();
    }

    void captionsHintsAndHeadersComeFromTheLanguageFile() {
        copyShipped("English.lng");
        auto window = makeWindow();
        // Before any language is loaded the window shows its design texts.
        QCOMPARE(window->mnAddFiles->text(), QStringLiteral("&Add Files..."));
        QVERIFY(window->SetLanguage(window->FLanguage));
        QCOMPARE(window->mnAddFiles->text(), i18n::text(5));
        QCOMPARE(window->btnAddFiles->text(), QStringLiteral("Add Files")); // Qt drops "..." there
        QCOMPARE(window->mnFile->title(), QStringLiteral("&File"));
        QCOMPARE(window->gbInputFiles->title(), QStringLiteral("Input files"));
        QCOMPARE(window->tree->model()->headerData(1, Qt::Horizontal).toString(),
                 QStringLiteral("Track #"));
        QCOMPARE(window->LinkMoreFormats->text(), QStringLiteral("Need more formats?"));

        // The status bar shows the long part of a hint.
        QStatusTipEvent tip(window->mnRemove->statusTip());
        QCoreApplication::sendEvent(window.get(), &tip);
        QCOMPARE(window->StatusHint->text(),
                 QStringLiteral("Remove the selected files from the list"));
        QCOMPARE(window->mnRemove->statusTip(),
                 QStringLiteral("Remove the selected files from the list"));
        QVERIFY(window->mnRemove->toolTip().startsWith(QStringLiteral("Remove")));

        // A second file that lacks a key keeps the first file's text; one that sets 5 but not 6
        // after a clear table shows an empty hint.
        QVERIFY(writeFile(data_->filePath("German.lng"), "5=&Dateien hinzuf\xC3\xBCgen...\n"));
        QVERIFY(window->SetLanguage(QStringLiteral("German")));
        QCOMPARE(window->mnAddFiles->text(), QStringLiteral("&Dateien hinzufügen..."));
        QCOMPARE(window->mnRemove->text(), QStringLiteral("&Remove"));
        i18n::langTexts().clear();
        QVERIFY(window->SetLanguage(QStringLiteral("German")));
        QCOMPARE(window->mnAddFiles->statusTip(), QString());
        QCOMPARE(messages_, QStringList());
    }

    void statusColumnFitsItsLongestTextInEveryLanguage() {
        copyShipped("English.lng");
        QVERIFY(writeFile(data_->filePath("German.lng"),
                          "17=Nicht konvertiert (noch nicht begonnen)\n"));
        auto window = makeWindow();
        QHeaderView* header = window->tree->header();
        const int listWidth = header->length();
        const QFontMetrics metrics(window->tree->font());
        for (const QString& language : {QStringLiteral("English"), QStringLiteral("German")}) {
            QVERIFY(window->SetLanguage(language));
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
        QCOMPARE(platform::SettingsStore(platform::kProgramSettingsKey)
                     .readInt(QStringLiteral("Column0Width"), 0),
                 380);
        window = makeWindow();
        QVERIFY(window->SetLanguage(QStringLiteral("German")));
        QCOMPARE(window->tree->header()->length(), listWidth);
    }

    void languageMenuListsTwentyFilesAndSwitches() {
        for (int i = 0; i < 25; ++i)
            QVERIFY(writeFile(data_->filePath(QStringLiteral("L%1.lng").arg(i, 2, 10, QChar(u'0'))),
                              QStringLiteral("5=Add %1\n").arg(i).toUtf8()));
        QVERIFY(writeFile(data_->filePath("Pt.BR.lng"), "5=no\n"));
        QVERIFY(writeFile(data_->filePath("Pt.lng"), "5=Adicionar\n"));
        auto window = makeWindow();
        QCOMPARE(window->FLanguageItems.size(), 20);
        QCOMPARE(window->mnLanguage->actions().size(), 20);
        QCOMPARE(window->FLanguageItems.first()->text(), QStringLiteral("L00"));

        QVERIFY(writeFile(data_->filePath("L03.lng"), "5=Three\n"));
        window->mnLangClick(window->FLanguageItems[3]);
        QCOMPARE(window->FLanguage, QStringLiteral("L03"));
        QVERIFY(window->FLanguageItems[3]->isChecked());
        QCOMPARE(window->mnAddFiles->text(), QStringLiteral("Three"));
    }

    void twoDotNameIsListedAndLoadedUpToItsFirstDot() {
        QTemporaryDir other;
        QVERIFY(writeFile(other.filePath("Pt.BR.lng"), "5=Brasil\n"));
        QVERIFY(writeFile(other.filePath("Pt.lng"), "5=Portugal\n"));
        data_ = std::make_unique<QTemporaryDir>();
        QVERIFY(QFile::copy(other.filePath("Pt.BR.lng"), data_->filePath("Pt.BR.lng")));
        auto window = makeWindow();
        QCOMPARE(window->FLanguageItems.size(), 1);
        QCOMPARE(window->FLanguageItems.first()->text(), QStringLiteral("Pt"));
        // Choosing it looks for "Pt.lng", which is not there.
        window->mnLangClick(window->FLanguageItems.first());
        QCOMPARE(messages_, QStringList{"Can't set the language"});
        QVERIFY(QFile::copy(other.filePath("Pt.lng"), data_->filePath("Pt.lng")));
        window->mnLangClick(window->FLanguageItems.first());
        QCOMPARE(window->mnAddFiles->text(), QStringLiteral("Portugal"));
    }

    void failedLanguageCommandLeavesEverythingAsItWas() {
        copyShipped("English.lng");
        QVERIFY(writeFile(data_->filePath("German.lng"), "5=Deutsch\n"));
        auto window = makeWindow();
        QVERIFY(window->SetLanguage(window->FLanguage));
        QAction* english = window->FLanguageItems.first();
        QAction* german = window->FLanguageItems.last();
        QVERIFY(english->isChecked());
        QVERIFY(QFile::remove(data_->filePath("German.lng")));
        window->mnLangClick(german);
        QCOMPARE(messages_, QStringList{"Can't set the language"});
        QCOMPARE(window->FLanguage, QStringLiteral("English"));
        for (QAction* item : std::as_const(window->FLanguageItems))
            QVERIFY(!item->isChecked());
        QCOMPARE(window->mnAddFiles->text(), QStringLiteral("&Add Files..."));
        QVERIFY(!window->SetLanguage(QStringLiteral("../English")));
    }

    void dropAddsOnlyInputFilesOnceAndKeepsTheOrder() {
        auto window = makeWindow();
        QTemporaryDir dir;
        const QString folder = dir.filePath("folder.m4a");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(dir.filePath("a.wav"), "x"));
        const QString m4b = dir.filePath("book.M4B");
        QVERIFY(QFile::copy(fixture("aac_stereo_44100.m4a"), m4b));
        const QString longName = dir.filePath(QString(300, u'n') + QStringLiteral(".m4a"));
        QFile::copy(fixture("alac16.m4a"), longName); // may fail on short-name file systems

        // Qt delivers drop events only during a real drag; the handler gets what it would get.
        QVERIFY(window->acceptDrops());
        QCOMPARE(window->WMDropFiles({QUrl::fromLocalFile(folder),
                                      QUrl::fromLocalFile(dir.filePath("a.wav")),
                                      QUrl::fromLocalFile(m4b), QUrl("http://example.org/c.m4a"),
                                      QUrl::fromLocalFile(longName), QUrl::fromLocalFile(m4b)}),
                 2);
        QCOMPARE(window->FInputList->entry(0).FileName, m4b);
        QCOMPARE(window->FInputList->entry(0).TrackText, QStringLiteral("3/12"));
        QCOMPARE(window->FInputList->entry(1).FileName, longName); // whole, never cut

        // The same file again, through a path with "..": not listed twice.
        QCOMPARE(window->addDroppedFiles({dir.filePath("x/../book.M4B")}), 0);
    }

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
            QTimer::singleShot(0, files, [files, &dir] {
                files->setDirectory(dir.path());
                auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                edit->setText(QStringLiteral("\"b.m4a\" \"a.wav\""));
                QMetaObject::invokeMethod(files, "accept");
            });
            return files->exec();
        };
        window->mnAddFiles->trigger();
        QCOMPARE(filters.size(), 2);
        QVERIFY(filters[0].contains(QStringLiteral("*.m4a")) && filters[0].contains("*.3gp"));
        QCOMPARE(listed(*window), (QStringList{"b.m4a", "a.wav"}));
        QCOMPARE(window->FInputList->entry(0).Title, QStringLiteral("Lossless 16"));

        // Cancelled: nothing changes.
        answerDialog_ = [](QDialog&) { return int(QDialog::Rejected); };
        window->btnAddFilesClick();
        QCOMPARE(window->FInputList->count(), 2);
    }

    void removeFocusesTheEntryAfterTheLastRemovedOne() {
        copyShipped("English.lng");
        auto window = makeWindow();
        QVERIFY(window->SetLanguage("English"));
        attachOptionsAndPreview(*window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTemporaryDir dir;
        const QStringList names = {"a.m4a", "b.m4a", "c.m4a", "d.m4a"};
        for (const QString& name : names)
            window->addChosenFiles({dir.filePath(name)});
        QItemSelectionModel* selection = window->tree->selectionModel();
        selection->select(window->FInputList->index(1, 0),
                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        selection->select(window->FInputList->index(2, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        window->mnRemove->trigger();
        QCOMPARE(listed(*window), (QStringList{"a.m4a", "d.m4a"}));
        QCOMPARE(window->tree->currentIndex().row(), 1);
        QCOMPARE(selection->selectedRows().size(), 1);

        // Removing the last entry leaves no entry selected and none focused, so Play asks for
        // a file instead of playing the one above.
        selection->clearSelection();
        selection->select(window->FInputList->index(1, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        window->btnRemoveClick();
        QCOMPARE(listed(*window), QStringList{"a.m4a"});
        QVERIFY(selection->selectedRows().isEmpty());
        QVERIFY(!window->tree->currentIndex().isValid());
        window->addChosenFiles({dir.filePath("b.m4a"), dir.filePath("c.m4a")});
        window->tree->setCurrentIndex(window->FInputList->index(2, 0));
        window->tree->setFocus();
        QTest::keyClick(window->tree, Qt::Key_Delete);
        QCOMPARE(listed(*window), (QStringList{"a.m4a", "b.m4a"}));
        QVERIFY(!window->tree->currentIndex().isValid());
        window->mnPlay->trigger();
        QCOMPARE(messages_, QStringList{i18n::text(123)});
        QVERIFY(!window->actStopButton->isEnabled());
        window->tree->selectAll();
        window->mnRemove->trigger();
        QCOMPARE(window->FInputList->count(), 0);
        window->addChosenFiles({dir.filePath("a.m4a")});

        // Delete in the list, then a double-click on the focused entry.
        window->addChosenFiles({dir.filePath("e.m4a")});
        window->tree->setFocus();
        window->tree->setCurrentIndex(window->FInputList->index(0, 0));
        QTest::keyClick(window->tree, Qt::Key_Delete);
        QCOMPARE(listed(*window), QStringList{"e.m4a"});
        window->tree->setCurrentIndex(window->FInputList->index(0, 0));
        const QRect cell = window->tree->visualRect(window->FInputList->index(0, 0));
        QTest::mouseClick(window->tree->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(window->tree->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(window->FInputList->count(), 0);

        for (const QString& name : names)
            window->addChosenFiles({dir.filePath(name)});
        window->mnClearList->trigger();
        QCOMPARE(window->FInputList->count(), 0);
    }

    // The last row removed through the menu or the toolbar: when the menu closes the list gets
    // the focus back, and it must not make up a focused row that Play would then play.
    void playAsksForAFileAfterTheLastRowIsRemoved_data() {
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
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTemporaryDir dir;
        for (const char* name : {"a.m4a", "b.m4a", "c.m4a"})
            window->addChosenFiles({dir.filePath(name)});

        window->tree->setFocus();
        for (int row = 0; row < 3 && window->tree->currentIndex().row() != 2; ++row)
            QTest::keyClick(window->tree, Qt::Key_Down);
        QCOMPARE(window->tree->currentIndex().row(), 2);
        if (throughMenu) {
            window->mnFile->popup(window->mapToGlobal(QPoint(10, 10)));
            QVERIFY(QTest::qWaitForWindowExposed(window->mnFile));
            window->mnFile->setActiveAction(window->mnRemove);
            QTest::keyClick(window->mnFile, Qt::Key_Return);
            QTRY_VERIFY(!window->mnFile->isVisible());
            // On a desktop the closing menu hands the keyboard back to the list, which then
            // looks for a current row; the offscreen platform sends no such focus change.
            QFocusEvent focusBack(QEvent::FocusIn, Qt::PopupFocusReason);
            QApplication::sendEvent(window->tree, &focusBack);
        } else {
            QTest::mouseClick(window->btnRemove, Qt::LeftButton);
        }
        QCOMPARE(listed(*window), (QStringList{"a.m4a", "b.m4a"}));
        QTRY_COMPARE(QApplication::focusWidget(), window->tree);
        QTest::keyClick(window.get(), Qt::Key_F9);
        QCOMPARE(messages_, QStringList{i18n::text(123)});
        QVERIFY(!window->tree->currentIndex().isValid());
        QVERIFY(!window->actStopButton->isEnabled());
    }

    void commandLineFilesAreAddedAtTheFirstShowing() {
        QTemporaryDir dir;
        QVERIFY(QFile::copy(fixture("aac_stereo_44100.m4a"), dir.filePath("a.m4a")));
        QVERIFY(writeFile(dir.filePath("b.wav"), "x"));
        auto window = makeWindow(
            {dir.filePath("a.m4a"), dir.filePath("b.wav"), dir.path(), dir.filePath("a.m4a")});
        QCOMPARE(window->FInputList->count(), 0);
        window->show();
        QTRY_COMPARE(listed(*window), QStringList{"a.m4a"});
        // The program has one main window: two update components waiting on each other's
        // start-up check would never end.
        window.reset();

        // "/convert" arguments belong to the command-line run, which lists and converts them.
        answerDialog_ = [](QDialog& dialog) { return dialog.result(); };
        auto converting = makeWindow({"/convert", "MP3", dir.filePath("a.m4a")});
        converting->show();
        QTRY_VERIFY(converting->FCommandLineDone);
        QCOMPARE(listed(*converting), QStringList{"a.m4a"});
        QTRY_VERIFY_WITH_TIMEOUT(converting->FRun->idle(), 60000);
        QVERIFY(QFile::exists(dir.filePath("a.mp3")));
    }

    void runDisablesInputCommandsAndLeavesStopToThePreview() {
        auto window = makeWindow();
        QAction* button = window->actStopButton;
        button->setEnabled(true);
        window->DisableElements();
        for (QAction* action :
             {window->mnAddFiles, window->mnRemove, window->mnPlay, window->mnStop, button})
            QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));
        QVERIFY(!window->btnAddFiles->isEnabled());
        QVERIFY(!window->btnStop->isEnabled());
        QVERIFY(!window->btnSetup->isEnabled());
        QVERIFY(!window->tree->isEnabled());
        for (QWidget* usable :
             std::initializer_list<QWidget*>{window->btnConvert, window->cbOutputFormat,
                                             window->edOutputFolder->parentWidget()})
            QVERIFY(usable->isEnabled());
        QVERIFY(window->mnClearList->isEnabled() && window->mnOptions->isEnabled());

        window->EnableElements();
        for (QAction* action :
             {window->mnAddFiles, window->mnRemove, window->mnPlay, window->mnStop})
            QVERIFY(action->isEnabled());
        QVERIFY(window->btnSetup->isEnabled() && window->tree->isEnabled());
        QVERIFY(!window->btnStop->isEnabled()); // the preview enables it
    }

    void setupOpensTheOutputFormatsSubPageOptionsTheLastPage() {
        auto window = makeWindow();
        QList<int> pages;
        window->openOptions = [&](int page) { pages << page; };
        window->cbOutputFormat->setCurrentIndex(1);
        QTest::mouseClick(window->btnSetup, Qt::LeftButton);
        window->cbOutputFormat->setCurrentIndex(0);
        window->btnSetupClick();
        window->mnOptions->trigger();
        QCOMPARE(pages, (QList<int>{1, 0, -1}));
    }

    void outputFolderFieldFollowsTheChoiceAndTheBrowser() {
        copyShipped("English.lng");
        auto window = makeWindow();
        QVERIFY(window->SetLanguage("English"));
        window->edOutputFolder->setText(QStringLiteral("/keep/me"));
        window->setOutputFolderIndex(1);
        QVERIFY(window->edOutputFolder->isEnabled());
        QVERIFY(window->btnBrowseFolder->isEnabled());
        window->rbInputFolder->click();
        QVERIFY(!window->edOutputFolder->isEnabled());
        QVERIFY(!window->btnBrowseFolder->isEnabled());
        QCOMPARE(window->edOutputFolder->text(), QStringLiteral("/keep/me"));
        window->setOutputFolderIndex(1);
        QVERIFY(window->btnBrowseFolder->isEnabled());
        window->rbInputFolder->click();

        QTemporaryDir dir;
        QString title;
        window->rbSpecifyFolder->click();
        QVERIFY(window->btnBrowseFolder->isEnabled());
        answerDialog_ = [&](QDialog& dialog) {
            title = dialog.windowTitle();
            auto* browser = qobject_cast<QFileDialog*>(&dialog);
            browser->setDirectory(dir.path());
            browser->selectFile(dir.path());
            return int(QDialog::Accepted);
        };
        window->btnBrowseFolder->click();
        QCOMPARE(title, i18n::text(25));
        QCOMPARE(window->edOutputFolder->text(), dir.path());
        answerDialog_ = [](QDialog&) { return int(QDialog::Rejected); };
        window->edOutputFolderButtonClick();
        QCOMPARE(window->edOutputFolder->text(), dir.path());
    }

    void aboutShowsTheCounterAndLinksGoToTheServer() {
        copyShipped("English.lng");
        {
            platform::SettingsStore store(platform::kProgramSettingsKey);
            store.writeString("ServerURL", "http://127.0.0.1:9/");
            store.writeString("TotalFiles", "7");
        }
        auto window = makeWindow();
        QStringList counters;
        answerDialog_ = [&](QDialog& dialog) {
            dialog.show();
            counters << window->fmAbout->labTotalFiles->text();
            dialog.hide();
            return int(QDialog::Accepted);
        };
        window->mnAbout->trigger();
        QVERIFY(window->SetLanguage("English"));
        window->FTotalFiles += 2;
        window->mnAbout->trigger();
        QCOMPARE(counters, (QStringList{" 7", "Files converted: 9"}));
        QCOMPARE(window->fmAbout->windowTitle(), QStringLiteral("About"));
        QVERIFY(
            window->fmAbout->Titler->toPlainText().startsWith("Quenby 1.0\nBuild 64 from 8/29/12"));

        window->FLanguage = QStringLiteral("English");
        window->mnProgramHelp->trigger();
        QTest::mouseClick(window->LinkMoreFormats, Qt::LeftButton);
        QTest::mouseClick(window->fmAbout->InternetLink, Qt::LeftButton);
        QCOMPARE(opened_.size(), 3);
        QCOMPARE(opened_[0].toString(),
                 "http://127.0.0.1:9/cgi-bin/visits?prog=quenby_app_help&lang=English");
        QCOMPARE(opened_[1].toString(), "http://127.0.0.1:9/cgi-bin/visits?prog=mp4-additional");
        QVERIFY(opened_[2].toString().startsWith(
            "http://127.0.0.1:9/cgi-bin/visits?prog=quenby_app_help&version=1.0&lang="));
    }

    void tutorialLinkNeedsTwoEntriesAndRotates() {
        QVERIFY(writeFile(data_->filePath("articles.txt"), "Only\nhttp://a/1\n"));
        auto single = makeWindow();
        QVERIFY(single->LinkTutorial->isHidden());
        single.reset(); // one main window at a time, as in the program

        QVERIFY(writeFile(data_->filePath("articles.txt"),
                          "One\nhttp://a/1?ref=m4a-tutorial&x=?ref=m4a-tutorial\n"
                          "Two\nhttp://a/2?ref=m4a-tutorial\n"));
        auto window = makeWindow();
        QVERIFY(!window->LinkTutorial->isHidden());
        QVERIFY(window->LinkTutorial->url().toString().contains("?ref=mp4-tutorial"));
        QVERIFY(!window->LinkTutorial->url().toString().contains("m4a-tutorial"));
        QCOMPARE(window->LinkTutorial->toolTip(), window->LinkTutorial->text());
        // Its title is its hint in the status bar, like every other control's.
        QCOMPARE(window->LinkTutorial->statusTip(), window->LinkTutorial->text());
        QEnterEvent hover(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(window->LinkTutorial, &hover);
        QCOMPARE(window->StatusHint->text(), window->LinkTutorial->text());
        QCOMPARE(window->TimerTutorial->interval(), 20000);
        for (int i = 0; i < 20; ++i)
            QMetaObject::invokeMethod(window->TimerTutorial, "timeout", Qt::DirectConnection);
        // The timer's picks keep the address as the file has it.
        QVERIFY(window->LinkTutorial->url().toString().contains("?ref=m4a-tutorial"));
    }

    void messagesStandInTheMenuBarAndStopIsSetApartFromThePreview() {
        copyShipped("English.lng");
        auto window = makeWindow();
        QVERIFY(window->SetLanguage("English"));
        const QList<QAction*> bar = window->menuBar()->actions();
        QCOMPARE(bar.size(), 4);
        QCOMPARE(bar[0], window->mnFile->menuAction());
        QCOMPARE(bar[1], window->mnHelp->menuAction());
        QVERIFY(bar[2]->isSeparator());
        QCOMPARE(bar[3], window->mnProgramNews->menuAction());
        QVERIFY(!window->mnProgramNews->menuAction()->isVisible());
        QCOMPARE(window->mnHelp->actions().last(), window->mnCheckNewVersion);
        QVERIFY(!window->mnHelp->actions().contains(window->mnProgramNews->menuAction()));

        const QList<QAction*> tools = window->tbMain->actions();
        const qsizetype stop = tools.indexOf(window->actStopButton);
        QVERIFY(stop >= 0 && stop + 2 < tools.size());
        QVERIFY(tools[stop + 1]->isSeparator());
        QVERIFY(window->PanelToolbar->isAncestorOf(window->tbPlay));
        QCOMPARE(window->tbMain->widgetForAction(tools[stop + 2]), window->PanelToolbar->parent());
        // It shows with the panel: without it, Convert's separator alone follows Stop.
        QVERIFY(!tools[stop + 1]->isVisible());
        window->PanelToolbar->show();
        QVERIFY(tools[stop + 1]->isVisible());
        window->PanelToolbar->hide();
        QVERIFY(!tools[stop + 1]->isVisible());
    }

    void everyControlHasAnAccessibleName() {
        copyShipped("English.lng");
        auto window = makeWindow();
        QVERIFY(window->SetLanguage("English"));
        window->PanelToolbar->show();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QStringList unnamed;
        const QList<QWidget*> widgets = window->findChildren<QWidget*>();
        for (QWidget* widget : widgets) {
            if (!widget->isVisibleTo(window.get()) || widget->focusPolicy() == Qt::NoFocus)
                continue;
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
            if (!face || face->text(QAccessible::Name).trimmed().isEmpty())
                unnamed << widget->metaObject()->className() + QStringLiteral(" ") +
                               widget->objectName();
        }
        QCOMPARE(unnamed, QStringList());
        for (QWidget* named : std::initializer_list<QWidget*>{window->tbPlay, window->labTime})
            QVERIFY(
                !QAccessible::queryAccessibleInterface(named)->text(QAccessible::Name).isEmpty());
        // Menus tell their keys.
        QCOMPARE(window->mnAddFiles->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
        QVERIFY(window->mnAddFiles->toolTip().contains("Ctrl+O"));
    }

    // Pictures for the documentation: scripts/screenshots.sh runs this under Xvfb, at the
    // normal scale and at twice it.
    void screenshots() {
        if (screenshots::folder().isEmpty())
            QSKIP("QUENBY_SCREENSHOT_DIR is not set");
        copyShipped("English.lng");
        copyShipped("articles.txt");
        auto window = makeWindow();
        QVERIFY(window->SetLanguage("English"));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto save = [](QWidget* widget, const QString& name) {
            QVERIFY(screenshots::save(*widget, name));
        };
        const QString album = screenshots::sampleAlbum();
        QVERIFY(!album.isEmpty());
        window->edOutputFolder->setText(QFileInfo(album).path());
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
        window->FInputList->setStatus(0, EntryStatus::Converted);
        window->tree->setCurrentIndex(window->FInputList->index(1, 0));
        window->StatusHint->setText(window->mnAddFiles->statusTip());
        save(window.get(), "main-window-files");

        window->FTotalFiles = 128;
        answerDialog_ = [&](QDialog& dialog) {
            dialog.show();
            if (!QTest::qWaitForWindowExposed(&dialog))
                return int(QDialog::Rejected);
            save(&dialog, "about");
            dialog.hide();
            return int(QDialog::Accepted);
        };
        window->mnAbout->trigger();
        QDir(QFileInfo(album).path()).removeRecursively();
    }
};

QTEST_MAIN(MainWindowCommandsTest)
#include "main_window_commands_test.moc"
