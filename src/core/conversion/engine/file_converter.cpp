#include "core/conversion/engine/file_converter.h"

#include "core/conversion/chapter_split.h"
#include "core/conversion/chapters.h"
#include "core/conversion/engine/run_control.h"
#include "core/conversion/opened_source.h"
#include "core/conversion/same_file.h"
#include "core/conversion/source_problem.h"
#include "core/conversion/tag_transfer.h"
#include "core/conversion/wav_writer.h"
#include "core/tags/source_tags.h"

#include <QFileInfo>

FileConverter::FileConverter(RunControl& control, std::size_t mp3WriteThreshold)
    : control_(control), mp3WriteThreshold_(mp3WriteThreshold) {}

FileConversionResult FileConverter::convert(const FileConversionRequest& request,
                                            const Progress& progress, const Opened& opened) {
    request_ = &request;
    progress_ = &progress;
    percent_ = -1;
    result_ = FileConversionResult{};
    switch (convertFile(request, opened)) {
    case WriteResult::Done:
        result_.outcome = FileConversionResult::Outcome::Converted;
        break;
    case WriteResult::Stopped:
        result_.outcome = FileConversionResult::Outcome::Stopped;
        break;
    case WriteResult::Failed:
        result_.outcome = FileConversionResult::Outcome::Failed;
        break;
    }
    request_ = nullptr;
    progress_ = nullptr;
    return std::move(result_);
}

void FileConverter::outputNamed(const QString& path) {
    result_.warnings << QStringLiteral("\"%1\" was taken meanwhile; written as \"%2\"")
                            .arg(QFileInfo(result_.output).fileName(), QFileInfo(path).fileName());
    result_.output = path;
}

WriteResult FileConverter::convertFile(const FileConversionRequest& request,
                                       const Opened& openedSource) {
    const QString& source = request.source;
    const QString& destination = request.destination;
    result_.reason = request.refusal;
    if (!result_.reason.isEmpty())
        return WriteResult::Failed;
    result_.output = destination;
    // The file is opened and probed once, here, and handed to the writer with what was read.
    OpenedSource opened(source);
    // The one check that no writer replaces the source, made before any writer starts. A book
    // split into chapters is written into a folder, so its destination only matters when it
    // turns out to have none; a refused file is not opened for anything else.
    const bool ownSource = isSameFile(source, destination);
    const ConversionSettings& settings = request.settings;
    const bool wantsChapters = settings.chapters != ChapterHandling::None;
    const bool readChapters =
        settings.chapters == ChapterHandling::Split || (wantsChapters && !ownSource);
    const std::vector<Chapter> chapters = readChapters ? opened.chapters() : std::vector<Chapter>{};
    const bool split = settings.chapters == ChapterHandling::Split && !chapters.empty();
    if (split)
        result_.output = ChapterFolder(destination);
    const QFileInfo earlier(result_.output);
    result_.hadEarlierOutput = earlier.exists() || earlier.isSymLink();
    if (ownSource && !split) {
        reportOwnSource(*this, destination);
        return WriteResult::Failed;
    }
    // Its length only once it is known to be converted: a refused source is not opened.
    if (openedSource)
        openedSource(opened.lengthSeconds());
    WriteResult result = WriteResult::Failed;
    if (settings.format == OutputFormat::Wav) {
        result = split ? SplitIntoWav(*this, opened, result_.output, chapters)
                       : ConvertToWav(*this, opened, destination);
    } else {
        // The tags are read once, as the list reads a file when it is added, with everything
        // else the source holds, through the opening the audio is decoded from.
        const SourceTags tags =
            ReadSourceTags(source, tags_.Mp4Tag, aac_, TagReading::Everything, opened.file());
        Mp3Conversion mp3{*this, &tags, settings.mp3, request.makerUrl, tags_.components()};
        mp3.unicodeTags = settings.unicodeTags;
        mp3.allTags = settings.allTags;
        mp3.segments = settings.segments;
        mp3.segmentsUsed = &result_.segmentsUsed;
        mp3.measured = &result_.loudness;
        // Chapters go in before the file takes the destination's place.
        if (settings.chapters == ChapterHandling::Keep && !chapters.empty())
            mp3.chapters = &chapters;
        if (split)
            result = SplitIntoMp3(mp3, opened, result_.output, chapters);
        else
            result = ConvertToMp3(mp3, opened, destination);
    }
    if (result == WriteResult::Done && wantsChapters && chapters.empty())
        result_.noChapters = true;
    if (result == WriteResult::Failed && result_.reason.isEmpty())
        result_.reason = SourceProblem(source);
    return result;
}

bool FileConverter::stopRequested() {
    // A paused run holds its workers here, before their next block.
    control_.waitWhilePaused();
    return control_.stopRequested();
}

void FileConverter::waitWhilePaused() {
    control_.waitWhilePaused();
}

void FileConverter::setProgress(int percent) {
    if (percent == percent_ || !progress_ || !*progress_)
        return;
    percent_ = percent;
    (*progress_)(percent);
}

void FileConverter::reportError(const QString& message) {
    // The first reason is the cause; later ones follow from it.
    if (result_.reason.isEmpty())
        result_.reason = message;
}
