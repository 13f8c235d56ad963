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

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// The files of a batch in the order given, each prepared before the run starts.
struct BatchPlan {
    struct Item {
        QString source;
        PreparedEntry prepared;
    };
    std::vector<Item> items;
    // The items to convert, each a group of its own, in input order. No two items share a
    // destination (a later one is numbered), so any two may run at once on different jobs;
    // settled items are in no group and never reach the engine.
    std::vector<std::vector<int>> groups;
    // Files of the run's own output tree found in a folder being converted: left out, with
    // why, and in no item.
    QStringList leftOut;
};

BatchPlan makePlan(const CliOptions& options, const std::vector<DestinationSource>& sources,
                   const RunOptions& run) {
    BatchPlan plan;
    EntryPreparation preparation(run);
    for (const DestinationSource& source : sources) {
        if (preparation.insideOutputFolder(source)) {
            plan.leftOut << source.path;
            continue;
        }
        // Braces, not emplace_back's parentheses: clang 14 has no aggregate init from them.
        BatchPlan::Item& item =
            plan.items.emplace_back(BatchPlan::Item{source.path, preparation.prepare(source)});
        if (item.prepared.settled())
            continue;
        item.prepared.request->refusal = RefusedNameReason(options, source.path);
        plan.groups.push_back({int(plan.items.size()) - 1});
    }
    return plan;
}

class Batch {
public:
    Batch(const CliOptions& options, InputArguments inputs, BatchPlan plan, int jobs, int segments)
        : options_(options), inputs_(std::move(inputs)), plan_(std::move(plan)), jobs_(jobs),
          segments_(segments),
          reporter_(ProgressReporter::styleFor(options.quiet), int(plan_.groups.size()), jobs,
                    QString(formatInfo(options.conversion.format).name)),
          outcomes_(plan_.items.size(), FileOutcome::NotStarted) {}

    int run(stopsignal::Scope& signals) {
        reportPlan();
        RunControl control;
        control.alsoStopWhen(&stopsignal::flag());
        ConversionEngine engine(requests(), plan_.groups, jobs_, control);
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
        waitFor(engine);
        reporter_.finish();
        return summarize();
    }

private:
    // The engine takes the requests by the items' indexes; a settled item's is never used.
    std::vector<FileConversionRequest> requests() const {
        std::vector<FileConversionRequest> requests;
        requests.reserve(plan_.items.size());
        for (const BatchPlan::Item& item : plan_.items)
            requests.push_back(item.prepared.request.value_or(FileConversionRequest{}));
        return requests;
    }

    void fileStarted(int slot, int index) {
        reporter_.fileStarted(slot, plan_.items[std::size_t(index)].source);
    }

    void fileFinished(int slot, int index, const FileConversionResult& result) {
        const QString& source = plan_.items[std::size_t(index)].source;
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
                                    segmentNote(result.segmentsUsed)));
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
            // The plan settles skips before the engine starts; none reaches a worker.
            break;
        }
        std::lock_guard lock(mutex_);
        outcomes_[std::size_t(index)] = result.outcome;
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
    QString segmentNote(int used) const {
        if (segments_ <= 1 || options_.conversion.format != OutputFormat::Mp3 ||
            options_.conversion.chapters == ChapterHandling::Split)
            return {};
        if (used > 1)
            return QStringLiteral(" in %1 segments").arg(used);
        return QStringLiteral(" in one piece (too short for segments, or LAME's own rate)");
    }

    // What is settled before the engine starts: files left out, skipped or failed already.
    void reportPlan() {
        for (const QString& file : inputs_.repeated)
            reporter_.note(QStringLiteral("%1 is named twice; converted once").arg(file));
        for (const QString& folder : inputs_.emptyFolders)
            reporter_.note(QStringLiteral("%1 holds no input files").arg(folder));
        for (const QString& file : plan_.leftOut)
            reporter_.note(QStringLiteral("Left out %1: it lies in the output folder %2")
                               .arg(file, options_.outputDir));
        for (std::size_t index = 0; index < plan_.items.size(); ++index) {
            const BatchPlan::Item& item = plan_.items[index];
            if (!item.prepared.settled())
                continue;
            const FileConversionResult& settled = item.prepared.result;
            outcomes_[index] = settled.outcome;
            if (settled.outcome == FileOutcome::Failed)
                reporter_.message(
                    QStringLiteral("quenby-cli: %1: %2").arg(item.source, settled.reason));
            else
                reporter_.note(
                    QStringLiteral("Skipped %1: %2 exists").arg(item.source, settled.output));
        }
    }

    void waitFor(ConversionEngine& engine) {
        bool stopNoted = false;
        while (!engine.wait(kRedrawInterval)) {
            if (stopsignal::requested() && !stopNoted) {
                stopNoted = true;
                reporter_.note(QStringLiteral("Stopping: ending the files in progress"));
            }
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
            text += QStringLiteral(", %1 skipped (the output exists)").arg(skipped);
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
    const BatchPlan plan_;
    const int jobs_;
    const int segments_;
    ProgressReporter reporter_;
    std::vector<FileOutcome> outcomes_;
    std::mutex mutex_;
};

} // namespace

int RunBatch(const CliOptions& options, const QString& webAddress, stopsignal::Scope& signals) {
    InputArguments inputs = ExpandInputArguments(options.files);
    const int cores = options::processorCores();
    // Automatic segments use the cores that fewer files than cores leave idle, so the files
    // to convert are counted first.
    RunOptions run{options.conversion,
                   {.outputFolder = options.outputDir,
                    .keepFolderTree = options.keepFolderTree,
                    .existing = options.existing,
                    .namePattern = options.namePattern,
                    .copyFolderPictures = options.copyCovers,
                    .portableNames = options.portableNames},
                   webAddress};
    BatchPlan plan = makePlan(options, inputs.sources, run);
    // Found in a folder but not to be opened by name: failed, with no destination made.
    for (const QString& file : inputs.notUtf8Files) {
        PreparedEntry refused;
        refused.result.reason = notUtf8Reason();
        plan.items.push_back({file, refused});
    }
    int jobs = options.jobs > 0 ? options.jobs : cores;
    jobs = std::clamp(jobs, 1, std::max(1, int(plan.groups.size())));
    const int segments = options.conversion.segments == ConversionSettings::kAutoSegments
                             ? autoSegments(cores, jobs)
                             : options.conversion.segments;
    for (BatchPlan::Item& item : plan.items) {
        if (item.prepared.request)
            item.prepared.request->settings.segments = segments;
    }
    Batch batch(options, std::move(inputs), std::move(plan), jobs, segments);
    return batch.run(signals);
}
