#include "cli/batch_runner.h"

#include "cli/input_arguments.h"
#include "cli/progress_reporter.h"
#include "cli/stop_signal.h"
#include "core/config/program_options.h"
#include "core/conversion/engine/conversion_engine.h"
#include "core/conversion/engine/conversion_settings.h"
#include "core/conversion/engine/run_control.h"
#include "core/conversion/mp3_frames.h"
#include "core/list/batch_plan.h"
#include "core/list/input_file.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

namespace {

enum class Outcome { NotStarted, Converted, Failed, Stopped, Skipped };

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// The command line's view of a run: the engine converts, this tells the user on standard error
// and counts the outcomes for the summary and the exit status.
class Batch {
public:
    Batch(const CliOptions& options, const QString& webAddress, InputArguments inputs,
          BatchPlan plan, int jobs, int segments)
        : options_(options), inputs_(std::move(inputs)), plan_(std::move(plan)), jobs_(jobs),
          segments_(segments),
          reporter_(ProgressReporter::styleFor(options.quiet), int(plan_.groups.size()), jobs,
                    formatName(options.conversion.format)),
          outcomes_(plan_.items.size(), Outcome::NotStarted), webAddress_(webAddress) {}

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
    std::vector<FileConversionRequest> requests() const {
        ConversionSettings settings = options_.conversion;
        settings.segments = segments_;
        std::vector<FileConversionRequest> requests;
        requests.reserve(plan_.items.size());
        for (const BatchPlan::Item& item : plan_.items) {
            FileConversionRequest& request = requests.emplace_back(
                makeRequest(settings, item.source, item.destination.path, webAddress_));
            request.refusal = RefusedNameReason(options_, item.source);
        }
        return requests;
    }

    void fileStarted(int slot, int index) {
        const QString& source = plan_.items[std::size_t(index)].source;
        reporter_.fileStarted(slot, source, AudioLengthSeconds(source));
    }

    void fileFinished(int slot, int index, const FileConversionResult& result) {
        const QString& source = plan_.items[std::size_t(index)].source;
        for (const QString& warning : result.warnings)
            reporter_.message(QStringLiteral("quenby-cli: warning: %1: %2").arg(source, warning));
        if (result.noChapters)
            reporter_.note(
                QStringLiteral("%1 has no chapters; converted without them").arg(source));
        reporter_.fileEnded(slot);
        Outcome outcome = Outcome::Failed;
        switch (result.outcome) {
        case FileConversionResult::Outcome::Converted:
            outcome = Outcome::Converted;
            reporter_.note(QStringLiteral("Converted %1 to %2%3%4")
                               .arg(source, result.output, rateNote(result.output),
                                    segmentNote(result.segmentsUsed)));
            break;
        case FileConversionResult::Outcome::Stopped:
            outcome = Outcome::Stopped;
            reporter_.note((result.hadEarlierOutput
                                ? QStringLiteral("Stopped %1: the earlier %2 is left as it was")
                                : QStringLiteral("Stopped %1: %2 holds the part converted so far"))
                               .arg(source, result.output));
            break;
        case FileConversionResult::Outcome::Failed:
            reporter_.message(QStringLiteral("quenby-cli: %1: %2").arg(source, result.reason));
            break;
        case FileConversionResult::Outcome::Skipped:
            // The plan settles skips before the engine starts; none reaches a worker.
            outcome = Outcome::Skipped;
            break;
        }
        std::lock_guard lock(mutex_);
        outcomes_[std::size_t(index)] = outcome;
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
            if (item.destination.failed()) {
                outcomes_[index] = Outcome::Failed;
                reporter_.message(QStringLiteral("quenby-cli: %1: %2")
                                      .arg(item.source, item.destination.failReason));
            } else if (item.destination.skipped()) {
                outcomes_[index] = Outcome::Skipped;
                reporter_.note(QStringLiteral("Skipped %1: %2 exists")
                                   .arg(item.source, item.destination.path));
            }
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
        int counts[5] = {};
        for (const Outcome outcome : outcomes_)
            ++counts[int(outcome)];
        const int notStarted = counts[int(Outcome::NotStarted)];
        const int converted = counts[int(Outcome::Converted)];
        const int failed = counts[int(Outcome::Failed)];
        const int stopped = counts[int(Outcome::Stopped)];
        const int skipped = counts[int(Outcome::Skipped)];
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
            for (const QString& warning : item.destination.warnings)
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
    std::vector<Outcome> outcomes_;
    const QString webAddress_;
    std::mutex mutex_;
};

} // namespace

int RunBatch(const CliOptions& options, const QString& webAddress, stopsignal::Scope& signals) {
    InputArguments inputs = ExpandInputArguments(options.files);
    BatchPlan plan = MakeBatchPlan(inputs.sources, {.format = options.conversion.format,
                                                    .outputFolder = options.outputDir,
                                                    .keepFolderTree = options.keepFolderTree,
                                                    .existing = options.existing,
                                                    .namePattern = options.namePattern,
                                                    .copyFolderPictures = options.copyCovers});
    const int cores = options::processorCores();
    int jobs = options.jobs > 0 ? options.jobs : cores;
    jobs = std::clamp(jobs, 1, std::max(1, int(plan.groups.size())));
    // Automatic segments use the cores that fewer files than cores leave idle.
    const int segments = options.conversion.segments == ConversionSettings::kAutoSegments
                             ? autoSegments(cores, jobs)
                             : options.conversion.segments;
    Batch batch(options, webAddress, std::move(inputs), std::move(plan), jobs, segments);
    return batch.run(signals);
}
