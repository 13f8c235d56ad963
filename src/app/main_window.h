#pragma once

// The main window: its start-up (audio, settings), its first showing, the close query and the
// shutdown that writes every setting back.

#include "conversion/audio_service.h"
#include "util/cpu_id.h"

#include <QList>
#include <QMainWindow>
#include <QMessageBox>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace platform {
class SettingsStore;
}

// What the window asks of the world outside it. Tests answer message boxes here and stand in
// for an audio library they cannot break on purpose.
struct TfmServices {
    // Shows a modal message box and returns once it is answered. An empty caption means the
    // application's title.
    std::function<void(QMessageBox::Icon icon, const QString& caption, const QString& text)>
        message;
    std::function<bool()> audioVersionMatches;
    std::function<bool()> initAudioOutput;
    std::function<void()> freeAudio;
    std::function<std::optional<TCpuInfo>(const CpuWarning& warn)> cpuInfo;

    static TfmServices standard();
};

class Tfm : public QMainWindow {
    Q_OBJECT
public:
    static inline const QString kSettingsKey = QStringLiteral("Software\\Velmora\\QuenbyApp");

    explicit Tfm(TfmServices services = TfmServices::standard(), QWidget* parent = nullptr);
    ~Tfm() override;

    // False when the start-up hit a fatal error (a wrong audio library): the program then ends
    // without showing the window, and nothing is written to the settings.
    bool startedUp() const { return FStartedUp; }

    void showMessage(QMessageBox::Icon icon, const QString& text, const QString& caption = {});

    // Choice "Place converted files to": 0 the input's folder, 1 the folder in edOutputFolder.
    int outputFolderIndex() const;
    void setOutputFolderIndex(int index);

    // --- State shared with the list, the conversion, the preview and the language code ---
    QString FProgramFolder; // ends in '/'
    QString FTempFolder;    // ends in '/'
    QString FCountryAbbrev;
    QString FLanguage;
    QList<QAction*> FLanguageItems;
    QString FUserID;
    qint32 FTotalFiles = 0;
    bool FIdle = true;
    bool FConverting = false;
    bool FCommandLineDone = false;
    QTreeWidgetItem* FCurrentNode = nullptr;
    qint32 FFileIndex = 0;
    audio::Handle FPlayStream = 0;
    QString FCoverFile;

    // Settings kept for others or written back unchanged.
    int FCheckInterval = 20;
    bool FAllowSendBug = true;

    // --- Controls ---
    QMenu* mnFile = nullptr;
    QAction* mnExit = nullptr;
    QMenu* mnPrograms = nullptr;
    QGroupBox* gbInputFiles = nullptr;
    QTreeWidget* tree = nullptr;
    QGroupBox* rgOutputFolder = nullptr;
    QLineEdit* edOutputFolder = nullptr;
    QComboBox* cbOutputFormat = nullptr;
    QWidget* PanelToolbar = nullptr;
    QLabel* labTime = nullptr;

public Q_SLOTS:
    void mnExitClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();

    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void FormResize();
    void FormDestroy();

    void readSettings();
    void writeSettings();
    void writeProcessorInfo(platform::SettingsStore& store);

    // Seams that the rest of the window fills in: the Convert command, the command-line run,
    // the update component, the Language menu, the tutorial list and link.
    void btnConvertClick();
    void runCommandLineConversion();
    void configureUpdateComponent();
    void buildLanguageMenu();
    void loadTutorialList();

    TfmServices FServices;
    bool FStartedUp = false;
    bool FDestroyed = false;
    QButtonGroup* FOutputFolderChoice = nullptr;
};
