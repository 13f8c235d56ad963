/*
 * Builds the header that goes ahead of the PCM samples and later patches the two sizes in it. The
 * sizes start as 0 because the length is unknown until the samples are written; writeWavSizes then
 * seeks back and fills them in.
 */
#include "core/conversion/wav_header.h"

#include <QtEndian>

#include <limits>

namespace {

void append16(QByteArray& out, std::uint16_t value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void append32(QByteArray& out, std::uint32_t value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

bool writeAt(QFileDevice& file, qint64 offset, std::uint32_t value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    return file.seek(offset) && file.write(bytes, 4) == 4;
}

} // namespace

QByteArray makeWavHeader(const WavFormat& format) {
    // Bytes of one sample for all channels: 2 channels of 16 bits give 4, hence 176400 bytes a
    // second at 44100 Hz.
    const std::uint16_t blockAlign = format.channels * format.bitsPerSample / 8;
    QByteArray header;
    header.reserve(kWavHeaderSize);
    header.append("RIFF", 4);
    append32(header, 0);
    header.append("WAVEfmt ", 8);
    append32(header, 16);
    append16(header, 1); // PCM
    append16(header, format.channels);
    append32(header, format.sampleRate);
    append32(header, blockAlign * format.sampleRate);
    append16(header, blockAlign);
    append16(header, format.bitsPerSample);
    header.append("data", 4);
    append32(header, 0);
    return header;
}

std::uint32_t wavSizeField(qint64 size) {
    constexpr qint64 largest = std::numeric_limits<std::uint32_t>::max();
    if (size < 0)
        return 0;
    return static_cast<std::uint32_t>(std::min(size, largest));
}

bool writeWavSizes(QFileDevice& file, qint64 fileSize) {
    // Offsets 4 and 40 follow "RIFF" and "data", so they must change with the layout in
    // makeWavHeader.
    return writeAt(file, 4, wavSizeField(fileSize - 8)) &&
           writeAt(file, 40, wavSizeField(fileSize - kWavHeaderSize));
}
