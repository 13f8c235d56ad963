/*
 * Reads layer III headers and side information straight from bytes, to tell where frames lie and
 * how far their main data reaches back. ReadMp3Frames walks from frame to frame by the computed
 * sizes and stops at the first one readFrame refuses; SetMainDataBegin patches the field in place,
 * using a layout read earlier. Mp3FileSampleRate needs only the four header bytes behind any ID3v2
 * tag.
 */
#include "core/conversion/mp3_frames.h"

#include "core/tags/id3v2_header.h"

#include <QFile>

namespace {

constexpr int kBitrates1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr int kBitrates2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
constexpr int kRates[] = {44100, 48000, 32000};

// Big-endian bits of the side information.
unsigned bitsAt(const std::uint8_t* bytes, std::size_t bit, int count) {
    unsigned value = 0;
    for (int i = 0; i < count; ++i, ++bit)
        value = (value << 1) | ((bytes[bit / 8] >> (7 - bit % 8)) & 1u);
    return value;
}

bool isSync(const std::uint8_t* p, std::size_t left) {
    return left >= 4 && p[0] == 0xFF && (p[1] & 0xE0) == 0xE0;
}

int version(const std::uint8_t* p) {
    return (p[1] >> 3) & 3;
} // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1

// The header's sample rate; 0 for a reserved version or rate.
int sampleRate(const std::uint8_t* p) {
    const int rateIndex = (p[2] >> 2) & 3;
    if (version(p) == 1 || rateIndex == 3)
        return 0;
    // Halved for MPEG-2 and quartered for MPEG-2.5: 44100 becomes 22050 or 11025.
    return kRates[rateIndex] / (version(p) == 3 ? 1 : version(p) == 2 ? 2 : 4);
}

bool readFrame(const std::uint8_t* p, std::size_t left, Mp3FrameLayout& frame) {
    if (!isSync(p, left))
        return false;
    const int layer = (p[1] >> 1) & 3; // 1 layer III
    const int bitrateIndex = p[2] >> 4;
    const int rate = sampleRate(p);
    // Bitrate index 0 is free format, whose frame size the header does not give, and 15 is not
    // allowed; the tables stop at 14.
    if (rate == 0 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15)
        return false;
    frame.mpeg1 = version(p) == 3;
    frame.crc = (p[1] & 1) == 0;
    const bool mono = (p[3] >> 6) == 3;
    const int bitrate = (frame.mpeg1 ? kBitrates1 : kBitrates2)[bitrateIndex] * 1000;
    const int padding = (p[2] >> 1) & 1;
    // Integer division drops the fraction: 128 kbit/s at 44100 Hz gives 417 bytes, or 418 with
    // padding.
    frame.size = std::size_t((frame.mpeg1 ? 144 : 72) * bitrate / rate + padding);
    const std::size_t side = frame.mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    frame.sideEnd = 4 + (frame.crc ? 2 : 0) + side;
    // Checked before the side information is read below, which could otherwise run past the data.
    if (frame.size > left || frame.sideEnd > frame.size)
        return false;

    const std::uint8_t* info = p + 4 + (frame.crc ? 2 : 0);
    const int channels = mono ? 1 : 2;
    const int granules = frame.mpeg1 ? 2 : 1;
    // part2_3_length opens each granule's and channel's block of side information.
    const std::size_t first =
        frame.mpeg1 ? 9 + (mono ? 5 : 3) + 4 * std::size_t(channels) : 8 + (mono ? 1 : 2);
    // The blocks fill the side information exactly: MPEG-1 stereo starts at bit 20 and steps by 59
    // to 79, 138 and 197, ending at bit 256, which is 32 bytes.
    const std::size_t block = frame.mpeg1 ? 59 : 63;
    frame.mainDataBegin = int(bitsAt(info, 0, frame.mpeg1 ? 9 : 8));
    std::size_t bits = 0;
    for (int i = 0; i < granules * channels; ++i)
        bits += bitsAt(info, first + block * std::size_t(i), 12);
    frame.mainDataBytes = (bits + 7) / 8;
    return true;
}

} // namespace

std::vector<Mp3FrameLayout> ReadMp3Frames(const std::uint8_t* data, std::size_t size) {
    std::vector<Mp3FrameLayout> frames;
    std::size_t offset = 0;
    Mp3FrameLayout frame;
    while (readFrame(data + offset, size - offset, frame)) {
        frame.offset = offset;
        frames.push_back(frame);
        offset += frame.size;
    }
    return frames;
}

void SetMainDataBegin(std::uint8_t* frame, const Mp3FrameLayout& layout, int mainDataBegin) {
    std::uint8_t* info = frame + 4 + (layout.crc ? 2 : 0);
    if (layout.mpeg1) {
        // The nine bits straddle two bytes, and the second byte's other seven bits must survive:
        // 301 stores 150 in the first and sets the top bit of the second. The value must lie
        // between 0 and maxMainDataBegin(), as higher bits are lost.
        info[0] = std::uint8_t(mainDataBegin >> 1);
        info[1] = std::uint8_t((info[1] & 0x7F) | ((mainDataBegin & 1) << 7));
    } else {
        info[0] = std::uint8_t(mainDataBegin);
    }
}

int Mp3FileSampleRate(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const std::optional<Id3v2Header> tag = readId3v2Header(file, 0);
    if (!file.seek(tag ? tag->totalSize() : 0))
        return 0;
    const QByteArray header = file.read(4);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(header.constData());
    // A short read fails the sync test and gives 0.
    return isSync(bytes, std::size_t(header.size())) ? sampleRate(bytes) : 0;
}
