/*
 * Builds and completes the Info frame that opens an MP3 stream. MakeInfoFrame writes what the
 * format tells and leaves the totals and checksums zero; SetInfoTotals fills those in once the
 * stream has been counted, finding the fields from the frame's own header. LameInfoFrameFits tells
 * whether the stream's bitrate gives a frame large enough, and Mp3Crc16 serves the tag's checksum.
 */
#include "core/conversion/mp3_info_frame.h"

#include <lame/lame.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace {

constexpr int kBitrates1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr int kBitrates2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};

// The Xing header: "Info", flags, frames, bytes, 100 seek points, quality.
constexpr std::size_t kXingSize = 120;
// The LAME extension behind it, and where its fields lie.
constexpr std::size_t kLameSize = 36;
// Byte offsets from the start of the LAME extension, not of the frame.
constexpr std::size_t kDelayAt = 21;
constexpr std::size_t kMusicLengthAt = 28;
constexpr std::size_t kMusicCrcAt = 32;
constexpr std::size_t kTagCrcAt = 34;

bool mpeg1(int rate) {
    return rate >= 32000;
}

std::size_t sideInfoSize(bool isMpeg1, bool mono) {
    return isMpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
}

std::size_t frameSize(int rate, int kbps) {
    return std::size_t((mpeg1(rate) ? 144 : 72) * kbps * 1000 / rate);
}

std::size_t headersSize(const Mp3InfoFormat& format) {
    return 4 + sideInfoSize(mpeg1(format.sampleRate), format.mono) + kXingSize + kLameSize;
}

void putBe(std::uint8_t* at, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        at[i] = std::uint8_t(value);
}

// Where the Xing header of a frame starts, from its header's version and channel mode.
std::size_t xingOffset(const std::vector<std::uint8_t>& frame) {
    if (frame.size() < 4 || frame[0] != 0xFF || (frame[1] & 0xE0) != 0xE0)
        return 0;
    const bool isMpeg1 = ((frame[1] >> 3) & 3) == 3;
    const bool crc = (frame[1] & 1) == 0;
    const bool mono = (frame[3] >> 6) == 3;
    return 4 + (crc ? 2 : 0) + sideInfoSize(isMpeg1, mono);
}

} // namespace

// Bit-reflected CRC-16, taken a byte at a time from a table built on first use. Passing the
// previous result as `crc` continues it, so two pieces give the same value as one run over both.
std::uint16_t Mp3Crc16(const std::uint8_t* data, std::size_t size, std::uint16_t crc) {
    static const auto table = [] {
        std::array<std::uint16_t, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            unsigned value = i;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1) ? (value >> 1) ^ 0xA001 : value >> 1;
            t[i] = std::uint16_t(value);
        }
        return t;
    }();
    for (std::size_t i = 0; i < size; ++i)
        crc = std::uint16_t((crc >> 8) ^ table[(crc ^ data[i]) & 0xFF]);
    return crc;
}

bool SetInfoTotals(std::vector<std::uint8_t>& frame, const Mp3InfoTotals& totals) {
    const std::size_t xing = xingOffset(frame);
    if (xing == 0 || xing + kXingSize + kLameSize > frame.size())
        return false;
    std::uint8_t* x = frame.data() + xing;
    std::uint8_t* lame = x + kXingSize;
    if ((std::memcmp(x, "Info", 4) != 0 && std::memcmp(x, "Xing", 4) != 0) ||
        std::memcmp(lame, "LAME", 4) != 0)
        return false;
    putBe(x + 8, totals.frames, 4);
    putBe(x + 12, totals.bytes, 4);
    // Two 12-bit values share three bytes, hence the clamp to 4095: delay 576 and padding 1000 are
    // stored as 24 03 E8 in hexadecimal.
    putBe(lame + kDelayAt,
          (std::uint32_t(std::clamp(totals.delay, 0, 4095)) << 12) |
              std::uint32_t(std::clamp(totals.padding, 0, 4095)),
          3);
    putBe(lame + kMusicLengthAt, totals.bytes, 4);
    putBe(lame + kMusicCrcAt, totals.musicCrc, 2);
    // The checksum covers the frame up to its own field, 190 bytes for MPEG-1 stereo without CRC,
    // so it has to come after the other fields are set.
    const std::size_t covered = xing + kXingSize + kTagCrcAt;
    putBe(lame + kTagCrcAt, Mp3Crc16(frame.data(), covered), 2);
    return true;
}

bool LameInfoFrameFits(const Mp3InfoFormat& format) {
    return frameSize(format.sampleRate, format.bitrate) >= headersSize(format);
}

std::vector<std::uint8_t> MakeInfoFrame(const Mp3InfoFormat& format) {
    const int rate = format.sampleRate;
    const bool isMpeg1 = mpeg1(rate);
    const int* bitrates = isMpeg1 ? kBitrates1 : kBitrates2;
    // Takes the lowest bitrate whose frame holds the headers, whatever the stream's own: MPEG-1
    // stereo needs 4 + 32 + 120 + 36 = 192 bytes, so at 44100 Hz 56 kbit/s (182) is too small and
    // 64 (208) is chosen.
    int index = 1;
    while (index < 14 && frameSize(rate, bitrates[index]) < headersSize(format))
        ++index;
    const int version = isMpeg1 ? 3 : rate >= 16000 ? 2 : 0;
    // Scales the rate back to its MPEG-1 counterpart, as the versions share the rate index: 22050
    // x 2 and 11025 x 4 both give 44100, index 0.
    const int base = isMpeg1 ? rate : rate >= 16000 ? rate * 2 : rate * 4;
    const int rateIndex = base == 48000 ? 1 : base == 32000 ? 2 : 0;
    const int channelMode = format.mono ? 3 : format.jointStereo ? 1 : 0;

    std::vector<std::uint8_t> frame(frameSize(rate, bitrates[index]), 0);
    frame[0] = 0xFF;
    frame[1] = std::uint8_t(0xE0 | version << 3 | 1 << 1 | 1); // layer III, no CRC
    frame[2] = std::uint8_t(index << 4 | rateIndex << 2);
    frame[3] = std::uint8_t(channelMode << 6 | 1 << 3 | 1 << 2); // copyright, original

    // xingOffset reads the frame's header, so the four bytes above must be in place first.
    std::uint8_t* x = frame.data() + xingOffset(frame);
    std::memcpy(x, "Info", 4);
    putBe(x + 4, 0x0F, 4); // frames, bytes, seek points and quality follow
    // A straight line, as constant bitrate makes the position proportional to time: entry 50 is
    // 128.
    for (int i = 0; i < 100; ++i)
        x[16 + i] = std::uint8_t(std::min(255, (256 * i + 50) / 100));
    putBe(x + 116, std::uint32_t(std::max(0, 100 - 10 * format.vbrQuality - format.quality)), 4);

    std::uint8_t* lame = x + kXingSize;
    // Padded with spaces and cut, so that the copy below has its nine bytes whatever the version's
    // length.
    const std::string version9 =
        (std::string("LAME") + get_lame_short_version() + "         ").substr(0, 9);
    std::memcpy(lame, version9.data(), 9);
    lame[9] = 0x01; // revision 0, constant bitrate
    // In units of 100 Hz, rounded: 16000 becomes 160.
    lame[10] = std::uint8_t(std::min(255, (format.lowpass + 50) / 100));
    lame[19] = std::uint8_t(1 << 4 | (format.athType & 0x0F)); // LAME's psychoacoustic tuning
    // One byte holds at most 255, so 320 is stored as 255; the two-byte field further down keeps
    // the full figure.
    lame[20] = std::uint8_t(std::min(255, format.bitrate));
    const int stereoMode = format.mono ? 0 : format.jointStereo ? 3 : 1;
    const int sourceRate = format.sourceRate <= 32000   ? 0
                           : format.sourceRate <= 44100 ? 1
                           : format.sourceRate <= 48000 ? 2
                                                        : 3;
    lame[24] = std::uint8_t(1 | stereoMode << 2 | sourceRate << 6); // noise shaping 1
    putBe(lame + 26, std::uint32_t(std::min(2047, format.bitrate)), 2);
    return frame;
}
