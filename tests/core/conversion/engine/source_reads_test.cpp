// How often one conversion opens its source, as the system sees it: once for every kind of
// request (the decoder, the frame count of a raw AAC stream, its analysis, the fragment check and
// the tag reader all read through that one opening), and not at all when the destination is the
// source itself.

#include "core/conversion/engine/file_converter.h"
#include "core/conversion/engine/run_control.h"
#include "core/conversion/opened_source.h"
#include "core/list/input_file.h"
#include "core/tags/mp4tag.h"
#include "core/tags/raw_aac_analysis.h"
#include "qt_printers.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

using testsupport::fixture;
using testsupport::readFile;
using testsupport::ScratchDir;

namespace {

// The openings of `path` (of its inode, whatever name it is opened by) while `work` runs, by
// any code of the process: the kernel's count, not one of ours. The reads and closes are
// watched too: the kernel merges an event into the one before it when the two are alike, and
// a read or a close always comes between two openings that each read the file.
int openingsOf(const QString& path, const std::function<void()>& work) {
    const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(watcher, 0);
    EXPECT_GE(::inotify_add_watch(watcher, QFile::encodeName(path).constData(),
                                  IN_OPEN | IN_ACCESS | IN_CLOSE_NOWRITE),
              0);
    work();
    int openings = 0;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(watcher, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            EXPECT_FALSE(event->mask & IN_Q_OVERFLOW);
            if (event->mask & IN_OPEN)
                ++openings;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watcher);
    return openings;
}

// quenby-cli asks for each file's length as the file is opened; the opening serves that too.
void tellsLength(double) {}

} // namespace

TEST(FileConverter, OpensItsSourceOnce) {
    ScratchDir dir;
    const struct {
        const char* name;
        QString source;
        OutputFormat format;
        ChapterHandling chapters;
        int segments;
    } cases[] = {
        {"wav", fixture("aac_stereo_44100.m4a"), OutputFormat::Wav, ChapterHandling::None, 1},
        {"wav of alac", fixture("alac16.m4a"), OutputFormat::Wav, ChapterHandling::None, 1},
        {"mp3", fixture("aac_stereo_44100.m4a"), OutputFormat::Mp3, ChapterHandling::None, 1},
        {"mp3 of raw aac", fixture("raw_stereo_44100.aac"), OutputFormat::Mp3,
         ChapterHandling::None, 1},
        {"mp3 of a fragmented file", fixture("fragmented.m4a"), OutputFormat::Mp3,
         ChapterHandling::None, 1},
        {"mp3 with chapters kept", fixture("book_chapters.m4b"), OutputFormat::Mp3,
         ChapterHandling::Keep, 1},
        {"split into mp3", fixture("book_chapters.m4b"), OutputFormat::Mp3, ChapterHandling::Split,
         1},
        {"split into wav", fixture("book_chapters.m4b"), OutputFormat::Wav, ChapterHandling::Split,
         1},
        {"wav, chapters asked of a file without", fixture("mono_22050.m4a"), OutputFormat::Wav,
         ChapterHandling::Split, 1},
    };
    RunControl control;
    FileConverter converter(control);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy of the test's own: other tests read the fixtures meanwhile.
        const QString source = dir.file(QStringLiteral("%1.%2").arg(
            QString::fromLatin1(c.name).replace(u' ', u'_'), QFileInfo(c.source).suffix()));
        ASSERT_TRUE(QFile::copy(c.source, source));
        FileConversionRequest request;
        request.source = source;
        request.settings.format = c.format;
        request.settings.chapters = c.chapters;
        request.settings.segments = c.segments;
        ASSERT_TRUE(QDir().mkpath(dir.file(c.name)));
        request.destination = OutputPath(source, c.format, dir.file(c.name));
        FileConversionResult result;
        const int openings =
            openingsOf(source, [&] { result = converter.convert(request, {}, tellsLength); });
        ASSERT_EQ(result.outcome, FileConversionResult::Outcome::Converted)
            << result.reason.toStdString();
        EXPECT_EQ(openings, 1);
    }
}

TEST(OpenedSource, AListEntryIsReadThroughTheOpening) {
    // The tags, the fragment check and a length the metadata does not give (a fragmented file's)
    // all come from the one opening.
    ScratchDir dir;
    for (const char* name : {"aac_stereo_44100.m4a", "fragmented.m4a", "raw_stereo_44100.aac"}) {
        SCOPED_TRACE(name);
        const QString source = dir.file(name);
        ASSERT_TRUE(QFile::copy(fixture(name), source));
        TMp4Tag mp4;
        RawAacAnalysis aac;
        TInputFile entry;
        bool valid = false;
        const int openings = openingsOf(source, [&] {
            OpenedSource opened(source);
            // Probed first, as a conversion does: an opening that reads nothing before the next
            // one would be merged with it by the kernel.
            ASSERT_TRUE(opened.stream());
            EntryReading reading;
            reading.file = opened.file();
            reading.audioLength = [&opened] { return opened.lengthSeconds(); };
            entry = ReadInputFile(source, mp4, aac, reading, &valid);
        });
        EXPECT_TRUE(valid);
        const TInputFile byPath = ReadInputFile(source, mp4, aac);
        EXPECT_GT(entry.Duration, 0);
        EXPECT_EQ(entry.Duration, byPath.Duration);
        EXPECT_EQ(entry.Title, byPath.Title);
        EXPECT_EQ(openings, 1);
    }
}

TEST(FileConverter, EncodesInSegmentsFromOneOpening) {
    // Each piece decodes on its own thread, each reading the one opening at its own place.
    ScratchDir dir;
    RunControl control;
    FileConverter converter(control);
    FileConversionRequest request;
    request.source = dir.file("tone.m4a");
    ASSERT_TRUE(QFile::copy(fixture("tone_45s.m4a"), request.source));
    request.settings.format = OutputFormat::Mp3;
    request.settings.segments = 2;
    request.destination = dir.file("tone.mp3");
    FileConversionResult result;
    const int openings =
        openingsOf(request.source, [&] { result = converter.convert(request, {}, tellsLength); });
    ASSERT_EQ(result.outcome, FileConversionResult::Outcome::Converted)
        << result.reason.toStdString();
    ASSERT_EQ(result.segmentsUsed, 2);
    EXPECT_EQ(openings, 1);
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
        const int openings =
            openingsOf(source, [&] { result = converter.convert(request, {}, tellsLength); });
        EXPECT_EQ(result.outcome, FileConversionResult::Outcome::Failed);
        EXPECT_EQ(
            result.reason,
            QStringLiteral("\"%1\" would replace its own source; not converted").arg(destination));
        EXPECT_TRUE(result.warnings.isEmpty());
        EXPECT_EQ(openings, 0);
        EXPECT_EQ(readFile(source), bytes);
        QFile::remove(destination);
    }
}
