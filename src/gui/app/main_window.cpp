/*
 * Takes the main window from construction through its first showing to closing, and moves its
 * settings from the store into the controls and back. The constructor builds the controls, the run
 * and the update scheduler before the start-up steps that fill them. FStartedUp links both ends:
 * it is set by the last start-up step, and without it neither the update check starts nor the
 * shutdown writes settings. Showing queues the command line work, and closing may be refused until
 * a run has ended. Calls to the outside, such as message boxes, audio and processor data, go
 * through FServices, so they can be replaced.
 */
#include "gui/app/main_window.h"

#include "gui/conversion/conversion_run.h"

#include "core/i18n/lang_texts.h"
#include "core/list/input_list.h"
#include "core/platform/program_folder.h"
#include "core/platform/program_settings.h"
#include "core/platform/settings_store.h"
#include "core/platform/system_version.h"
#include "core/util/string_utils.h"
#include "core/util/version.h"
#include "gui/app/about_box.h"
#include "gui/app/folder_add.h"
#include "gui/conversion/output_choice.h"
#include "gui/update/check_new_version_form.h"
#include "gui/update/program_news.h"
#include "gui/widgets/link_label.h"
#include "playback/qt_audio_output.h"
#include "update/update_check_scheduler.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>

namespace {

constexpr int kDefaultWidth = 950;
constexpr int kDefaultHeight = 670;
constexpr int kColumn0DefaultWidth = 380;
constexpr int kColumnDefaultWidth = 100;
// Index in the format list, used both when no format is stored and when the stored one is out of
// range.
constexpr int kOutputFormatMp3 = 1;

// Builds the settings key of a column's width, so column 2 gives "Column2Width". Reading and
// writing share it; changing the pattern would lose the widths users have stored.
QString columnWidthName(int column) {
    return QStringLiteral("Column%1Width").arg(column);
}

} // namespace

// Fills in the real desktop and audio calls. A caller can take this set and replace single members
// before handing it to the window.
TfmServices TfmServices::standard() {
    TfmServices services;
    services.message = [](QMessageBox::Icon icon, const QString& caption, const QString& text) {
        QMessageBox box(icon, caption.isEmpty() ? QCoreApplication::applicationName() : caption,
                        text, QMessageBox::Ok);
        // Runs a nested event loop until the box is answered, so timers and queued calls can still
        // fire while the caller waits.
        box.exec();
    };
    services.audioVersionMatches = [] { return audio::versionMatches(); };
    // The Qt output is installed before the audio is initialised; the result of the initialisation
    // alone decides success.
    services.initAudioOutput = [] {
        installQtAudioOutput();
        return audio::initOutput();
    };
    services.freeAudio = [] { audio::freeAll(); };
    services.cpuInfo = [](const CpuWarning& warn) { return GetCpuInfo(warn); };
    services.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    services.execDialog = [](QDialog& dialog) { return dialog.exec(); };
    // Drops the first argument, the program's own path, which would otherwise be taken for a file
    // to add.
    services.arguments = QCoreApplication::arguments().mid(1);
    return services;
}

// The order matters: FormCreate fills controls made by buildControls and hands its setup to
// UpdateVersion, so both must exist before it runs.
MainWindow::MainWindow(TfmServices services, QWidget* parent)
    : QMainWindow(parent), FServices(std::move(services)) {
    buildControls();
    createConversionRun();
    UpdateVersion = new update::UpdateCheckScheduler({}, this);
    FormCreate();
    // A window that could not start ends at once: no check for it.
    if (FStartedUp)
        UpdateVersion->start();
}

// Settings are written first, while the list header and output controls they are read from still
// exist. The two explicit deletes come before Qt's own deletion of children, which would happen
// only after this class's members are gone. Deleting FFolderAdd joins its search thread, so it can
// wait briefly for a search to stop.
MainWindow::~MainWindow() {
    FormDestroy();
    // Stops its check and stores the check period while the window is still whole.
    delete UpdateVersion;
    UpdateVersion = nullptr;
    // Ends its search before the list it adds to goes.
    delete FFolderAdd;
    FFolderAdd = nullptr;
}

// Text comes before caption here but after it in FServices.message; keep the swap when changing
// either. Without a message service the text is dropped silently.
void MainWindow::showMessage(QMessageBox::Icon icon, const QString& text, const QString& caption) {
    if (FServices.message)
        FServices.message(icon, caption, text);
}

int MainWindow::outputFolderIndex() const {
    return FOutputChoice->folderIndex();
}

void MainWindow::setOutputFolderIndex(int index) {
    FOutputChoice->setFolderIndex(index);
}

// A wrong audio library returns early and leaves FStartedUp false. Everything that needs the
// server address, the user identifier or the language comes after readSettings.
void MainWindow::FormCreate() {
    FInputList->clear();
    FCommandLineDone = false;
    labTime->setText(QStringLiteral("00:00"));

    // The preview panel starts hidden.
    PanelToolbar->hide();
    // A window made before any language was loaded keeps its design texts until one is.
    if (!i18n::langTexts().isEmpty())
        applyLanguage();

    FCountryAbbrev = QLocale::territoryToCode(QLocale::system().territory());
    // Qt scales the whole window by the screen's pixel density itself.

    if (!FServices.audioVersionMatches()) {
        showMessage(QMessageBox::Critical,
                    QStringLiteral("An incorrect version of BASS.DLL was loaded"),
                    QStringLiteral("Error"));
        return;
    }
    // Unlike the version mismatch above, this is not fatal: the user is told and start-up goes on.
    if (!FServices.initAudioOutput())
        showMessage(QMessageBox::NoIcon, QStringLiteral("Error initializing audio!"));

    FProgramFolder = FServices.programFolder.isEmpty()
                         ? platform::ProgramDataFolder(QCoreApplication::applicationDirPath())
                         : FServices.programFolder;
    readSettings();
    FOutputChoice->setMoreFormatsUrl(
        QUrl(FServerURL + QStringLiteral("/cgi-bin/visits?prog=mp4-additional")));
    // The file count is passed as a function, so the about box can ask for the current total and
    // not the one read at start.
    fmAbout = new TfmAbout(
        FServerURL, FCountryAbbrev,
        {[this] { return FTotalFiles; }, [this](const QUrl& url) { openUrl(url); }}, this);
    configureUpdateComponent();
    setWindowTitle(version::kCaption);
    buildLanguageMenu();
    loadTutorialList();
    setAcceptDrops(true);
    FStartedUp = true;
}

void MainWindow::readSettings() {
    platform::SettingsStore store(platform::kProgramSettingsKey);
    platform::applyCodePageSetting(store);
    FServerURL = platform::serverUrl(store);
    setOutputFolderIndex(store.readInt(QStringLiteral("FolderIndex"), 0));
    // The music folder stands in only when no value is stored; a stored empty text is kept as it
    // is.
    FOutputChoice->setFolderText(
        store.stringValue(QStringLiteral("OutputFolder")).value_or(GetMyMusicFolder()));
    FCheckInterval = store.readInt(QStringLiteral("CheckInterval"), 20);

    // The identifier made on the first run is kept from then on.
    FUserID = store.readString(QStringLiteral("UserID"));
    if (FUserID.isEmpty())
        FUserID = MakeInstallID();
    // Written and synced at once and not left to the shutdown, so a session that ends abruptly
    // still keeps its identifier for the next start.
    store.writeString(QStringLiteral("UserID"), FUserID);
    store.sync();

    FLanguage = store.readString(QStringLiteral("Language"));
    if (FLanguage.isEmpty())
        FLanguage = QStringLiteral("English");

    const int left = store.readInt(QStringLiteral("Left"), 0);
    const int top = store.readInt(QStringLiteral("Top"), 0);
    const int width = store.readInt(QStringLiteral("Width"), kDefaultWidth);
    const int height = store.readInt(QStringLiteral("Height"), kDefaultHeight);
    move(left, top);
    resize(width, height);

    // The stored Filename width is the one beside a Status column of its design width.
    tree->header()->resizeSection(0, store.readInt(columnWidthName(0), kColumn0DefaultWidth) -
                                         statusColumnExtraWidth());
    // Starts at 2: column 1 is also written at shutdown, but its stored width is not applied here.
    for (int column = 2; column <= 4; ++column)
        tree->header()->resizeSection(column,
                                      store.readInt(columnWidthName(column), kColumnDefaultWidth));

    FTotalFiles = store.readInt(QStringLiteral("TotalFiles"), 0);
    FAllowSendBug = store.readBool(QStringLiteral("AllowSendBug"), true);
    const int format = store.readInt(QStringLiteral("OutputFormat"), kOutputFormatMp3);
    // A stored index outside the list, such as -1 or one equal to formatCount(), falls back to 1,
    // so the choice is never set to a missing row.
    FOutputChoice->setFormatIndex(
        format >= 0 && format < FOutputChoice->formatCount() ? format : kOutputFormatMp3);
}

// Queued from the first showing, so the window is drawn before the files are read.
void MainWindow::FormShow() {
    // The window can be hidden and shown again, which queues this method again; the flag keeps the
    // files from being added a second time.
    if (!FArgumentsTaken) {
        FArgumentsTaken = true;
        addCommandLineFiles();
    }
    runCommandLineConversion(FServices.arguments);
}

// Returns false while a run goes, which keeps the window open; the run closes it again later and
// this is asked anew. A folder add is cancelled even when the close is put off. With no add under
// way, the cancel ends without a signal.
bool MainWindow::FormCloseQuery() {
    FFolderAdd->cancel();
    // A run is stopped first; the window closes once its workers have ended.
    return FRun->stopForClose();
}

// Does its work once, and not at all after a failed start-up, so default values never overwrite
// the stored settings.
void MainWindow::FormDestroy() {
    if (FDestroyed || !FStartedUp)
        return;
    FDestroyed = true;
    // This runs from the destructor, where an escaping exception would end the program before the
    // settings are written.
    try {
        FServices.freeAudio();
    } catch (...) {
        // Releasing audio at exit may fail; the settings matter more.
    }
    writeSettings();
}

void MainWindow::writeSettings() {
    platform::SettingsStore store(platform::kProgramSettingsKey);
    store.writeInt(QStringLiteral("FolderIndex"), outputFolderIndex());
    store.writeString(QStringLiteral("OutputFolder"), FOutputChoice->folderText());
    // Turns a stored true back to false; a missing or false value is left untouched, so the key is
    // not created here.
    if (store.readBool(QStringLiteral("Clear"), false))
        store.writeBool(QStringLiteral("Clear"), false);
    // A maximised window keeps the place and size it had before.
    if (!isMaximized()) {
        // x() and y() include the window frame, as move() expects, while width() and height()
        // leave it out, as resize() does. Mixing in other geometry calls would make the window
        // drift or grow with each start.
        store.writeInt(QStringLiteral("Left"), x());
        store.writeInt(QStringLiteral("Top"), y());
        store.writeInt(QStringLiteral("Width"), width());
        store.writeInt(QStringLiteral("Height"), height());
    }
    // Reverses the subtraction in readSettings. With an extra of 30, a stored 380 becomes a
    // section of 350 and is written as 380 again; without the sum the column would shrink at each
    // start.
    store.writeInt(columnWidthName(0), tree->header()->sectionSize(0) + statusColumnExtraWidth());
    for (int column = 1; column <= 4; ++column)
        store.writeInt(columnWidthName(column), tree->header()->sectionSize(column));
    store.writeString(QStringLiteral("ExecPath"), QCoreApplication::applicationFilePath());
    store.writeString(QStringLiteral("Build"), version::kBuild);
    store.writeString(QStringLiteral("ProgramVersion"), version::kProgramVersion);
    store.writeString(QStringLiteral("Language"), FLanguage);
    store.writeString(QStringLiteral("Windows"), platform::SystemVersionText());
    store.writeBool(QStringLiteral("AllowSendBug"), FAllowSendBug);
    writeProcessorInfo(store);
    store.writeInt(QStringLiteral("TotalTags2"), 0);
    store.writeInt(QStringLiteral("TotalTags"), 0);
    store.writeInt(QStringLiteral("TotalFiles"), FTotalFiles);
    store.writeInt(QStringLiteral("OutputFormat"), FOutputChoice->formatIndex());
    store.writeBool(QStringLiteral("flFirst"), true);
    store.sync();
}

// Writes into the caller's open store and leaves the sync to it. A warning from the processor
// query shows a message box, which holds up the shutdown until it is answered.
void MainWindow::writeProcessorInfo(platform::SettingsStore& store) {
    // Without processor data these three stay as they were; the rest is written regardless.
    std::optional<TCpuInfo> info;
    try {
        info = FServices.cpuInfo(
            [this](const QString& text) { showMessage(QMessageBox::Warning, text); });
    } catch (...) {
        return;
    }
    if (!info)
        return;
    store.writeString(QStringLiteral("ProcessorName"), info->Name);
    store.writeString(QStringLiteral("ProcessorVendor"), info->Vendor);
    store.writeInt(QStringLiteral("ProcessorFrequency"), info->Frequency);
}

// Goes through closeEvent, so Exit obeys the same close query as the window's own close button.
void MainWindow::mnExitClick() {
    close();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Spontaneous events come from the window system, for instance on restoring a minimised
    // window, and must not queue the first-showing work.
    if (!event->spontaneous())
        QTimer::singleShot(0, this, &MainWindow::FormShow);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->setAccepted(FormCloseQuery());
}

// Meant to be called once, after readSettings: it copies the address, identifier, interval and
// language into the setup, and a second call would make another news object and connect the
// signals twice.
void MainWindow::configureUpdateComponent() {
    update::UpdateCheckSetup setup;
    setup.ProgramName = QStringLiteral("Quenby");
    setup.ProgramID = QStringLiteral("quenby-app");
    setup.CurrentVersion = version::kProgramVersion;
    setup.CurrentBuild = version::kBuildText;
    // toInt gives 0 if the build text is not a plain number.
    setup.CurrentInternalVersion = version::kBuild.toInt();
    setup.SitePath = FServerURL + QStringLiteral("/quenby-site/");
    setup.DownloadPath = FServerURL + QStringLiteral("/cgi-bin/download/quenby-dl-update.htm");
    setup.VersionPath = FServerURL + QStringLiteral("/cgi-bin/version");
    setup.ReasonsPath = FServerURL + QStringLiteral("/quenby-site/reasons.rtf");
    setup.WhatsNewPath = FServerURL + QStringLiteral("/quenby-site/WhatsNew.txt");
    setup.RegPath = platform::kProgramSettingsKey;
    setup.UserHash = FUserID;
    setup.CheckInterval = FCheckInterval;
    setup.Language = FLanguage;
    setup.DialogHost = &update::ui::checkDialogHost();
    UpdateVersion->setSetup(std::move(setup));
    // The news: the Messages submenu and the news window; their texts follow the language.
    FProgramNews = new update::ui::ProgramNews(*UpdateVersion, mnProgramNews, this);
    FProgramNews->reportError = [this](const QString& error) {
        showMessage(QMessageBox::Critical, error);
    };
    connect(FProgramNews, &update::ui::ProgramNews::pageLoadStarted, this,
            &MainWindow::UpdateVersionStartLoadNews);
    connect(FProgramNews, &update::ui::ProgramNews::pageLoadFinished, this,
            &MainWindow::UpdateVersionFinishLoadNews);
    // UpdateVersion is the context object, so the connection ends when the destructor deletes it
    // and the lambda cannot run with a null pointer.
    connect(this, &MainWindow::languageApplied, UpdateVersion, [this] {
        UpdateVersion->applyLanguage();
        FProgramNews->applyLanguage();
        // Shows the check dialog again only if it is already open, so a language switch refreshes
        // it but never opens it.
        if (update::ui::checkDialogHost().isShowing())
            UpdateVersion->ShowCheckDialog();
    });
}
