// How often one conversion goes back to its source: its audio is opened (and probed) once for
// every kind of request, its MP4 tags are read once for an MP3, and a destination that is the
// source itself is refused before either happens.

#include "core/audio/container_open.h"
#include "core/conversion/engine/file_converter.h"
#include "core/conversion/engine/run_control.h"
#include "core/tags/mp4tag.h"
#include "qt_printers.h"
#include "test_support.h"

#include <QDir>
#include <QFile>

#include <functional>

#include <gtest/gtest.h>

#include <unistd.h>

using testsupport::fixture;
using testsupport::readFile;
using testsupport::ScratchDir;

namespace {

// What one conversion read of its source.
struct SourceReads {
    std::uint64_t containerOpens = 0;
    std::uint64_t tagReads = 0;
};

SourceReads readsOf(const std::function<void()>& work) {
    const std::uint64_t opens = audio::containerOpenCount();
    const std::uint64_t reads = Mp4TagReadCount();
    work();
    return {audio::containerOpenCount() - opens, Mp4TagReadCount() - reads};
}

} // namespace

TEST(FileConverter, OpensItsSourceOnceAndReadsItsTagsOnce) {
    ScratchDir dir;
    const struct {
        const char* name;
        QString source;
        OutputFormat format;
        ChapterHandling chapters;
        int segments;
        std::uint64_t tagReads;
    } cases[] = {
        {"wav", fixture("aac_stereo_44100.m4a"), OutputFormat::Wav, ChapterHandling::None, 1, 0},
        {"wav of alac", fixture("alac16.m4a"), OutputFormat::Wav, ChapterHandling::None, 1, 0},
        {"mp3", fixture("aac_stereo_44100.m4a"), OutputFormat::Mp3, ChapterHandling::None, 1, 1},
        // The AAC analysis reads a raw stream's tags; the MP4 metadata is not asked.
        {"mp3 of raw aac", fixture("raw_stereo_44100.aac"), OutputFormat::Mp3,
         ChapterHandling::None, 1, 0},
        {"mp3 of a fragmented file", fixture("fragmented.m4a"), OutputFormat::Mp3,
         ChapterHandling::None, 1, 1},
        {"mp3 with chapters kept", fixture("book_chapters.m4b"), OutputFormat::Mp3,
         ChapterHandling::Keep, 1, 1},
        {"split into mp3", fixture("book_chapters.m4b"), OutputFormat::Mp3, ChapterHandling::Split,
         1, 1},
        {"split into wav", fixture("book_chapters.m4b"), OutputFormat::Wav, ChapterHandling::Split,
         1, 0},
        {"wav, chapters asked of a file without", fixture("mono_22050.m4a"), OutputFormat::Wav,
         ChapterHandling::Split, 1, 0},
    };
    RunControl control;
    FileConverter converter(control);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileConversionRequest request;
        request.source = c.source;
        request.settings.format = c.format;
        request.settings.chapters = c.chapters;
        request.settings.segments = c.segments;
        ASSERT_TRUE(QDir().mkpath(dir.file(c.name)));
        request.destination = OutputPath(c.source, c.format, dir.file(c.name));
        FileConversionResult result;
        const SourceReads reads = readsOf([&] { result = converter.convert(request); });
        ASSERT_EQ(result.outcome, FileConversionResult::Outcome::Converted)
            << result.reason.toStdString();
        EXPECT_EQ(reads.containerOpens, 1u);
        EXPECT_EQ(reads.tagReads, c.tagReads);
    }
}

TEST(FileConverter, EncodesInSegmentsWithOneOpeningForEachPiece) {
    // Each piece decodes on its own thread from its own opening; the first piece's opening is the
    // one that probed the source.
    ScratchDir dir;
    RunControl control;
    FileConverter converter(control);
    FileConversionRequest request;
    request.source = fixture("tone_45s.m4a");
    request.settings.format = OutputFormat::Mp3;
    request.settings.segments = 2;
    request.destination = dir.file("tone.mp3");
    FileConversionResult result;
    const SourceReads reads = readsOf([&] { result = converter.convert(request); });
    ASSERT_EQ(result.outcome, FileConversionResult::Outcome::Converted)
        << result.reason.toStdString();
    ASSERT_EQ(result.segmentsUsed, 2);
    EXPECT_EQ(reads.containerOpens, 2u);
    EXPECT_EQ(reads.tagReads, 1u);
}

TEST(FileConverter, RefusesItsOwnSourceBeforeReadingIt) {
    ScratchDir dir;
    const QString source = dir.file("own.m4a");
    ASSERT_TRUE(QFile::copy(fixture("book_chapters.m4b"), source));
    const QByteArray bytes = readFile(source);
    const struct {
        const char* name;
        OutputFormat format;
        ChapterHandling chapters;
        const char* destination;
    } cases[] = {
        {"wav", OutputFormat::Wav, ChapterHandling::None, "own.wav"},
        {"mp3", OutputFormat::Mp3, ChapterHandling::None, "own.mp3"},
        {"mp3 with chapters kept", OutputFormat::Mp3, ChapterHandling::Keep, "own.mp3"},
    };
    RunControl control;
    FileConverter converter(control);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The destination is a hard link of the source: writing it would destroy the source.
        const QString destination = dir.file(c.destination);
        QFile::remove(destination);
        ASSERT_EQ(::link(QFile::encodeName(source), QFile::encodeName(destination)), 0);
        FileConversionRequest request;
        request.source = source;
        request.destination = destination;
        request.settings.format = c.format;
        request.settings.chapters = c.chapters;
        FileConversionResult result;
        const SourceReads reads = readsOf([&] { result = converter.convert(request); });
        EXPECT_EQ(result.outcome, FileConversionResult::Outcome::Failed);
        EXPECT_EQ(
            result.reason,
            QStringLiteral("\"%1\" would replace its own source; not converted").arg(destination));
        EXPECT_TRUE(result.warnings.isEmpty());
        EXPECT_EQ(reads.containerOpens, 0u);
        EXPECT_EQ(reads.tagReads, 0u);
        EXPECT_EQ(readFile(source), bytes);
        QFile::remove(destination);
    }
}
