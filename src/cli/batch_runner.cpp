#include "cli/batch_runner.h"

#include "cli/input_arguments.h"
#include "cli/progress_reporter.h"
#include "cli/stop_signal.h"
#include "core/config/program_options.h"
#include "core/conversion/engine/conversion_engine.h"
#include "core/conversion/engine/entry_preparation.h"
#include "core/conversion/engine/run_control.h"
#include "core/conversion/mp3_frames.h"
#include "core/util/path_text.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// The files of a batch in the order given. Each is prepared as it starts, so a file that fails
// frees the name it held for the files after it.
struct BatchPlan {
    struct Item {
        QString source;
        DestinationSource input; // what it is prepared from
        PreparedEntry prepared;  // once it started
        bool refused = false;    // failed before the run: its reason is set and it never starts
        int segments = 1;        // asked for, once it started
    };
    std::vector<Item> items;
    // Files of the run's own output tree found in a folder being converted: left out, with
    // why, and in no item.
    QStringList leftOut;
    // Prepares each item as it starts, hears how it ended and ends the run (the record, the
    // folder pictures).
    std::unique_ptr<EntryPreparation> preparation;
};

BatchPlan makePlan(const std::vector<DestinationSource>& sources, const RunOptions& run) {
    BatchPlan plan;
    plan.preparation = std::make_unique<EntryPreparation>(run);
    for (const DestinationSource& source : sources) {
        if (plan.preparation->insideOutputFolder(source))
            plan.leftOut << source.path;
        else
            plan.items.push_back({source.path, source, {}, false, 1});
    }
    return plan;
}

class Batch {
public:
    Batch(const CliOptions& options, InputArguments inputs, BatchPlan plan, int jobs, int cores,
          int toStart)
        : options_(options), inputs_(std::move(inputs)), plan_(std::move(plan)), jobs_(jobs),
          cores_(cores), toStart_(toStart),
          reporter_(ProgressReporter::styleFor(options.quiet), toStart, jobs,
                    QString(formatInfo(options.conversion.format).name)),
          outcomes_(plan_.items.size(), FileOutcome::NotStarted) {
        for (std::size_t index = 0; index < plan_.items.size(); ++index)
            sources_.insert(cleanSource(plan_.items[index].source), int(index));
    }

    int run(stopsignal::Scope& signals) {
        reportStart();
        RunControl control;
        control.alsoStopWhen(&stopsignal::flag());
        ConversionEngine engine(jobs_, control);
        engine.setOutputFolder(options_.outputDir);
        // The engine's workers call these themselves; the reporter takes calls from any thread.
        QObject::connect(
            &engine, &ConversionEngine::fileStarted, &engine,
            [this](int worker, int index) { fileStarted(worker, index); }, Qt::DirectConnection);
        QObject::connect(
            &engine, &ConversionEngine::fileOpened, &engine,
            [this](int worker, int, double seconds) { reporter_.setFileSeconds(worker, seconds); },
            Qt::DirectConnection);
        QObject::connect(
            &engine, &ConversionEngine::fileProgress, &engine,
            [this](int worker, int, int percent) { reporter_.setFilePercent(worker, percent); },
            Qt::DirectConnection);
        QObject::connect(
            &engine, &ConversionEngine::fileFinished, &engine,
            [this](int worker, int index, const FileConversionResult& result) {
                fileFinished(worker, index, result);
            },
            Qt::DirectConnection);
        QObject::connect(
            &engine, &ConversionEngine::outputFolderLost, &engine,
            [this](const QString& folder) {
                reporter_.message(
                    QStringLiteral("quenby-cli: output folder %1 cannot be entered; stopping")
                        .arg(folder));
            },
            Qt::DirectConnection);
        engine.start();
        signals.acceptSignals();
        startFiles(engine);
        engine.endSubmissions();
        waitFor(engine);
        // Files are prepared as they start: after a stop some of an album may never have been.
        const RunEnd end = plan_.preparation->endRun(!halted(engine));
        for (const QString& note : end.notes)
            reporter_.note(note.front().toUpper() + note.mid(1));
        for (const QString& warning : end.warnings)
            reporter_.message(QStringLiteral("quenby-cli: warning: %1").arg(warning));
        reporter_.finish();
        return summarize();
    }

private:
    static QString cleanSource(const QString& path) {
        return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    }

    bool halted(const ConversionEngine& engine) const {
        return stopsignal::requested() || engine.folderLost();
    }

    // Waits a little for a file to end, noting a stop and redrawing meanwhile. Call with the
    // lock held.
    void waitForAnEnd(std::unique_lock<std::mutex>& lock) {
        fileEnded_.wait_for(lock, kRedrawInterval);
        lock.unlock();
        noteStop();
        reporter_.redraw();
        lock.lock();
    }

    // Prepares the files in input order, each once a worker is free for it, and hands it to
    // the engine; until a stop, or the output folder is lost.
    void startFiles(ConversionEngine& engine) {
        std::unique_lock lock(mutex_);
        for (std::size_t index = 0; index < plan_.items.size(); ++index) {
            BatchPlan::Item& item = plan_.items[index];
            if (item.refused) {
                settle(lock, int(index));
                continue;
            }
            while (!halted(engine) && int(converting_.size()) >= jobs_)
                waitForAnEnd(lock);
            // Before the file's folders are made: a lost output folder is never made again.
            if (halted(engine) || !engine.checkOutputFolder())
                return;
            item.prepared = plan_.preparation->prepare(item.input);
            // Numbered for a file still converting: should that one fail, the name is this
            // one's. Its end is waited for and the file prepared again, so a failed file never
            // keeps a name from the files after it.
            while (!item.prepared.settled() && !item.prepared.numberedAfter.isEmpty()) {
                const auto holder = sources_.constFind(item.prepared.numberedAfter);
                if (holder == sources_.constEnd() || !converting_.contains(*holder))
                    break;
                plan_.preparation->withdraw(item.source);
                while (!halted(engine) && converting_.contains(*holder))
                    waitForAnEnd(lock);
                if (halted(engine))
                    return;
                item.prepared = plan_.preparation->prepare(item.input);
            }
            if (item.prepared.settled()) {
                settle(lock, int(index));
                continue;
            }
            FileConversionRequest request = *item.prepared.request;
            request.refusal = RefusedNameReason(options_, item.source);
            request.settings.segments = item.segments = segmentsFor();
            converting_.insert(int(index));
            engine.submit(int(index), std::move(request));
        }
    }

    // Automatic segments use the cores that fewer files than jobs leave idle: the files to
    // convert are those not settled so far.
    int segmentsFor() const {
        if (options_.conversion.segments != ConversionSettings::kAutoSegments)
            return options_.conversion.segments;
        return autoSegments(cores_, std::clamp(toStart_ - settled_, 1, jobs_));
    }

    // A file that needs no conversion: skipped, or failed before it opened.
    void settle(std::unique_lock<std::mutex>& lock, int index) {
        const BatchPlan::Item& item = plan_.items[std::size_t(index)];
        const FileConversionResult& settled = item.prepared.result;
        outcomes_[std::size_t(index)] = settled.outcome;
        if (!item.refused)
            ++settled_;
        lock.unlock();
        if (!item.refused)
            reporter_.fileSettled();
        if (settled.outcome == FileOutcome::Failed)
            reporter_.message(
                QStringLiteral("quenby-cli: %1: %2").arg(item.source, settled.reason));
        else
            reporter_.note((options_.existing == ExistingOutput::Update
                                ? QStringLiteral("Skipped %1: %2 is up to date")
                                : QStringLiteral("Skipped %1: %2 exists"))
                               .arg(item.source, settled.output));
        lock.lock();
    }

    void fileStarted(int slot, int index) {
        reporter_.fileStarted(slot, plan_.items[std::size_t(index)].source);
    }

    void fileFinished(int slot, int index, const FileConversionResult& result) {
        const QString& source = plan_.items[std::size_t(index)].source;
        {
            // Known as ended before the next file is prepared, which may want its name.
            std::lock_guard lock(mutex_);
            plan_.preparation->finished(source, result);
            outcomes_[std::size_t(index)] = result.outcome;
            converting_.remove(index);
        }
        fileEnded_.notify_all();
        for (const QString& warning : result.warnings)
            reporter_.message(QStringLiteral("quenby-cli: warning: %1: %2").arg(source, warning));
        if (result.noChapters)
            reporter_.note(
                QStringLiteral("%1 has no chapters; converted without them").arg(source));
        reporter_.fileEnded(slot);
        switch (result.outcome) {
        case FileOutcome::Converted:
            reporter_.note(QStringLiteral("Converted %1 to %2%3%4")
                               .arg(source, result.output, rateNote(result.output),
                                    segmentNote(result.segmentsUsed,
                                                plan_.items[std::size_t(index)].segments)));
            break;
        case FileOutcome::Stopped:
            reporter_.note((result.hadEarlierOutput
                                ? QStringLiteral("Stopped %1: the earlier %2 is left as it was")
                                : QStringLiteral("Stopped %1: %2 holds the part converted so far"))
                               .arg(source, result.output));
            break;
        case FileOutcome::Failed:
            reporter_.message(QStringLiteral("quenby-cli: %1: %2").arg(source, result.reason));
            break;
        case FileOutcome::Skipped:
        case FileOutcome::NotStarted:
            // Skips are settled as the file is prepared; none reaches a worker.
            break;
        }
    }

    // LAME may choose a lower rate than asked for at low bitrates; the user is told.
    QString rateNote(const QString& destination) const {
        const ConversionSettings& settings = options_.conversion;
        if (settings.format != OutputFormat::Mp3)
            return {};
        const int rate = Mp3FileSampleRate(destination);
        if (rate <= 0 || rate == settings.mp3.sampleRate)
            return {};
        return QStringLiteral(" at %1 Hz (LAME's choice for %2 kbit/s; --freq was %3)")
            .arg(rate)
            .arg(settings.mp3.bitrate)
            .arg(settings.mp3.sampleRate);
    }

    // Whether a file asked to be encoded in segments was.
    QString segmentNote(int used, int asked) const {
        if (asked <= 1 || options_.conversion.format != OutputFormat::Mp3 ||
            options_.conversion.chapters == ChapterHandling::Split)
            return {};
        if (used > 1)
            return QStringLiteral(" in %1 segments").arg(used);
        return QStringLiteral(" in one piece (too short for segments, or LAME's own rate)");
    }

    // What is settled before the engine starts: files named twice, empty folders, files left
    // out.
    void reportStart() {
        for (const QString& file : inputs_.repeated)
            reporter_.note(QStringLiteral("%1 is named twice; converted once").arg(file));
        for (const QString& folder : inputs_.emptyFolders)
            reporter_.note(QStringLiteral("%1 holds no input files").arg(folder));
        for (const QString& file : plan_.leftOut)
            reporter_.note(QStringLiteral("Left out %1: it lies in the output folder %2")
                               .arg(file, options_.outputDir));
    }

    void noteStop() {
        if (stopsignal::requested() && !stopNoted_.exchange(true))
            reporter_.note(QStringLiteral("Stopping: ending the files in progress"));
    }

    void waitFor(ConversionEngine& engine) {
        while (!engine.wait(kRedrawInterval)) {
            noteStop();
            reporter_.redraw();
        }
    }

    int summarize() {
        // The one place outcomes become the summary's counts.
        int counts[int(FileOutcome::Skipped) + 1] = {};
        for (const FileOutcome outcome : outcomes_)
            ++counts[int(outcome)];
        const int notStarted = counts[int(FileOutcome::NotStarted)];
        const int converted = counts[int(FileOutcome::Converted)];
        const int failed = counts[int(FileOutcome::Failed)];
        const int stopped = counts[int(FileOutcome::Stopped)];
        const int skipped = counts[int(FileOutcome::Skipped)];
        QString text = QStringLiteral("%1 of %2 converted").arg(converted).arg(outcomes_.size());
        if (failed > 0)
            text += QStringLiteral(", %1 failed").arg(failed);
        if (stopped > 0)
            text += QStringLiteral(", %1 stopped").arg(stopped);
        if (notStarted > 0)
            text += QStringLiteral(", %1 not started").arg(notStarted);
        if (skipped > 0)
            text += (options_.existing == ExistingOutput::Update
                         ? QStringLiteral(", %1 skipped (up to date)")
                         : QStringLiteral(", %1 skipped (the output exists)"))
                        .arg(skipped);
        const QStringList& unreadable = inputs_.unreadableFolders;
        if (!unreadable.isEmpty())
            text += QStringLiteral(", %1 %2 not read")
                        .arg(unreadable.size())
                        .arg(unreadable.size() == 1 ? QStringLiteral("folder")
                                                    : QStringLiteral("folders"));
        // Numbered names and pictures not copied, gathered here where they are not missed.
        for (const BatchPlan::Item& item : plan_.items) {
            for (const QString& warning : item.prepared.result.warnings)
                reporter_.message(
                    QStringLiteral("quenby-cli: warning: %1: %2").arg(item.source, warning));
        }
        for (const QString& folder : unreadable)
            reporter_.message(
                QStringLiteral("quenby-cli: folder %1 cannot be read; its files were not converted")
                    .arg(folder));
        reporter_.note(text);

        if (stopsignal::requested())
            return 130;
        return failed > 0 || notStarted > 0 || stopped > 0 || !unreadable.isEmpty() ? 1 : 0;
    }

    const CliOptions& options_;
    const InputArguments inputs_;
    BatchPlan plan_;
    const int jobs_;
    const int cores_;
    const int toStart_; // the files that reach preparation (none refused before)
    ProgressReporter reporter_;
    std::vector<FileOutcome> outcomes_;
    // Guards the preparation (prepared here, told of ends by the workers), the outcomes and
    // the counts below.
    std::mutex mutex_;
    std::condition_variable fileEnded_;
    QHash<QString, int> sources_; // an item's source, cleaned and absolute → its index
    QSet<int> converting_;        // items handed to the engine and not ended
    int settled_ = 0;             // items settled as they were prepared
    std::atomic<bool> stopNoted_{false};
};

} // namespace

int RunBatch(const CliOptions& options, const QString& webAddress, stopsignal::Scope& signals) {
    InputArguments inputs = ExpandInputArguments(options.files);
    const int cores = options::processorCores();
    RunOptions run{options.conversion,
                   {.outputFolder = options.outputDir,
                    .keepFolderTree = options.keepFolderTree,
                    .existing = options.existing,
                    .namePattern = options.namePattern,
                    .copyFolderPictures = options.copyCovers,
                    .portableNames = options.portableNames,
                    .settings = {}}, // from the conversion settings, as each entry is prepared
                   webAddress};
    BatchPlan plan = makePlan(inputs.sources, run);
    const int toStart = int(plan.items.size());
    // Found in a folder but not to be opened by name: failed, with no destination made.
    for (const QString& file : inputs.notUtf8Files) {
        BatchPlan::Item& refused = plan.items.emplace_back(BatchPlan::Item{file, {}, {}, true, 1});
        refused.input.path = file;
        refused.prepared.result.reason = notUtf8Reason();
    }
    int jobs = options.jobs > 0 ? options.jobs : cores;
    jobs = std::clamp(jobs, 1, std::max(1, toStart));
    Batch batch(options, std::move(inputs), std::move(plan), jobs, cores, toStart);
    return batch.run(signals);
}
