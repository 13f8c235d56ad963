/*
 * Feeds samples to LAME in bounded chunks and gathers the encoded bytes in memory until passTo
 * writes them out. Each LAME call fills a reused scratch buffer, from which append copies only the
 * bytes produced. After open, encode may run repeatedly, finish comes last, and a passTo with no
 * minimum then empties what remains.
 */
#include "core/conversion/mp3_piece_encoder.h"

#include "core/conversion/output_file.h"

#include <QFileDevice>

#include <algorithm>

namespace {

// Frames handed to LAME per call, as the file encoder does.
constexpr std::size_t kFramesPerCall = 128;

} // namespace

bool Mp3PieceEncoder::open(int sampleRate, int channels, int mode, int bitrateKbps,
                           bool infoFrame) {
    return lame_.open(sampleRate, channels, mode, bitrateKbps, infoFrame);
}

std::uint8_t* Mp3PieceEncoder::scratch(std::size_t size) {
    if (scratch_.size() < size)
        scratch_.resize(size);
    return scratch_.data();
}

void Mp3PieceEncoder::append(long written) {
    if (written > 0)
        bytes_.insert(bytes_.end(), scratch_.data(), scratch_.data() + written);
}

bool Mp3PieceEncoder::encode(const std::int16_t* samples, std::size_t sampleCount) {
    const std::size_t chunk = lame_.samplesPerFrame() * kFramesPerCall;
    const std::size_t bound = lame_.frameOutputBound() * kFramesPerCall;
    // The last chunk may be shorter: with a chunk of 1000, 2500 samples go in as 1000, 1000 and
    // 500.
    for (std::size_t offset = 0; offset < sampleCount; offset += chunk) {
        const std::size_t count = std::min(chunk, sampleCount - offset);
        const long written = lame_.encode(samples + offset, count, scratch(bound), bound);
        if (written < 0)
            return false;
        append(written);
    }
    return true;
}

bool Mp3PieceEncoder::passTo(QFileDevice& file, std::size_t atLeast) {
    if (bytes_.size() < atLeast)
        return true;
    if (!writeAll(file, reinterpret_cast<const char*>(bytes_.data()), qint64(bytes_.size())))
        return false;
    // Reached only after a full write; when one fails, the bytes all stay here, even those the
    // file already took.
    bytes_.clear();
    return true;
}

bool Mp3PieceEncoder::finish() {
    const std::size_t bound = lame_.frameOutputBound() * 2;
    const long written = lame_.flush(scratch(bound), bound);
    append(written);
    return written >= 0;
}
