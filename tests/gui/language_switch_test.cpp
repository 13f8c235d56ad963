// File > Language with the shipped language files: the switch reaches every window at once (the
// main window with its list, the options dialog, the finish dialog, the progress window, the
// update component), windows made later show the new language, and a switch during a run keeps
// the run's own captions.

#include "core/conversion/engine/list_conversion.h"
#include "core/i18n/lang_texts.h"
#include "core/i18n/language_file.h"
#include "core/i18n/text_keys.h"
#include "core/list/input_list.h"
#include "find_child.h"
#include "gui/app/main_window.h"
#include "gui/app/window_parts.h"
#include "gui/conversion/conversion_run.h"
#include "gui/conversion/finish_dialog.h"
#include "gui/options/options_dialog.h"
#include "gui/progress/progress_bar_manager.h"
#include "gui/progress/progress_form.h"
#include "gui/update/check_new_version_form.h"
#include "gui/widgets/link_label.h"
#include "screenshots.h"
#include "update/update_check_scheduler.h"

#include "open_files.h"
#include "progress_window.h"
#include "run_once_when.h"
#include "test_home.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <functional>
#include <memory>
#include <vector>

using i18n::TextKey;

namespace {

// The trailing slash matters because init() appends file names straight to this path: "/lang/"
// plus "German.lng". With the variable unset the result is just "/lang/".
QString shippedFolder() {
    return qEnvironmentVariable("QUENBY_SOURCE_DIR") + QStringLiteral("/lang/");
}

// filePath() puts in the separator itself, so the folder variable needs no trailing slash, unlike
// shippedFolder().
QString fixture(const QString& name) {
    return QDir(qEnvironmentVariable("QUENBY_FIXTURES")).filePath(name);
}

// A shipped language file on its own, to say what the windows must show.
i18n::LangTexts shipped(const QString& language) {
    i18n::LangTexts texts;
    // QFAIL returns without a value and so cannot be used in a function that returns one. qFatal
    // ends the whole program instead, so no caller compares windows with half-loaded texts.
    if (!i18n::loadLanguageFile(shippedFolder(), language, texts))
        qFatal("cannot read the shipped %s", qPrintable(language));
    return texts;
}

// One row of the table that verifyShown() walks: where the text is found, its key in the language
// file and how to read it from a live window. `where` serves only the failure message. A new
// caption is covered by adding a row.
struct Shown {
    const char* where;
    int key;
    // Takes the window as an argument because the table is built before main() runs, when no
    // window exists. The controls are looked up again at each call.
    std::function<QString(MainWindow&)> text;
};

// Asks the model rather than the painted header, so the window need not be shown.
QString header(MainWindow& w, int column) {
    return child<QTreeView>(w, "tree")->model()->headerData(column, Qt::Horizontal).toString();
}

// Reads row 0, so a file has to be listed before verifyShown() runs, or the status row has no cell
// to compare.
QString cell(MainWindow& w, int column) {
    return child<QTreeView>(w, "tree")->model()->index(0, column).data().toString();
}

// One caption or text of each kind in every window the switch must reach.
const std::vector<Shown> kShown = {
    {"File menu", 44, [](MainWindow& w) { return child<QMenu>(w, "mnFile")->title(); }},
    {"Add Files", 5, [](MainWindow& w) { return child<QAction>(w, "mnAddFiles")->text(); }},
    {"Convert", 39, [](MainWindow& w) { return child<QAction>(w, "mnConvert")->text(); }},
    {"Check new version", 1050,
     [](MainWindow& w) { return child<QAction>(w, "mnCheckNewVersion")->text(); }},
    {"input group", 13, [](MainWindow& w) { return child<QGroupBox>(w, "gbInputFiles")->title(); }},
    {"output folder choice", 24,
     [](MainWindow& w) { return child<QRadioButton>(w, "rbSpecifyFolder")->text(); }},
    {"Setup", 37, [](MainWindow& w) { return child<QPushButton>(w, "btnSetup")->text(); }},
    {"more formats link", 159,
     [](MainWindow& w) { return child<LinkLabel>(w, "LinkMoreFormats")->text(); }},
    {"Filename header", 15, [](MainWindow& w) { return header(w, InputList::ColumnFileName); }},
    {"Duration header", 164, [](MainWindow& w) { return header(w, InputList::ColumnDuration); }},
    {"status of an entry", 17, [](MainWindow& w) { return cell(w, InputList::ColumnStatus); }},
    {"options caption", 87,
     [](MainWindow& w) { return child<TfmOptions>(w, "fmOptions")->windowTitle(); }},
    {"options page", 91,
     [](MainWindow& w) {
         // The tab is found through its page widget, not a fixed position, so reordering the pages
         // does not break this row.
         return child<TfmOptions>(w, "fmOptions")
             ->pc->tabText(child<TfmOptions>(w, "fmOptions")
                               ->pc->indexOf(child<TfmOptions>(w, "fmOptions")->tsFormats));
     }},
    {"options check box", 108,
     [](MainWindow& w) { return child<TfmOptions>(w, "fmOptions")->cbResetStatus->text(); }},
    {"options MP3 label", 92,
     [](MainWindow& w) { return child<TfmOptions>(w, "fmOptions")->labMP3Freq->text(); }},
    {"finish caption", 136,
     [](MainWindow& w) { return child<FinishDialog>(w, "fmResult")->windowTitle(); }},
    {"finish check box", 137,
     [](MainWindow& w) { return child<FinishDialog>(w, "fmResult")->cbShowMessage->text(); }},
    {"finish Open Folder", 134,
     [](MainWindow& w) { return child<FinishDialog>(w, "fmResult")->btnOpenFolder->text(); }},
    {"finish Details", 1361,
     [](MainWindow& w) { return child<FinishDialog>(w, "fmResult")->btnDetails->text(); }},
    {"check dialog caption", 1069,
     [](MainWindow& w) {
         return child<update::UpdateCheckScheduler>(w)->LanguageStrings().FormCaption;
     }},
    {"check period", 1083,
     [](MainWindow& w) {
         return child<update::UpdateCheckScheduler>(w)->CheckPeriodList().item(2).Caption;
     }},
};

} // namespace

// Each test gets a fresh home, data folder and window. init() prepares the folders and the
// language files, makeWindow() builds the window on them, choose() switches as a user would, and
// the verify helpers compare the result with the files in the source tree. cleanup() takes it all
// down in reverse.
class LanguageSwitchTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> home_;
    std::unique_ptr<QTemporaryDir> data_; // the program's data folder with the shipped files
    std::unique_ptr<MainWindow> window_;
    // Texts of the message boxes the window asked for. The first test ends by requiring that there
    // were none.
    QStringList messages_;

    // Call it after init() has copied the language files, because the window is pointed at that
    // folder. The reference is good until cleanup() or another makeWindow().
    MainWindow& makeWindow() {
        TfmServices s = TfmServices::standard();
        s.message = [this](QMessageBox::Icon, const QString&, const QString& text) {
            // Only this exact text is dropped, so that a machine without working sound still
            // leaves the list empty. Whatever else is reported is kept and shows up in the
            // comparison.
            if (text != QLatin1String("Error initializing audio!"))
                messages_ << text;
        };
        s.programFolder = data_->path() + u'/';
        s.arguments.clear();
        // The finish dialog is answered at once.
        s.execDialog = [](QDialog& dialog) {
            // The cast gives null for other dialogs. Those are reported as accepted without being
            // opened, so no test blocks waiting for a user.
            if (auto* finish = qobject_cast<FinishDialog*>(&dialog))
                finish->btnOK->click();
            return int(QDialog::Accepted);
        };
        window_ = std::make_unique<MainWindow>(s);
        attachOptionsAndPreview(*window_);
        return *window_;
    }

    // Chooses a language as the user does, in File > Language.
    void choose(MainWindow& w, const QString& language) {
        const QList<QAction*> items = child<QMenu>(w, "mnLanguage")->actions();
        for (QAction* item : items) {
            // The menu text must equal the language name whatever language is showing: "English"
            // is looked up while the window is in Russian. Translating these items would break the
            // lookup.
            if (item->text() == language) {
                // Nothing touches the item or the list after the trigger, so it does not matter if
                // the switch rebuilds the menu.
                item->trigger();
                return;
            }
        }
        // This leaves only the helper. The calling test goes on, and its own checks then fail in
        // the old language as well.
        QFAIL(qPrintable("no menu item " + language));
    }

    // The expected texts are read again from the source tree, not taken from the shared
    // i18n::langTexts(), so a switch that loaded the wrong texts cannot agree with itself. The
    // first mismatch ends the walk, with a message such as: German File menu: "&File".
    void verifyShown(MainWindow& w, const QString& language) {
        const i18n::LangTexts expected = shipped(language);
        for (const Shown& shown : kShown)
            QVERIFY2(shown.text(w) == expected.text(shown.key),
                     qPrintable(QStringLiteral("%1 %2: \"%3\"")
                                    .arg(language, QLatin1String(shown.where), shown.text(w))));
    }

    // The progress window, the finish dialog and the check dialog keep their design sizes and
    // places: every caption there must still show whole, inside its window.
    void verifyNothingCutOff(MainWindow& w, const QString& language, QWidget* progress) {
        // The check dialog belongs to the update component and is not looked up in the main
        // window. It must exist by now, so ShowCheckDialog() has to come first.
        const QList<QWidget*> windows = {progress, child<FinishDialog>(w, "fmResult"),
                                         update::ui::checkDialog()};
        for (QWidget* window : windows) {
            for (const QWidget* control : window->findChildren<QWidget*>()) {
                const auto* button = qobject_cast<const QAbstractButton*>(control);
                const auto* label = qobject_cast<const QLabel*>(control);
                // isVisibleTo() asks whether the control would show if its window did, so the
                // finish dialog is measured without being opened. Controls hidden on purpose are
                // passed over.
                if ((!button && !label) || !control->isVisibleTo(window))
                    continue;
                const QString text = button ? button->text() : label->text();
                // A push button's size hint has a style minimum beyond its text; its text needs
                // only the margins. A wrapping label grows downwards instead.
                int needed = control->sizeHint().width();
                // The ampersand marks the shortcut key and takes no room, so "&Stop" is measured
                // as "Stop". It is removed from a copy because the message below needs the full
                // text. Check boxes, radio buttons and one-line labels keep their size hint as the
                // width needed.
                if (qobject_cast<const QPushButton*>(control))
                    needed = control->fontMetrics().horizontalAdvance(QString(text).remove(u'&')) +
                             2 * control->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr,
                                                               control);
                else if (label && label->wordWrap())
                    needed = 0;
                // Controls may sit inside panels, so their place is mapped to the window first. A
                // 100 pixel button at x 250 in a window 340 wide ends at 349, past the last column
                // 339, and fails even if its caption fits.
                const QRect place(control->mapTo(window, QPoint(0, 0)), control->size());
                QVERIFY2(control->width() >= needed && window->rect().contains(place),
                         qPrintable(QStringLiteral("%1, %2: \"%3\" is cut off")
                                        .arg(language, window->objectName(), text)));
            }
        }
    }

    // Runs `action` once, from inside the run, as soon as `when` holds.
    void during(std::function<bool()> when, std::function<void()> action) {
        // The window must have been made already, and the action has to be set up before the
        // conversion starts. What the action captures by reference must live until it has run.
        runOnceWhen(window_.get(), std::move(when), std::move(action));
    }

    // QFile::copy does not overwrite, so each name can be used once per test. The same fixture may
    // be copied under several names, as the paused run does.
    QString copyOf(const QString& fixtureName, const QString& name) {
        const QString path = data_->filePath(name);
        if (!QFile::copy(fixture(fixtureName), path))
            qFatal("cannot copy fixture %s", qPrintable(fixtureName));
        return path;
    }

private Q_SLOTS:
    void init() {
        home_ = std::make_unique<TestHome>();
        data_ = std::make_unique<QTemporaryDir>();
        QVERIFY(home_->isValid() && data_->isValid());
        for (const char* language : {"English", "German", "Russian"}) {
            const QString name = QLatin1String(language) + QStringLiteral(".lng");
            // Only these three languages are in the window's folder, so a test that chooses
            // another must add it here.
            QVERIFY(QFile::copy(shippedFolder() + name, data_->filePath(name)));
        }
        messages_.clear();
        // The texts are shared by the whole program. Without this a test would start with the
        // language the one before it left behind.
        i18n::langTexts().clear();
    }

    void cleanup() {
        // There is no check dialog unless a test opened one, as the paused run does not. It is
        // reached through the update component, so resetting the window is not relied on to close
        // it.
        if (update::ui::checkDialog())
            update::ui::checkDialog()->hide();
        window_.reset();
        // Objects given to deleteLater() wait for an event loop. They are deleted here, while the
        // texts and the folders they may still use exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        i18n::langTexts().clear();
        data_.reset();
        home_.reset();
    }

    void everyWindowFollowsGermanThenRussianAndBackToEnglish() {
        MainWindow& w = makeWindow();
        // Loads the starting language from the data folder; init() left the shared texts empty, so
        // the English check below depends on it.
        QVERIFY(w.SetLanguage(w.language()));
        w.addChosenFiles({copyOf("aac_stereo_44100.m4a", "song.m4a")});
        // The check dialog is open before the switch.
        child<update::UpdateCheckScheduler>(w)->ShowCheckDialog();
        verifyShown(w, QStringLiteral("English"));
        // A literal beside the table: window and file would also agree if both gave an empty text,
        // but not here.
        QCOMPARE(child<QMenu>(w, "mnFile")->title(), QStringLiteral("&File"));

        for (const char* name : {"German", "Russian"}) {
            const QString language = QString::fromLatin1(name);
            choose(w, language);
            verifyShown(w, language);
            // A run's progress window made after the switch starts in the language. (One open
            // during a switch follows it: see the paused run below.)
            const i18n::LangTexts expected = shipped(language);
            // Made anew in each round, after the switch, and gone at its end. The form belongs to
            // this manager, so the reference must not outlive it.
            TProgressBarManager progress;
            TfmProgressForm& form = *progress.form();
            QCOMPARE(form.btnPause->text(), expected.text(TextKey::ProgressPause));
            QCOMPARE(form.btnStop->text(), expected.text(TextKey::ProgressStop));
            QCOMPARE(form.btnMinimize->text(), expected.text(TextKey::ProgressMinimize));
            verifyNothingCutOff(w, language, &form);
            form.btnPause->click(); // Pause shows its other caption
            QCOMPARE(form.btnPause->text(), expected.text(TextKey::ProgressResume));
            // Measured a second time because one button has to hold both captions, and in some
            // languages Resume is the longer one.
            verifyNothingCutOff(w, language, &form);
            QCOMPARE(w.language(), language);
            // The update component keeps its own language setting, which has to follow along with
            // the window's.
            QCOMPARE(child<update::UpdateCheckScheduler>(w)->setup().Language, language);
            QVERIFY(child<QAction>(w, "mnProgramHelp")->isEnabled());
        }
        // Russian is last in the loop, so this reads the Russian title. Reordering the languages
        // means changing this line.
        QCOMPARE(child<QMenu>(w, "mnFile")->title(), QStringLiteral("&Файл"));

        choose(w, QStringLiteral("English"));
        verifyShown(w, QStringLiteral("English"));
        QCOMPARE(child<update::UpdateCheckScheduler>(w)->setup().Language,
                 QStringLiteral("English"));
        QCOMPARE(messages_, QStringList());
    }

    // Two files converting at once, the run paused, the language switched: the run's texts
    // follow at once, the paused workers stay held, and Stop ends both files.
    void aSwitchDuringAPausedRunKeepsTheRunsCaptions() {
        MainWindow& w = makeWindow();
        QVERIFY(w.SetLanguage(w.language()));
        // findData() looks for the value 2, not the position. With one file at a time there would
        // never be two active rows, and the action below would not run.
        child<TfmOptions>(w, "fmOptions")
            ->cbFilesAtOnce->setCurrentIndex(
                child<TfmOptions>(w, "fmOptions")->cbFilesAtOnce->findData(2));
        // Long enough that neither file is done before both are under way and paused, however
        // loaded the machine.
        const QStringList sources{copyOf("ramp_180s.m4a", "one.m4a"),
                                  copyOf("ramp_180s.m4a", "two.m4a")};
        w.addChosenFiles(sources);
        child<QComboBox>(w, "cbOutputFormat")->setCurrentIndex(0); // WAV
        w.setOutputFolderIndex(0);
        const i18n::LangTexts german = shipped(QStringLiteral("German"));
        const QString folder = data_->path();
        // The action only records the captions. They are compared after the run has ended, so a
        // wrong one does not leave the test with paused workers.
        QString convertDuringRun, pauseWhilePaused, stopCaption, minimizeCaption, progressCaption,
            progressStatus;
        bool switched = false;
        const ConversionRun* run = child<ConversionRun>(w);
        during(
            [run, folder, sources] {
                // There is no conversion until the run starts, hence the null check first. Two
                // active rows alone do not show that both outputs are open, so the open files are
                // counted too.
                return run->conversion() && run->conversion()->activeRows().size() == 2 &&
                       testsupport::openFilesIn(folder, sources).size() == 2;
            },
            [&] {
                TfmProgressForm* form = &theProgressWindow();
                // Pausing before the switch puts the Resume caption on the button. The switch must
                // then translate Resume and not fall back to Pause.
                form->btnPause->click();
                choose(w, QStringLiteral("German"));
                convertDuringRun = child<QAction>(w, "mnConvert")->text();
                pauseWhilePaused = form->btnPause->text();
                stopCaption = form->btnStop->text();
                minimizeCaption = form->btnMinimize->text();
                progressCaption = form->windowTitle();
                progressStatus = form->lblStatus->text();
                // Set last, so once the wait below sees it every caption has been recorded.
                switched = true;
            });
        w.btnConvertClick();
        QTRY_VERIFY_WITH_TIMEOUT(switched, 60000);
        // Held while paused: the language switch did not let the workers go on. Their outputs
        // are written into unnamed files in the folder until they are complete.
        qint64 held = 0;
        QVERIFY2(testsupport::staysPut(
                     [folder, sources] { return testsupport::bytesOpenIn(folder, sources); },
                     [](int ms) { QTest::qWait(ms); }, &held),
                 "a paused worker went on writing");
        // A count stuck at 0 would also pass as steady. This shows the workers had written
        // something before they were held.
        QVERIFY(held > 0);
        QCOMPARE(testsupport::openFilesIn(folder, sources).size(), 2);
        QVERIFY(child<ConversionRun>(w)->conversion());
        QCOMPARE(child<ConversionRun>(w)->conversion()->activeRows().size(), 2);
        // Stop is pressed while still paused, so it must also release the held workers or the run
        // never becomes idle.
        theProgressWindow().btnStop->click();
        QTRY_VERIFY_WITH_TIMEOUT(child<ConversionRun>(w)->idle(), 60000);
        QCOMPARE(convertDuringRun, german.text(TextKey::StopConversion));
        QCOMPARE(pauseWhilePaused, german.text(TextKey::ProgressResume));
        QCOMPARE(stopCaption, german.text(TextKey::ProgressStop));
        QCOMPARE(minimizeCaption, german.text(TextKey::ProgressMinimize));
        QCOMPARE(progressCaption, german.text(TextKey::Converting));
        // The status is put together from the file names, the format and the sentence of the
        // language, so it has to be built again at the switch. Both names appear, joined by a
        // comma.
        QCOMPARE(progressStatus, QStringLiteral("one.m4a, two.m4a wird nach WAV konvertiert"));
        // Once the run is over the idle caption is back, in the new language.
        QCOMPARE(child<QAction>(w, "mnConvert")->text(), german.text(TextKey::Convert));
        QCOMPARE(cell(w, InputList::ColumnStatus), german.text(TextKey::StatusStopped));
        // Both rows are checked, since a worker that had finished or been missed by Stop would
        // show another status.
        QCOMPARE(w.inputList().entry(0).Status, EntryStatus::Stopped);
        QCOMPARE(w.inputList().entry(1).Status, EntryStatus::Stopped);
    }

    // Pictures of the main window and the options dialog in German and Russian for the
    // documentation: scripts/screenshots.sh runs this under Xvfb, at the normal scale and at
    // twice it.
    void screenshots() {
        if (screenshots::folder().isEmpty())
            QSKIP("QUENBY_SCREENSHOT_DIR is not set");
        MainWindow& w = makeWindow();
        QVERIFY(w.SetLanguage(w.language()));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // QVERIFY leaves only this lambda, so a picture that cannot be saved fails the test but
        // the remaining ones are still taken.
        auto save = [](QWidget* widget, const QString& name) {
            QVERIFY(screenshots::save(*widget, name));
        };
        const QString album = screenshots::sampleAlbum();
        QVERIFY(!album.isEmpty());
        child<QLineEdit>(w, "edOutputFolder")->setText(QFileInfo(album).path());
        QStringList paths;
        for (const auto& [from, to] : {std::pair{"aac_stereo_44100.m4a", "01 Test Title.m4a"},
                                       std::pair{"alac16.m4a", "02 Lossless.m4a"},
                                       std::pair{"stereo_48000.m4a", "03 Audiobook.m4b"}}) {
            QVERIFY(QFile::copy(fixture(QLatin1String(from)), album + u'/' + to));
            paths << album + u'/' + to;
        }
        w.addDroppedFiles(paths);
        // The statuses are set by hand, so the pictures show a converted and a failed file without
        // a conversion. The third file keeps the status it was added with.
        w.inputList().setStatus(0, EntryStatus::Converted);
        w.inputList().setStatus(1, EntryStatus::Failed);
        child<QTreeView>(w, "tree")->setCurrentIndex(w.inputList().index(2, 0));

        for (const auto& [language, code] :
             {std::pair{"German", "de"}, std::pair{"Russian", "ru"}}) {
            choose(w, QLatin1String(language));
            // No mouse is over a menu item here, so the hint is filled in by hand. It comes after
            // the switch to get the tip in the new language.
            child<QLabel>(w, "StatusHint")->setText(child<QAction>(w, "mnAddFiles")->statusTip());
            save(&w, QStringLiteral("main-window-%1").arg(QLatin1String(code)));
            TfmOptions* options = child<TfmOptions>(w, "fmOptions");
            options->pc->setCurrentWidget(options->tsGeneral);
            options->show();
            QVERIFY(QTest::qWaitForWindowExposed(options));
            save(options, QStringLiteral("options-general-%1").arg(QLatin1String(code)));
            options->showFormatPage(TfmOptions::Mp3Page);
            save(options, QStringLiteral("options-mp3-%1").arg(QLatin1String(code)));
            // Hidden again so that the next round shows it afresh in its own language, after the
            // main window's picture.
            options->hide();
        }
        // This removes the folder above the album, not just the album, so sampleAlbum() must
        // return a folder whose parent holds nothing worth keeping.
        QDir(QFileInfo(album).path()).removeRecursively();
    }
};

// Runs the private slots one after another, with init() and cleanup() around each test. The
// include below is needed because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(LanguageSwitchTest)
#include "language_switch_test.moc"
