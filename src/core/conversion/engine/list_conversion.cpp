#include "core/conversion/engine/list_conversion.h"

#include "core/conversion/engine/conversion_engine.h"
#include "core/list/input_list.h"

#include <QElapsedTimer>
#include <QMetaObject>

#include <algorithm>

namespace {

constexpr std::uint64_t kPerEntry = 100;
// Entries settled without a conversion (a re-run over a library skips thousands) are settled in
// slices of this length, so the list's window keeps drawing meanwhile.
constexpr qint64 kSettleSliceMs = 20;

// The one place an outcome becomes the entry's status: they are numbered alike.
EntryStatus statusOf(FileOutcome outcome) {
    static_assert(int(EntryStatus::NotConverted) == int(FileOutcome::NotStarted) &&
                  int(EntryStatus::Converted) == int(FileOutcome::Converted) &&
                  int(EntryStatus::Failed) == int(FileOutcome::Failed) &&
                  int(EntryStatus::Stopped) == int(FileOutcome::Stopped) &&
                  int(EntryStatus::Skipped) == int(FileOutcome::Skipped));
    return EntryStatus(outcome);
}

} // namespace

ListConversion::Prepare
ListConversion::preparingWith(EntryPreparation& preparation, std::function<RunOptions()> options,
                              std::function<bool(const QString& source)> converting) {
    return [&preparation, options = std::move(options), converting = std::move(converting)](
               const TInputFile& entry, FileConversionRequest& request,
               FileConversionResult& known) {
        preparation.setOptions(options());
        PreparedEntry prepared = preparation.prepare(entry);
        known = std::move(prepared.result);
        if (prepared.settled())
            return Prepared::Settled;
        // Numbered for a file still converting: should that one fail, the name is this one's.
        if (!prepared.numberedAfter.isEmpty() && converting && converting(prepared.numberedAfter)) {
            preparation.withdraw(entry.FileName);
            return Prepared::Wait;
        }
        request = std::move(*prepared.request);
        return Prepared::Convert;
    };
}

ListConversion::ListConversion(InputList& list, int workers, Prepare prepare, QObject* parent)
    : QObject(parent), list_(list), workers_(std::max(1, workers)), prepare_(std::move(prepare)),
      cursor_(list) {
    engine_ = std::make_unique<ConversionEngine>(workers_, control_);
    // The workers emit these; queued, they arrive here on the list's thread in the order sent.
    connect(engine_.get(), &ConversionEngine::fileProgress, this,
            [this](int, int id, int percent) { onFileProgress(id, percent); });
    connect(
        engine_.get(), &ConversionEngine::fileFinished, this,
        [this](int, int id, const FileConversionResult& result) { onFileFinished(id, result); });
    connect(engine_.get(), &ConversionEngine::finished, this, &ListConversion::endRun,
            Qt::QueuedConnection);
    // Found here before an entry is prepared, or by a worker before a file starts.
    connect(engine_.get(), &ConversionEngine::outputFolderLost, this,
            &ListConversion::onOutputFolderLost);
    // Entries added while workers are free start at once; after the cursor has moved with them.
    connect(&list, &QAbstractItemModel::rowsInserted, this, [this] {
        QMetaObject::invokeMethod(this, &ListConversion::dispatch, Qt::QueuedConnection);
    });
}

ListConversion::~ListConversion() {
    control_.stop();
    engine_->endSubmissions();
    // The engine's destructor waits for the workers; their queued reports die with this object.
    engine_.reset();
}

void ListConversion::setOutputFolder(const std::optional<QString>& folder) {
    engine_->setOutputFolder(folder.value_or(QString()));
}

bool ListConversion::folderLost() const {
    return engine_->folderLost();
}

void ListConversion::onOutputFolderLost() {
    if (stopping_)
        return;
    stop();
    Q_EMIT halted();
}

void ListConversion::start() {
    if (running_)
        return;
    running_ = true;
    engine_->start();
    dispatch();
}

void ListConversion::pause() {
    control_.pause();
}

void ListConversion::resume() {
    control_.resume();
    dispatch();
}

void ListConversion::stop() {
    if (!running_ || stopping_)
        return;
    stopping_ = true;
    control_.stop();
    submissionsEnded_ = true;
    engine_->endSubmissions();
}

QList<int> ListConversion::activeRows() const {
    QList<int> rows;
    for (const auto& [id, active] : active_) {
        if (active.entry.isValid())
            rows << active.entry.row();
    }
    return rows;
}

std::uint64_t ListConversion::position() const {
    std::uint64_t position = done_ * kPerEntry;
    for (const auto& [id, active] : active_)
        position += std::uint64_t(active.percent);
    return std::min(position, total());
}

std::uint64_t ListConversion::total() const {
    const int ahead = cursor_.rowsAhead() + (held_ ? 1 : 0);
    return (done_ + active_.size() + std::uint64_t(std::max(0, ahead))) * kPerEntry;
}

bool ListConversion::converting(const QString& source) const {
    for (const auto& [id, active] : active_) {
        if (active.source == source)
            return true;
    }
    return false;
}

bool ListConversion::destinationBusy(const QString& destination) const {
    return std::any_of(active_.begin(), active_.end(), [&destination](const auto& item) {
        return item.second.destination == destination;
    });
}

void ListConversion::dispatch() {
    QElapsedTimer slice;
    slice.start();
    while (running_ && !stopping_ && !submissionsEnded_ && !control_.paused() &&
           int(active_.size()) < workers_) {
        if (!held_ && !cursor_.next()) {
            // Nothing left to start; the run ends with the last file in progress.
            if (active_.empty()) {
                submissionsEnded_ = true;
                engine_->endSubmissions();
            }
            break;
        }
        held_ = false;
        const int row = cursor_.row();
        if (row < 0)
            continue; // the waiting entry was removed meanwhile
        const TInputFile& entry = list_.entry(row);
        if (entry.Status != EntryStatus::NotConverted) {
            ++done_;
            continue;
        }
        // Before the entry's folders are made: a lost output folder is never made again.
        if (!engine_->checkOutputFolder())
            break; // onOutputFolderLost halted the run

        FileConversionRequest request;
        FileConversionResult known;
        const Prepared prepared = prepare_(entry, request, known);
        if (prepared == Prepared::Halt) {
            stop();
            Q_EMIT halted();
            break;
        }
        if (prepared == Prepared::Settled) {
            ++done_;
            record(row, known);
            Q_EMIT fileFinished(row, known);
            if (slice.elapsed() >= kSettleSliceMs) {
                QMetaObject::invokeMethod(this, &ListConversion::dispatch, Qt::QueuedConnection);
                break;
            }
            continue;
        }
        if (prepared == Prepared::Wait || destinationBusy(request.destination)) {
            held_ = true;
            break;
        }
        if (request.settings.segments == ConversionSettings::kAutoSegments)
            request.settings.segments = segmentsFor(row);
        const int id = nextId_++;
        const int taken = request.settings.format == OutputFormat::Mp3
                              ? std::max(1, request.settings.segments)
                              : 1;
        active_[id] = Active{QPersistentModelIndex(list_.index(row, 0)),
                             request.destination,
                             0,
                             known.warnings,
                             taken,
                             entry.FileName};
        engine_->submit(id, std::move(request));
        Q_EMIT fileStarted(row);
    }
    Q_EMIT progressChanged();
}

int ListConversion::segmentsFor(int row) const {
    // A file encoded in several pieces keeps as many workers busy.
    int taken = 0;
    for (const auto& [id, active] : active_)
        taken += active.workersTaken;
    const int free = workers_ - taken;
    if (free <= 1)
        return 1;
    // Counting stops once there are as many entries as free workers: one segment each then.
    int left = 0;
    for (int next = row; next < list_.count() && left < free; ++next) {
        if (list_.entry(next).Status == EntryStatus::NotConverted)
            ++left;
    }
    return autoSegments(free, left);
}

void ListConversion::onFileProgress(int id, int percent) {
    const auto found = active_.find(id);
    if (found == active_.end())
        return;
    found->second.percent = percent;
    Q_EMIT progressChanged();
}

void ListConversion::onFileFinished(int id, const FileConversionResult& result) {
    const auto found = active_.find(id);
    if (found == active_.end())
        return;
    const int row = found->second.entry.isValid() ? found->second.entry.row() : -1;
    FileConversionResult full = result;
    full.warnings = found->second.warnings + result.warnings;
    active_.erase(found);
    ++done_;
    record(row, full);
    Q_EMIT fileFinished(row, full);
    dispatch();
}

void ListConversion::record(int row, const FileConversionResult& result) {
    if (result.outcome == FileOutcome::Converted)
        ++converted_;
    // An entry removed meanwhile keeps no result; its file stays as the writer left it.
    if (row < 0)
        return;
    list_.setResult(row, statusOf(result.outcome), result.reason, result.warnings);
    if (result.outcome == FileOutcome::Failed)
        ++failed_;
    else if (result.outcome == FileOutcome::Skipped)
        ++skipped_;
}

void ListConversion::endRun() {
    if (!running_)
        return;
    running_ = false;
    // Files started but stopped before a worker began them: the user saw them start, so they
    // end as stopped, with nothing written.
    for (const auto& [id, active] : active_) {
        if (active.entry.isValid())
            list_.setResult(active.entry.row(), statusOf(FileOutcome::Stopped), {}, {});
    }
    active_.clear();
    Q_EMIT progressChanged();
    Q_EMIT finished();
}
