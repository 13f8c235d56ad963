/*
 * Measures an ADTS stream by hopping from frame header to frame header, without decoding anything.
 * The walk skips a leading tag, searches for the first header and then follows the length fields
 * until one no longer fits. Blocks are tallied per sample rate index, so that samples() can
 * rescale each group to the rate of the first frame.
 */
#include "core/audio/adts_scan.h"

#include "core/tags/byte_cursor.h"
#include "core/tags/id3v2_header.h"

#include <QFile>

namespace audio {
namespace {

constexpr qint64 kAdtsHeaderSize = 7;
constexpr qint64 kSyncSearch = 65536;

bool isAdtsHeader(const ByteCursor& bytes, qsizetype at) {
    // The mask keeps the low sync bits and the two layer bits, which must be 0; the MPEG version
    // and CRC bits are ignored, so F1 and F9 both pass.
    return bytes.peekAt(at) == 0xFF && (bytes.peekAt(at + 1) & 0xF6) == 0xF0;
}

} // namespace

int adtsSampleRate(int index) {
    static constexpr int kRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                       16000, 12000, 11025, 8000,  0,     0,     0,     0};
    return index >= 0 && index < 16 ? kRates[index] : 0;
}

std::int64_t AdtsCount::samples(int samplesPerBlock) const {
    const int firstRate = adtsSampleRate(firstRateIndex);
    if (firstRate <= 0)
        return 0;
    std::int64_t total = 0;
    for (int i = 0; i < 16; ++i) {
        const int blockRate = adtsSampleRate(i);
        const std::int64_t blocks = blocksByRateIndex[std::size_t(i)];
        // Half of blockRate is added to round to nearest. With a first rate of 44100, 10 blocks of
        // 1024 at 22050 count as 20480 samples.
        if (blocks > 0 && blockRate > 0)
            total += (blocks * samplesPerBlock * firstRate + blockRate / 2) / blockRate;
    }
    return total;
}

AdtsCount countAdtsFrames(QIODevice& device) {
    AdtsCount count;
    const qint64 size = device.size();
    const std::optional<Id3v2Header> tag = readId3v2Header(device, 0);
    qint64 offset = tag ? tag->totalSize() : 0;
    if (offset >= size || !device.seek(offset))
        return count;

    // The first sync word within the search window after the tag.
    {
        const QByteArray head = device.read(kSyncSearch);
        const ByteCursor bytes(head);
        qsizetype found = -1;
        for (qsizetype i = 0; i + kAdtsHeaderSize <= bytes.size(); ++i) {
            if (isAdtsHeader(bytes, i)) {
                found = i;
                break;
            }
        }
        if (found < 0)
            return count;
        offset += found;
    }

    while (offset + kAdtsHeaderSize <= size) {
        if (!device.seek(offset))
            break;
        const QByteArray header = device.read(kAdtsHeaderSize);
        ByteCursor bytes(header);
        if (bytes.size() != kAdtsHeaderSize || !isAdtsHeader(bytes, 0))
            break;
        const int rateIndex = (bytes.peekAt(2) >> 2) & 0x0F;
        // The 13-bit length covers the header too: bytes 00 2E E0 give 368 + 7 = 375.
        const qint64 frameLength = (qint64(bytes.peekAt(3) & 0x03) << 11) |
                                   (qint64(bytes.peekAt(4)) << 3) | (bytes.peekAt(5) >> 5);
        // A length below the header size could keep the walk from advancing; a frame cut off by
        // the file's end is not counted.
        if (frameLength < kAdtsHeaderSize || offset + frameLength > size)
            break;
        // The field stores the block count less one.
        const int blocks = (bytes.peekAt(6) & 0x03) + 1;
        if (count.firstRateIndex < 0)
            count.firstRateIndex = rateIndex;
        ++count.frames;
        count.blocks += blocks;
        count.blocksByRateIndex[std::size_t(rateIndex)] += blocks;
        offset += frameLength;
    }
    return count;
}

AdtsCount countAdtsFrames(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return countAdtsFrames(file);
}

} // namespace audio
