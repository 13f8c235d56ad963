// The main window's Add Folder: the folder dialog, the count and Cancel in the status bar while
// a folder is searched and its files added, and the result afterwards.

#include "gui/app/main_window.h"

#include "core/i18n/lang_texts.h"
#include "core/i18n/text_keys.h"
#include "gui/app/folder_add.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

using i18n::TextKey;

// Asks for a folder and passes it to FFolderAdd, then shows in the status bar how the add is going
// and how it ended. The dialog and dropped folders both come through addFolders. FFolderAdd's
// signals lead back to showFolderAddProgress while it works and to folderAddFinished at the end;
// the two share the label, the Cancel action and the timer that hides the result.
std::optional<QString> MainWindow::chooseFolder(const QString& objectName, const QString& title,
                                                const QString& startFolder) {
    QFileDialog browser(this, title);
    browser.setObjectName(objectName);
    browser.setFileMode(QFileDialog::Directory);
    browser.setOption(QFileDialog::ShowDirsOnly);
    browser.setOption(QFileDialog::DontUseNativeDialog);
    browser.setSizeGripEnabled(true);
    if (!startFolder.isEmpty())
        browser.setDirectory(startFolder);
    if (execDialog(browser) != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = browser.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return std::nullopt;
    return chosen.first();
}

// The menu caption serves as the dialog title once its key mark and dots are gone: "Add
// &Folder..." becomes "Add Folder".
void MainWindow::btnAddFolderClick() {
    const QString title =
        QString(i18n::text(TextKey::AddFolder)).remove(u'&').remove(QStringLiteral("..."));
    if (const auto folder = chooseFolder(QStringLiteral("AddFolderDialog"), title))
        addFolders({*folder});
}

void MainWindow::addFolders(const QStringList& folders) {
    if (folders.isEmpty())
        return;
    QStringList absolute;
    for (const QString& folder : folders)
        absolute << QFileInfo(folder).absoluteFilePath();
    FFolderAdd->add(absolute);
}

void MainWindow::showFolderAddProgress() {
    if (!FFolderAdd->isRunning())
        return;
    // A timer still counting for an earlier result would hide the label in the middle of this add.
    FFolderAddResultTimer->stop();
    const QString text =
        FFolderAdd->phase() == FolderAdd::Phase::Searching
            ? i18n::formatText(i18n::text(TextKey::LookingForFiles), {FFolderAdd->found()})
            : i18n::formatText(i18n::text(TextKey::AddingFiles),
                               {FFolderAdd->handled(), FFolderAdd->found()});
    labFolderAdd->setText(text);
    labFolderAdd->show();
    actCancelFolderAdd->setEnabled(true);
    btnCancelFolderAdd->show();
}

void MainWindow::folderAddFinished() {
    // A cancelled add still reports its count, since files may have been listed before the cancel;
    // the two problem counts appear only when above zero.
    const FolderAdd::Summary& summary = FFolderAdd->summary();
    QStringList parts;
    if (summary.cancelled)
        parts << i18n::text(TextKey::FolderAddCancelled);
    parts << i18n::formatText(i18n::text(TextKey::FilesAddedFromFolder), {summary.added});
    if (summary.unreadableFolders > 0)
        parts << i18n::formatText(i18n::text(TextKey::FoldersNotRead), {summary.unreadableFolders});
    if (summary.notUtf8Files > 0)
        parts << i18n::formatText(i18n::text(TextKey::FilesNotUtf8), {summary.notUtf8Files});
    labFolderAdd->setText(parts.join(u' '));
    labFolderAdd->show();
    // With the action disabled, Escape no longer triggers a cancel.
    actCancelFolderAdd->setEnabled(false);
    btnCancelFolderAdd->hide();
    FFolderAddResultTimer->start();
}
