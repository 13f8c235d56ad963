// Whether an output from before is a finished one, on real files: a WAV and an MP3 made by
// FFmpeg and LAME from a fixture, whole, shorter (what a stopped run leaves) and cut mid-frame.

#include "core/list/input_file.h"
#include "core/list/output_check.h"

#include "test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <sys/stat.h>

using testsupport::fixture;
using testsupport::ScratchDir;
using testsupport::writeFile;

namespace {

// The fixture converted by the ffmpeg CLI; `seconds` > 0 keeps only that much of it.
QString made(const ScratchDir& dir, const QString& name, double seconds = 0) {
    QStringList args{"-nostdin", "-loglevel", "error", "-y", "-i", fixture("ramp_20s.m4a")};
    if (seconds > 0)
        args << "-t" << QString::number(seconds);
    if (name.endsWith(".mp3"))
        args << "-c:a"
             << "libmp3lame"
             << "-b:a"
             << "128k"
             << "-id3v2_version"
             << "3"
             << "-write_id3v1"
             << "1"
             << "-metadata"
             << "title=A Title";
    const QString path = dir.file(name);
    const auto r = testsupport::run("ffmpeg", args + QStringList{path});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return path;
}

} // namespace

TEST(OutputCheck, OnlyAWholeFileIsAFinishedOutput) {
    ScratchDir dir;
    const double input = AudioLengthSeconds(fixture("ramp_20s.m4a"));
    ASSERT_NEAR(input, 20, 0.1);

    const QString cutMp3 = made(dir, "cut.mp3");
    {
        QFile file(cutMp3);
        ASSERT_TRUE(file.resize(file.size() / 2 + 7)); // mid-frame, its ID3v1 tag gone
    }
    const QString empty = dir.file("empty.mp3");
    ASSERT_TRUE(writeFile(empty, {}));
    const QString junk = dir.file("junk.wav");
    ASSERT_TRUE(writeFile(junk, "RIFF but nothing more of it"));
    const QString dangling = dir.file("dangling.mp3");
    ASSERT_TRUE(QFile::link(dir.file("nowhere.mp3"), dangling));
    const QString folder = dir.file("folder.mp3");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString pipe = dir.file("pipe.wav");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    const struct {
        const char* what;
        QString path;
        double input;
        OutputState expected;
    } cases[] = {
        {"a whole WAV", made(dir, "whole.wav"), input, OutputState::Whole},
        {"a whole MP3 between its tags", made(dir, "whole.mp3"), input, OutputState::Whole},
        {"a WAV of the first half", made(dir, "half.wav", 10), input, OutputState::Cut},
        {"an MP3 a second short", made(dir, "short.mp3", 19), input, OutputState::Cut},
        {"an MP3 cut mid-frame", cutMp3, input, OutputState::Cut},
        {"a file that holds no audio", junk, input, OutputState::Cut},
        {"an input that cannot be measured", junk, -1, OutputState::Whole},
        {"an empty file", empty, input, OutputState::Missing},
        {"a link to nothing", dangling, input, OutputState::Missing},
        {"nothing at all", dir.file("none.mp3"), input, OutputState::Missing},
        {"a folder", folder, input, OutputState::Folder},
        {"a pipe", pipe, input, OutputState::NotRegular},
    };
    for (const auto& c : cases) {
        const OutputFormat format = c.path.endsWith(".wav") ? OutputFormat::Wav : OutputFormat::Mp3;
        EXPECT_EQ(int(CheckOutput(c.path, format, [&c] { return c.input; })), int(c.expected))
            << c.what << ": " << OutputSeconds(c.path, format) << " s";
    }
    EXPECT_NEAR(OutputSeconds(dir.file("half.wav"), OutputFormat::Wav), 10, 0.05);
}

// The input's length as the check reads it (from the metadata where it can) is the length a
// conversion gives, for every kind of input.
TEST(OutputCheck, TellsTheInputsLengthAsAConversionGivesIt) {
    for (const char* name : {"ramp_20s.m4a", "alac16.m4a", "fragmented.m4a", "dash.m4a",
                             "raw_stereo_44100.aac", "book_chapters.m4b"}) {
        const double decoded = AudioLengthSeconds(fixture(name));
        ASSERT_GT(decoded, 0) << name;
        EXPECT_NEAR(InputSeconds(fixture(name)), decoded, kWholeToleranceSeconds / 2) << name;
    }
    EXPECT_EQ(InputSeconds(fixture("not_audio.m4a")), -1);
}
