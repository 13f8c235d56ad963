#include "gui/conversion/conversion_run.h"

#include "core/conversion/engine/entry_preparation.h"
#include "core/conversion/engine/list_conversion.h"
#include "core/i18n/lang_texts.h"
#include "core/i18n/text_keys.h"
#include "core/list/input_list.h"
#include "core/list/name_pattern.h"
#include "gui/conversion/output_choice.h"
#include "gui/progress/progress_bar_manager.h"
#include "gui/progress/progress_form.h"

#include <QEvent>
#include <QFileInfo>
#include <QWidget>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <chrono>

using i18n::TextKey;

namespace {

constexpr std::uint64_t kProgressPerEntry = 100;
constexpr auto kProgressInterval = std::chrono::milliseconds(50);

} // namespace

ConversionRun::ConversionRun(Parts parts, QWidget* window)
    : QObject(window), FParts(std::move(parts)), FWindow(window) {
    FProgressTimer.setSingleShot(true);
    FProgressTimer.setInterval(kProgressInterval);
    connect(&FProgressTimer, &QTimer::timeout, this, &ConversionRun::progressChanged);
    if (FWindow)
        FWindow->installEventFilter(this);
}

// A run still going when the window goes is stopped, and its workers are waited for, here.
ConversionRun::~ConversionRun() = default;

void ConversionRun::btnConvertClick() {
    if (FState != RunState::Idle) {
        // Convert during a run stops it.
        stop();
        return;
    }

    FState = RunState::Running;
    const options::ProgramOptions options = FParts.options();
    if (options.resetStatus) {
        for (int row = 0; row < FParts.list.count(); ++row)
            FParts.list.setStatus(row, EntryStatus::NotConverted);
    }
    if (!FParts.output.folderUsable()) {
        FState = RunState::Idle;
        FParts.showError(i18n::text(TextKey::OutputFolderCannotBeOpened));
        return;
    }
    // A pattern that cannot name a file is refused before anything is written.
    if (options.nameFromTags) {
        if (const std::optional<QString> problem = patternProblem(options.namePattern)) {
            FState = RunState::Idle;
            FParts.showError(
                i18n::formatText(i18n::text(TextKey::NamePatternUnusable), {*problem}));
            return;
        }
    }
    Q_EMIT runningChanged(true);
    FProgress = std::make_unique<TProgressBarManager>();
    FProgress->BeginProgress(i18n::text(TextKey::Converting), {},
                             kProgressPerEntry * std::uint64_t(FParts.list.count()), true);
    TfmProgressForm* form = FProgress->form();
    connect(form, &TfmProgressForm::pauseToggled, this, [this](bool paused) {
        if (!FList)
            return;
        if (paused)
            FList->pause();
        else
            FList->resume();
    });
    connect(form, &TfmProgressForm::stopClicked, this, &ConversionRun::stop);
    ConvertFiles();
}

void ConversionRun::ConvertFiles() {
    FCurrentNode = -1;
    FClosing = false;
    FDetails.clear();
    FStopped = 0;
    FPreparation = std::make_unique<EntryPreparation>(runOptions());
    // The options as they are when each entry starts: a change during the run applies to the
    // files started after, and the names the run gave out so far stay taken.
    FList = std::make_unique<ListConversion>(
        FParts.list, options::workersFor(FParts.options().filesAtOnce),
        ListConversion::preparingWith(
            *FPreparation, [this] { return runOptions(); },
            [this](const QString& source) { return FList && FList->converting(source); }));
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
    connect(&FParts.output, &OutputChoice::folderChanged, FList.get(),
            [this] { followOutputFolder(); });
    FList->start();
}

void ConversionRun::followOutputFolder() {
    if (FList)
        FList->setOutputFolder(FParts.output.folder());
}

RunOptions ConversionRun::runOptions() const {
    const options::ProgramOptions options = FParts.options();
    RunOptions run;
    // A long MP3 started when fewer files are left than workers are free is encoded in pieces
    // on the idle cores (the options' automatic segments).
    run.conversion = options.conversion;
    run.conversion.format = FParts.output.format();
    run.destinations = options.destinationOptions(run.conversion.format,
                                                  FParts.output.folder().value_or(QString()));
    run.makerUrl = FParts.makerUrl;
    return run;
}

void ConversionRun::fileStarted(int row) {
    updateCurrent();
    Q_EMIT entryStarted(row);
}

void ConversionRun::fileFinished(int row, const FileConversionResult& result) {
    if (result.outcome == FileOutcome::Converted)
        Q_EMIT fileConverted();
    // Counted as the list conversion counts failures and skips: removed entries too.
    if (result.outcome == FileOutcome::Stopped)
        ++FStopped;
    // An entry removed while it converted is not counted, nor listed.
    if (row >= 0) {
        const QString fileName = FParts.list.entry(row).FileName;
        if (FPreparation)
            FPreparation->finished(fileName, result);
        if (result.outcome == FileOutcome::Failed)
            FDetails.append({fileName,
                             result.reason.isEmpty() ? InputList::statusText(EntryStatus::Failed)
                                                     : result.reason,
                             {}});
        else if (result.outcome == FileOutcome::Converted && !result.warnings.isEmpty())
            FDetails.append({fileName, {}, result.warnings});
    }
    updateCurrent();
}

void ConversionRun::updateCurrent() {
    if (!FList || FState == RunState::Stopping)
        return;
    QList<int> rows = FList->activeRows();
    std::sort(rows.begin(), rows.end());
    FCurrentNode = rows.isEmpty() ? -1 : rows.first();
    if (rows.isEmpty())
        return; // the status keeps the last files until the next start or the end
    QStringList names;
    for (const int row : std::as_const(rows))
        names << QFileInfo(FParts.list.entry(row).FileName).fileName();
    FRunStatusValues = {names.join(QStringLiteral(", ")),
                        QString(formatInfo(FParts.output.format()).name)};
    showRunStatus();
}

void ConversionRun::applyLanguage() {
    if (!FProgress)
        return;
    if (TfmProgressForm* form = FProgress->form())
        form->applyLanguage();
    showRunStatus();
}

void ConversionRun::showRunStatus() {
    if (FState != RunState::Running || FRunStatusValues.isEmpty() || !FProgress)
        return;
    FProgress->SetStatus(i18n::formatText(i18n::text(TextKey::ConvertingFilesTo), FRunStatusValues),
                         i18n::text(TextKey::Converting));
}

void ConversionRun::progressChanged() {
    if (!FList || FState == RunState::Stopping || !FProgress)
        return;
    FProgress->SetTotal(FList->total());
    FProgress->SetPosition(FList->position());
}

void ConversionRun::stop() {
    if (FState != RunState::Running || !FList)
        return;
    // The progress window goes at once; the window is idle again when the workers have ended
    // their files, within one block of audio.
    FState = RunState::Stopping;
    FList->stop();
    CloseProgress();
}

bool ConversionRun::stopForClose() {
    if (FState == RunState::Idle)
        return true;
    FClosing = true;
    stop();
    return false;
}

void ConversionRun::runFinished() {
    const int failures = FList->failed();
    const int skipped = FList->skipped();
    const bool folderLost = FList->folderLost();
    const bool stopped = FState == RunState::Stopping;
    // The list conversion is the sender: it goes once its signal has returned.
    FList.release()->deleteLater();
    // The record of what was written and the folder pictures, once every entry has ended; what
    // could not be done is told with the results.
    // Entries are prepared as they start: after a stop some of an album may never have been.
    const RunEnd end = FPreparation->endRun(!stopped && !folderLost);
    if (!end.notes.isEmpty() || !end.warnings.isEmpty())
        FDetails.append(
            {i18n::text(i18n::TextKey::CopyCovers).remove(u'&'), {}, end.notes + end.warnings});
    FPreparation.reset();
    FProgressTimer.stop();
    FState = RunState::Idle;
    FCurrentNode = -1;
    FRunStatusValues.clear();
    Q_EMIT runningChanged(false);
    if (!stopped) // a stop closed it already
        CloseProgress();

    if (FClosing) {
        // The close that stopped the run is done now.
        Q_EMIT closeWhenEnded();
    } else if (folderLost) {
        FParts.showError(i18n::text(TextKey::OutputFolderCannotBeOpened));
    } else {
        reportResult(failures, skipped);
        if (FParts.options().autoClear) {
            QList<int> converted;
            for (int row = 0; row < FParts.list.count(); ++row) {
                if (FParts.list.entry(row).Status == EntryStatus::Converted)
                    converted << row;
            }
            FParts.list.removeEntries(converted);
        }
    }
    Q_EMIT finished();
}

void ConversionRun::CloseProgress() {
    if (!FProgress)
        return;
    FProgress->RestoreForm();
    FProgress->FinishProgress(true);
    // The window goes once control is back in the event loop: its own Stop may have ended the
    // run.
    FProgress.reset();
}

bool ConversionRun::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FWindow && event->type() == QEvent::WindowStateChange) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        const bool was = change->oldState() & Qt::WindowMinimized;
        const bool now = FWindow->isMinimized();
        if (was != now)
            windowStateChanged(now);
    }
    return QObject::eventFilter(watched, event);
}

void ConversionRun::windowStateChanged(bool minimized) {
    // The progress window goes to the task bar with the program, and comes back with it on top
    // of it, as when the progress window itself is brought back.
    TfmProgressForm* form = FProgress ? FProgress->form() : nullptr;
    if (!form || !form->isVisible() || form->isMinimized() == minimized)
        return;
    if (minimized)
        FProgress->MinimizeForm();
    else
        FProgress->RestoreForm();
}

void ConversionRun::reportResult(int failures, int skipped) {
    RunResult result;
    result.folder = FParts.output.folderIndex() == 0 ? QString() : FParts.output.folderText();
    result.failures = failures;
    result.skipped = skipped;
    result.stopped = FStopped;
    result.details = FDetails;
    FParts.finish.showRunResult(result,
                                FParts.options().showFinishMessage && FParts.list.count() > 0);
}
