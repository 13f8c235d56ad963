#pragma once

#include "core/audio/ffmpeg_ptr.h"

#include <cstdint>
#include <vector>

namespace audio {

// Turns decoded frames into interleaved signed 16-bit PCM at a given rate and channel layout,
// with swresample's defaults (the same samples as the ffmpeg command line gives).
class PcmConverter {
public:
    bool setUp(const AVChannelLayout* inLayout, AVSampleFormat inFormat, int inRate,
               const AVChannelLayout* outLayout, int outRate);
    // Appends the converted frame to `out`.
    bool convert(const AVFrame* frame, std::vector<std::uint8_t>& out);
    // Appends what the resampler still holds at the end.
    bool drain(std::vector<std::uint8_t>& out);
    int outChannels() const { return outChannels_; }

private:
    bool run(const std::uint8_t** in, int inSamples, std::vector<std::uint8_t>& out);

    ff::SwrPtr swr_;
    int outChannels_ = 0;
};

} // namespace audio
