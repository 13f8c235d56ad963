/*
 * Runs real sources through ConvertToWav and checks both the bytes written and the way a run ends:
 * done, stopped or failed. ffmpeg serves as reference twice: its decoding of the source must match
 * the data behind the 44-byte header, and its decoding of the finished WAV must give those data
 * back. TestRun steers a conversion through stop polls and block events and records progress and
 * errors. A stopped run still has to yield a WAV with correct sizes, while a failed one leaves its
 * destination as it was. The last test takes the header functions alone.
 */
#include "core/conversion/wav_header.h"
#include "core/conversion/wav_writer.h"

#include "conversion/test_run.h"
#include "file_size_limit.h"
#include "test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>

using testsupport::ffmpegDecodeS16;
using testsupport::fixture;
using testsupport::readFile;
using testsupport::ScratchDir;
using testsupport::writeFile;

namespace {

// Reads straight from the pointer with no range check, so the caller must know that four bytes
// follow the offset.
std::uint32_t le32(const QByteArray& bytes, int offset) {
    return qFromLittleEndian<std::uint32_t>(bytes.constData() + offset);
}

std::uint16_t le16(const QByteArray& bytes, int offset) {
    return qFromLittleEndian<std::uint16_t>(bytes.constData() + offset);
}

// Both size fields agree with the file's length.
void expectSizesMatch(const QByteArray& wav) {
    // Keeps the reads below in range. The RIFF size leaves out its own 8 bytes and the data size
    // the whole header: a file of 1044 bytes must hold 1036 and 1000.
    ASSERT_GE(wav.size(), 44);
    EXPECT_EQ(le32(wav, 4), std::uint32_t(wav.size() - 8));
    EXPECT_EQ(le32(wav, 40), std::uint32_t(wav.size() - 44));
}

// samples counts per channel, so 441000 in stereo stand for 441000 * 4 = 1764000 bytes of 16-bit
// data.
struct WavCase {
    const char* file;
    std::uint16_t channels;
    std::uint32_t rate;
    std::int64_t samples; // what the container says it holds
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const WavCase& c, std::ostream* os) {
    *os << c.file;
}

class WavWriterOutput : public ::testing::TestWithParam<WavCase> {};

// GoogleTest takes only letters, digits and underscores in these names, so mono_22050.m4a becomes
// mono_22050_m4a. The cast is needed because isalnum is undefined for a negative char.
std::string fileCaseName(const ::testing::TestParamInfo<WavCase>& info) {
    std::string name = info.param.file;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

} // namespace

TEST_P(WavWriterOutput, HoldsTheHeaderOfTheStreamAndItsExactSamples) {
    const WavCase c = GetParam();
    ScratchDir dir;
    const QString out = dir.file("out.wav");
    // An existing, longer file is replaced, not overwritten in part.
    ASSERT_TRUE(writeFile(out, QByteArray(8 << 20, 'x')));

    TestRun run;
    ASSERT_EQ(ConvertToWav(run, fixture(c.file), out), WriteResult::Done);
    EXPECT_TRUE(run.errors.isEmpty());

    const QByteArray wav = readFile(out);
    expectSizesMatch(wav);
    const std::uint16_t align = c.channels * 2;
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(wav, 16), 16u);
    EXPECT_EQ(le16(wav, 20), 1);
    EXPECT_EQ(le16(wav, 22), c.channels);
    EXPECT_EQ(le32(wav, 24), c.rate);
    EXPECT_EQ(le32(wav, 28), c.rate * align);
    EXPECT_EQ(le16(wav, 32), align);
    EXPECT_EQ(le16(wav, 34), 16);
    EXPECT_EQ(wav.mid(36, 4), "data");

    const QByteArray data = wav.mid(44);
    EXPECT_EQ(data.size(), c.samples * align);
    // The reference is cut to the container's count, so anything ffmpeg decodes beyond it must not
    // appear in the WAV.
    EXPECT_TRUE(data == ffmpegDecodeS16(fixture(c.file)).left(c.samples * align))
        << "the WAV data are not the decoded samples";
    // An independent reader takes the file as we wrote it.
    EXPECT_TRUE(ffmpegDecodeS16(out) == data);

    ASSERT_FALSE(run.percents.empty());
    EXPECT_TRUE(std::is_sorted(run.percents.begin(), run.percents.end()));
    EXPECT_EQ(run.percents.back(), 100);
    // Progress is reported once per block, so equal counts also rule out an extra poll after the
    // last block.
    EXPECT_EQ(run.checks, int(run.percents.size())) << "one stop poll per block";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, WavWriterOutput,
                         ::testing::Values(WavCase{"mono_22050.m4a", 1, 22050, 88200},
                                           WavCase{"aac_stereo_44100.m4a", 2, 44100, 441000},
                                           WavCase{"stereo_96000.m4a", 2, 96000, 192000},
                                           WavCase{"six_channels.m4a", 6, 48000, 144000},
                                           WavCase{"alac24.m4a", 2, 44100, 132300}),
                         fileCaseName);

// The stop poll answering "stop", and the Convert command marking the run stopped meanwhile.
TEST(WavWriterStop, AStopLeavesAValidShorterWavOfTheBlocksReadSoFar) {
    const QString source = fixture("aac_stereo_44100.m4a");
    const QByteArray reference = ffmpegDecodeS16(source);
    // Both ways must end after the same three blocks. With stopAtCheck = 4 the fourth poll itself
    // turns to stop; with idleAtEvents = 3 the third block's event sets the flag and the next poll
    // finds it.
    for (const bool byPoll : {true, false}) {
        SCOPED_TRACE(byPoll ? "stop poll" : "run marked stopped");
        ScratchDir dir;
        const QString out = dir.file("out.wav");
        TestRun run;
        if (byPoll)
            run.stopAtCheck = 4; // three blocks read
        else
            run.idleAtEvents = 3; // after the third block
        EXPECT_EQ(ConvertToWav(run, source, out), WriteResult::Stopped);
        EXPECT_TRUE(run.stopped);

        const QByteArray wav = readFile(out);
        expectSizesMatch(wav);
        // Three blocks of 10240 bytes are 30720 bytes, or 7680 stereo samples, and they must be
        // the first ones of the full decoding.
        EXPECT_EQ(wav.size() - 44, 3 * 10240);
        EXPECT_TRUE(wav.mid(44) == reference.left(3 * 10240));
        EXPECT_TRUE(ffmpegDecodeS16(out) == wav.mid(44));
    }
}

// The failure shows as WriteResult::Failed. Each source is tried against a name that does not
// exist, which must stay that way, and against an existing file, whose content must survive.
TEST(WavWriterFailure, ASourceThatCannotBeDecodedGivesMinusOneAndLeavesTheDestinationAlone) {
    ScratchDir dir;
    for (const QString& source :
         {fixture("not_audio.m4a"), fixture("empty.m4a"), dir.file("missing.m4a")}) {
        SCOPED_TRACE(source.toStdString());
        const QString fresh = dir.file("fresh.wav");
        const QString existing = dir.file("existing.wav");
        ASSERT_TRUE(writeFile(existing, "earlier output"));
        TestRun run;
        EXPECT_EQ(ConvertToWav(run, source, fresh), WriteResult::Failed);
        EXPECT_FALSE(QFileInfo::exists(fresh));
        EXPECT_EQ(ConvertToWav(run, source, existing), WriteResult::Failed);
        EXPECT_EQ(readFile(existing), "earlier output");
    }
}

TEST(WavWriterFailure, ADamagedSourceEndsCleanly) {
    ScratchDir dir;
    const QString out = dir.file("out.wav");
    TestRun run;
    // Either outcome is accepted, as a decoder may get through the damage or give up. What counts
    // is that a finished file has matching sizes and that otherwise nothing stands at the
    // destination.
    const WriteResult result = ConvertToWav(run, fixture("damaged.m4a"), out);
    if (result == WriteResult::Done)
        expectSizesMatch(readFile(out));
    else
        EXPECT_FALSE(QFileInfo::exists(out));
}

TEST(WavWriterFailure, AFileThatCannotBeWrittenIsReportedWithItsNameAndReason) {
    ScratchDir dir;
    ASSERT_TRUE(writeFile(dir.file("plain"), "a file, not a folder"));
    const QString source = fixture("aac_stereo_44100.m4a");
    struct Case {
        QString destination;
        rlim_t sizeLimit; // 0: none
    };
    // Three different obstacles: a plain file where a folder is needed, a folder that cannot be
    // made under /proc, and a limit of 100000 bytes that is hit midway, since the full WAV would
    // take 1764044.
    for (const Case& c :
         {Case{dir.file("plain/out.wav"), 0}, Case{"/proc/quenby-no-such-folder/out.wav", 0},
          Case{dir.file("too-large.wav"), 100000}}) {
        SCOPED_TRACE(c.destination.toStdString());
        TestRun run;
        WriteResult result;
        if (c.sizeLimit) {
            testsupport::FileSizeLimit limit(c.sizeLimit);
            result = ConvertToWav(run, source, c.destination);
        } else {
            result = ConvertToWav(run, source, c.destination);
        }
        EXPECT_EQ(result, WriteResult::Failed);
        EXPECT_FALSE(QFileInfo::exists(c.destination)) << "a partial file was left";
        ASSERT_EQ(run.errors.size(), 1);
        EXPECT_TRUE(run.errors[0].contains(c.destination)) << run.errors[0].toStdString();
        // The message holds the path, so more than 20 further characters are taken as a sign that
        // a reason is given with it.
        EXPECT_GT(run.errors[0].size(), c.destination.size() + 20) << "no reason given";
    }
}

TEST(WavWriterFailure, ADestinationThatIsTheSourceItselfIsRefused) {
    ScratchDir dir;
    const QString source = dir.file("song.m4a");
    ASSERT_TRUE(QFile::copy(fixture("alac16.m4a"), source));
    ASSERT_TRUE(QFile::link(source, dir.file("link.wav")));
    const QByteArray original = readFile(source);
    for (const QString& destination : {source, dir.file("link.wav")}) {
        TestRun run;
        EXPECT_EQ(ConvertToWav(run, source, destination), WriteResult::Failed);
        EXPECT_EQ(run.errors.size(), 1);
        EXPECT_TRUE(readFile(source) == original);
    }
}

TEST(WavSizes, SizesBeyondThirtyTwoBitsAreHeldAtTheMaximumInsteadOfWrapping) {
    ScratchDir dir;
    struct Case {
        qint64 fileSize;
        std::uint32_t riff, data;
    };
    const qint64 fourGib = qint64(1) << 32;
    // RIFF holds the size less 8, data the size less 44. At 4 GiB + 7 the RIFF value is exactly
    // 0xFFFFFFFF and the data size still fits; at 4 GiB + 44 the data size would be 2^32, which
    // would wrap to 0, and is held at the maximum.
    for (const Case& c :
         {Case{44 + 1000, 1036, 1000},
          Case{fourGib + 7, 0xFFFFFFFF, std::uint32_t(fourGib + 7 - 44)},
          Case{fourGib + 44, 0xFFFFFFFF, 0xFFFFFFFF}, Case{5 * fourGib, 0xFFFFFFFF, 0xFFFFFFFF}}) {
        SCOPED_TRACE(std::to_string(c.fileSize));
        QFile file(dir.file("sizes.wav"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
        ASSERT_EQ(file.write(makeWavHeader(WavFormat{})), 44);
        // The size is passed as a number, so 20 GiB can be tested with a file of only 44 bytes.
        ASSERT_TRUE(writeWavSizes(file, c.fileSize));
        file.close();
        const QByteArray header = readFile(file.fileName());
        EXPECT_EQ(le32(header, 4), c.riff);
        EXPECT_EQ(le32(header, 40), c.data);
    }
}
