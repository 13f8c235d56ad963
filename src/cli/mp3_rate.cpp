/*
 * Reads the four bytes after any ID3v2 tag and looks the sample rate up from their version and
 * rate bits, giving 0 on any failure.
 */
#include "cli/mp3_rate.h"

#include "tags/byte_cursor.h"
#include "tags/id3v2_header.h"

#include <QFile>

int Mp3SampleRate(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const std::optional<Id3v2Header> tag = readId3v2Header(file, 0);
    if (!file.seek(tag ? tag->totalSize() : 0))
        return 0;
    const QByteArray header = file.read(4);
    const ByteCursor bytes(header);
    if (bytes.size() < 4 || bytes.peekAt(0) != 0xFF || (bytes.peekAt(1) & 0xE0) != 0xE0)
        return 0;
    static constexpr int kRates[4][3] = {
        {11025, 12000, 8000},  // MPEG 2.5
        {0, 0, 0},             // reserved
        {22050, 24000, 16000}, // MPEG 2
        {44100, 48000, 32000}, // MPEG 1
    };
    // Header bytes FF FB 90 give version 3 and index 0, so 44100; index 3 has no rate.
    const int version = (bytes.peekAt(1) >> 3) & 0x03;
    const int index = (bytes.peekAt(2) >> 2) & 0x03;
    return index < 3 ? kRates[version][index] : 0;
}
