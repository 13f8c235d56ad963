// Pieces of one MP3 stream, encoded apart, joined with their bit reservoirs mended: every frame
// decodes from its own encoder's data, checked with ffmpeg's decoder.
#include "core/conversion/mp3_piece_encoder.h"
#include "core/conversion/mp3_seam_join.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using testsupport::ScratchDir;

namespace {

constexpr int kRate = 44100;
constexpr std::size_t kFrame = 1152;

// Stereo audio that keeps LAME's reservoir busy: a sweep and bursts of noise.
std::vector<std::int16_t> testAudio(std::size_t frames) {
    std::vector<std::int16_t> pcm;
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < frames * kFrame; ++i) {
        const double t = double(i) / kRate;
        seed = seed * 1664525u + 1013904223u;
        const double noise =
            (double(seed >> 16) / 65536.0 - 0.5) * (std::sin(7 * t) > 0.3 ? 0.6 : 0.02);
        const double tone = 0.4 * std::sin(2 * M_PI * (200 + 400 * t) * t);
        pcm.push_back(std::int16_t(32767 * 0.8 * (tone + noise)));
        pcm.push_back(std::int16_t(32767 * 0.8 * (0.5 * tone - noise)));
    }
    return pcm;
}

std::vector<std::uint8_t> encodeFrom(const std::vector<std::int16_t>& pcm,
                                     std::int64_t firstFrame) {
    Mp3PieceEncoder encoder;
    EXPECT_TRUE(encoder.open(kRate, 2, 1, 128));
    const std::size_t skip = std::size_t(firstFrame) * kFrame * 2;
    EXPECT_TRUE(encoder.encode(pcm.data() + skip, pcm.size() - skip));
    EXPECT_TRUE(encoder.finish());
    return encoder.bytes();
}

QByteArray decode(const ScratchDir& dir, std::span<const std::uint8_t> mp3, const char* name) {
    const QString path = dir.file(name);
    EXPECT_TRUE(testsupport::writeFile(
        path, QByteArray(reinterpret_cast<const char*>(mp3.data()), qsizetype(mp3.size()))));
    return testsupport::ffmpegDecodeS16(path);
}

} // namespace

double rms(const QByteArray& pcm, qsizetype from, qsizetype to, const QByteArray* minus = nullptr) {
    double sum = 0;
    for (qsizetype i = from; i < to; i += 2) {
        auto at = [i](const QByteArray& bytes) {
            return double(std::int16_t(std::uint8_t(bytes[i]) | std::uint8_t(bytes[i + 1]) << 8));
        };
        const double value = at(pcm) - (minus ? at(*minus) : 0);
        sum += value * value;
    }
    return std::sqrt(sum / double((to - from) / 2));
}

// The later piece starts a few frames before its share, with an empty reservoir, so no frame
// of the two pieces agrees. Seamed at frame 132, the later piece's first frame borrows bytes
// that must go into the tail of the earlier piece's last frame; seamed at 121, the earlier piece
// left less room than the later one borrows, so the main data of the frames after the seam moves
// later and their main_data_begin is rewritten.
TEST(Mp3SeamJoin, FramesOnBothSidesOfASeamDecodeAsTheirOwnEncoderMadeThem) {
    ScratchDir dir;
    const std::vector<std::int16_t> pcm = testAudio(300);
    const std::vector<std::uint8_t> wholeBytes = encodeFrom(pcm, 0);
    const Mp3Piece whole{wholeBytes, 0, 0};
    const QByteArray wholePcm = decode(dir, whole.bytes, "whole.mp3");
    const struct {
        std::int64_t first;
        std::int64_t share;
    } cases[] = {{130, 132}, {98, 121}};
    for (const auto [first, share] : cases) {
        const std::vector<std::uint8_t> laterBytes = encodeFrom(pcm, first);
        const Mp3Piece later{laterBytes, first, share};
        std::vector<std::uint8_t> joined;
        std::vector<Mp3Seam> seams;
        ASSERT_TRUE(JoinMp3Pieces({whole, later}, 8, joined, &seams));
        ASSERT_EQ(seams.size(), 1u);
        EXPECT_EQ(seams[0].frame, share);
        EXPECT_FALSE(seams[0].identical);
        // Written out a frame at a time, as far as later frames' main data cannot reach: the
        // same bytes as joined whole.
        Mp3Join join;
        ASSERT_TRUE(join.plan({whole, later}, 8));
        std::vector<std::uint8_t> streamed;
        std::size_t batches = 0;
        ASSERT_TRUE(join.write(
            [&](const std::uint8_t* bytes, std::size_t size) {
                streamed.insert(streamed.end(), bytes, bytes + size);
                return ++batches > 0;
            },
            1));
        EXPECT_GT(batches, 200u);
        EXPECT_TRUE(streamed == joined) << share;

        const QByteArray laterPcm = decode(dir, later.bytes, "later.mp3");
        const QByteArray joinedPcm = decode(dir, joined, "joined.mp3");
        ASSERT_EQ(joinedPcm.size(), wholePcm.size()) << "the serial encoding's length";
        const qsizetype frameBytes = kFrame * 4;
        const qsizetype seam = share * frameBytes;
        // Before the seam: the first piece's frames; from two frames after it (the decoder's
        // overlap has passed): the later piece's, sample for sample.
        EXPECT_TRUE(joinedPcm.left(seam) == wholePcm.left(seam)) << share;
        const qsizetype after = seam + 2 * frameBytes;
        const QByteArray laterAligned = QByteArray(first * frameBytes, '\0') + laterPcm;
        EXPECT_TRUE(joinedPcm.mid(after) == laterAligned.mid(after)) << share;
        // The seam's own frames decode from the later piece's data: close to its decoding,
        // far below the signal (a frame decoded from wrong bytes is noise or silence).
        const double signal = rms(laterAligned, seam, after);
        const double error = rms(joinedPcm, seam, after, &laterAligned);
        EXPECT_LT(error, signal / 30) << share << ": " << error << " against " << signal;
    }
}

TEST(Mp3SeamJoin, RefusesWhatIsNoLayerThreeStream) {
    std::vector<std::uint8_t> out;
    const std::vector<std::uint8_t> junk(4000, 0x55);
    const Mp3Piece noise{junk, 0, 0};
    EXPECT_FALSE(JoinMp3Pieces({noise}, 8, out));
    EXPECT_FALSE(JoinMp3Pieces({}, 8, out));
}
