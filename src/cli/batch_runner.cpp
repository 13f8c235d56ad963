#include "cli/batch_runner.h"

#include "conversion/engine/file_converter.h"
#include "cli/progress_reporter.h"
#include "cli/stop_signal.h"
#include "conversion/batch_plan.h"
#include "conversion/input_file.h"
#include "conversion/mp3_frames.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

enum class Outcome { NotStarted, Converted, Failed, Stopped };

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

class Batch {
public:
    Batch(const CliOptions& options, const QString& webAddress, BatchPlan plan, int jobs,
          int segments)
        : options_(options), plan_(std::move(plan)), jobs_(jobs), segments_(segments),
          reporter_(ProgressReporter::styleFor(options.quiet), int(plan_.items.size()), jobs,
                    options.format == OutputFormat::Wav ? QStringLiteral("WAV")
                                                        : QStringLiteral("MP3")),
          outcomes_(plan_.items.size(), Outcome::NotStarted), webAddress_(webAddress) {}

    int run(stopsignal::Scope& signals) {
        std::vector<std::thread> workers;
        workers.reserve(std::size_t(jobs_));
        for (int slot = 0; slot < jobs_; ++slot)
            workers.emplace_back([this, slot] { work(slot); });
        signals.acceptSignals();
        waitForWorkers();
        for (std::thread& worker : workers)
            worker.join();
        reporter_.finish();
        return summarize();
    }

private:
    void work(int slot) {
        ConversionJob job(options_, webAddress_, slot, reporter_, segments_);
        while (!shouldHalt()) {
            const std::size_t group = nextGroup_.fetch_add(1);
            if (group >= plan_.groups.size())
                break;
            for (const int index : plan_.groups[group]) {
                if (shouldHalt())
                    break;
                convertOne(job, slot, index);
            }
        }
        std::lock_guard lock(mutex_);
        ++finishedWorkers_;
        workersDone_.notify_all();
    }

    bool shouldHalt() const { return stopsignal::requested() || folderLost_.load(); }

    void convertOne(ConversionJob& job, int slot, int index) {
        const BatchPlan::Item& item = plan_.items[std::size_t(index)];
        // The folder is checked before every file: one that went away stops the run.
        if (!options_.outputDir.isEmpty() && !CanEnterFolder(options_.outputDir)) {
            if (!folderLost_.exchange(true))
                reporter_.message(
                    QStringLiteral("quenby-cli: output folder %1 cannot be entered; stopping")
                        .arg(options_.outputDir));
            return;
        }
        reporter_.fileStarted(slot, item.source, AudioLengthSeconds(item.source));
        const std::int32_t result = job.convert(index, item.source, item.destination);
        reporter_.fileEnded(slot);
        Outcome outcome = Outcome::Failed;
        if (result >= 0) {
            outcome = Outcome::Converted;
            reporter_.note(QStringLiteral("Converted %1 to %2%3%4")
                               .arg(item.source, job.output(), rateNote(job.output()),
                                    segmentNote(job.segmentsUsed())));
        } else if (result == -2) {
            outcome = Outcome::Stopped;
            reporter_.note(QStringLiteral("Stopped %1: %2 holds the part converted so far")
                               .arg(item.source, job.output()));
        } else {
            reporter_.message(
                QStringLiteral("quenby-cli: %1: %2").arg(item.source, job.failureReason()));
        }
        std::lock_guard lock(mutex_);
        outcomes_[std::size_t(index)] = outcome;
    }

    // LAME may choose a lower rate than asked for at low bitrates; the user is told.
    QString rateNote(const QString& destination) const {
        if (options_.format != OutputFormat::Mp3)
            return {};
        const int rate = Mp3FileSampleRate(destination);
        if (rate <= 0 || rate == options_.sampleRate)
            return {};
        return QStringLiteral(" at %1 Hz (LAME's choice for %2 kbit/s; --freq was %3)")
            .arg(rate)
            .arg(options_.bitrate)
            .arg(options_.sampleRate);
    }

    // Whether a file asked to be encoded in segments was.
    QString segmentNote(int used) const {
        if (segments_ <= 1 || options_.format != OutputFormat::Mp3 || options_.splitChapters)
            return {};
        if (used > 1)
            return QStringLiteral(" in %1 segments").arg(used);
        return QStringLiteral(" in one piece (too short for segments, or LAME's own rate)");
    }

    // Outputs that a later input of the batch replaced: "DEST: the output of A by that of B".
    QStringList replacedOutputs() const {
        QStringList lines;
        for (const std::vector<int>& group : plan_.groups) {
            int previous = -1;
            for (const int index : group) {
                if (outcomes_[std::size_t(index)] != Outcome::Converted)
                    continue;
                if (previous >= 0)
                    lines << QStringLiteral("Replaced %1: the output of %2 by that of %3")
                                 .arg(plan_.items[std::size_t(index)].destination,
                                      plan_.items[std::size_t(previous)].source,
                                      plan_.items[std::size_t(index)].source);
                previous = index;
            }
        }
        return lines;
    }

    void waitForWorkers() {
        bool stopNoted = false;
        std::unique_lock lock(mutex_);
        while (finishedWorkers_ < jobs_) {
            workersDone_.wait_for(lock, kRedrawInterval);
            lock.unlock();
            if (stopsignal::requested() && !stopNoted) {
                stopNoted = true;
                reporter_.note(QStringLiteral("Stopping: ending the files in progress"));
            }
            reporter_.redraw();
            lock.lock();
        }
    }

    int summarize() {
        int counts[4] = {};
        for (const Outcome outcome : outcomes_)
            ++counts[int(outcome)];
        const int notStarted = counts[int(Outcome::NotStarted)];
        const int converted = counts[int(Outcome::Converted)];
        const int failed = counts[int(Outcome::Failed)];
        const int stopped = counts[int(Outcome::Stopped)];
        QString text = QStringLiteral("%1 of %2 converted").arg(converted).arg(outcomes_.size());
        if (failed > 0)
            text += QStringLiteral(", %1 failed").arg(failed);
        if (stopped > 0)
            text += QStringLiteral(", %1 stopped").arg(stopped);
        if (notStarted > 0)
            text += QStringLiteral(", %1 not started").arg(notStarted);
        const QStringList replaced = replacedOutputs();
        if (!replaced.isEmpty())
            text += QStringLiteral(", %1 output replaced").arg(replaced.size());
        for (const QString& line : replaced)
            reporter_.note(line);
        reporter_.note(text);

        if (stopsignal::requested())
            return 130;
        return failed > 0 || notStarted > 0 || stopped > 0 ? 1 : 0;
    }

    const CliOptions& options_;
    const BatchPlan plan_;
    const int jobs_;
    const int segments_;
    ProgressReporter reporter_;
    std::vector<Outcome> outcomes_;
    const QString webAddress_;

    std::atomic<std::size_t> nextGroup_{0};
    std::atomic<bool> folderLost_{false};
    std::mutex mutex_;
    std::condition_variable workersDone_;
    int finishedWorkers_ = 0;
};

} // namespace

int RunBatch(const CliOptions& options, const QString& webAddress, stopsignal::Scope& signals) {
    BatchPlan plan = MakeBatchPlan(options.files, options.format, options.outputDir);
    const int cores = std::max(1, int(std::thread::hardware_concurrency()));
    int jobs = options.jobs > 0 ? options.jobs : cores;
    jobs = std::clamp(jobs, 1, int(plan.groups.size()));
    // Automatic segments use the cores that fewer files than cores leave idle.
    const int segments = options.segments == CliOptions::kAutoSegments ? std::max(1, cores / jobs)
                                                                       : options.segments;
    Batch batch(options, webAddress, std::move(plan), jobs, segments);
    return batch.run(signals);
}
