#pragma once

#include <QIODevice>
#include <QString>

#include <array>
#include <cstdint>

namespace audio {

// Raw ADTS streams carry no sample count; the frame headers give it exactly.
struct AdtsCount {
    std::int64_t frames = 0; // ADTS frames found
    std::int64_t blocks = 0; // raw data blocks in them (1024 samples each for AAC-LC)
    // Blocks by the frame header's sample rate index: streams joined from recordings of
    // different rates change it midway.
    std::array<std::int64_t, 16> blocksByRateIndex{};
    int firstRateIndex = -1; // of the first frame; -1 when none was found

    // Samples per channel the stream lasts when a block of the first frame's rate decodes to
    // `samplesPerBlock` samples (1024; 2048 for HE-AAC): a block of half that rate lasts twice
    // as long. 0 when nothing was found.
    std::int64_t samples(int samplesPerBlock) const;
};

// The sample rate of an ADTS sample rate index; 0 for the reserved indexes 12 to 15.
int adtsSampleRate(int index);

// Walks the ADTS frame headers after a leading ID3v2 tag (its footer included) until the chain
// breaks. The first frame must start within 64 KiB after the tag.
AdtsCount countAdtsFrames(QIODevice& device);
AdtsCount countAdtsFrames(const QString& path);

} // namespace audio
