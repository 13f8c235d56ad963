/*
 * Counts the frames of a raw AAC stream by hopping from header to header, using each frame's own
 * length, without decoding audio. The ID3v2 size gives the starting point, a short search finds
 * the first header, and the walk ends at the first one that does not fit. What was counted up to
 * there is returned, so zero counts mean that nothing was found or opened.
 */
#include "conversion/audio/adts_scan.h"

#include <QFile>

#include <array>

namespace audio {
namespace {

constexpr qint64 kAdtsHeaderSize = 7;

// The mask skips the version and checksum bits but requires the two layer bits to be zero, which
// MP3 frames do not have.
bool isAdtsHeader(const unsigned char* b) {
    return b[0] == 0xFF && (b[1] & 0xF6) == 0xF0;
}

qint64 leadingId3Size(QFile& file) {
    std::array<unsigned char, 10> header{};
    if (file.read(reinterpret_cast<char*>(header.data()), 10) != 10)
        return 0;
    if (header[0] != 'I' || header[1] != 'D' || header[2] != '3')
        return 0;
    for (int i = 6; i < 10; ++i) {
        if (header[i] & 0x80)
            return 0;
    }
    // Each size byte carries seven bits: 00 00 02 01 is 2 * 128 + 1 = 257, so the result is 267,
    // or 277 with a footer.
    const qint64 body = (qint64(header[6]) << 21) | (qint64(header[7]) << 14) |
                        (qint64(header[8]) << 7) | qint64(header[9]);
    const bool footer = header[5] & 0x10;
    return 10 + body + (footer ? 10 : 0);
}

} // namespace

AdtsCount countAdtsFrames(const QString& path) {
    AdtsCount count;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return count;
    qint64 offset = leadingId3Size(file);
    const qint64 size = file.size();

    // Find the first sync word within the first 64 KiB after the tag.
    {
        file.seek(offset);
        const QByteArray head = file.read(65536);
        const auto* b = reinterpret_cast<const unsigned char*>(head.constData());
        qint64 found = -1;
        for (qint64 i = 0; i + kAdtsHeaderSize <= head.size(); ++i) {
            if (isAdtsHeader(b + i)) {
                found = i;
                break;
            }
        }
        if (found < 0)
            return count;
        offset += found;
    }

    std::array<unsigned char, kAdtsHeaderSize> header{};
    while (offset + kAdtsHeaderSize <= size) {
        if (!file.seek(offset) ||
            file.read(reinterpret_cast<char*>(header.data()), kAdtsHeaderSize) != kAdtsHeaderSize)
            break;
        if (!isAdtsHeader(header.data()))
            break;
        const qint64 frameLength =
            (qint64(header[3] & 0x03) << 11) | (qint64(header[4]) << 3) | (header[5] >> 5);
        // The length includes the header, so a smaller value is invalid, and zero would keep the
        // loop in place. A frame cut off by the end of the file is not counted.
        if (frameLength < kAdtsHeaderSize || offset + frameLength > size)
            break;
        ++count.frames;
        // The field holds the number of blocks less one.
        count.blocks += (header[6] & 0x03) + 1;
        offset += frameLength;
    }
    return count;
}

} // namespace audio
