#include "app/conversion_run.h"

#include "app/main_window.h"
#include "conversion/engine/conversion_settings.h"
#include "conversion/engine/list_conversion.h"
#include "conversion/finish_dialog.h"
#include "conversion/input_list.h"
#include "conversion/output_path.h"
#include "conversion/program_options.h"
#include "conversion/progress/progress_bar_manager.h"
#include "conversion/progress/progress_form.h"
#include "i18n/lang_texts.h"
#include "options/options_dialog.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {

constexpr std::uint64_t kProgressPerEntry = 100;
constexpr int kFinishMessageWidth = 353;
constexpr auto kProgressInterval = std::chrono::milliseconds(50);

} // namespace

ConversionRun::ConversionRun(Tfm& window) : QObject(&window), w(window) {
    FProgressTimer.setSingleShot(true);
    FProgressTimer.setInterval(kProgressInterval);
    connect(&FProgressTimer, &QTimer::timeout, this, &ConversionRun::progressChanged);
}

// A run still going when the window goes is stopped, and its workers are waited for, here.
ConversionRun::~ConversionRun() = default;

options::ProgramOptions ConversionRun::currentOptions() const {
    // Without an options dialog the run has the defaults.
    return w.fmOptions ? w.fmOptions->programOptions() : options::ProgramOptions{};
}

void ConversionRun::btnConvertClick() {
    if (!FIdle) {
        // Convert during a run stops it.
        stop();
        return;
    }

    FConverting = true;
    const options::ProgramOptions options = currentOptions();
    if (options.resetStatus) {
        for (int row = 0; row < w.FInputList->count(); ++row)
            w.FInputList->setStatus(row, EntryStatus::NotConverted);
    }
    if (w.outputFolderIndex() == 1 && !w.outputFolderUsable()) {
        FConverting = false;
        w.showMessage(QMessageBox::Critical, i18n::text(106));
        return;
    }
    w.setConvertCaption(true);
    w.DisableElements();
    w.takeProgressFromNews();
    ProgressBarManager().BeginProgress(
        i18n::text(1091), {}, kProgressPerEntry * std::uint64_t(w.FInputList->count()), true);
    TfmProgressForm* form = ProgressForm();
    connect(form, &TfmProgressForm::pauseToggled, this, [this](bool paused) {
        if (!FList)
            return;
        if (paused)
            FList->pause();
        else
            FList->resume();
    });
    connect(form, &TfmProgressForm::stopClicked, this, &ConversionRun::stop);
    // The preview and the conversion do not share the audio layer's attention; Play stays
    // disabled until the run ends.
    w.actStopButton->setEnabled(false);
    try {
        w.btnStopClick();
    } catch (...) {
        // A preview that cannot stop does not keep the run from going on.
    }
    ConvertFiles();
}

void ConversionRun::ConvertFiles() {
    FIdle = false;
    FFileIndex = 0;
    FCurrentNode = -1;
    FClosing = false;
    FStopped = false;
    FDetails.clear();
    const options::ProgramOptions options = currentOptions();
    FList = std::make_unique<ListConversion>(
        *w.FInputList, options::workersFor(options.filesAtOnce),
        [this](const TInputFile& entry, FileConversionRequest& request) {
            return prepare(entry, request);
        });
    connect(FList.get(), &ListConversion::fileStarted, this, &ConversionRun::fileStarted);
    connect(FList.get(), &ListConversion::fileFinished, this,
            [this](int row, const FileConversionResult& result) { fileFinished(row, result); });
    // The bar follows at most every kProgressInterval: with a file on every core, percent steps
    // come faster than anyone reads them, and each drawing takes a turn from the workers' cores.
    connect(FList.get(), &ListConversion::progressChanged, this, [this] {
        if (!FProgressTimer.isActive())
            FProgressTimer.start();
    });
    connect(FList.get(), &ListConversion::finished, this, &ConversionRun::runFinished);
    // The folder is checked before every file: one that went away ends the run. A change of it
    // during the run applies to the files started after.
    followOutputFolder();
    connect(w.edOutputFolder, &QLineEdit::textChanged, FList.get(),
            [this] { followOutputFolder(); });
    connect(w.FOutputFolderChoice, &QButtonGroup::idToggled, FList.get(),
            [this] { followOutputFolder(); });
    FList->start();
}

void ConversionRun::followOutputFolder() {
    if (FList)
        FList->setOutputFolder(w.outputFolderIndex() == 1
                                   ? std::optional<QString>(w.runOutputFolder())
                                   : std::nullopt);
}

OutputFormat ConversionRun::outputFormat() const {
    return w.cbOutputFormat->currentIndex() == 0 ? OutputFormat::Wav : OutputFormat::Mp3;
}

bool ConversionRun::prepare(const TInputFile& entry, FileConversionRequest& request) {
    // The options as they are now: a change during the run applies to the files started after.
    // A long MP3 started when fewer files are left than workers are free is encoded in pieces
    // on the idle cores (the options' automatic segments).
    ConversionSettings settings = currentOptions().conversion;
    settings.format = outputFormat();
    request =
        makeRequest(settings, entry.FileName,
                    OutputPath(entry.FileName, settings.format, w.runOutputFolder()), w.FServerURL);
    request.entry = entry;
    request.tempFolder = w.FTempFolder;
    return true;
}

void ConversionRun::fileStarted(int row) {
    updateCurrent();
    Q_EMIT entryStarted(row);
}

void ConversionRun::fileFinished(int row, const FileConversionResult& result) {
    if (result.outcome == FileConversionResult::Outcome::Converted)
        ++w.FTotalFiles;
    // An entry removed while it converted is not counted, nor listed.
    if (row >= 0) {
        const QString fileName = w.FInputList->entry(row).FileName;
        if (result.outcome == FileConversionResult::Outcome::Failed)
            FDetails.append({fileName,
                             result.reason.isEmpty() ? InputList::statusText(EntryStatus::Failed)
                                                     : result.reason,
                             {}});
        else if (result.outcome == FileConversionResult::Outcome::Converted &&
                 !result.warnings.isEmpty())
            FDetails.append({fileName, {}, result.warnings});
    }
    updateCurrent();
}

void ConversionRun::updateCurrent() {
    if (!FList || FStopped)
        return;
    QList<int> rows = FList->activeRows();
    std::sort(rows.begin(), rows.end());
    FCurrentNode = rows.isEmpty() ? -1 : rows.first();
    if (rows.isEmpty())
        return; // the status keeps the last files until the next start or the end
    QStringList names;
    for (const int row : std::as_const(rows))
        names << QFileInfo(w.FInputList->entry(row).FileName).fileName();
    FRunStatusValues = {names.join(QStringLiteral(", ")), formatName(outputFormat())};
    showRunStatus();
}

void ConversionRun::showRunStatus() {
    if (FIdle || FStopped || FRunStatusValues.isEmpty())
        return;
    ProgressBarManager().SetStatus(i18n::formatText(i18n::text(1092), FRunStatusValues),
                                   i18n::text(1091));
}

void ConversionRun::progressChanged() {
    if (!FList || FStopped)
        return;
    TProgressBarManager& manager = ProgressBarManager();
    manager.SetTotal(FList->total());
    manager.SetPosition(FList->position());
    FFileIndex = qint32(FList->position() / kProgressPerEntry);
}

void ConversionRun::stop() {
    if (FIdle || FStopped || !FList)
        return;
    // The progress window goes at once; the window is idle again when the workers have ended
    // their files, within one block of audio.
    FStopped = true;
    FList->stop();
    CloseProgress();
}

bool ConversionRun::stopForClose() {
    if (FIdle)
        return true;
    FClosing = true;
    stop();
    return false;
}

void ConversionRun::runFinished() {
    const int failures = FList->failed();
    const bool folderLost = FList->folderLost();
    // The list conversion is the sender: it goes once its signal has returned.
    FList.release()->deleteLater();
    FProgressTimer.stop();
    FIdle = true;
    FConverting = false;
    FCurrentNode = -1;
    FRunStatusValues.clear();
    w.setConvertCaption(false);
    w.EnableElements();
    if (!FStopped) // a stop closed it already
        CloseProgress();

    if (FClosing) {
        // The close that stopped the run is done now.
        QTimer::singleShot(0, &w, [this] { w.close(); });
    } else if (folderLost) {
        w.showMessage(QMessageBox::Critical, i18n::text(106));
    } else {
        showFinishDialog(failures);
        const options::ProgramOptions options = currentOptions();
        if (options.autoClear) {
            QList<int> converted;
            for (int row = 0; row < w.FInputList->count(); ++row) {
                if (w.FInputList->entry(row).Status == EntryStatus::Converted)
                    converted << row;
            }
            w.FInputList->removeEntries(converted);
        }
    }
    Q_EMIT finished();
}

void ConversionRun::CloseProgress() {
    TProgressBarManager& manager = ProgressBarManager();
    manager.RestoreForm();
    manager.FinishProgress(true);
    FreeProgressForm();
}

void ConversionRun::showFinishDialog(int failures) {
    TfmResult& result = *w.fmResult;
    result.labCaption->setText(i18n::text(138));
    QString message = w.outputFolderIndex() == 0
                          ? i18n::text(132)
                          : i18n::formatText(i18n::text(133), {w.edOutputFolder->text()});
    if (failures > 0)
        message += QStringLiteral("\n\n") + i18n::formatText(i18n::text(161), {failures});
    result.labMessage->setText(message);
    result.labMessage->setFixedWidth(kFinishMessageWidth);
    result.labMessage->adjustSize();
    result.labCaption->adjustSize();
    result.btnOpenFolder->show();
    result.btnOpenFile->hide();
    result.setDetails(FDetails);

    const bool show = currentOptions().showFinishMessage;
    if (!show || w.FInputList->count() == 0)
        return;
    // The check box shows the option as it is now, so OK never writes back a stale state.
    result.cbShowMessage->setChecked(show);
    w.execDialog(result);
}
