#pragma once

// The options dialog: the switches of a conversion run and the MP3 encoder settings. Its
// options are the live ones: every change made in it counts at once, however it is closed.
// The options are read from the settings when the dialog is made and written back when it goes.

#include "core/config/program_options.h"
#include "core/list/destinations.h"

#include <QDialog>

#include <functional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;

class TfmOptions : public QDialog {
    Q_OBJECT
public:
    // Pages of pcFormats, in the order of the output format list.
    enum FormatPage { WavPage = 0, Mp3Page = 1 };

    explicit TfmOptions(QWidget* parent = nullptr);
    ~TfmOptions() override;

    // What a conversion run and the tag transfer read, at the moment they need it.
    const options::ProgramOptions& programOptions() const { return FOptions; }

    // The finish dialog's own check box writes the switch back here.
    void setShowFinishMessage(bool show);

    // The entry whose output name the General page shows as an example of the name pattern,
    // written as `format`; none: a made-up song.
    void setExample(const std::optional<DestinationSource>& source, OutputFormat format);

    // Switches to "Output Formats" and the sub-page of the given output format.
    void showFormatPage(int formatIndex);

    // (Re)sets every caption and hint from the text table.
    void applyLanguage();

    // Writes the options to the settings; done again when the dialog is destroyed.
    void saveSettings() const;

    QTabWidget* pc = nullptr;
    QWidget* tsGeneral = nullptr;
    QCheckBox* cbResetStatus = nullptr;
    QCheckBox* cbAutoClear = nullptr;
    QCheckBox* cbShowFinishMessage = nullptr;
    QCheckBox* cbSaveUnicodeTag = nullptr;
    QLabel* labFilesAtOnce = nullptr;
    QComboBox* cbFilesAtOnce = nullptr;
    QLabel* labBookChapters = nullptr;
    QComboBox* cbBookChapters = nullptr;
    QGroupBox* gbOutputFiles = nullptr;
    QCheckBox* cbKeepFolders = nullptr;
    QLabel* labExistingOutput = nullptr;
    QComboBox* cbExistingOutput = nullptr;
    QLabel* labNameOutputs = nullptr;
    QComboBox* cbNameOutputs = nullptr;
    QLineEdit* edNamePattern = nullptr;
    QLabel* labNameExample = nullptr;
    QCheckBox* cbCopyCovers = nullptr;
    QLabel* labPortableNames = nullptr;
    QComboBox* cbPortableNames = nullptr;
    QWidget* tsFormats = nullptr;
    QStackedWidget* pcFormats = nullptr;
    QWidget* tsWAV = nullptr;
    QLabel* labNotAvailable = nullptr;
    QWidget* tsMP3 = nullptr;
    QLabel* labMP3Freq = nullptr;
    QComboBox* cbMP3Freq = nullptr;
    QLabel* labMP3Mode = nullptr;
    QComboBox* cbMP3Mode = nullptr;
    QLabel* labMP3Bitrate = nullptr;
    QComboBox* cbMP3Bitrate = nullptr;
    QCheckBox* cbGapless = nullptr;
    QLabel* labReplayGain = nullptr;
    QComboBox* cbReplayGain = nullptr;
    QCheckBox* cbCopyAllTags = nullptr;
    QPushButton* btnOK = nullptr;

Q_SIGNALS:
    // OK was pressed: the finish dialog's check box takes the finish-message switch.
    void finishMessageConfirmed(bool show);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void applyTexts(const std::function<QString(int key)>& text);
    QWidget* buildGeneralPage();
    QGroupBox* buildOutputFilesBox();
    void showExample();
    QWidget* buildFormatsPage();
    // Shows the options in the controls without running any handler.
    void showOptions();
    void fillBitrates();

    void btnOKClick();
    void cbMP3FreqChange(int index);
    void cbMP3ModeChange(int index);
    void cbMP3BitrateChange(int index);

    options::ProgramOptions FOptions;
    QButtonGroup* FFormatButtons = nullptr;
    std::optional<DestinationSource> FExampleSource;
    OutputFormat FExampleFormat = OutputFormat::Mp3;
};
