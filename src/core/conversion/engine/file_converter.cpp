#include "conversion/engine/file_converter.h"

#include "cli/progress_reporter.h"
#include "cli/stop_signal.h"
#include "conversion/chapter_split.h"
#include "conversion/chapters.h"
#include "conversion/input_file.h"
#include "conversion/output_file.h"
#include "conversion/source_problem.h"
#include "conversion/tag_transfer.h"
#include "conversion/wav_writer.h"

#include <QDir>

#include <algorithm>

ConversionJob::ConversionJob(const CliOptions& options, const QString& webAddress, int slot,
                             ProgressReporter& reporter, int segments)
    : options_(options), webAddress_(webAddress), slot_(slot), segments_(segments),
      reporter_(reporter) {
    mp3Options_.bitrate = QString::number(options.bitrate);
    mp3Options_.frequency = QString::number(options.sampleRate);
    mp3Options_.modeIndex = options.mode;
    mp3Options_.unicodeTags = options.unicodeTags;
}

std::int32_t ConversionJob::convert(int fileIndex, const QString& source,
                                    const QString& destination) {
    fileIndex_ = fileIndex;
    source_ = source;
    idle_ = false;
    failureReason_.clear();

    failureReason_ = RefusedNameReason(options_, source);
    if (!failureReason_.isEmpty())
        return -1;
    output_ = destination;
    segmentsUsed_ = 1;
    const bool wantsChapters = options_.chapters || options_.splitChapters;
    const std::vector<Chapter> chapters =
        wantsChapters ? ReadChapters(source) : std::vector<Chapter>{};
    const bool split = options_.splitChapters && !chapters.empty();
    if (split)
        output_ = ChapterFolder(destination);
    std::int32_t result = -1;
    if (options_.format == OutputFormat::Wav) {
        result = split ? SplitIntoWav(*this, source, output_, chapters)
                       : ConvertToWav(*this, source, destination);
    } else {
        // The entry is read as the list reads it when a file is added.
        const TInputFile entry = ReadInputFile(source, tags_.Mp4Tag, aac_);
        Mp3Conversion mp3{*this,       &entry,           mp3Options_,
                          webAddress_, QDir::tempPath(), tags_.components()};
        mp3.segments = segments_;
        mp3.segmentsUsed = &segmentsUsed_;
        if (split)
            result = SplitIntoMp3(mp3, source, output_, chapters);
        else
            result = ConvertToMp3(mp3, source, destination);
        if (result == 0 && options_.chapters && !chapters.empty())
            result = addChapters(chapters, destination);
    }
    if (result == 0 && wantsChapters && chapters.empty())
        reporter_.note(QStringLiteral("%1 has no chapters; converted without them").arg(source));
    if (result == -1 && failureReason_.isEmpty())
        failureReason_ = SourceProblem(source);
    return result;
}

std::int32_t ConversionJob::addChapters(const std::vector<Chapter>& chapters,
                                        const QString& destination) {
    QString reason;
    if (AddChapterTags(chapters, destination, options_.unicodeTags, &reason))
        return 0;
    // A book that lost its chapters is not what was asked for.
    removeOutputFile(destination);
    failureReason_ =
        QStringLiteral("its chapters cannot be written into %1: %2").arg(destination, reason);
    return -1;
}

bool ConversionJob::idle() const {
    return idle_ || stopsignal::requested();
}

int ConversionJob::checkStopRequest() {
    // No pause without a progress window; a stop is a signal.
    return stopsignal::requested() ? 2 : 0;
}

void ConversionJob::setPosition(std::uint64_t position) {
    const std::int64_t percent = std::int64_t(position) - std::int64_t(fileIndex_) * 100;
    reporter_.setFilePercent(slot_, int(std::clamp<std::int64_t>(percent, 0, 100)));
}

void ConversionJob::reportError(const QString& message) {
    // The first reason is the cause; later ones follow from it.
    if (failureReason_.isEmpty())
        failureReason_ = message;
}

void ConversionJob::reportWarning(const QString& message) {
    reporter_.message(QStringLiteral("quenby-cli: warning: %1: %2").arg(source_, message));
}
