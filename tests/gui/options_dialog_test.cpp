// The options dialog on the offscreen platform, with its settings in a scratch configuration
// folder.

#include "core/config/program_options.h"
#include "core/conversion/tag_transfer.h"
#include "core/i18n/language_file.h"
#include "core/i18n/text_keys.h"
#include "core/platform/program_settings.h"
#include "core/platform/settings_store.h"
#include "gui/options/options_dialog.h"
#include "screenshots.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

using i18n::TextKey;

using SettingValues = QMap<QString, QString>;

namespace {

// Keeps the order of the list, so comparing the result checks the sequence of the items as well as
// their texts.
QStringList itemTexts(const QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// Runs `step` once the modal loop of `dialog` is running; returns what exec() returned.
int execWith(QDialog& dialog, const std::function<void()>& step) {
    // The timer is queued before exec() but fires only once its event loop runs. The step has to
    // close the dialog, otherwise exec() does not return.
    QTimer::singleShot(0, &dialog, step);
    return dialog.exec();
}

// The user picks an item of a drop-down list with the keyboard.
void pick(QComboBox* combo, const QString& text) {
    // Home goes to the first item and each Down moves on by one: "Album" at index 2 of the
    // ReplayGain list takes two Downs, and a target at index 0 takes none. Using keys makes the
    // change arrive as a user's would, where setCurrentIndex() would bypass the input handling. A
    // text that is not in the list fails before any key is sent.
    combo->setFocus();
    const int target = combo->findText(text);
    QVERIFY(target >= 0);
    QTest::keyClick(combo, Qt::Key_Home);
    while (combo->currentIndex() < target)
        QTest::keyClick(combo, Qt::Key_Down);
}

// The bitrates offered at 44100 Hz, highest first as the list shows them.
const QStringList kHighBitrates{"320", "256", "224", "192", "160", "128", "112",
                                "96",  "80",  "64",  "56",  "48",  "40",  "32"};
// The bitrates offered at 22050 and 8000 Hz. The values from 160 down to 32 appear in the other
// list too, 144 excepted, while 24, 16 and 8 exist only here.
const QStringList kLowBitrates{"160", "144", "128", "112", "96", "80", "64",
                               "56",  "48",  "40",  "32",  "24", "16", "8"};

} // namespace

// All tests share one configuration folder and one text table. A test that depends on particular
// settings therefore calls store() first, and one that changes a text puts it back.
class OptionsDialogTest : public QObject {
    Q_OBJECT

    QTemporaryDir config_;

    void store(const QMap<QString, QString>& values) {
        platform::SettingsStore settings(platform::kProgramSettingsKey);
        // Clearing first makes a name missing from the map truly absent, so the dialog has to
        // supply its default.
        settings.clear();
        for (auto it = values.begin(); it != values.end(); ++it)
            settings.writeString(it.key(), it.value());
    }
    QString stored(const QString& name) {
        return platform::SettingsStore(platform::kProgramSettingsKey).readString(name, "<none>");
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(config_.isValid());
        // Set before the first settings store is opened, so that the user's own configuration is
        // neither read nor changed. The language file follows, because several tests compare
        // captions with its English texts.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
        QVERIFY(i18n::loadLanguageFile(qEnvironmentVariable("QUENBY_SOURCE_DIR") + "/lang/",
                                       "English", i18n::langTexts()));
    }

    // Each row gives the settings stored beforehand and what the controls must then show. The same
    // frequency, mode and bitrate are expected in the settings afterwards, so a value that was
    // corrected on loading is saved corrected.
    void storedSettingsShowInTheControlsAndAreSavedAsShown_data() {
        QTest::addColumn<SettingValues>("values");
        QTest::addColumn<QString>("freq");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("bitrates");
        QTest::addColumn<QString>("bitrate");
        QTest::addColumn<bool>("resetStatus");

        QTest::newRow("nothing stored") << SettingValues{} << "44100"
                                        << "Stereo" << kHighBitrates << "128" << true;
        // 320 is not offered at 22050 Hz, so the highest bitrate of that list, 160, takes its
        // place.
        QTest::newRow("320 at 22050 Hz")
            << SettingValues{{"mp3-freq", "22050"}, {"mp3-bitrate", "320"}} << "22050"
            << "Stereo" << kLowBitrates << "160" << true;
        // A text that is no number counts like a missing setting and gives 128.
        QTest::newRow("bitrate not a number") << SettingValues{{"mp3-bitrate", "loud"}} << "44100"
                                              << "Stereo" << kHighBitrates << "128" << true;
        // 20 lies below everything offered at 44100 Hz and becomes the lowest entry, 32.
        QTest::newRow("20 at 44100 Hz") << SettingValues{{"mp3-bitrate", "20"}} << "44100"
                                        << "Stereo" << kHighBitrates << "32" << true;
        // Mode names are matched by case: "mono" is not recognised and Stereo stands. The row also
        // covers a ResetStatus of "0", which clears the box.
        QTest::newRow("mono in lower case")
            << SettingValues{{"mp3-mode", "mono"}, {"ResetStatus", "0"}} << "44100"
            << "Stereo" << kHighBitrates << "128" << false;
        // 8 is offered only in the lower list, so the frequency has to be taken into account
        // before the bitrate is judged.
        QTest::newRow("Mono at 8000 Hz")
            << SettingValues{{"mp3-mode", "Mono"}, {"mp3-freq", "8000"}, {"mp3-bitrate", "8"}}
            << "8000"
            << "Mono" << kLowBitrates << "8" << true;
    }

    void storedSettingsShowInTheControlsAndAreSavedAsShown() {
        QFETCH(SettingValues, values);
        store(values);
        {
            // The dialog lives in its own block because nothing here asks it to save: the stored
            // values are read after it has been destroyed.
            TfmOptions dialog;
            QTEST(dialog.cbMP3Freq->currentText(), "freq");
            QTEST(dialog.cbMP3Mode->currentText(), "mode");
            QTEST(itemTexts(dialog.cbMP3Bitrate), "bitrates");
            QTEST(dialog.cbMP3Bitrate->currentText(), "bitrate");
            QTEST(dialog.cbResetStatus->isChecked(), "resetStatus");
            // No row stores these four settings, so the boxes show their defaults.
            QVERIFY(!dialog.cbAutoClear->isChecked());
            QVERIFY(dialog.cbShowFinishMessage->isChecked());
            QVERIFY(dialog.cbSaveUnicodeTag->isChecked());
            QVERIFY(dialog.cbCopyAllTags->isChecked());
        }
        QTEST(stored("mp3-freq"), "freq");
        QTEST(stored("mp3-mode"), "mode");
        QTEST(stored("mp3-bitrate"), "bitrate");
        // Written although no row stored it: saving covers defaults too, with an unchecked box as
        // "0".
        QCOMPARE(stored("AutoClear"), QString("0"));
    }

    void whatTheUserPicksCountsAtOnce() {
        store({});
        TfmOptions dialog;
        dialog.show();
        // Key presses and focus need a window that is really on the screen, so the test waits for
        // it before picking anything.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.showFormatPage(TfmOptions::Mp3Page);
        for (QComboBox* combo : {dialog.cbMP3Freq, dialog.cbMP3Mode, dialog.cbMP3Bitrate})
            QVERIFY(!combo->isEditable());

        // 128 is in both lists, so it survives the change to 8000 Hz and back, although the items
        // are replaced each time.
        pick(dialog.cbMP3Freq, "8000");
        QCOMPARE(itemTexts(dialog.cbMP3Bitrate), kLowBitrates);
        QCOMPARE(dialog.cbMP3Bitrate->currentText(), QString("128"));
        QCOMPARE(dialog.programOptions().conversion.mp3.sampleRate, 8000);
        pick(dialog.cbMP3Freq, "44100");
        QCOMPARE(dialog.cbMP3Bitrate->currentText(), QString("128"));

        // 320 exists only in the list for 44100 Hz, so the change to 22050 Hz brings the choice
        // down to 160.
        pick(dialog.cbMP3Bitrate, "320");
        pick(dialog.cbMP3Freq, "22050");
        QCOMPARE(dialog.cbMP3Bitrate->currentText(), QString("160"));
        pick(dialog.cbMP3Mode, "Mono");
        QCOMPARE(itemTexts(dialog.cbReplayGain), (QStringList{"Off", "Track", "Album"}));
        pick(dialog.cbReplayGain, "Album");
        // Clicks near the left edge, where the box itself is drawn. The middle of a wide check box
        // may lie beyond its caption, where a click has no effect.
        QTest::mouseClick(dialog.cbCopyAllTags, Qt::LeftButton, {},
                          QPoint(6, dialog.cbCopyAllTags->height() / 2));

        dialog.pc->setCurrentWidget(dialog.tsGeneral);
        QTest::mouseClick(dialog.cbSaveUnicodeTag, Qt::LeftButton, {},
                          QPoint(6, dialog.cbSaveUnicodeTag->height() / 2));
        QTest::mouseClick(dialog.cbAutoClear, Qt::LeftButton, {},
                          QPoint(6, dialog.cbAutoClear->height() / 2));

        // Taken while the dialog is still open and without saving, which shows that
        // programOptions() follows the controls. The two tag boxes start checked, so one click
        // turned each off, while AutoClear starts unchecked and was turned on.
        const ConversionSettings run = dialog.programOptions().conversion;
        QCOMPARE(run.mp3.sampleRate, 22050);
        QCOMPARE(run.mp3.bitrate, 160);
        QCOMPARE(run.mp3.mode, Mp3Mode::Mono);
        QCOMPARE(run.mp3.replayGain, ReplayGain::Album);
        QVERIFY(!run.unicodeTags);
        QVERIFY(!run.allTags);
        QVERIFY(dialog.programOptions().autoClear);

        // The finish dialog's box writes the switch back.
        dialog.setShowFinishMessage(false);
        QVERIFY(!dialog.cbShowFinishMessage->isChecked());
        QVERIFY(!dialog.programOptions().showFinishMessage);
    }

    // Names that other systems can hold: the stored choice shows, a picked one counts and is
    // saved, and the screen reader hears the label's words.
    void portableNamesAreChosenOnTheGeneralPage() {
        // The setting holds the position in the list: 2 shows "Never", and picking "Always" later
        // saves 1.
        store({{"PortableNames", "2"}});
        TfmOptions dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.cbPortableNames->currentText(), QString("Never"));
        QCOMPARE(dialog.cbPortableNames->accessibleName(),
                 QString("Names that other systems can hold:"));
        QCOMPARE(itemTexts(dialog.cbPortableNames), (QStringList{"Automatic", "Always", "Never"}));
        QVERIFY(dialog.tsGeneral->isAncestorOf(dialog.cbPortableNames));
        pick(dialog.cbPortableNames, "Always");
        QCOMPARE(dialog.programOptions().portableNames, PortableNames::Always);
        // The choice must also reach the options that are made for one output format and folder.
        QCOMPARE(
            dialog.programOptions().destinationOptions(OutputFormat::Mp3, "/out").portableNames,
            PortableNames::Always);
        dialog.saveSettings();
        QCOMPARE(stored("PortableNames"), QString("1"));
    }

    void setupOpensTheFormatSubPageAndOptionsWhereItWasLeft() {
        QMainWindow owner;
        // A known place and size for the owner, against which the dialog's position is measured
        // below.
        owner.setGeometry(150, 120, 900, 640);
        owner.show();
        TfmOptions dialog(&owner);
        QCOMPARE(dialog.pc->currentWidget(), dialog.tsGeneral);

        // Setup with MP3 chosen, then with WAV chosen.
        dialog.showFormatPage(1);
        execWith(dialog, [&] { dialog.close(); });
        QCOMPARE(dialog.pc->currentWidget(), dialog.tsFormats);
        QCOMPARE(dialog.pcFormats->currentWidget(), dialog.tsMP3);
        dialog.showFormatPage(0);
        QCOMPARE(dialog.pcFormats->currentWidget(), dialog.tsWAV);

        // The flat buttons switch the sub-pages.
        auto* mp3Button = dialog.findChild<QToolButton*>("btnMP3Page");
        QVERIFY(mp3Button);
        QVERIFY(mp3Button->autoRaise());
        QTest::mouseClick(mp3Button, Qt::LeftButton);
        QCOMPARE(dialog.pcFormats->currentWidget(), dialog.tsMP3);

        // Options opens where the user left it, centred on its owner each time.
        execWith(dialog, [&] {
            QCOMPARE(dialog.pc->currentWidget(), dialog.tsFormats);
            dialog.pc->setCurrentWidget(dialog.tsGeneral);
            dialog.move(0, 0);
            dialog.close();
        });
        execWith(dialog, [&] {
            QCOMPARE(dialog.pc->currentWidget(), dialog.tsGeneral);
            const QPoint offset = dialog.frameGeometry().center() - owner.frameGeometry().center();
            // Allows a few pixels for rounding and window frames. The two distances are added, so
            // an offset of 2 and -2 passes with 4, while 3 and 2 fails with 5.
            QVERIFY2(offset.manhattanLength() <= 4,
                     qPrintable(QString("%1,%2").arg(offset.x()).arg(offset.y())));
            dialog.close();
        });
    }

    void escapeClosesKeepingChangesAndOkIsTheDefault() {
        store({});
        TfmOptions dialog;
        QVERIFY(dialog.btnOK->isDefault());
        const int escaped = execWith(dialog, [&] {
            dialog.pc->setCurrentWidget(dialog.tsGeneral);
            QTest::mouseClick(dialog.cbResetStatus, Qt::LeftButton, {},
                              QPoint(6, dialog.cbResetStatus->height() / 2));
            // The keys go to a check box rather than to the dialog, as they would for a user
            // working on the page. Escape has to travel up from there, and so does Return further
            // down, which then presses the default button.
            dialog.cbAutoClear->setFocus();
            QTest::keyClick(dialog.cbAutoClear, Qt::Key_Escape);
        });
        // Rejected is only the return code here: the box that was clicked keeps its new state, and
        // the options report it.
        QCOMPARE(escaped, int(QDialog::Rejected));
        QVERIFY(!dialog.cbResetStatus->isChecked());
        QVERIFY(!dialog.programOptions().resetStatus);

        // The box starts checked, so the single click in the step unchecks it, and confirming with
        // OK has to report that new value once.
        QSignalSpy confirmed(&dialog, &TfmOptions::finishMessageConfirmed);
        const int accepted = execWith(dialog, [&] {
            QTest::mouseClick(dialog.cbShowFinishMessage, Qt::LeftButton, {},
                              QPoint(6, dialog.cbShowFinishMessage->height() / 2));
            QTest::keyClick(dialog.cbShowFinishMessage, Qt::Key_Return);
        });
        QCOMPARE(accepted, int(QDialog::Accepted));
        QCOMPARE(confirmed.size(), 1);
        QCOMPARE(confirmed[0][0].toBool(), false);
    }

    void captionsComeFromTheTextTableAndEveryControlIsNamed() {
        TfmOptions dialog;
        QCOMPARE(dialog.windowTitle(), QString("Options"));
        QCOMPARE(dialog.pc->tabText(1), QString("Output Formats"));
        QCOMPARE(dialog.cbSaveUnicodeTag->text(), QString("Save ID3 in &Unicode"));
        QCOMPARE(dialog.cbSaveUnicodeTag->toolTip(), QString("Unicode tags"));
        QCOMPARE(dialog.cbShowFinishMessage->statusTip(),
                 QString("Show a message when the conversion is done"));

        const QString english = i18n::text(TextKey::ResetStatusOnConvert);
        // 108 is the table's number for the caption of cbResetStatus. The table is global, so the
        // English text is saved beforehand and restored once the dialog has taken over the new
        // one.
        i18n::langTexts().setText(108, "Statut zurücksetzen");
        dialog.applyLanguage();
        QCOMPARE(dialog.cbResetStatus->text(), QString("Statut zurücksetzen"));
        QCOMPARE(dialog.cbResetStatus->accessibleName(), QString("Statut zurücksetzen"));
        i18n::langTexts().setText(108, english);

        // Walks the whole widget tree, so a button or drop-down list added later without an
        // accessible name fails here. The message gives its object name.
        for (QWidget* control : dialog.findChildren<QWidget*>()) {
            if (qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control))
                QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
        }
        QCOMPARE(dialog.cbMP3Bitrate->accessibleName(), QString("Bitrate"));
        QCOMPARE(dialog.cbGapless->accessibleName(), QString("Gapless playback"));
        QCOMPARE(dialog.cbReplayGain->accessibleName(), QString("ReplayGain:"));
        QCOMPARE(dialog.cbCopyAllTags->accessibleName(), QString("Copy every tag of the input"));
        QCOMPARE(dialog.btnOK->accessibleName(), QString("OK"));
        // These object names are looked up as texts, so renaming a widget breaks this test even if
        // the member keeps its name.
        for (const char* name :
             {"pc", "tsGeneral", "cbResetStatus", "cbAutoClear", "cbShowFinishMessage",
              "cbSaveUnicodeTag", "tsFormats", "pcFormats", "tsWAV", "labNotAvailable", "tsMP3",
              "labMP3Freq", "cbMP3Freq", "labMP3Mode", "cbMP3Mode", "labMP3Bitrate", "cbMP3Bitrate",
              "cbCopyAllTags", "btnOK"})
            QVERIFY2(dialog.findChild<QWidget*>(name), name);
        for (const char* name : {"labReplayGain", "cbReplayGain", "cbGapless"})
            QVERIFY2(dialog.findChild<QWidget*>(name), name);
    }

    // Pictures of both pages for the documentation: scripts/screenshots.sh runs this under Xvfb.
    void screenshots() {
        // Without a target folder the test is skipped, so an ordinary run neither shows this
        // window nor writes pictures.
        if (screenshots::folder().isEmpty())
            QSKIP("QUENBY_SCREENSHOT_DIR is not set");
        // Starts from the defaults so that the pictures do not depend on what an earlier test
        // saved.
        store({});
        TfmOptions dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(screenshots::save(dialog, "options-general"));
        // Names from the tags, with the example a listed song gives.
        dialog.cbExistingOutput->setCurrentIndex(
            dialog.cbExistingOutput->findData(int(ExistingOutput::Skip)));
        // The entries are found by the data attached to them, not by their captions or positions,
        // so the lookup does not depend on the language.
        dialog.cbNameOutputs->setCurrentIndex(dialog.cbNameOutputs->findData(true));
        NameTags tags;
        tags.artist = QStringLiteral("Nina Brandt");
        tags.album = QStringLiteral("Harbour Lights");
        tags.title = QStringLiteral("Evening Tide");
        tags.track = 4;
        // Gives the dialog a made-up song with its tags and the MP3 format, so the page has an
        // example to show for names made from tags.
        dialog.setExample(DestinationSource{"/home/nina/Music/Harbour Lights/04.m4a", {}, tags},
                          OutputFormat::Mp3);
        QVERIFY(screenshots::save(dialog, "options-names"));
        dialog.showFormatPage(TfmOptions::Mp3Page);
        QVERIFY(screenshots::save(dialog, "options-mp3"));
    }
};

QTEST_MAIN(OptionsDialogTest)
#include "options_dialog_test.moc"
