#pragma once

// The main window: its start-up (audio, settings), its first showing, the close query and the
// shutdown that writes every setting back; the input list, the menus and toolbar, the output
// choices, the status bar, the tutorial link and the language menu.
//
// The other windows, handed over by whoever makes them (gui/app/window_parts.h):
// - Options: the dialog handed to `setOptionsDialog` opens from Options on the page where it
//   was last left, and from Setup on the page "Output Formats" with the output format's
//   sub-page (0 WAV, 1 MP3).
// - Preview: the actions `mnPlay`/`mnStop` (F9/F10) run `btnPlayClick`/`btnStopClick`, which
//   drive the player handed to `setPreviewPlayer`; the panel `PanelToolbar` holds the slider
//   `tbPlay` and `labTime`; `btnStop` (the toolbar's Stop, separate from the menu's) is enabled
//   through its action `actStopButton`.
// - Conversion: `btnConvertClick` runs or stops a conversion of the list (`FRun`,
//   gui/conversion/conversion_run.h) on worker threads; it reads the options of the dialog handed
//   to `setOptionsDialog` (none means the defaults) and ends with the finish dialog `fmResult`.
// - Update check: Help > "Check new version..." shows the check dialog of `UpdateVersion`;
//   `mnProgramNews` is the news menu in the menu bar after Help (hidden until news exist);
//   `configureUpdateComponent` is called at start.
// - Language: `SetLanguage` loads a language file and calls `applyLanguage` here, then emits
//   `languageApplied` so that other windows apply the texts too.

#include "core/audio/audio_service.h"
#include "core/util/cpu_id.h"
#include "core/util/tutorial_list.h"

#include <QList>
#include <QMainWindow>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <optional>

class ConversionRun;
class FolderAdd;
class InputList;
class LinkLabel;
class OutputChoice;
class QAction;
class QActionGroup;
class QButtonGroup;
class QDialog;
class QFileDialog;
class QGroupBox;
class QLabel;
class QMenu;
class QSlider;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;
class TfmAbout;
class PreviewPlayer;
class TfmOptions;
struct PreviewControls;
class FinishDialog;

namespace update {
class UpdateCheckScheduler;
namespace ui {
class ProgramNews;
}
} // namespace update

namespace platform {
class SettingsStore;
}

// What the window asks of the world outside it. Tests answer message boxes and dialogs here and
// stand in for an audio library they cannot break on purpose.
struct TfmServices {
    // Shows a modal message box and returns once it is answered. An empty caption means the
    // application's title.
    std::function<void(QMessageBox::Icon icon, const QString& caption, const QString& text)>
        message;
    std::function<bool()> audioVersionMatches;
    std::function<bool()> initAudioOutput;
    std::function<void()> freeAudio;
    std::function<std::optional<TCpuInfo>(const CpuWarning& warn)> cpuInfo;
    // Hands a web page, folder or file to the desktop.
    std::function<void(const QUrl& url)> openUrl;
    // The folder of language files and tutorial lists, ending in '/'; empty means the usual one.
    QString programFolder;
    // Shows a modal dialog (the Add Files dialog, the folder browser, the about box) and returns
    // its result. Tests answer it; by default it is QDialog::exec.
    std::function<int(QDialog& dialog)> execDialog;
    // The program's arguments after its name: plain files are added to the list at the first
    // showing, "/convert FORMAT FILE..." converts them.
    QStringList arguments;

    static TfmServices standard();
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(TfmServices services = TfmServices::standard(), QWidget* parent = nullptr);
    ~MainWindow() override;

    // False when the start-up hit a fatal error (a wrong audio library): the program then ends
    // without showing the window, and nothing is written to the settings.
    bool startedUp() const { return FStartedUp; }

    void showMessage(QMessageBox::Icon icon, const QString& text, const QString& caption = {});

    // Choice "Place converted files to": 0 the input's folder, 1 the folder in edOutputFolder.
    int outputFolderIndex() const;
    void setOutputFolderIndex(int index);
    // The output folder and format (gui/conversion/output_choice.h).
    OutputChoice& outputChoice() const { return *FOutputChoice; }

    // Adds files the way a drop does: only the input extensions, no duplicates. The window stays
    // responsive while the tags are read: a long run of files is listed in slices from the
    // event loop after the first. Folders among them are handed to addFolders, so their files
    // follow the plain files. Returns how many plain files were listed by the call itself.
    int addDroppedFiles(const QStringList& paths);
    // The drop handler: the local files among the dropped addresses, added as above.
    int WMDropFiles(const QList<QUrl>& urls);
    // Adds files the way the Add Files dialog does: any extension, no duplicates.
    int addChosenFiles(const QStringList& paths);
    // Adds the input files under each folder, as Add Folder does (gui/app/folder_add.h): the search
    // runs off the GUI thread, the count shows in the status bar, Esc or the status bar's Cancel
    // ends it. Returns at once.
    void addFolders(const QStringList& folders);

    // --- What a later start of the program hands over (gui/app/hand_over.h) ---
    // Brings the window to the front, back from the task bar if it was minimised.
    void bringToFront();
    // No run, and no dialog waiting for an answer: a handed-over conversion may start.
    bool idleForHandedOverConversion() const;
    // Runs "/convert FORMAT FILE..." of a later start as the first start's is run.
    void convertHandedOverFiles(const QStringList& arguments);

    // --- Language ---
    Q_INVOKABLE bool SetLanguage(QString name);
    void mnLangClick(QAction* item);
    // Sets every caption, hint and header of this window from the text table.
    void applyLanguage();

    // --- Around a conversion run ---
    void EnableElements();
    void DisableElements();

    // --- The options dialog and the preview player (see the top of this file) ---
    // The dialog of Options and Setup, whose options a run reads; none means the defaults.
    void setOptionsDialog(TfmOptions* options) { fmOptions = options; }
    // The player of Play and Stop; without one they do nothing.
    void setPreviewPlayer(PreviewPlayer* preview) { FPreview = preview; }
    InputList& inputList() const { return *FInputList; }
    // Row of the entry that has the list's focus; -1 when none has it.
    int focusedEntry() const;
    // The preview panel in the toolbar and the toolbar's Stop.
    PreviewControls previewControls() const;
    // The language chosen in the menu, or the one read from the settings at start.
    const QString& language() const { return FLanguage; }

public Q_SLOTS:
    void btnAddFilesClick();
    void btnAddFolderClick();
    void btnRemoveClick();
    void mnClearListClick();
    void btnConvertClick();
    void btnPlayClick();
    void btnStopClick();
    void btnSetupClick();
    void mnOptionsClick();
    void mnProgramHelpClick();
    void mnAboutClick();
    void mnCheckNewVersionClick();
    void mnExitClick();
    void edOutputFolderButtonClick();
    void treeDblClick();

Q_SIGNALS:
    // A language was loaded and applied to this window; other windows apply it now.
    void languageApplied();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void buildControls();
    void buildActions();
    void buildMenus();
    void buildToolbar();
    void buildClientArea();
    void buildStatusBar();

    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void FormDestroy();

    void readSettings();
    // Sizes the Status column to its longest text in the current language; the Filename column
    // gives or takes the difference, so the list keeps its width.
    void fitStatusColumn();
    int statusColumnExtraWidth() const;
    void writeSettings();
    void writeProcessorInfo(platform::SettingsStore& store);

    void runCommandLineConversion(const QStringList& arguments);
    // The run and its finish dialog, made with the window.
    void createConversionRun();
    void conversionRunningChanged(bool running);
    void setConvertCaption(bool running);
    void addCommandLineFiles();
    void configureUpdateComponent();
    // The status bar's word while a news page loads (main_window_news.cpp).
    void UpdateVersionStartLoadNews();
    void UpdateVersionFinishLoadNews();
    void showNewsLoading();
    int FNewsLoads = 0; // news pages loading now
    void buildLanguageMenu();
    void loadTutorialList();
    void showTutorial(bool firstShow);
    void TimerTutorialTimer();
    void treeKeyDown(QKeyEvent* event);
    void removeRows(const QList<int>& rows);
    // The folder dialog of Add Folder and of the output folder's browse button: the folder
    // chosen, or none when it was cancelled.
    std::optional<QString> chooseFolder(const QString& objectName, const QString& title,
                                        const QString& startFolder = {});
    void showFolderAddProgress();
    void folderAddFinished();
    int addFiles(const QStringList& paths, bool inputExtensionsOnly);
    // Lists waiting files for one slice of time, and at least `atLeast` of them; returns how
    // many were new to the list.
    int addFileSlice(qsizetype atLeast);
    QStringList FFilesToAdd; // waiting to be listed, in order
    QTimer* FAddSlices = nullptr;
    void showHint(const QString& hint);
    void openUrl(const QUrl& url);
    int execDialog(QDialog& dialog);
    // Shows the options dialog, on the page of output format `formatPage` when it is one (-1:
    // where it was left), with the example of the first listed file's output name.
    void openOptions(int formatPage);

    TfmServices FServices;
    bool FStartedUp = false;
    bool FDestroyed = false;
    bool FArgumentsTaken = false;
    OutputChoice* FOutputChoice = nullptr;
    QActionGroup* FLanguageGroup = nullptr;
    QAction* FPreviewSeparator = nullptr;    // shown with the preview panel
    QTimer* FFolderAddResultTimer = nullptr; // hides a folder add's result

    // --- State of the list, the conversion, the preview and the language code ---
    QString FProgramFolder; // ends in '/'
    QString FCountryAbbrev;
    QString FLanguage;
    QList<QAction*> FLanguageItems;
    QString FUserID;
    qint32 FTotalFiles = 0;
    bool FCommandLineDone = false;
    // The conversion run: its state, its progress window and commands.
    ConversionRun* FRun = nullptr;
    QList<TTutorial> FTutorials;
    QString FServerURL;

    // Settings kept for others or written back unchanged.
    int FCheckInterval = 20;
    bool FAllowSendBug = true;

    // The update component: the scheduled version check and the check dialog's state.
    update::UpdateCheckScheduler* UpdateVersion = nullptr;
    // The program news in the Messages submenu and the news window.
    update::ui::ProgramNews* FProgramNews = nullptr;

    // --- The input list ---
    InputList* FInputList = nullptr;
    QTreeView* tree = nullptr;

    // --- Menus and commands (an action is shared by its menu item, toolbar button and key) ---
    QMenu* mnFile = nullptr;
    QMenu* mnHelp = nullptr;
    QMenu* mnLanguage = nullptr;
    QMenu* mnProgramNews = nullptr;
    QAction* mnAddFiles = nullptr; // Ctrl+O
    QAction* mnAddFolder = nullptr;
    QAction* mnRemove = nullptr;    // Del
    QAction* mnClearList = nullptr; // Ctrl+L
    QAction* mnConvert = nullptr;   // F5
    QAction* mnPlay = nullptr;      // F9
    QAction* mnStop = nullptr;      // F10
    QAction* mnOptions = nullptr;
    QAction* mnExit = nullptr;
    QAction* mnProgramHelp = nullptr; // F1
    QAction* mnAbout = nullptr;
    QAction* mnCheckNewVersion = nullptr;
    QAction* actStopButton = nullptr;      // the toolbar's Stop, without a key
    QAction* actCancelFolderAdd = nullptr; // Esc, and the status bar's Cancel while adding

    // --- Toolbar ---
    QToolBar* tbMain = nullptr;
    QWidget* PanelToolbar = nullptr;
    QSlider* tbPlay = nullptr;
    QLabel* labTime = nullptr;

    // --- Client area ---
    QGroupBox* gbInputFiles = nullptr;
    LinkLabel* LinkTutorial = nullptr;
    QLabel* StatusHint = nullptr;     // panel 0 of the status bar
    QLabel* labNewsLoading = nullptr; // shown while a news page loads
    // A folder add's count and its Cancel, shown while it runs; the label then tells the result
    // for a while.
    QLabel* labFolderAdd = nullptr;
    QToolButton* btnCancelFolderAdd = nullptr;
    FolderAdd* FFolderAdd = nullptr;
    QTimer* TimerTutorial = nullptr;
    TfmAbout* fmAbout = nullptr;
    // Made beside the window at program start (gui/app/window_parts.h); the preview player holds
    // the preview stream `FPlayStream`.
    TfmOptions* fmOptions = nullptr;
    PreviewPlayer* FPreview = nullptr;
    FinishDialog* fmResult = nullptr;
};
