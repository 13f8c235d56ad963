// The options dialog and the preview player attached to the main window: Setup and Options open
// the dialog on the right page, the language switch reaches it, Play and Stop drive the preview.

#include "core/audio/audio_service.h"
#include "core/i18n/lang_texts.h"
#include "core/i18n/text_keys.h"
#include "core/list/input_list.h"
#include "find_child.h"
#include "gui/app/main_window.h"
#include "gui/app/window_parts.h"
#include "gui/options/options_dialog.h"
#include "gui/preview/preview_player.h"
#include "screenshots.h"

#include "playback_test_support.h"
#include "test_home.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <memory>

using i18n::TextKey;

using playbacktest::fixture;

// Every test gets a temporary home, a program folder holding just the English language file, an
// empty message list and cleared language texts, so neither settings nor texts carry over from the
// test before.
class WindowPartsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> home_;
    std::unique_ptr<QTemporaryDir> data_;
    QList<QPair<QMessageBox::Icon, QString>> messages_;
    // True until the window reports that audio could not be initialized. Tests that play something
    // check it and fail with a clear reason.
    bool soundServer_ = false;

    std::unique_ptr<MainWindow> makeWindow() {
        TfmServices s = TfmServices::standard();
        s.message = [this](QMessageBox::Icon icon, const QString&, const QString& text) {
            // The audio error is recognised by its exact wording and kept out of messages_, so the
            // message counts below are the same with and without a sound server. If the wording
            // changed, the error would be counted and soundServer_ would stay true.
            if (text != QLatin1String("Error initializing audio!"))
                messages_.append({icon, text});
            else
                soundServer_ = false;
        };
        // QTemporaryDir::path() has no slash at its end, and the folder is passed on with one.
        s.programFolder = data_->path() + u'/';
        auto window = std::make_unique<MainWindow>(s);
        attachOptionsAndPreview(*window);
        return window;
    }

private Q_SLOTS:
    void init() {
        home_ = std::make_unique<TestHome>();
        data_ = std::make_unique<QTemporaryDir>();
        QVERIFY(home_->isValid() && data_->isValid());
        QVERIFY(QFile::copy(qEnvironmentVariable("QUENBY_SOURCE_DIR") + "/lang/English.lng",
                            data_->filePath("English.lng")));
        messages_.clear();
        // Set before a window is built, since only the message handler ever turns it off.
        soundServer_ = true;
        // These texts are shared by the whole process; a language left loaded would replace the
        // design text that the first test expects.
        i18n::langTexts().clear();
    }

    void cleanup() {
        i18n::langTexts().clear();
        data_.reset();
        home_.reset();
    }

    void setupAndOptionsOpenTheDialogOnTheirPages() {
        auto window = makeWindow();
        TfmOptions* options = child<TfmOptions>(*window, "fmOptions");
        QVERIFY(options);
        QCOMPARE(options->windowTitle(), QString("Options")); // design text before a language
        QVERIFY(window->SetLanguage("English"));
        QCOMPARE(options->cbAutoClear->text(), i18n::text(TextKey::AutoClearAfterConversion));

        // Chosen before Setup is clicked, because Setup is expected to open the options on the
        // page of the current output format.
        child<QComboBox>(*window, "cbOutputFormat")->setCurrentIndex(1); // MP3
        bool opened = false;
        // Queued before the click, because the click does not return until the dialog closes. The
        // timer fires inside the dialog's own event loop, checks the pages and closes it, which
        // lets the test go on.
        QTimer::singleShot(0, options, [&] {
            opened = options->isVisible();
            QCOMPARE(options->pc->currentWidget(), options->tsFormats);
            QCOMPARE(options->pcFormats->currentWidget(), options->tsMP3);
            // Leaves the formats page before closing; General is the page the menu entry is
            // expected to show next.
            options->pc->setCurrentWidget(options->tsGeneral);
            options->close();
        });
        QTest::mouseClick(child<QPushButton>(*window, "btnSetup"), Qt::LeftButton);
        QVERIFY(opened);

        // Reset, so that the second check cannot pass on the result of the first opening.
        opened = false;
        QTimer::singleShot(0, options, [&] {
            opened = options->isVisible();
            QCOMPARE(options->pc->currentWidget(), options->tsGeneral);
            options->close();
        });
        child<QAction>(*window, "mnOptions")->trigger();
        QVERIFY(opened);
    }

    void playAndStopDriveThePreviewPanel() {
        auto window = makeWindow();
        QVERIFY(window->SetLanguage("English"));
        window->show();
        QVERIFY(window->inputList().addIfNew(fixture("alac16.m4a")));
        QVERIFY(window->inputList().addIfNew(fixture("ramp_20s.m4a")));
        // Two files are listed but none is current, so Play has nothing to act on. It must say so
        // and still open the preview panel.
        child<QTreeView>(*window, "tree")->setCurrentIndex({});

        child<QAction>(*window, "mnPlay")->trigger();
        QCOMPARE(messages_.size(), 1);
        QCOMPARE(messages_[0].second, i18n::text(TextKey::NothingToPlay));
        QVERIFY(child<QWidget>(*window, "PanelToolbar")->isVisible());

        // Checked only now, as the part above plays nothing and needs no sound.
        QVERIFY2(soundServer_,
                 "no sound server: CTest starts the test one (scripts/test-audio-server.sh)");
        // Rows count from 0, so row 1 is the file added second.
        child<QTreeView>(*window, "tree")->setCurrentIndex(window->inputList().index(1, 0));
        child<QAction>(*window, "mnPlay")->trigger();
        // Still the one message from the first attempt: this Play raised none.
        QCOMPARE(messages_.size(), 1);
        QVERIFY(child<PreviewPlayer>(*window)->playStream() != 0);
        // For a file of 20 seconds, a maximum of 200 means ten slider steps a second.
        QCOMPARE(child<QSlider>(*window, "tbPlay")->maximum(), 200);
        QVERIFY(child<QAction>(*window, "actStopButton")->isEnabled());
        QVERIFY(child<QWidget>(*window, "PanelToolbar")->isVisible());

        child<QAction>(*window, "mnStop")->trigger();
        QVERIFY(!child<QWidget>(*window, "PanelToolbar")->isVisible());
        QVERIFY(!child<QAction>(*window, "actStopButton")->isEnabled());
        QCOMPARE(child<QLabel>(*window, "labTime")->text(), QString("00:00"));
    }

    // A picture of the window while a preview plays: scripts/screenshots.sh runs this under Xvfb.
    void screenshots() {
        // The test's own name does not get in the way here: before "::" the compiler looks only
        // for namespaces and types, so this finds the namespace and not the method.
        if (screenshots::folder().isEmpty())
            QSKIP("QUENBY_SCREENSHOT_DIR is not set");
        auto window = makeWindow();
        QVERIFY2(soundServer_,
                 "no sound server: CTest starts the test one (scripts/test-audio-server.sh)");
        QVERIFY(window->SetLanguage("English"));
        window->resize(950, 670);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(window->inputList().addIfNew(fixture("aac_stereo_44100.m4a")));
        QVERIFY(window->inputList().addIfNew(fixture("ramp_20s.m4a")));
        child<QTreeView>(*window, "tree")->setCurrentIndex(window->inputList().index(1, 0));
        child<QAction>(*window, "mnPlay")->trigger();
        // At ten steps a second, 20 is two seconds into the file, so the picture shows a slider
        // that has clearly moved. The wait gives up after ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(child<QSlider>(*window, "tbPlay")->value() >= 20, 10000);
        // No settling time is needed, as the window has been painting during the wait above.
        QVERIFY(screenshots::save(*window, "preview-playing", 0));
        child<QAction>(*window, "mnStop")->trigger();
    }
};

// A QApplication is needed for the widgets, and QTEST_MAIN provides it before the first test runs.
QTEST_MAIN(WindowPartsTest)
#include "window_parts_test.moc"
