// One file through the converter, compared byte for byte with the writers called as the command
// line called them before it had a converter: every setting of the request must reach them.

#include "conversion/test_run.h"
#include "core/conversion/chapter_split.h"
#include "core/conversion/chapters.h"
#include "core/conversion/engine/file_converter.h"
#include "core/conversion/engine/run_control.h"
#include "core/conversion/tag_transfer.h"
#include "core/conversion/wav_writer.h"
#include "core/list/input_file.h"
#include "qt_printers.h"
#include "test_support.h"

#include <QDir>
#include <QDirIterator>

#include <gtest/gtest.h>

using testsupport::fixture;
using testsupport::readFile;
using testsupport::ScratchDir;

namespace {

// A 40-second stereo AAC book with its tags and three chapters, made by the ffmpeg CLI: long
// enough to be encoded in two segments.
QString makeBook(const QString& folder) {
    const QString meta = folder + "/book.txt";
    // With a TIMEBASE of 1/1000 the times are milliseconds: the chapters last 15, 12.5 and 12.5
    // seconds, touch each other and fill the 40 seconds, so a split gives three files.
    testsupport::writeFile(meta,
                           ";FFMETADATA1\ntitle=The Book\nartist=An Author\n"
                           "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=15000\ntitle=One\n"
                           "[CHAPTER]\nTIMEBASE=1/1000\nSTART=15000\nEND=27500\ntitle=Two\n"
                           "[CHAPTER]\nTIMEBASE=1/1000\nSTART=27500\nEND=40000\ntitle=Three\n");
    const QString book = folder + "/book.m4b";
    // Input 0 is the generated tone and input 1 the text file; the two -map options take tags and
    // chapters from input 1. The tone is mono, so -ac 2 makes it stereo. -nostdin keeps ffmpeg
    // from reading the test's terminal.
    const auto made =
        testsupport::run("ffmpeg", {"-nostdin",
                                    "-hide_banner",
                                    "-loglevel",
                                    "error",
                                    "-y",
                                    "-f",
                                    "lavfi",
                                    "-i",
                                    "sine=frequency=440:sample_rate=44100:duration=40",
                                    "-i",
                                    meta,
                                    "-map_metadata",
                                    "1",
                                    "-map_chapters",
                                    "1",
                                    "-ac",
                                    "2",
                                    "-c:a",
                                    "aac",
                                    "-b:a",
                                    "96k",
                                    book});
    // EXPECT rather than ASSERT, since ASSERT cannot stand in a function that returns a value. If
    // ffmpeg fails, the path is returned all the same and the cases using the book fail after it.
    EXPECT_EQ(made.exitCode, 0) << made.err.constData();
    return book;
}

// Every file below `folder`, by its path inside it, with its bytes.
std::map<QString, QByteArray> filesBelow(const QString& folder) {
    // Paths inside the folder are the keys, so two folders compare equal when the same names hold
    // the same bytes, wherever the folders lie.
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(folder).relativeFilePath(path)] = readFile(path);
    }
    return files;
}

// The writers as the command line drove them for one file: the tags read from the source, the MP3
// settings as option texts, chapter frames added after the tags.
WriteResult convertAsBefore(const FileConversionRequest& request) {
    TestRun run;
    RawAacAnalysis aac;
    JobTagComponents tags;
    const std::vector<Chapter> chapters = request.settings.chapters == ChapterHandling::None
                                              ? std::vector<Chapter>{}
                                              : ReadChapters(request.source);
    const bool split = request.settings.chapters == ChapterHandling::Split;
    // WAV returns before the tags are read: only the source, the destination and the chapters
    // count for it.
    if (request.settings.format == OutputFormat::Wav)
        return split
                   ? SplitIntoWav(run, request.source, ChapterFolder(request.destination), chapters)
                   : ConvertToWav(run, request.source, request.destination);
    // ReadSourceTags is given tags.Mp4Tag to read into, so it comes before tags.components() is
    // handed to the conversion. The conversion gets a pointer to sourceTags, which must therefore
    // live until the writer returns.
    const SourceTags sourceTags = ReadSourceTags(request.source, tags.Mp4Tag, aac);
    Mp3Conversion mp3{run, &sourceTags, request.settings.mp3, request.makerUrl, tags.components()};
    mp3.unicodeTags = request.settings.unicodeTags;
    mp3.allTags = request.settings.allTags;
    mp3.segments = request.settings.segments;
    if (split)
        return SplitIntoMp3(mp3, request.source, ChapterFolder(request.destination), chapters);
    WriteResult result = ConvertToMp3(mp3, request.source, request.destination);
    QString reason;
    // The chapter frames go into a finished file, so they are tried only after Done and only for
    // Keep; a stopped or failed result passes through unchanged. If adding them fails, the whole
    // conversion counts as failed. A split has returned already and does not come here.
    if (result == WriteResult::Done && request.settings.chapters == ChapterHandling::Keep &&
        !AddChapterTags(chapters, request.destination, request.settings.unicodeTags, &reason))
        result = WriteResult::Failed;
    return result;
}

} // namespace

TEST(FileConverter, WritesWhatTheWritersWroteForEveryKindOfRequest) {
    ScratchDir dir;
    const QString book = makeBook(dir.path());
    // Each row is converted twice, by the converter into one folder and by convertAsBefore into
    // another, and both must hold the same files. A setting that the converter failed to pass on
    // would show as different bytes.
    const struct {
        const char* name;
        QString source;
        OutputFormat format;
        Mp3Settings mp3;
        bool unicodeTags;
        ChapterHandling chapters;
        // Also checked against segmentsUsed, so it must be a count the file is long enough for: 2
        // appears only with the 40-second book.
        int segments;
        // Guards against two folders that are equal because both lack files: 3 for a split book,
        // one for each chapter, otherwise 1.
        int outputs; // files written
    } cases[] = {
        {"wav",
         fixture("aac_stereo_44100.m4a"),
         OutputFormat::Wav,
         {},
         true,
         ChapterHandling::None,
         1,
         1},
        {"wav of alac",
         fixture("alac16.m4a"),
         OutputFormat::Wav,
         {},
         true,
         ChapterHandling::None,
         1,
         1},
        {"mp3 with tags and cover",
         fixture("aac_stereo_44100.m4a"),
         OutputFormat::Mp3,
         {},
         true,
         ChapterHandling::None,
         1,
         1},
        {"mp3 mono 22050 Hz 64k, single-byte tags",
         fixture("aac_stereo_44100.m4a"),
         OutputFormat::Mp3,
         {64, 22050, Mp3Mode::Mono},
         false,
         ChapterHandling::None,
         1,
         1},
        {"mp3 in segments", book, OutputFormat::Mp3, {}, true, ChapterHandling::None, 2, 1},
        {"chapters kept", book, OutputFormat::Mp3, {}, true, ChapterHandling::Keep, 1, 1},
        {"split into mp3", book, OutputFormat::Mp3, {}, true, ChapterHandling::Split, 1, 3},
        // The Info frame and the loudness, measured on threads of their own.
        {"gapless with ReplayGain, in segments",
         book,
         OutputFormat::Mp3,
         {128, 44100, Mp3Mode::Stereo, true, ReplayGain::Track},
         true,
         ChapterHandling::None,
         2,
         1},
        {"gapless with ReplayGain, split",
         book,
         OutputFormat::Mp3,
         {128, 44100, Mp3Mode::Stereo, true, ReplayGain::Track},
         true,
         ChapterHandling::Split,
         1,
         3},
        {"split into wav", book, OutputFormat::Wav, {}, true, ChapterHandling::Split, 1, 3},
    };
    // One converter serves all rows, so anything a file left behind in it could show as a
    // difference in a later one.
    RunControl control;
    FileConverter converter(control);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Named after the row, so the names of the rows must differ: a shared folder would mix the
        // files of two rows and spoil the count.
        const QString ours = dir.file(QStringLiteral("ours %1").arg(c.name));
        const QString before = dir.file(QStringLiteral("before %1").arg(c.name));
        ASSERT_TRUE(QDir().mkpath(ours) && QDir().mkpath(before));
        FileConversionRequest request;
        request.source = c.source;
        request.settings.format = c.format;
        request.settings.mp3 = c.mp3;
        request.settings.unicodeTags = c.unicodeTags;
        request.settings.chapters = c.chapters;
        request.settings.segments = c.segments;
        request.makerUrl = "https://example.org/";
        request.destination = OutputPath(c.source, c.format, ours);
        // No percentage is negative, so -1 left here shows that the callback was not called.
        int lastPercent = -1;
        const FileConversionResult result =
            converter.convert(request, [&](int percent) { lastPercent = percent; });
        EXPECT_EQ(result.outcome, FileConversionResult::Outcome::Converted)
            << result.reason.toStdString();
        // A split reports the folder of the chapters, not the file name asked for; ChapterFolder
        // derives one from the other.
        EXPECT_EQ(result.output, c.chapters == ChapterHandling::Split
                                     ? ChapterFolder(request.destination)
                                     : request.destination);
        EXPECT_EQ(result.segmentsUsed, c.segments);
        EXPECT_EQ(lastPercent, 100);

        // Only the folder changes. The file name and the settings stay, so the relative paths of
        // both results match and a difference in the bytes comes from the writing.
        request.destination = OutputPath(c.source, c.format, before);
        ASSERT_EQ(convertAsBefore(request), WriteResult::Done);
        const auto expected = filesBelow(before);
        EXPECT_EQ(int(expected.size()), c.outputs);
        // Compared inside EXPECT_TRUE, so a mismatch does not print the bytes of whole audio
        // files.
        EXPECT_TRUE(filesBelow(ours) == expected);
    }
}

TEST(FileConverter, SaysWhyAFileFailedAndWhatItNotedOfOneConvertedAnyway) {
    ScratchDir dir;
    RunControl control;
    FileConverter converter(control);
    // Results land directly in the scratch folder, named after the source with the format's
    // extension. An empty refusal lets the file be converted; the text "bad name" below fails it
    // and comes back as the reason.
    const auto convert = [&](const QString& source, OutputFormat format,
                             ChapterHandling chapters = ChapterHandling::None,
                             const QString& refusal = {}) {
        FileConversionRequest request;
        request.source = source;
        request.settings.format = format;
        request.settings.chapters = chapters;
        request.refusal = refusal;
        request.destination = OutputPath(source, format, dir.path());
        return converter.convert(request);
    };
    using Outcome = FileConversionResult::Outcome;

    const FileConversionResult opus = convert(fixture("opus.m4a"), OutputFormat::Mp3);
    EXPECT_EQ(opus.outcome, Outcome::Failed);
    EXPECT_TRUE(opus.reason.contains("holds Opus audio")) << opus.reason.toStdString();

    const FileConversionResult refused =
        convert(fixture("mono_22050.m4a"), OutputFormat::Wav, ChapterHandling::None, "bad name");
    EXPECT_EQ(refused.outcome, Outcome::Failed);
    EXPECT_EQ(refused.reason, "bad name");
    EXPECT_FALSE(QFileInfo::exists(dir.file("mono_22050.wav"))) << "a refused file is not opened";

    // The reason of one file does not stay with the next.
    const FileConversionResult damaged = convert(fixture("damaged_middle.m4a"), OutputFormat::Wav);
    EXPECT_EQ(damaged.outcome, Outcome::Converted);
    EXPECT_TRUE(damaged.reason.isEmpty());
    ASSERT_FALSE(damaged.warnings.isEmpty());
    EXPECT_TRUE(damaged.warnings[0].contains("replaced by silence"))
        << damaged.warnings[0].toStdString();

    // A split needs chapters; this file has none, so it is converted whole and noChapters is set
    // instead of a warning.
    const FileConversionResult noChapters =
        convert(fixture("mono_22050.m4a"), OutputFormat::Mp3, ChapterHandling::Split);
    EXPECT_EQ(noChapters.outcome, Outcome::Converted);
    EXPECT_TRUE(noChapters.noChapters);
    EXPECT_TRUE(noChapters.warnings.isEmpty());
    EXPECT_EQ(noChapters.output, dir.file("mono_22050.mp3")) << "a whole file, not a folder";

    // A stopped run stops the file at its first block; a shorter valid file stays.
    control.stop();
    // Comes last: the converter shares this control, and nothing here undoes the stop, so a file
    // converted after it would be stopped too.
    const FileConversionResult stopped = convert(fixture("ramp_20s.m4a"), OutputFormat::Wav);
    EXPECT_EQ(stopped.outcome, Outcome::Stopped);
    EXPECT_TRUE(QFileInfo::exists(dir.file("ramp_20s.wav")));
}
