#pragma once

#include <QString>

#include <cstdint>

namespace audio {

// Raw ADTS streams carry no sample count; the frame headers give it exactly.
struct AdtsCount {
    std::int64_t frames = 0; // ADTS frames found
    std::int64_t blocks = 0; // raw data blocks in them (1024 samples each for AAC-LC)
};

// Walks the ADTS frame headers of a file, after a leading ID3v2 tag, until the chain breaks.
AdtsCount countAdtsFrames(const QString& path);

} // namespace audio
