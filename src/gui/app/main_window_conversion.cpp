// The main window's side of a conversion run (gui/conversion/conversion_run.h holds the run): the
// Convert command, the finish dialog, the output folder's check, and the unattended run of
// "/convert FORMAT FILE..." at the first showing.

#include "gui/app/main_window.h"

#include "gui/conversion/conversion_run.h"
#include "gui/conversion/output_choice.h"

#include "core/i18n/lang_texts.h"
#include "core/i18n/text_keys.h"
#include "core/list/input_list.h"
#include "core/list/output_path.h"
#include "core/util/string_utils.h"
#include "gui/conversion/finish_dialog.h"
#include "gui/options/options_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

using i18n::TextKey;

void MainWindow::createConversionRun() {
    fmResult = new FinishDialog(this);
    FRun = new ConversionRun(
        {*FInputList, *FOutputChoice,
         // Without an options dialog the run has the defaults.
         [this] { return fmOptions ? fmOptions->programOptions() : options::ProgramOptions{}; },
         *fmResult, [this](const QString& text) { showMessage(QMessageBox::Critical, text); },
         FServerURL},
        this);
    connect(FRun, &ConversionRun::runningChanged, this, &MainWindow::conversionRunningChanged);
    connect(FRun, &ConversionRun::fileConverted, this, [this] { ++FTotalFiles; });
    connect(FRun, &ConversionRun::closeWhenEnded, this,
            [this] { QTimer::singleShot(0, this, [this] { close(); }); });
    fmResult->folderToOpen = [this] {
        if (FOutputChoice->folderIndex() == 1 || FInputList->count() == 0)
            return FOutputChoice->folderText();
        return QFileInfo(FInputList->entry(0).FileName).absolutePath();
    };
    fmResult->openUrl = [this](const QUrl& url) { openUrl(url); };
    fmResult->execDialog = [this](QDialog& dialog) { return execDialog(dialog); };
    fmResult->onShowMessageConfirmed = [this](bool show) {
        if (fmOptions)
            fmOptions->setShowFinishMessage(show);
    };
    connect(this, &MainWindow::languageApplied, fmResult, &FinishDialog::applyLanguage);
    // A switch during a run shows the run's captions and status in the new language at once.
    connect(this, &MainWindow::languageApplied, FRun, &ConversionRun::applyLanguage);
}

void MainWindow::setConvertCaption(bool running) {
    mnConvert->setText(i18n::text(running ? TextKey::StopConversion : TextKey::Convert));
}

void MainWindow::conversionRunningChanged(bool running) {
    setConvertCaption(running);
    if (!running) {
        EnableElements();
        return;
    }
    DisableElements();
    // The preview and the conversion do not share the audio layer's attention; Play stays
    // disabled until the run ends.
    actStopButton->setEnabled(false);
    try {
        btnStopClick();
    } catch (...) {
        // A preview that cannot stop does not keep the run from going on.
    }
}

void MainWindow::btnConvertClick() {
    FRun->btnConvertClick();
}

void MainWindow::runCommandLineConversion(const QStringList& arguments) {
    if (arguments.size() < 3) {
        FCommandLineDone = false;
        return;
    }
    // Exactly "/convert": a longer argument is a path on this system.
    if (arguments.first() != QLatin1String("/convert") || FCommandLineDone) {
        FCommandLineDone = false;
        return;
    }
    for (const QString& argument : arguments.mid(2)) {
        if (!IsInputFileExtension(argument))
            continue;
        const QString path = QFileInfo(argument).absoluteFilePath();
        if (!FInputList->IsFileExists(path))
            FInputList->AddInputFile(path);
    }
    FCommandLineDone = true;
    FOutputChoice->setFormatIndex(int(arguments.at(1) == formatInfo(OutputFormat::Mp3).name
                                          ? OutputFormat::Mp3
                                          : OutputFormat::Wav));

    // Every file of this run goes beside its input; the user's choice is back when it ends.
    const int rememberedFolder = outputFolderIndex();
    setOutputFolderIndex(0);
    const QMetaObject::Connection restore = connect(
        FRun, &ConversionRun::finished, this,
        [this, rememberedFolder] { setOutputFolderIndex(rememberedFolder); },
        Qt::SingleShotConnection);
    btnConvertClick();
    if (FRun->idle()) { // the run did not start
        disconnect(restore);
        setOutputFolderIndex(rememberedFolder);
    }
}
