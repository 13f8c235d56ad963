// The conversion run of the main window: the Convert command (which also stops a run), the
// walk over the list on the GUI thread, the progress window around it, the finish dialog at
// its end, and the unattended run of "/convert FORMAT FILE..." at the first showing.

#include "app/main_window.h"

#include "app/gui_run_context.h"
#include "app/run_cursor.h"
#include "conversion/finish_dialog.h"
#include "conversion/input_list.h"
#include "conversion/output_path.h"
#include "conversion/progress/progress_bar_manager.h"
#include "conversion/tag_transfer.h"
#include "conversion/wav_writer.h"
#include "i18n/lang_texts.h"
#include "options/options_dialog.h"
#include "util/string_utils.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

namespace {

constexpr std::uint64_t kProgressPerEntry = 100;
constexpr int kFinishMessageWidth = 353;

} // namespace

void Tfm::createFinishDialog() {
    fmResult = new TfmResult(this);
    fmResult->folderToOpen = [this] {
        if (outputFolderIndex() == 1 || FInputList->count() == 0)
            return edOutputFolder->text();
        return QFileInfo(FInputList->entry(0).FileName).absolutePath();
    };
    fmResult->openUrl = [this](const QUrl& url) { openUrl(url); };
    fmResult->onShowMessageConfirmed = [this](bool show) {
        if (fmOptions)
            fmOptions->setShowFinishMessage(show);
    };
    connect(this, &Tfm::languageApplied, fmResult, &TfmResult::applyLanguage);
    connect(this, &Tfm::languageApplied, this, [this] {
        UpdateProgressFormCaptions();
        // A switch during a run shows the run's caption and status in the new language at once.
        if (!FIdle && !FRunStatusValues.isEmpty())
            showRunStatus();
    });
}

void Tfm::showRunStatus() {
    ProgressBarManager().SetStatus(i18n::formatText(i18n::text(1092), FRunStatusValues),
                                   i18n::text(1091));
}

void Tfm::setConvertCaption(bool running) {
    mnConvert->setText(i18n::text(running ? 57 : 39));
}

QString Tfm::runOutputFolder() const {
    return outputFolderIndex() == 1 ? NormalizeFolderPath(edOutputFolder->text()) : QString();
}

bool Tfm::outputFolderUsable() const {
    // The very folder the destinations are written into; the process's current folder stays.
    const QString folder = runOutputFolder();
    return !folder.isEmpty() && CanEnterFolder(folder);
}

void Tfm::btnConvertClick() {
    if (!FIdle) {
        // Convert during a run stops it; the writer sees FIdle at its next block.
        FConverting = false;
        FIdle = true;
        setConvertCaption(false);
        EnableElements();
        CloseProgress();
        return;
    }

    FConverting = true;
    const options::ProgramOptions options =
        fmOptions ? fmOptions->programOptions() : options::ProgramOptions{};
    if (options.resetStatus) {
        for (int row = 0; row < FInputList->count(); ++row)
            FInputList->setStatus(row, 0);
    }
    if (outputFolderIndex() == 1 && !outputFolderUsable()) {
        FConverting = false;
        showMessage(QMessageBox::Critical, i18n::text(106));
        return;
    }
    setConvertCaption(true);
    QCoreApplication::processEvents();
    DisableElements();
    takeProgressFromNews();
    ProgressBarManager().BeginProgress(
        i18n::text(1091), {}, kProgressPerEntry * std::uint64_t(FInputList->count()), true);
    ConvertFiles();
}

void Tfm::ConvertFiles() {
    FIdle = false;
    FFileIndex = 0;
    int failures = 0;

    GuiRunContext run(FIdle, FFileIndex);
    JobTagComponents tags;
    tags.mp3Tag2.pump = [] { QCoreApplication::processEvents(); };
    RunCursor cursor(*FInputList);

    while (FConverting && !FIdle && cursor.next()) {
        const int row = cursor.row();
        if (FInputList->entry(row).Status == 0) {
            // A copy: the list may change while this entry is converted.
            const TInputFile entry = FInputList->entry(row);
            FCurrentNode = row;
            actStopButton->setEnabled(false);
            try {
                btnStopClick();
            } catch (...) {
                // A preview that cannot stop does not keep the run from going on.
            }

            const bool toWav = cbOutputFormat->currentIndex() == 0;
            FRunStatusValues = {QFileInfo(entry.FileName).fileName(),
                                toWav ? QStringLiteral("WAV") : QStringLiteral("MP3")};
            showRunStatus();

            if (outputFolderIndex() == 1 && !outputFolderUsable()) {
                FIdle = true;
                FCurrentNode = -1;
                setConvertCaption(false);
                EnableElements();
                CloseProgress();
                showMessage(QMessageBox::Critical, i18n::text(106));
                FConverting = false;
                return;
            }
            const QString destination = OutputPath(
                entry.FileName, toWav ? OutputFormat::Wav : OutputFormat::Mp3, runOutputFolder());

            std::int32_t result;
            if (toWav) {
                result = ConvertToWav(run, entry.FileName, destination);
            } else {
                const options::ProgramOptions options =
                    fmOptions ? fmOptions->programOptions() : options::ProgramOptions{};
                const Mp3Conversion job{run,        &entry,      options::mp3OptionTexts(options),
                                        FServerURL, FTempFolder, tags.components()};
                result = ConvertToMp3(job, entry.FileName, destination);
            }

            if (result >= 0)
                ++FTotalFiles;
            // An entry removed meanwhile keeps no result; its file stays as the writer left it.
            if (const int now = cursor.row(); now >= 0) {
                FInputList->setStatus(now, result >= 0 ? 1 : result == -2 ? 3 : 2);
                if (result < 0 && result != -2)
                    ++failures;
            }
            FCurrentNode = -1;
            QCoreApplication::processEvents();
        }
        ++FFileIndex;
    }

    FIdle = true;
    FConverting = false;
    FCurrentNode = -1;
    FRunStatusValues.clear();
    setConvertCaption(false);
    EnableElements();
    CloseProgress();
    showFinishDialog(failures);

    const options::ProgramOptions options =
        fmOptions ? fmOptions->programOptions() : options::ProgramOptions{};
    if (options.autoClear) {
        QList<int> converted;
        for (int row = 0; row < FInputList->count(); ++row) {
            if (FInputList->entry(row).Status == 1)
                converted << row;
        }
        FInputList->removeEntries(converted);
    }
}

void Tfm::CloseProgress() {
    TProgressBarManager& manager = ProgressBarManager();
    manager.RestoreForm();
    manager.FinishProgress(true);
    FreeProgressForm();
}

void Tfm::showFinishDialog(int failures) {
    fmResult->labCaption->setText(i18n::text(138));
    QString message = outputFolderIndex() == 0
                          ? i18n::text(132)
                          : i18n::formatText(i18n::text(133), {edOutputFolder->text()});
    if (failures > 0)
        message += QStringLiteral("\n\n") + i18n::formatText(i18n::text(161), {failures});
    fmResult->labMessage->setText(message);
    fmResult->labMessage->setFixedWidth(kFinishMessageWidth);
    fmResult->labMessage->adjustSize();
    fmResult->labCaption->adjustSize();
    fmResult->btnOpenFolder->show();
    fmResult->btnOpenFile->hide();

    const bool show = fmOptions ? fmOptions->programOptions().showFinishMessage : true;
    if (!show || FInputList->count() == 0)
        return;
    // The check box shows the option as it is now, so OK never writes back a stale state.
    fmResult->cbShowMessage->setChecked(show);
    execDialog(*fmResult);
}

void Tfm::runCommandLineConversion(const QStringList& arguments) {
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
    cbOutputFormat->setCurrentIndex(arguments.at(1) == QLatin1String("MP3") ? 1 : 0);

    const int rememberedFolder = outputFolderIndex();
    setOutputFolderIndex(0);
    btnConvertClick();
    setOutputFolderIndex(rememberedFolder);
}
