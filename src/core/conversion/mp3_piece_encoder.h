#pragma once

#include "core/conversion/lame_encoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class QFileDevice;

// One LAME encoder that gathers what it encodes in memory, for its owner to pass on in batches:
// a piece of a book (a chapter, a segment) on its way to its file.
class Mp3PieceEncoder {
public:
    // What gathers before it is worth a write.
    static constexpr std::size_t kBatchBytes = std::size_t(1) << 20;

    // False when LAME refuses the settings. `infoFrame` as for LameEncoder::open.
    bool open(int sampleRate, int channels, int mode, int bitrateKbps, bool infoFrame = false);
    // Interleaved samples, all channels counted; false when LAME fails.
    bool encode(const std::int16_t* samples, std::size_t sampleCount);
    // Encodes what LAME still holds and ends the stream.
    bool finish();

    // Writes what it holds to `file` and forgets it, once it holds at least `atLeast` bytes;
    // false when the file refuses them (its errorString() says why).
    bool passTo(QFileDevice& file, std::size_t atLeast = 0);

    const LameEncoder& lame() const { return lame_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    // LAME writes into this scratch room, sized for the largest call once, and only what it wrote
    // is appended: growing the piece by the whole room per call would clear a megabyte each
    // time, pushing LAME's own tables out of the processor's cache.
    std::uint8_t* scratch(std::size_t size);
    void append(long written);

    LameEncoder lame_;
    std::vector<std::uint8_t> bytes_;
    std::vector<std::uint8_t> scratch_;
};
