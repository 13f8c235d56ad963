#pragma once

#include "conversion/lame_encoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One LAME encoder that gathers what it encodes in memory, for its owner to pass on in batches:
// a piece of a book (a chapter, a segment) on its way to its file.
class Mp3PieceEncoder {
public:
    // False when LAME refuses the settings.
    bool open(int sampleRate, int channels, int mode, int bitrateKbps);
    // Interleaved samples, all channels counted; false when LAME fails.
    bool encode(const std::int16_t* samples, std::size_t sampleCount);
    // Encodes what LAME still holds and ends the stream.
    bool finish();

    const LameEncoder& lame() const { return lame_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t>& bytes() { return bytes_; }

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
