/*
 * Encodes fixture audio with EncodeToMp3 and judges the result from the finished file, not from
 * what the encoder says of itself. Two independent readers do this: walkMp3Frames reads the frame
 * headers, and mpg123 decodes the samples. A TestRun goes into each encoding and records stop
 * checks, percents and errors; it can also stop the run or call back while it works. Its counts
 * are compared as absolute numbers, so every encoding gets a fresh one. The length checks share
 * one sum: input samples plus LAME's 576 of delay, with at most three frames of room above that.
 */
#include "core/conversion/mp3_encoder.h"

#include "conversion/mp3_frames.h"
#include "conversion/test_run.h"
#include "core/conversion/pending_output.h"
#include "file_size_limit.h"
#include "test_support.h"

#include <QFileInfo>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>

using testsupport::fixture;
using testsupport::readFile;
using testsupport::ScratchDir;
using testsupport::writeFile;

namespace {

// Samples per channel that mpg123 decodes from a file; -1 when it fails.
qint64 mpg123Samples(const QString& path, int channels) {
    // With -s mpg123 writes the decoded samples to standard output as raw 16-bit values without a
    // header, so the output's size alone gives the count.
    const auto result = testsupport::run("mpg123", {"-q", "-s", path});
    if (result.exitCode != 0)
        return -1;
    // Two bytes per sample and channel: 1764000 bytes of stereo are 441000 samples per channel.
    return result.out.size() / (2 * channels);
}

// Every byte of an untagged MP3 is a frame with the same settings; returns the frames.
std::vector<Mp3Frame> expectWholeFrames(const QByteArray& mp3) {
    // The walk stops at the first bytes that are no complete layer III frame, so a tag, stray
    // bytes or a cut last frame all leave its end short of the file's size.
    const Mp3FrameWalk walk = walkMp3Frames(mp3);
    EXPECT_EQ(walk.end, mp3.size()) << "bytes that are not MP3 frames";
    EXPECT_FALSE(walk.frames.empty());
    for (const Mp3Frame& f : walk.frames) {
        EXPECT_TRUE(f.copyright && f.original);
        EXPECT_FALSE(f.crc || f.privateBit);
        EXPECT_EQ(f.emphasis, 0);
        EXPECT_EQ(f.bitrate, walk.frames.front().bitrate) << "not a constant bitrate";
        EXPECT_EQ(f.mode, walk.frames.front().mode);
    }
    return walk.frames;
}

// One encoding: a fixture with its known rate and length per channel, the settings asked for, and
// what the frame headers must then say. Asked and written values are kept apart because modes are
// numbered differently in the two places and LAME may lower the rate.
struct FrameCase {
    const char* source;
    int sourceRate;
    qint64 sourceSamples;
    int bitrate, rate, mode;       // asked for
    int version, outRate, outMode; // what the frames must say
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.source << " " << c.bitrate << "k " << c.rate << " Hz mode " << c.mode;
}

class Mp3EncoderFrames : public ::testing::TestWithParam<FrameCase> {};

// GoogleTest accepts only letters, digits and underscores here and needs each name to be unique,
// for example from44100_128k_44100Hz_mode1. A new case that differs only in its fixture's name
// would collide.
std::string frameCaseName(const ::testing::TestParamInfo<FrameCase>& info) {
    const FrameCase& c = info.param;
    return "from" + std::to_string(c.sourceRate) + "_" + std::to_string(c.bitrate) + "k_" +
           std::to_string(c.rate) + "Hz_mode" + std::to_string(c.mode);
}

} // namespace

TEST_P(Mp3EncoderFrames, CarryTheSettingsAndHoldTheWholeInput) {
    const FrameCase c = GetParam();
    ScratchDir dir;
    const QString out = dir.file("out.mp3");
    TestRun run;
    ASSERT_EQ(EncodeToMp3(run, fixture(c.source), out, c.bitrate, c.rate, c.mode, 100),
              WriteResult::Done);
    EXPECT_TRUE(run.errors.isEmpty());

    const std::vector<Mp3Frame> frames = expectWholeFrames(readFile(out));
    // The helper's own checks do not end the test, so an empty list has to stop here, before
    // front() is called.
    ASSERT_FALSE(frames.empty());
    const Mp3Frame& first = frames.front();
    EXPECT_EQ(first.version, c.version);
    EXPECT_EQ(first.sampleRate, c.outRate);
    EXPECT_EQ(first.bitrate, c.bitrate);
    EXPECT_EQ(first.mode, c.outMode);

    // The whole input, behind LAME's delay of 576 samples, padded to whole frames.
    const qint64 input = c.sourceSamples * c.outRate / c.sourceRate;
    // For 441000 samples at an unchanged 44100 Hz the bounds are 441576 and 445032, which 384 to
    // 386 frames of 1152 samples meet. At 22050 Hz the input counts as 220500 samples and a frame
    // holds 576.
    const qint64 encoded = qint64(frames.size()) * first.samples;
    EXPECT_GE(encoded, input + 576);
    EXPECT_LE(encoded, input + 576 + 3 * first.samples);
    // Frame mode 3 is mono; the other three, dual channel included, decode to two channels.
    EXPECT_EQ(mpg123Samples(out, first.mode == 3 ? 1 : 2), encoded);

    ASSERT_FALSE(run.percents.empty());
    EXPECT_TRUE(std::is_sorted(run.percents.begin(), run.percents.end()));
    EXPECT_EQ(run.percents.back(), 100);
}

// The expected version follows the output rate: 44100 and 48000 Hz are MPEG-1, 22050 and 16000 Hz
// MPEG-2, and 8000 Hz MPEG-2.5, written as 25.
INSTANTIATE_TEST_SUITE_P(
    Settings, Mp3EncoderFrames,
    ::testing::Values(
        // mode: 0 mono, 1 stereo, 2 joint stereo, 3 dual channel; frame modes: 3, 0, 1, 2
        FrameCase{"aac_stereo_44100.m4a", 44100, 441000, 128, 44100, 1, 1, 44100, 0},
        FrameCase{"aac_stereo_44100.m4a", 44100, 441000, 64, 22050, 0, 2, 22050, 3},
        FrameCase{"stereo_48000.m4a", 48000, 240000, 192, 44100, 2, 1, 44100, 1},
        FrameCase{"mono_22050.m4a", 22050, 88200, 320, 48000, 3, 1, 48000, 2},
        // The output rate is LAME's choice: at 32 kbit/s it lowers 44100 Hz to 16000 Hz.
        FrameCase{"aac_stereo_44100.m4a", 44100, 441000, 32, 44100, 1, 2, 16000, 0},
        FrameCase{"mono_22050.m4a", 22050, 88200, 8, 8000, 0, 25, 8000, 3}),
    frameCaseName);

TEST(Mp3EncoderPercent, EncodesOnlyTheShareAskedFor) {
    // 10 s of stereo: 1764000 bytes. Half is 882000; reading stops after the 9th read of 102400.
    struct Case {
        double percent;
        int reads;
    };
    for (const Case c : {Case{0, 0}, Case{50, 9}}) {
        SCOPED_TRACE(c.percent);
        ScratchDir dir;
        const QString out = dir.file("out.mp3");
        TestRun run;
        ASSERT_EQ(EncodeToMp3(run, fixture("aac_stereo_44100.m4a"), out, 128, 44100, 1, c.percent),
                  WriteResult::Done);
        // There is one stop check per read, so the count of checks shows how many reads were made.
        EXPECT_EQ(run.checks, c.reads);
        const QByteArray mp3 = readFile(out);
        // A stereo 16-bit sample takes 4 bytes: nine reads give 230400 samples per channel, so 201
        // to 203 frames pass below.
        const qint64 input = c.reads * 102400 / 4;
        // With nothing read the file may hold no frame at all, which expectWholeFrames would
        // reject, and there is no last percent to look at. This case therefore has its own checks
        // and leaves the loop early.
        if (c.reads == 0) {
            // Only what the encoder gives at its end.
            EXPECT_EQ(walkMp3Frames(mp3).end, mp3.size());
            EXPECT_LE(walkMp3Frames(mp3).frames.size(), 2u);
            EXPECT_TRUE(run.percents.empty());
            continue;
        }
        const qint64 encoded = qint64(expectWholeFrames(mp3).size()) * 1152;
        EXPECT_GE(encoded, input + 576);
        EXPECT_LE(encoded, input + 576 + 3 * 1152);
        EXPECT_EQ(run.percents.back(), 100);
    }
}

// Both ways of stopping must end alike: the result is Stopped, and the three reads already encoded
// are flushed into whole frames that decode to their full length.
TEST(Mp3EncoderStop, AStopLeavesAShorterPlayableMp3) {
    for (const bool byPoll : {true, false}) {
        SCOPED_TRACE(byPoll ? "stop poll" : "run marked stopped");
        ScratchDir dir;
        const QString out = dir.file("out.mp3");
        TestRun run;
        if (byPoll)
            run.stopAtCheck = 4; // three reads encoded
        else
            run.idleAtEvents = 3;
        EXPECT_EQ(EncodeToMp3(run, fixture("aac_stereo_44100.m4a"), out, 128, 44100, 1, 100),
                  WriteResult::Stopped);
        EXPECT_TRUE(run.stopped);
        const qint64 encoded = qint64(expectWholeFrames(readFile(out)).size()) * 1152;
        // Three reads are 76800 samples per channel, so 68 to 70 frames pass.
        const qint64 input = 3 * 102400 / 4;
        EXPECT_GE(encoded, input + 576);
        EXPECT_LE(encoded, input + 576 + 3 * 1152);
        EXPECT_EQ(mpg123Samples(out, 2), encoded);
    }
}

TEST(Mp3EncoderFlush, AFileWrittenInManyPiecesEqualsOneWrittenAtOnce) {
    ScratchDir dir;
    const QString source = fixture("aac_stereo_44100.m4a");
    struct Piece {
        QString path;
        std::size_t threshold;
        // Stays -1 if the third event never comes, which fails the size checks after the loop.
        qint64 sizeDuringRun = -1; // the file's size while the encoder still runs
    };
    // Ten seconds at 64 kbit/s make about 80000 bytes, so the 16 MiB threshold is never reached,
    // while a threshold of 1 is passed by the first bytes encoded.
    Piece pieces[] = {{dir.file("whole.mp3"), kMp3WriteThreshold},
                      {dir.file("pieces.mp3"), 1},
                      {dir.file("some-pieces.mp3"), 16 * 1024 * 1024}};
    for (Piece& piece : pieces) {
        TestRun run;
        PendingOutput output(piece.path);
        // Looks at the output in the middle of the run, at the third event. The hook refers to
        // this pass's output and piece, so it must not outlive them.
        run.onEvents = [&] {
            if (run.events == 3) {
                piece.sizeDuringRun = output.file().size();
                EXPECT_FALSE(QFileInfo::exists(piece.path)) << "the destination before the end";
            }
        };
        const WriteResult result =
            EncodeToMp3(run, source, output, 64, 22050, 0, 100, piece.threshold);
        // The destination is complete only after finish(), which takes the encoder's result; the
        // files are compared after that.
        ASSERT_EQ(output.finish(run, result), WriteResult::Done);
    }
    EXPECT_EQ(pieces[0].sizeDuringRun, 0) << "a small file is written at the end in one piece";
    EXPECT_GT(pieces[1].sizeDuringRun, 0) << "the small threshold did not write in pieces";
    const QByteArray whole = readFile(pieces[0].path);
    ASSERT_FALSE(whole.isEmpty());
    for (const Piece& piece : pieces)
        EXPECT_TRUE(readFile(piece.path) == whole) << piece.path.toStdString();
}

TEST(Mp3EncoderFailure, BadArgumentsOrSourcesFailBeforeWritingAnything) {
    ScratchDir dir;
    const QString good = fixture("aac_stereo_44100.m4a");
    struct Case {
        QString source;
        int mode;
        double percent;
    };
    // The first three cases have a bad source. The others use a good one with a mode outside 0 to
    // 3 or a percentage outside 0 to 100.
    for (const Case& c :
         {Case{dir.file("missing.m4a"), 1, 100}, Case{fixture("not_audio.m4a"), 1, 100},
          Case{fixture("empty.m4a"), 0, 100}, Case{good, 4, 100}, Case{good, -1, 100},
          Case{good, 1, 100.5}, Case{good, 1, -1}}) {
        SCOPED_TRACE(c.source.toStdString() + " mode " + std::to_string(c.mode) + " percent " +
                     std::to_string(c.percent));
        const QString out = dir.file("out.mp3");
        TestRun run;
        EXPECT_EQ(EncodeToMp3(run, c.source, out, 128, 44100, c.mode, c.percent),
                  WriteResult::Failed);
        EXPECT_FALSE(QFileInfo::exists(out));
        EXPECT_EQ(run.checks, 0);
    }
}

TEST(Mp3EncoderFailure, AFileThatCannotBeWrittenIsReportedAndNotLeftBehind) {
    ScratchDir dir;
    ASSERT_TRUE(writeFile(dir.file("plain"), "a file, not a folder"));
    struct Case {
        QString destination;
        rlim_t sizeLimit; // 0: none
        std::size_t threshold;
    };
    // The first destination has a plain file where its folder should be. The other two hit the
    // size limit, since ten seconds at 128 kbit/s need about 160000 bytes; with a threshold of 1
    // the writing starts while encoding is still under way.
    for (const Case& c : {Case{dir.file("plain/out.mp3"), 0, kMp3WriteThreshold},
                          Case{dir.file("at-the-end.mp3"), 50000, kMp3WriteThreshold},
                          Case{dir.file("half-way.mp3"), 50000, 1}}) {
        SCOPED_TRACE(c.destination.toStdString());
        TestRun run;
        WriteResult result;
        {
            // Holds a limit only when the case asks for one, and only for the encoding: the block
            // ends before the results are checked.
            std::optional<testsupport::FileSizeLimit> limit;
            if (c.sizeLimit)
                limit.emplace(c.sizeLimit);
            result = EncodeToMp3(run, fixture("aac_stereo_44100.m4a"), c.destination, 128, 44100, 1,
                                 100, c.threshold);
        }
        EXPECT_EQ(result, WriteResult::Failed);
        EXPECT_FALSE(QFileInfo::exists(c.destination)) << "a partial file was left";
        ASSERT_EQ(run.errors.size(), 1);
        EXPECT_TRUE(run.errors[0].contains(c.destination)) << run.errors[0].toStdString();
        // The message must be over 20 characters longer than the path it names, so the path alone
        // does not pass as a reason.
        EXPECT_GT(run.errors[0].size(), c.destination.size() + 20) << "no reason given";
    }
}
