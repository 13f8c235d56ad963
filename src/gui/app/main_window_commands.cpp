// The main window's commands: adding and removing files, the output folder browser, Setup,
// Options, Help, About, the language menu, the tutorial link, and the enabling of controls
// around a conversion run.

#include "gui/app/main_window.h"

#include "core/i18n/lang_texts.h"
#include "core/i18n/language_file.h"
#include "core/i18n/text_keys.h"
#include "core/list/input_list.h"
#include "core/util/file_types.h"
#include "gui/app/about_box.h"
#include "gui/conversion/output_choice.h"
#include "gui/options/options_dialog.h"
#include "gui/preview/preview_player.h"
#include "gui/widgets/link_label.h"
#include "update/update_check_scheduler.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStatusTipEvent>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

using i18n::TextKey;

namespace {

// Files are added in slices of about this long; between them the window draws and answers.
constexpr qint64 kAddSliceMs = 50;
// At least this many are listed by the call that adds them: whoever adds a few files finds
// them listed on its return.
constexpr qsizetype kListedAtOnce = 64;

const QString kInputFilter = InputFileNameFilter();
const QString kAllFilesFilter = QStringLiteral("*");

} // namespace

// --- Adding files ---

int MainWindow::addFiles(const QStringList& paths, bool inputExtensionsOnly) {
    for (const QString& path : paths) {
        if (inputExtensionsOnly && (!IsInputFileExtension(path) || QFileInfo(path).isDir()))
            continue;
        FFilesToAdd << path;
    }
    // Files of an earlier add still waiting go first, in their order.
    if (FAddSlices->isActive())
        return 0;
    return addFileSlice(kListedAtOnce);
}

int MainWindow::addFileSlice(qsizetype atLeast) {
    // Reading tags takes a moment per file: what one slice leaves is added from the event
    // loop, a slice a turn, so the window keeps drawing and answering meanwhile.
    QElapsedTimer slice;
    slice.start();
    int added = 0;
    for (qsizetype done = 0;
         !FFilesToAdd.isEmpty() && (done < atLeast || slice.elapsed() < kAddSliceMs); ++done) {
        if (FInputList->addIfNew(FFilesToAdd.takeFirst()))
            ++added;
    }
    if (FFilesToAdd.isEmpty())
        FAddSlices->stop();
    else if (!FAddSlices->isActive())
        FAddSlices->start();
    return added;
}

int MainWindow::addDroppedFiles(const QStringList& paths) {
    // Folders are searched for input files rather than ignored: people drop a whole album.
    QStringList files;
    QStringList folders;
    for (const QString& path : paths)
        (QFileInfo(path).isDir() ? folders : files) << path;
    addFolders(folders);
    return addFiles(files, true);
}

int MainWindow::addChosenFiles(const QStringList& paths) {
    return addFiles(paths, false);
}

void MainWindow::addCommandLineFiles() {
    // "/convert FORMAT FILE..." is the command-line run's; anything else names files to list,
    // as a file manager's "Open with" does.
    if (FServices.arguments.isEmpty() || FServices.arguments.first() == QLatin1String("/convert"))
        return;
    QStringList files;
    for (const QString& argument : std::as_const(FServices.arguments))
        files << QFileInfo(argument).absoluteFilePath();
    addDroppedFiles(files);
}

void MainWindow::btnAddFilesClick() {
    QFileDialog OpenDialog(this);
    OpenDialog.setObjectName(QStringLiteral("OpenDialog"));
    OpenDialog.setWindowTitle(
        QString(i18n::text(TextKey::AddFiles)).remove(u'&').remove(QStringLiteral("...")));
    OpenDialog.setFileMode(QFileDialog::ExistingFiles);
    OpenDialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Qt's own dialog, so that the filter matches the extensions in any letter case.
    OpenDialog.setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog.setOption(QFileDialog::ReadOnly, false);
    OpenDialog.setFilter((OpenDialog.filter() & ~QDir::CaseSensitive) | QDir::AllDirs);
    OpenDialog.setNameFilters({kInputFilter, kAllFilesFilter});
    OpenDialog.setSizeGripEnabled(true);
    if (execDialog(OpenDialog) != QDialog::Accepted)
        return;
    addChosenFiles(OpenDialog.selectedFiles());
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    event->acceptProposedAction();
    // The drop source waits for the drop to end; the files are read after it has.
    QTimer::singleShot(0, this, [this, urls] { WMDropFiles(urls); });
}

int MainWindow::WMDropFiles(const QList<QUrl>& urls) {
    QStringList paths;
    for (const QUrl& url : urls) {
        // Local files only; a web address or a remote share is no file to convert here.
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return addDroppedFiles(paths);
}

// --- Removing files ---

void MainWindow::removeRows(const QList<int>& rows) {
    if (rows.isEmpty())
        return;
    const int focus = FInputList->removeEntries(rows);
    if (focus < 0) {
        // The view would move the focus to the row above, and Play would then play a file the
        // user never picked. Cleared through the view, not only its selection model: a view
        // whose current row was never set through it makes its first row current when it gets
        // the focus back (from a closing menu, say).
        tree->setCurrentIndex(QModelIndex());
        tree->clearSelection();
        return;
    }
    const QModelIndex index = FInputList->index(focus, 0);
    tree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
}

void MainWindow::btnRemoveClick() {
    QList<int> rows;
    for (const QModelIndex& index : tree->selectionModel()->selectedRows())
        rows << index.row();
    removeRows(rows);
}

void MainWindow::mnClearListClick() {
    // Every row, not the selection: the list view is disabled during a run, Clear List is not.
    QList<int> rows;
    for (int row = 0; row < FInputList->count(); ++row)
        rows << row;
    removeRows(rows);
}

int MainWindow::focusedEntry() const {
    const QModelIndex current = tree->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void MainWindow::treeDblClick() {
    const QModelIndex current = tree->currentIndex();
    if (current.isValid())
        removeRows({current.row()});
}

void MainWindow::treeKeyDown(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete)
        btnRemoveClick();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PanelToolbar &&
        (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        FPreviewSeparator->setVisible(event->type() == QEvent::ShowToParent);
    if (watched == tree && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete) {
            treeKeyDown(key);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::event(QEvent* event) {
    // Hints of menus, toolbar buttons and controls go to the status bar's first panel.
    if (event->type() == QEvent::StatusTip) {
        showHint(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

// --- Commands handed to other windows ---

void MainWindow::btnPlayClick() {
    if (FPreview)
        FPreview->btnPlayClick();
}

void MainWindow::btnStopClick() {
    if (FPreview)
        FPreview->btnStopClick();
}

void MainWindow::btnSetupClick() {
    openOptions(FOutputChoice->formatIndex());
}

void MainWindow::mnOptionsClick() {
    openOptions(-1);
}

void MainWindow::openOptions(int formatPage) {
    if (!fmOptions)
        return;
    if (formatPage >= 0)
        fmOptions->showFormatPage(formatPage);
    // The name pattern's example shows the first listed file's output name.
    fmOptions->setExample(FInputList->count() > 0
                              ? std::optional(destinationSourceOf(FInputList->entry(0)))
                              : std::nullopt,
                          FOutputChoice->format());
    execDialog(*fmOptions);
}

void MainWindow::mnCheckNewVersionClick() {
    UpdateVersion->ShowCheckDialog();
}

void MainWindow::mnProgramHelpClick() {
    openUrl(QUrl(FServerURL + QStringLiteral("/cgi-bin/visits?prog=%1&lang=%2")
                                  .arg(QStringLiteral("quenby_app_help"), FLanguage)));
}

void MainWindow::mnAboutClick() {
    execDialog(*fmAbout);
}

void MainWindow::openUrl(const QUrl& url) {
    if (FServices.openUrl && url.isValid())
        FServices.openUrl(url);
}

int MainWindow::execDialog(QDialog& dialog) {
    return FServices.execDialog ? FServices.execDialog(dialog) : dialog.exec();
}

// --- Output folder ---

void MainWindow::edOutputFolderButtonClick() {
    if (const auto folder =
            chooseFolder(QStringLiteral("FolderBrowser"),
                         i18n::text(TextKey::ChooseOutputFolderHint), FOutputChoice->folderText()))
        FOutputChoice->setFolderText(*folder);
}

// --- Around a conversion run ---

void MainWindow::DisableElements() {
    for (QAction* action : {mnAddFiles, mnAddFolder, mnRemove, mnPlay, mnStop, actStopButton})
        action->setEnabled(false);
    FOutputChoice->setSetupEnabled(false);
    tree->setEnabled(false);
}

void MainWindow::EnableElements() {
    // The toolbar's Stop stays as it is: the preview enables it when something plays.
    for (QAction* action : {mnAddFiles, mnAddFolder, mnRemove, mnPlay, mnStop})
        action->setEnabled(true);
    FOutputChoice->setSetupEnabled(true);
    tree->setEnabled(true);
}

// --- Language ---

void MainWindow::buildLanguageMenu() {
    for (const QString& name : i18n::languageMenuNames(FProgramFolder)) {
        // The caption shows the name as it is; '&' would otherwise mark a key.
        QAction* item = mnLanguage->addAction(QString(name).replace(u'&', QStringLiteral("&&")));
        item->setData(name);
        item->setCheckable(true);
        item->setChecked(name == FLanguage);
        FLanguageGroup->addAction(item);
        connect(item, &QAction::triggered, this, [this, item] { mnLangClick(item); });
        FLanguageItems.append(item);
    }
}

bool MainWindow::SetLanguage(QString name) {
    if (name.isEmpty())
        name = QStringLiteral("English");
    if (!i18n::loadLanguageFile(FProgramFolder, name, i18n::langTexts())) {
        showMessage(QMessageBox::Critical, QStringLiteral("Can't set the language"));
        return false;
    }
    applyLanguage();
    // The news items pick their texts by the language's name.
    if (UpdateVersion)
        UpdateVersion->setLanguage(name);
    Q_EMIT languageApplied();
    return true;
}

void MainWindow::mnLangClick(QAction* item) {
    for (QAction* each : std::as_const(FLanguageItems))
        each->setChecked(false);
    const QString name = item->data().toString();
    if (SetLanguage(name)) {
        FLanguage = name;
        item->setChecked(true);
    }
}

// --- Tutorial link ---

void MainWindow::loadTutorialList() {
    FTutorials = ReadTutorialList(TutorialFilePath(FProgramFolder, FLanguage));
    showTutorial(true);
    TimerTutorial->start();
}

void MainWindow::showTutorial(bool firstShow) {
    if (FTutorials.size() < 2) {
        LinkTutorial->hide();
        return;
    }
    const TTutorial& tutorial = PickTutorial(FTutorials, *QRandomGenerator::global());
    LinkTutorial->setLinkText(tutorial.Title);
    LinkTutorial->setToolTip(tutorial.Title);
    LinkTutorial->setStatusTip(tutorial.Title);
    LinkTutorial->setUrl(QUrl(firstShow ? FirstTutorialURL(tutorial.URL) : tutorial.URL));
    LinkTutorial->show();
}

void MainWindow::TimerTutorialTimer() {
    showTutorial(false);
}
