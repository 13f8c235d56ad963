/*
 * Recognises the ten-byte ID3v2 header and decodes its size, from bytes in memory or from a
 * device; the device version seeks, reads ten bytes and hands them to the memory version.
 */
#include "core/tags/id3v2_header.h"

#include "core/tags/byte_cursor.h"

std::optional<Id3v2Header> parseId3v2Header(QByteArrayView bytes) {
    ByteCursor cursor(bytes);
    if (cursor.size() < Id3v2Header::kSize || !cursor.startsWith("ID3"))
        return std::nullopt;
    cursor.skip(3);
    Id3v2Header header;
    header.versionHigh = cursor.u8();
    header.versionLow = cursor.u8();
    header.flags = cursor.u8();
    if (header.versionHigh == 0xFF || header.versionLow == 0xFF)
        return std::nullopt;
    for (qsizetype i = 6; i < Id3v2Header::kSize; ++i) {
        if (cursor.peekAt(i) >= 0x80)
            return std::nullopt;
    }
    // Each size byte carries seven bits, so 00 00 02 01 means 2 * 128 + 1 = 257.
    header.bodySize = cursor.syncsafe28();
    return header;
}

std::optional<Id3v2Header> readId3v2Header(QIODevice& device, qint64 offset) {
    if (offset < 0 || (!device.isSequential() && offset > device.size()) || !device.seek(offset))
        return std::nullopt;
    return parseId3v2Header(device.read(Id3v2Header::kSize));
}
