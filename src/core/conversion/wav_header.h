#pragma once

#include <QByteArray>
#include <QFileDevice>

#include <cstdint>

// The 44-byte header of a PCM WAV file (RIFF, "fmt " with 16 bytes, "data").
constexpr qint64 kWavHeaderSize = 44;

struct WavFormat {
    std::uint16_t channels = 2;
    std::uint32_t sampleRate = 44100;
    std::uint16_t bitsPerSample = 16;
};

// The header with 0 in both size fields.
QByteArray makeWavHeader(const WavFormat& format);

// The value of a 32-bit size field. Files whose sizes do not fit hold 0xFFFFFFFF, the usual mark
// for "the chunk runs to the end of the file", instead of a wrapped, far too small size.
std::uint32_t wavSizeField(qint64 size);

// Sets the RIFF size (file size - 8) and the data size (file size - 44) of an open WAV file of
// `fileSize` bytes; false when the file cannot be written.
bool writeWavSizes(QFileDevice& file, qint64 fileSize);
