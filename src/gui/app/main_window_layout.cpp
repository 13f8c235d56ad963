// The main window's controls: menus, toolbar, the input list, the output groups and the status
// bar, and their captions and hints from the text table.

#include "gui/app/main_window.h"

#include "core/i18n/lang_texts.h"
#include "core/i18n/text_keys.h"
#include "core/list/input_list.h"
#include "gui/app/control_hints.h"
#include "gui/app/folder_add.h"
#include "gui/conversion/conversion_run.h"
#include "gui/conversion/output_choice.h"
#include "gui/preview/preview_player.h"
#include "gui/widgets/link_label.h"
#include "gui/widgets/themed_icon.h"

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

using i18n::TextKey;

namespace {

// Builds the window's actions, menus, toolbar, list area and status bar, connects them to the
// command methods, and later puts texts from the language table on them. Controls start with fixed
// English captions; applyLanguage replaces those the table covers and can run again at each
// switch. Actions are the shared part: menu entry, toolbar button and key act through one QAction,
// so enabling or renaming it reaches all of them. buildControls has to come first, and
// applyLanguage also needs the conversion run to exist, because it asks FRun which caption Convert
// should have.
constexpr int kColumn1DesignWidth = 60; // column 1 is never restored from the settings
constexpr int kColumn5DesignWidth = 70;
constexpr int kColumn6DesignWidth = 90;
// A floor used only when fitStatusColumn takes width from the file name column; it does not limit
// what the user drags.
constexpr int kColumn0MinimumWidth = 120;
// The timer is set up here but started by loadTutorialList; each tick picks a tutorial at random
// again.
constexpr int kTutorialIntervalMs = 20000;
constexpr int kFolderAddResultMs = 15000;

// The owner becomes the QObject parent and deletes the action. With no key given the action gets
// no shortcut. The key works only once the action is added to a widget in the window, which
// buildActions does for the actions that have one.
QAction* makeAction(QObject* owner, const char* name, const QString& designText, CommandIcon icon,
                    const QKeySequence& key = {}) {
    auto* action = new QAction(themedIcon(icon), designText, owner);
    action->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    return action;
}

// Caption and hint of a command from the table; the menu shows the key, the tool tip too.
void applyCommandText(QAction* action, int captionKey, int hintKey) {
    // A negative hintKey means no hint. Without a short hint the tool tip falls back to the
    // caption minus its key mark, so "&Add Files..." with Ctrl+O gives "Add Files... (Ctrl+O)".
    // The shortcut must already be set when this runs, as it is read from the action.
    action->setText(i18n::text(captionKey));
    const QString hint = hintKey >= 0 ? i18n::text(hintKey) : QString();
    action->setStatusTip(longHint(hint));
    QString tip =
        shortHint(hint).isEmpty() ? QString(action->text()).remove(u'&') : shortHint(hint);
    if (!action->shortcut().isEmpty())
        tip += QStringLiteral(" (%1)").arg(action->shortcut().toString(QKeySequence::NativeText));
    action->setToolTip(tip);
}

} // namespace

// The order matters: menus, toolbar and status bar take the actions made first, and
// buildClientArea connects the cancel action to the FolderAdd it creates. A step moved ahead of
// what it uses would work with pointers not yet set.
void MainWindow::buildControls() {
    setObjectName(QStringLiteral("fm"));
    buildActions();
    buildMenus();
    buildToolbar();
    buildClientArea();
    buildStatusBar();
}

void MainWindow::buildActions() {
    mnAddFiles = makeAction(this, "mnAddFiles", QStringLiteral("&Add Files..."),
                            CommandIcon::AddFiles, QKeySequence(Qt::CTRL | Qt::Key_O));
    mnAddFolder = makeAction(this, "mnAddFolder", QStringLiteral("Add &Folder..."),
                             CommandIcon::Folder, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    mnRemove = makeAction(this, "mnRemove", QStringLiteral("&Remove"), CommandIcon::Remove,
                          QKeySequence(Qt::Key_Delete));
    mnClearList = makeAction(this, "mnClearList", QStringLiteral("Cl&ear List"), CommandIcon::Clear,
                             QKeySequence(Qt::CTRL | Qt::Key_L));
    mnConvert = makeAction(this, "mnConvert", QStringLiteral("&Convert"), CommandIcon::Convert,
                           QKeySequence(Qt::Key_F5));
    mnPlay = makeAction(this, "mnPlay", QStringLiteral("&Play"), CommandIcon::Play,
                        QKeySequence(Qt::Key_F9));
    mnStop = makeAction(this, "mnStop", QStringLiteral("&Stop"), CommandIcon::Stop,
                        QKeySequence(Qt::Key_F10));
    // The toolbar has its own Stop, apart from mnStop, because the two are enabled by different
    // rules: EnableElements turns mnStop back on after a run but leaves this one to the preview.
    // It carries no key, since two enabled actions with the same key in one window make it
    // ambiguous and Qt triggers neither.
    actStopButton = makeAction(this, "actStopButton", QStringLiteral("&Stop"), CommandIcon::Stop);
    actCancelFolderAdd = makeAction(this, "actCancelFolderAdd", QStringLiteral("Cancel"),
                                    CommandIcon::Stop, QKeySequence(Qt::Key_Escape));
    // Escape is taken only while a folder is being added: showFolderAddProgress enables the action
    // and folderAddFinished disables it again.
    actCancelFolderAdd->setEnabled(false);
    mnOptions = makeAction(this, "mnOptions", QStringLiteral("&Options"), CommandIcon::Options);
    mnExit = makeAction(this, "mnExit", QStringLiteral("E&xit"), CommandIcon::Exit);
    mnProgramHelp = makeAction(this, "mnProgramHelp", QStringLiteral("&Help"), CommandIcon::Help,
                               QKeySequence(Qt::Key_F1));
    mnAbout = makeAction(this, "mnAbout", QStringLiteral("&About..."), CommandIcon::About);
    mnCheckNewVersion = makeAction(this, "mnCheckNewVersion",
                                   QStringLiteral("Check new version..."), CommandIcon::Update);
    // Window-wide keys: these actions live in the window even where no menu shows them.
    addActions({mnAddFiles, mnAddFolder, mnRemove, mnClearList, mnConvert, mnPlay, mnStop,
                mnProgramHelp, actCancelFolderAdd});

    // actCancelFolderAdd is missing from these connections because its receiver, FFolderAdd, is
    // created later, in buildClientArea.
    connect(mnAddFiles, &QAction::triggered, this, &MainWindow::btnAddFilesClick);
    connect(mnAddFolder, &QAction::triggered, this, &MainWindow::btnAddFolderClick);
    connect(mnRemove, &QAction::triggered, this, &MainWindow::btnRemoveClick);
    connect(mnClearList, &QAction::triggered, this, &MainWindow::mnClearListClick);
    connect(mnConvert, &QAction::triggered, this, &MainWindow::btnConvertClick);
    connect(mnPlay, &QAction::triggered, this, &MainWindow::btnPlayClick);
    connect(mnStop, &QAction::triggered, this, &MainWindow::btnStopClick);
    connect(actStopButton, &QAction::triggered, this, &MainWindow::btnStopClick);
    connect(mnOptions, &QAction::triggered, this, &MainWindow::mnOptionsClick);
    connect(mnExit, &QAction::triggered, this, &MainWindow::mnExitClick);
    connect(mnProgramHelp, &QAction::triggered, this, &MainWindow::mnProgramHelpClick);
    connect(mnAbout, &QAction::triggered, this, &MainWindow::mnAboutClick);
    connect(mnCheckNewVersion, &QAction::triggered, this, &MainWindow::mnCheckNewVersionClick);
}

// The language submenu is left empty here. buildLanguageMenu fills it and needs both mnLanguage
// and FLanguageGroup, so it has to run after this method.
void MainWindow::buildMenus() {
    mnFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnFile->setObjectName(QStringLiteral("mnFile"));
    mnFile->addActions({mnAddFiles, mnAddFolder, mnRemove, mnClearList});
    mnFile->addSeparator();
    mnFile->addAction(mnConvert);
    mnFile->addSeparator();
    mnFile->addActions({mnPlay, mnStop});
    mnFile->addSeparator();
    mnFile->addAction(mnOptions);
    mnFile->addSeparator();
    mnLanguage = mnFile->addMenu(QStringLiteral("&Language"));
    mnLanguage->setObjectName(QStringLiteral("mnLanguage"));
    FLanguageGroup = new QActionGroup(this);
    // At most one language is checked, and none may be: mnLangClick clears every item before it
    // checks the one that was loaded.
    FLanguageGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    mnFile->addSeparator();
    mnFile->addAction(mnExit);

    mnHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mnHelp->setObjectName(QStringLiteral("mnHelp"));
    mnHelp->addActions({mnProgramHelp, mnAbout});
    mnHelp->addSeparator();
    mnHelp->addAction(mnCheckNewVersion);

    menuBar()->addSeparator();
    mnProgramNews = menuBar()->addMenu(QStringLiteral("Messages"));
    mnProgramNews->setObjectName(QStringLiteral("mnProgramNews"));
    // Hiding the menu's own action keeps its title out of the menu bar until that action is made
    // visible.
    mnProgramNews->menuAction()->setVisible(false);
}

void MainWindow::buildToolbar() {
    tbMain = addToolBar(QStringLiteral("Commands"));
    tbMain->setObjectName(QStringLiteral("tbMain"));
    tbMain->setMovable(false);
    tbMain->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tbMain->setIconSize(QSize(24, 24));
    tbMain->addActions({mnAddFiles, mnAddFolder, mnRemove, mnPlay, actStopButton});
    // Sets Stop apart from the preview panel; with the panel hidden, Convert's separator does.
    FPreviewSeparator = tbMain->addSeparator();
    FPreviewSeparator->setVisible(false);
    // widgetForAction finds a button only for an action already in the toolbar and returns null
    // otherwise, so each call has to follow the adding of its action. That is why Convert is named
    // at the very end.
    auto toolButton = [this](QAction* action, const char* name) {
        tbMain->widgetForAction(action)->setObjectName(QString::fromLatin1(name));
    };
    // The buttons are found by these names (the tests, a screen reader's scripts).
    toolButton(mnAddFiles, "btnAddFiles");
    toolButton(mnAddFolder, "btnAddFolder");
    toolButton(mnRemove, "btnRemove");
    toolButton(mnPlay, "btnPlay");
    toolButton(actStopButton, "btnStop");
    actStopButton->setEnabled(false);

    // The preview panel sits in a holder that stays in the toolbar, so the panel itself can be
    // shown and hidden like any widget.
    auto* holder = new QWidget(tbMain);
    auto* holderLayout = new QHBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    PanelToolbar = new QWidget(holder);
    PanelToolbar->setObjectName(QStringLiteral("PanelToolbar"));
    auto* panelLayout = new QHBoxLayout(PanelToolbar);
    panelLayout->setContentsMargins(6, 0, 6, 0);
    tbPlay = new QSlider(Qt::Horizontal, PanelToolbar);
    tbPlay->setObjectName(QStringLiteral("tbPlay"));
    tbPlay->setTickPosition(QSlider::TicksBelow);
    tbPlay->setTickInterval(600);
    // Measured in characters, so the slider grows with the font: at an average width of 7 pixels
    // it is at least 168 wide.
    tbPlay->setMinimumWidth(fontMetrics().averageCharWidth() * 24);
    tbPlay->setAccessibleName(QStringLiteral("Position"));
    labTime = new QLabel(QStringLiteral("00:00"), PanelToolbar);
    labTime->setObjectName(QStringLiteral("labTime"));
    labTime->setTextFormat(Qt::PlainText);
    // The time itself is the label's accessible name, so a screen reader reads it as it runs;
    // the fixed words describe it.
    labTime->setAccessibleDescription(QStringLiteral("Playing time"));
    panelLayout->addWidget(tbPlay);
    panelLayout->addWidget(labTime);
    holderLayout->addWidget(PanelToolbar);
    // eventFilter watches this panel being shown or hidden and gives FPreviewSeparator the same
    // visibility. It reacts to ShowToParent and HideToParent, which report the panel's own state,
    // so whoever shows the panel need not know of the separator.
    PanelToolbar->installEventFilter(this);
    tbMain->addWidget(holder);

    tbMain->addSeparator();
    tbMain->addAction(mnConvert);
    toolButton(mnConvert, "btnConvert");
}

// Hands out pointers to widgets the window keeps owning. They are set by buildActions and
// buildToolbar, so ask for them only after buildControls.
PreviewControls MainWindow::previewControls() const {
    return {PanelToolbar, tbPlay, labTime, actStopButton};
}

void MainWindow::buildClientArea() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    gbInputFiles = new QGroupBox(QStringLiteral("Input files"), central);
    gbInputFiles->setObjectName(QStringLiteral("gbInputFiles"));
    auto* listLayout = new QVBoxLayout(gbInputFiles);
    FInputList = new InputList(this);
    // FolderAdd works on the same list the view shows and takes it by reference, so the list must
    // be created first.
    FFolderAdd = new FolderAdd(*FInputList, this);
    connect(FFolderAdd, &FolderAdd::progressChanged, this, &MainWindow::showFolderAddProgress);
    connect(FFolderAdd, &FolderAdd::finished, this, &MainWindow::folderAddFinished);
    connect(actCancelFolderAdd, &QAction::triggered, FFolderAdd, &FolderAdd::cancel);
    FAddSlices = new QTimer(this);
    // An interval of zero fires once per turn of the event loop, after waiting events are handled.
    // Each tick adds files for about 50 ms with no minimum count, and addFileSlice itself stops
    // the timer when nothing is left to add.
    FAddSlices->setInterval(0);
    connect(FAddSlices, &QTimer::timeout, this, [this] { addFileSlice(0); });
    tree = new QTreeView(gbInputFiles);
    tree->setObjectName(QStringLiteral("tree"));
    // The header takes its sections from the model, so the model has to be set before the columns
    // are sized below.
    tree->setModel(FInputList);
    tree->setRootIsDecorated(false);
    tree->setItemsExpandable(false);
    // Lets the view measure one row and use that height for the rest, which keeps a long list
    // quick. It holds only as long as no row is taller than the others.
    tree->setUniformRowHeights(true);
    tree->setAllColumnsShowFocus(true);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setAlternatingRowColors(true);
    // A long path keeps its file name in view.
    tree->setTextElideMode(Qt::ElideMiddle);
    tree->setAccessibleName(QStringLiteral("Input files"));
    QHeaderView* header = tree->header();
    header->setSectionsMovable(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // With stretching on, the view would size the last column itself and override widths set here
    // or by fitStatusColumn.
    header->setStretchLastSection(false);
    // Columns are named by their logical index, so these widths stay with the right column even
    // after the user has moved it.
    header->resizeSection(InputList::ColumnTrack, kColumn1DesignWidth);
    header->resizeSection(InputList::ColumnDuration, kColumn5DesignWidth);
    header->resizeSection(InputList::ColumnStatus, kColumn6DesignWidth);
    // The filter catches the Delete key in the list and passes it to treeKeyDown, which removes
    // the selected rows.
    tree->installEventFilter(this);
    // The clicked index is dropped: treeDblClick removes the view's current row, which a double
    // click has just set.
    connect(tree, &QTreeView::doubleClicked, this, [this] { treeDblClick(); });
    listLayout->addWidget(tree, 1);

    LinkTutorial = new LinkLabel(gbInputFiles);
    LinkTutorial->setObjectName(QStringLiteral("LinkTutorial"));
    LinkTutorial->setLinkText(QStringLiteral("Tutorial"));
    connect(LinkTutorial, &LinkLabel::clicked, this, &MainWindow::openUrl);
    listLayout->addWidget(LinkTutorial, 0, Qt::AlignLeft);
    layout->addWidget(gbInputFiles, 1);

    FOutputChoice = new OutputChoice(central);
    connect(FOutputChoice, &OutputChoice::browseClicked, this,
            &MainWindow::edOutputFolderButtonClick);
    connect(FOutputChoice, &OutputChoice::setupClicked, this, &MainWindow::btnSetupClick);
    connect(FOutputChoice, &OutputChoice::linkClicked, this, &MainWindow::openUrl);
    layout->addWidget(FOutputChoice);

    setCentralWidget(central);

    TimerTutorial = new QTimer(this);
    TimerTutorial->setObjectName(QStringLiteral("TimerTutorial"));
    TimerTutorial->setInterval(kTutorialIntervalMs);
    // Only connected here; the timer stays idle until loadTutorialList has read the list and calls
    // start.
    connect(TimerTutorial, &QTimer::timeout, this, &MainWindow::TimerTutorialTimer);
}

void MainWindow::buildStatusBar() {
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    // Qt's size grip reaches screen readers as an object of unknown role; the window's edges
    // resize it as well.
    statusBar()->setSizeGripEnabled(false);
    StatusHint = new QLabel(statusBar());
    StatusHint->setObjectName(QStringLiteral("StatusHint"));
    // Hints can come from outside the text table, such as a tutorial's title; as plain text their
    // characters are shown as they are and not read as markup.
    StatusHint->setTextFormat(Qt::PlainText);
    StatusHint->setAccessibleName(QStringLiteral("Hint"));
    // The stretch gives the hint the room the other panels leave, so it shrinks when the folder
    // count appears beside it.
    statusBar()->addWidget(StatusHint, 1);
    // A folder add's count and Cancel, between the hint and the conversion's panels.
    labFolderAdd = new QLabel(statusBar());
    labFolderAdd->setObjectName(QStringLiteral("labFolderAdd"));
    labFolderAdd->setTextFormat(Qt::PlainText);
    labFolderAdd->hide();
    statusBar()->addWidget(labFolderAdd);
    btnCancelFolderAdd = new QToolButton(statusBar());
    btnCancelFolderAdd->setObjectName(QStringLiteral("btnCancelFolderAdd"));
    // The button takes its text, tips and enabled state from the action, so a language switch
    // reaches it through applyCommandText. Showing and hiding it is done separately by the folder
    // methods.
    btnCancelFolderAdd->setDefaultAction(actCancelFolderAdd);
    // A framed word: the small stop square beside it read as a check box.
    btnCancelFolderAdd->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnCancelFolderAdd->hide();
    statusBar()->addWidget(btnCancelFolderAdd);
    labNewsLoading = new QLabel(statusBar());
    labNewsLoading->setObjectName(QStringLiteral("labNewsLoading"));
    labNewsLoading->setTextFormat(Qt::PlainText);
    labNewsLoading->hide();
    statusBar()->addWidget(labNewsLoading);
    FFolderAddResultTimer = new QTimer(this);
    // Fires once per result; showFolderAddProgress stops it when another add begins before the
    // label is hidden.
    FFolderAddResultTimer->setSingleShot(true);
    FFolderAddResultTimer->setInterval(kFolderAddResultMs);
    connect(FFolderAddResultTimer, &QTimer::timeout, labFolderAdd, &QLabel::hide);
    // Panels 1 and 2 stay blank: the spaces the conversion's progress may use.
    for (const int width : {200, 70}) {
        auto* panel = new QLabel(statusBar());
        panel->setFixedWidth(width);
        statusBar()->addPermanentWidget(panel);
    }
}

// Called by event for each status tip. An empty tip, as Qt sends when the mouse leaves a control,
// clears the label. Tips of actions have been through longHint already, while a widget's own tip,
// like the tutorial link's, may not have been.
void MainWindow::showHint(const QString& hint) {
    StatusHint->setText(longHint(hint));
}

// Makes the status column wide enough for its caption and each status text, never below the design
// width, and takes the difference from the file name column. If the status column goes from 90 to
// 130, a file name column of 300 becomes 260; one of 150 stops at 120, and the columns together
// grow by 10. A shorter language gives a negative growth, and the file name column gets the room
// back. A width the user dragged for the status column is replaced.
void MainWindow::fitStatusColumn() {
    // The design width fits the status texts in a small Windows font; the desktop's font and
    // other languages need more, and an elided status says nothing.
    QHeaderView* header = tree->header();
    const QFontMetrics metrics(tree->font());
    // The caption is measured in the header's font and the statuses in the list's, as the two can
    // differ.
    int textWidth =
        QFontMetrics(header->font())
            .horizontalAdvance(
                FInputList->headerData(InputList::ColumnStatus, Qt::Horizontal).toString());
    for (const EntryStatus status : {EntryStatus::NotConverted, EntryStatus::Converted,
                                     EntryStatus::Failed, EntryStatus::Stopped})
        textWidth = std::max(textWidth, metrics.horizontalAdvance(InputList::statusText(status)));
    // Room for the cell's margin on both sides plus two average characters: with a focus margin of
    // 2 and characters 7 wide, that is 2 * 3 + 14 = 20 pixels.
    const int margins =
        2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1) +
        metrics.averageCharWidth() * 2;
    const int width = std::max(kColumn6DesignWidth, textWidth + margins);
    // Must be read before the resize below; afterwards the difference would be zero and the file
    // name column would not give way.
    const int growth = width - header->sectionSize(InputList::ColumnStatus);
    header->resizeSection(InputList::ColumnStatus, width);
    header->resizeSection(
        InputList::ColumnFileName,
        std::max(kColumn0MinimumWidth, header->sectionSize(InputList::ColumnFileName) - growth));
}

// How far the status column now exceeds its design width: 40 when it is 130 wide. It is negative
// if the user has dragged the column narrower than 90.
int MainWindow::statusColumnExtraWidth() const {
    return tree->header()->sectionSize(InputList::ColumnStatus) - kColumn6DesignWidth;
}

// Reads the text table as it stands, so SetLanguage loads the new language first and emits
// languageApplied only after this returns.
void MainWindow::applyLanguage() {
    mnFile->setTitle(i18n::text(TextKey::FileMenu));
    mnHelp->setTitle(i18n::text(TextKey::HelpMenu));
    applyCommandText(mnAddFiles, TextKey::AddFiles, TextKey::AddFilesHint);
    applyCommandText(mnAddFolder, TextKey::AddFolder, TextKey::AddFolderHint);
    applyCommandText(actCancelFolderAdd, TextKey::CancelFolderAdd, TextKey::CancelFolderAddHint);
    applyCommandText(mnRemove, TextKey::Remove, TextKey::RemoveHint);
    applyCommandText(mnClearList, TextKey::ClearList, TextKey::ClearListHint);
    // A switch in the middle of a run has to keep the Stop caption, or the command would offer to
    // convert while a click stops the run.
    applyCommandText(mnConvert, FRun->idle() ? TextKey::Convert : TextKey::StopConversion,
                     TextKey::ConvertHint);
    applyCommandText(mnPlay, TextKey::Play, TextKey::PlayHint);
    applyCommandText(mnStop, TextKey::StopPlaying, TextKey::StopPlayingHint);
    applyCommandText(actStopButton, TextKey::StopPlaying, TextKey::StopPlayingHint);
    applyCommandText(mnOptions, TextKey::Options, TextKey::OptionsHint);
    applyCommandText(mnExit, TextKey::Exit, TextKey::ExitHint);
    applyCommandText(mnProgramHelp, TextKey::HelpMenu, TextKey::HelpHint);
    applyCommandText(mnAbout, TextKey::About, TextKey::AboutHint);
    // Qt's own button that shows the commands a narrow window has no room for.
    if (auto* more = tbMain->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(i18n::text(TextKey::MoreCommands));
    applyCommandText(mnCheckNewVersion, TextKey::CheckNewVersion, TextKey::CheckNewVersionHint);
    // A submenu is entered in its parent through its menuAction, so the hint has to be set there
    // to reach the status bar.
    mnLanguage->menuAction()->setStatusTip(longHint(i18n::text(TextKey::LanguageHint)));

    gbInputFiles->setTitle(i18n::text(TextKey::InputFiles));
    tree->setAccessibleName(i18n::text(TextKey::InputFiles));
    FInputList->applyLanguage();
    // Follows the list's own switch, because the column is measured from the list's header and
    // status texts.
    fitStatusColumn();
    FOutputChoice->applyLanguage();
    labFolderAdd->setAccessibleDescription(i18n::text(TextKey::AddingAFolder));
    // A running add can rebuild its text from the current counts. A finished one is not built
    // again, so its label is hidden.
    if (FFolderAdd->isRunning())
        showFolderAddProgress();
    else
        labFolderAdd->hide(); // a result in the old language
    showNewsLoading();
    // A hint shown before the switch would stay in the old language until the mouse moves.
    StatusHint->clear();
    mnProgramHelp->setEnabled(true);
}
