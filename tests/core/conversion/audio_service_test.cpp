/*
 * These tests drive the audio service through plain integer handles: open a stream, ask for its
 * format and length, pull 16-bit PCM until it stops, then compare the bytes with what ffmpeg
 * decodes from the same fixture. Exact decoding must match byte for byte, while resampled or
 * remixed output gets a small tolerance. Handle zero stands for a failed open. The read loop
 * empties a stream, so a test that needs the same audio twice opens the file again. Other tests
 * cover seeking, damaged or vanished files, stale handles, threads and a missing output device.
 */
#include "core/audio/audio_service.h"

#include "test_support.h"

#include <QDir>

#include <cctype>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using testsupport::ffmpegDecodeS16;
using testsupport::fixture;

namespace {

// Test names from the fixture's file name.
template <typename Case> std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    // GoogleTest accepts only letters, digits and underscores here and needs each name to be
    // unique. The index ensures that when a file occurs twice: alac16.m4a at index 1 becomes
    // alac16_m4a_1.
    std::string name = info.param.file;
    for (char& c : name) {
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can hold.
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name + "_" + std::to_string(info.index);
}

// Reads a decoding stream to its end the way the writers do: blocks while it is active.
QByteArray readAll(audio::Handle handle, std::uint32_t block = 10240) {
    QByteArray all;
    std::vector<char> buffer(block);
    // Ends on Stopped or on a negative count. A count of 0 from a stream that is still active only
    // leads to another round. A handle that is Stopped from the start, such as 0, gives an empty
    // array.
    while (audio::channelIsActive(handle) != audio::Activity::Stopped) {
        const std::int32_t count = audio::channelGetData(handle, buffer.data(), block);
        if (count < 0)
            break;
        all.append(buffer.data(), count);
    }
    return all;
}

// Largest difference between two 16-bit PCM buffers over their common length.
int maxDifference(const QByteArray& a, const QByteArray& b) {
    // Only the common length is compared and an empty buffer yields 0, so callers need a separate
    // check that enough audio arrived.
    const qsizetype samples = std::min(a.size(), b.size()) / 2;
    int worst = 0;
    for (qsizetype i = 0; i < samples; ++i) {
        std::int16_t x, y;
        std::memcpy(&x, a.constData() + 2 * i, 2);
        std::memcpy(&y, b.constData() + 2 * i, 2);
        // The subtraction is done in int because 32767 minus -32768 is 65535, which 16 bits cannot
        // hold.
        worst = std::max(worst, std::abs(int(x) - int(y)));
    }
    return worst;
}

// Frees the stream when the scope ends, also when a failed ASSERT returns early from the test. A
// zero handle is skipped, so a failed open can be wrapped as well.
struct StreamHandle {
    explicit StreamHandle(audio::Handle h) : handle(h) {}
    ~StreamHandle() {
        if (handle)
            audio::streamFree(handle);
    }
    audio::Handle handle;
};

struct MpegCase {
    const char* file;
    std::uint32_t rate;
    std::uint32_t channels;
    // Counted per channel: 441000 at 44100 Hz is 10 s, whatever the number of channels.
    std::int64_t samples; // what the container says it holds
};

class AudioDecodingExact : public ::testing::TestWithParam<MpegCase> {};

} // namespace

// The container's duration decides where our stream ends. ffmpeg may deliver more after that
// point, so its output only has to be at least as long and to begin with our bytes.
TEST_P(AudioDecodingExact, DeliversFfmpegSamplesEndedAtTheContainerDuration) {
    const MpegCase c = GetParam();
    const QString path = fixture(c.file);
    StreamHandle stream(audio::OpenAudioStream(path, true, false));
    ASSERT_NE(stream.handle, 0u) << c.file;

    audio::ChannelInfo info;
    ASSERT_TRUE(audio::channelGetInfo(stream.handle, &info));
    EXPECT_EQ(info.freq, c.rate);
    EXPECT_EQ(info.chans, c.channels);
    EXPECT_EQ(info.flags & audio::kSample8Bits, 0u);
    EXPECT_TRUE(info.flags & audio::kStreamDecode);
    float rate = 0;
    ASSERT_TRUE(audio::channelGetRate(stream.handle, &rate));
    EXPECT_EQ(rate, float(c.rate));

    // Two bytes per sample and channel: 441000 stereo samples make 1764000 bytes. Length and
    // position are both counted in these decoded bytes.
    const std::int64_t expectedBytes = c.samples * c.channels * 2;
    EXPECT_EQ(audio::channelGetLength(stream.handle), expectedBytes);

    const QByteArray ours = readAll(stream.handle);
    const QByteArray reference = ffmpegDecodeS16(path);
    ASSERT_EQ(ours.size(), expectedBytes);
    ASSERT_GE(reference.size(), ours.size());
    EXPECT_TRUE(ours == reference.left(ours.size())) << "samples differ from ffmpeg's";
    EXPECT_EQ(audio::channelGetPosition(stream.handle), expectedBytes);
    // Reading past the end gives 0, which is distinct from the -1 an unknown handle gets.
    EXPECT_EQ(audio::channelGetData(stream.handle, (void*)reference.constData(), 4096), 0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AudioDecodingExact,
                         ::testing::Values(MpegCase{"aac_stereo_44100.m4a", 44100, 2, 441000},
                                           MpegCase{"alac16.m4a", 44100, 2, 132300},
                                           MpegCase{"alac24.m4a", 44100, 2, 132300},
                                           MpegCase{"mono_22050.m4a", 22050, 1, 88200},
                                           MpegCase{"stereo_48000.m4a", 48000, 2, 240000},
                                           MpegCase{"stereo_96000.m4a", 96000, 2, 192000},
                                           MpegCase{"six_channels.m4a", 48000, 6, 144000}),
                         caseName<MpegCase>);

// Here the whole output must equal ffmpeg's, with nothing cut off the end. The length is asked for
// before the first read, so it cannot come from counting what was delivered.
TEST(AudioDecoding, RawAdtsGivesEveryFrameWithTheLengthKnownUpFront) {
    for (const char* name : {"raw_stereo_44100.aac", "raw_mono_22050.aac", "raw_vbr_48000.aac"}) {
        const QString path = fixture(name);
        StreamHandle stream(audio::OpenAudioStream(path, true, false));
        ASSERT_NE(stream.handle, 0u) << name;
        const std::int64_t length = audio::channelGetLength(stream.handle);
        const QByteArray ours = readAll(stream.handle);
        const QByteArray reference = ffmpegDecodeS16(path);
        EXPECT_EQ(length, ours.size()) << name;
        EXPECT_TRUE(ours == reference) << name << ": " << ours.size() << " vs " << reference.size();
        // Whole ADTS frames of 1024 samples.
        audio::ChannelInfo info;
        audio::channelGetInfo(stream.handle, &info);
        // One frame is 4096 bytes in stereo and 2048 in mono.
        EXPECT_EQ(ours.size() % (1024 * 2 * info.chans), 0) << name;
    }
}

TEST(AudioDecoding, AnythingThatIsNotAudioFailsWithHandleZero) {
    testsupport::ScratchDir scratch;
    QDir(scratch.path()).mkdir("folder.m4a");
    // An ADTS header starts with twelve set bits, so a file full of 0xFF looks like a frame start
    // at nearly every offset without holding a frame.
    testsupport::writeFile(scratch.file("garbage.aac"), QByteArray(5000, '\xff'));
    // Seven bytes are just the size of an ADTS header without checksum, so no audio follows it.
    testsupport::writeFile(scratch.file("half.aac"), QByteArray("\xff\xf1\x50\x80\x02\x1f\xfc", 7));
    const QString paths[] = {fixture("not_audio.m4a"),    fixture("empty.m4a"),
                             scratch.file("folder.m4a"),  scratch.file("missing.m4a"),
                             scratch.file("garbage.aac"), fixture("cover1.png"),
                             scratch.file("half.aac")};
    for (const QString& path : paths) {
        EXPECT_EQ(audio::OpenAudioStream(path, true, false), 0u) << path.toStdString();
        EXPECT_EQ(audio::OpenAudioStream(path, false, false), 0u) << path.toStdString();
    }
}

// Both outcomes are accepted. If the file opens, the read loop must come to an end and may not
// deliver more than the stated length.
TEST(AudioDecoding, ADamagedFileEitherFailsToOpenOrEndsCleanly) {
    StreamHandle stream(audio::OpenAudioStream(fixture("damaged.m4a"), true, false));
    if (stream.handle == 0)
        return;
    const QByteArray data = readAll(stream.handle);
    EXPECT_LE(data.size(), audio::channelGetLength(stream.handle));
}

TEST(AudioDecoding, AFileWhoseExtensionLiesIsReadByTheOtherReader) {
    testsupport::ScratchDir scratch;
    const struct {
        const char* fixture;
        const char* lie;
    } cases[] = {{"aac_stereo_44100.m4a", "song.aac"}, {"raw_stereo_44100.aac", "song.m4a"}};
    for (const auto& c : cases) {
        const QString renamed = scratch.file(c.lie);
        // QFile::copy refuses to overwrite, so the two cases need different target names in the
        // shared folder.
        ASSERT_TRUE(QFile::copy(fixture(c.fixture), renamed));
        StreamHandle truthful(audio::OpenAudioStream(fixture(c.fixture), true, false));
        StreamHandle lying(audio::OpenAudioStream(renamed, true, false));
        ASSERT_NE(lying.handle, 0u) << c.lie;
        EXPECT_EQ(audio::channelGetLength(lying.handle), audio::channelGetLength(truthful.handle));
        EXPECT_TRUE(readAll(lying.handle) == readAll(truthful.handle)) << c.lie;
    }
}

// The first format fixes the byte layout for the whole stream, so all offsets below use 44100 * 4
// = 176400 bytes per second, also in the mono part.
TEST(AudioDecoding, AStreamWhoseFormatChangesMidwayKeepsItsFirstFormatThroughout) {
    // 2 s stereo at 44.1 kHz, then 2 s mono at 22.05 kHz, joined with cat.
    const QString path = fixture("format_change.aac");
    StreamHandle stream(audio::OpenAudioStream(path, true, false));
    ASSERT_NE(stream.handle, 0u);
    audio::ChannelInfo info;
    ASSERT_TRUE(audio::channelGetInfo(stream.handle, &info));
    EXPECT_EQ(info.freq, 44100u);
    EXPECT_EQ(info.chans, 2u);
    const std::int64_t length = audio::channelGetLength(stream.handle);
    const QByteArray ours = readAll(stream.handle);
    EXPECT_EQ(ours.size(), length) << "the length known up front is what is written";
    EXPECT_NEAR(double(ours.size()) / (44100 * 4), 4.1, 0.1);

    // ffmpeg converts the second part the same way: upmixed and resampled to the first format.
    const QByteArray reference = ffmpegDecodeS16(path);
    // The two resamplers may end up to 64 stereo frames apart, which is 256 bytes.
    EXPECT_LE(std::abs(ours.size() - reference.size()), 64 * 4);
    const qsizetype secondPart = 3 * 44100 * 4; // one second into the second recording
    EXPECT_LE(maxDifference(ours.mid(secondPart, 44100 * 4), reference.mid(secondPart, 44100 * 4)),
              64);
    // Against zeros, the largest difference is simply the peak level. This also catches missing
    // audio, for which the comparison above would see two empty buffers or a short one and could
    // pass.
    EXPECT_GT(maxDifference(ours.mid(secondPart, 4000), QByteArray(4000, '\0')), 1000)
        << "the second recording is heard, not silence";
}

// The report is read after the stream has been drained. Its ranges are in seconds, and an endedAt
// of -1 means that the audio did not stop early.
TEST(AudioDecoding, DamageInsideAFileIsSkippedAndFilledWithSilenceSoTheRestKeepsItsTime) {
    const QString path = fixture("damaged_middle.m4a");
    StreamHandle stream(audio::OpenAudioStream(path, true, false));
    ASSERT_NE(stream.handle, 0u);
    const QByteArray ours = readAll(stream.handle);
    EXPECT_EQ(ours.size(), 20 * 44100 * 4) << "the whole 20 s";

    audio::DecodeReport report;
    ASSERT_TRUE(audio::channelGetDecodeReport(stream.handle, &report));
    ASSERT_EQ(report.damaged.size(), 1u);
    const audio::DecodeReport::Range damage = report.damaged.front();
    EXPECT_GT(damage.from, 8.0);
    EXPECT_LT(damage.to, 12.0);
    EXPECT_GT(damage.to - damage.from, 0.1);
    EXPECT_EQ(report.endedAt, -1);
    // The stretch itself is silence; what follows is what ffmpeg decodes there.
    const auto at = [](double seconds) { return qsizetype(seconds * 44100) * 4; };
    // The helper turns seconds into whole 4-byte frames, so 1.5 s becomes 264600. Rounding may put
    // either edge one frame off, so one frame is left out at each end of the range.
    EXPECT_EQ(ours.mid(at(damage.from) + 4, at(damage.to) - at(damage.from) - 8),
              QByteArray(at(damage.to) - at(damage.from) - 8, '\0'));
    // (ffmpeg drops the bad packets without filling their time, and keeps the end padding.)
    const QByteArray reference = ffmpegDecodeS16(path);
    // The last 5 s start at 15 s, well after the damage. They are searched for instead of compared
    // at a fixed offset because ffmpeg's output is shifted there; indexOf gives -1 if they are
    // absent.
    EXPECT_GE(reference.indexOf(ours.right(at(5))), 0);
}

TEST(AudioDecoding, AFileCutShortReportsWhereItsAudioEnds) {
    StreamHandle stream(audio::OpenAudioStream(fixture("cut_short.m4a"), true, false));
    ASSERT_NE(stream.handle, 0u);
    const QByteArray data = readAll(stream.handle);
    audio::DecodeReport report;
    ASSERT_TRUE(audio::channelGetDecodeReport(stream.handle, &report));
    EXPECT_NEAR(report.statedLength, 3.0, 0.05);
    EXPECT_NEAR(report.endedAt, 2.0, 0.05);
    // The reported end must agree with the bytes delivered to within a millisecond, about 44
    // frames.
    EXPECT_NEAR(double(data.size()) / (44100 * 4), report.endedAt, 0.001);

    // A whole file reports nothing.
    StreamHandle whole(audio::OpenAudioStream(fixture("aac_stereo_44100.m4a"), true, false));
    readAll(whole.handle);
    // The same report object is reused, so the call must also replace the values left by the cut
    // file.
    ASSERT_TRUE(audio::channelGetDecodeReport(whole.handle, &report));
    EXPECT_TRUE(report.damaged.empty());
    EXPECT_EQ(report.endedAt, -1);
}

TEST(AudioHandles, UnknownOrFreedHandlesFailEveryCall) {
    const audio::Handle handle = audio::OpenAudioStream(fixture("alac16.m4a"), true, false);
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(audio::streamFree(handle));
    char buffer[16];
    audio::ChannelInfo info;
    // A handle that was valid once, the failure value and a number that no call here returned must
    // all behave alike.
    for (const audio::Handle h : {handle, audio::Handle{0}, audio::Handle{0xDEADBEEF}}) {
        EXPECT_FALSE(audio::streamFree(h));
        EXPECT_FALSE(audio::channelGetInfo(h, &info));
        EXPECT_EQ(audio::channelGetData(h, buffer, sizeof buffer), -1);
        EXPECT_EQ(audio::channelGetLength(h), -1);
        EXPECT_EQ(audio::channelIsActive(h), audio::Activity::Stopped);
        EXPECT_FALSE(audio::channelPlay(h, false));
    }
}

TEST(AudioDecoding, SeekingGivesTheSamplesFromThatPosition) {
    const QString path = fixture("alac16.m4a");
    const QByteArray reference = ffmpegDecodeS16(path);
    StreamHandle stream(audio::OpenAudioStream(path, true, false));
    ASSERT_NE(stream.handle, 0u);
    // The targets are byte offsets of whole frames, 4 bytes each. Each read moves on by 4000
    // bytes, so the order gives a jump forward, one back, one forward and a return to the start.
    for (const std::uint64_t target : {std::uint64_t(4 * 44100), std::uint64_t(4 * 1000),
                                       std::uint64_t(4 * 100000), std::uint64_t(0)}) {
        ASSERT_TRUE(audio::channelSetPosition(stream.handle, target));
        EXPECT_EQ(audio::channelGetPosition(stream.handle), std::int64_t(target));
        char block[4000];
        ASSERT_EQ(audio::channelGetData(stream.handle, block, sizeof block), 4000);
        EXPECT_EQ(QByteArray(block, 4000), reference.mid(qsizetype(target), 4000)) << target;
    }
    EXPECT_DOUBLE_EQ(audio::channelBytes2Seconds(stream.handle, 4 * 44100), 1.0);
}

TEST(AudioDecoding, SeekingBackAfterTheFileWentAwayEndsTheStreamCleanly) {
    testsupport::ScratchDir scratch;
    const QString copy = scratch.file("gone.m4a");
    ASSERT_TRUE(QFile::copy(fixture("alac16.m4a"), copy));
    StreamHandle stream(audio::OpenAudioStream(copy, true, false));
    ASSERT_NE(stream.handle, 0u);
    char block[4096];
    ASSERT_EQ(audio::channelGetData(stream.handle, block, sizeof block), 4096);
    ASSERT_TRUE(QFile::remove(copy));

    // After this failed seek the stream counts as ended: reads return 0 instead of old samples,
    // yet the format learned at opening stays available.
    EXPECT_FALSE(audio::channelSetPosition(stream.handle, 0));
    EXPECT_EQ(audio::channelGetData(stream.handle, block, sizeof block), 0);
    EXPECT_EQ(audio::channelIsActive(stream.handle), audio::Activity::Stopped);
    // A short hop forward afterwards finds no file to decode either.
    EXPECT_FALSE(audio::channelSetPosition(stream.handle, 4 * 44100));
    EXPECT_EQ(audio::channelGetData(stream.handle, block, sizeof block), 0);
    audio::ChannelInfo info;
    ASSERT_TRUE(audio::channelGetInfo(stream.handle, &info));
    EXPECT_EQ(info.chans, 2u);
    EXPECT_EQ(info.freq, 44100u);
}

TEST(AudioDecoding, StreamsDecodeIndependentlyOnSeveralThreads) {
    const QString path = fixture("aac_stereo_44100.m4a");
    QByteArray results[3];
    std::vector<std::thread> threads;
    for (QByteArray& result : results) {
        threads.emplace_back([&result, path] {
            StreamHandle stream(audio::OpenAudioStream(path, true, false));
            // 7777 is no multiple of the 4-byte frame, so blocks end inside a frame and the pieces
            // must still join without loss. Each thread writes only its own result, so no lock is
            // needed.
            result = readAll(stream.handle, 7777);
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(results[0].size(), 441000 * 4);
    EXPECT_TRUE(results[0] == results[1] && results[1] == results[2]);
}

struct MixCase {
    const char* file;
    // The rate and channels are those asked of the mixer, not those of the file.
    std::uint32_t rate;
    std::uint32_t channels;
};

class AudioMixer : public ::testing::TestWithParam<MixCase> {};

TEST_P(AudioMixer, ResamplesAndRemixesLikeFfmpegAndEndsWithItsSource) {
    const MixCase c = GetParam();
    const QString path = fixture(c.file);
    StreamHandle source(audio::OpenAudioStream(path, true, false));
    ASSERT_NE(source.handle, 0u);
    // Declared after the source, so the mixer is freed first.
    StreamHandle mixer(
        audio::mixerStreamCreate(c.rate, c.channels, audio::kStreamDecode | audio::kMixerEnd));
    ASSERT_NE(mixer.handle, 0u);
    ASSERT_TRUE(audio::mixerStreamAddChannel(mixer.handle, source.handle, 0));
    // A source that is already in the mixer is refused.
    EXPECT_FALSE(audio::mixerStreamAddChannel(mixer.handle, source.handle, 0));

    audio::ChannelInfo info;
    ASSERT_TRUE(audio::channelGetInfo(mixer.handle, &info));
    EXPECT_EQ(info.freq, c.rate);
    EXPECT_EQ(info.chans, c.channels);

    const QByteArray ours = readAll(mixer.handle, 102400);
    // The reference: the exact decode, then resampled by the ffmpeg command line.
    testsupport::ScratchDir scratch;
    audio::ChannelInfo sourceInfo;
    audio::channelGetInfo(source.handle, &sourceInfo);
    // The mixer has used up the first stream, so the exact decode needs a fresh one.
    StreamHandle again(audio::OpenAudioStream(path, true, false));
    const QByteArray exact = readAll(again.handle);
    const QString raw = scratch.file("exact.raw");
    testsupport::writeFile(raw, exact);
    // Raw PCM has no header, so the source format stands before -i and the wanted format after it.
    // The final dash sends the result to standard output.
    const auto result = testsupport::run(
        "ffmpeg",
        {"-nostdin", "-loglevel", "error", "-f", "s16le", "-ar", QString::number(sourceInfo.freq),
         "-ac", QString::number(sourceInfo.chans), "-i", raw, "-ar", QString::number(c.rate), "-ac",
         QString::number(c.channels), "-f", "s16le", "-"});
    ASSERT_EQ(result.exitCode, 0) << result.err.constData();
    const qsizetype frame = 2 * c.channels;
    EXPECT_LE(std::abs(ours.size() - result.out.size()), 64 * frame)
        << ours.size() << " vs " << result.out.size();
    // Two steps of a 16-bit sample leave room for rounding only.
    EXPECT_LE(maxDifference(ours, result.out), 2);
    EXPECT_EQ(audio::channelIsActive(mixer.handle), audio::Activity::Stopped);
}

// The cases are a change of rate alone, a downmix alone, both together, and a format that already
// fits.
INSTANTIATE_TEST_SUITE_P(Fixtures, AudioMixer,
                         ::testing::Values(MixCase{"stereo_48000.m4a", 44100, 2},
                                           MixCase{"aac_stereo_44100.m4a", 44100, 1},
                                           MixCase{"mono_22050.m4a", 32000, 2},
                                           MixCase{"alac16.m4a", 44100, 2}),
                         caseName<MixCase>);

// A mixer without the decode flag, with a rate of 0 or with no channels gives handle 0. An unknown
// source is refused by a valid mixer.
TEST(AudioMixer, RefusesPlayingStreamsAndBadFormats) {
    EXPECT_EQ(audio::mixerStreamCreate(44100, 2, 0), 0u);
    EXPECT_EQ(audio::mixerStreamCreate(0, 2, audio::kStreamDecode), 0u);
    EXPECT_EQ(audio::mixerStreamCreate(44100, 0, audio::kStreamDecode), 0u);
    StreamHandle mixer(audio::mixerStreamCreate(44100, 2, audio::kStreamDecode));
    EXPECT_FALSE(audio::mixerStreamAddChannel(mixer.handle, 12345, 0));
}

TEST(AudioOutput, WithoutADevicePlayingStreamsCannotBeMadeButDecodingWorks) {
    // No output device is installed in the core tests.
    EXPECT_FALSE(audio::initOutput());
    EXPECT_EQ(audio::OpenAudioStream(fixture("alac16.m4a"), false, false), 0u);
    StreamHandle stream(audio::OpenAudioStream(fixture("alac16.m4a"), true, false));
    EXPECT_NE(stream.handle, 0u);
    EXPECT_TRUE(audio::versionMatches()) << audio::versionText().toStdString();
}
