#pragma once

#include <cstddef>
#include <cstdint>

struct lame_global_struct;

// One LAME encoder, configured for constant-bitrate MP3 the way LAME's own Windows DLL
// interface sets it up: input rate and channel count as given, the output rate left to LAME
// (it may lower it at low bitrates), copyright and original bits set, no CRC, no private bit,
// no Xing/Info frame and LAME's default quality.
class LameEncoder {
public:
    // Channel modes as callers number them.
    enum Mode { Mono = 0, Stereo = 1, JointStereo = 2, DualChannel = 3 };

    LameEncoder() = default;
    ~LameEncoder();
    LameEncoder(const LameEncoder&) = delete;
    LameEncoder& operator=(const LameEncoder&) = delete;

    // False when LAME refuses the settings (or the mode is not one of the four).
    bool open(int sampleRate, int channels, int mode, int bitrateKbps);

    int channels() const { return channels_; }
    int outputSampleRate() const;
    // Interleaved 16-bit samples (all channels counted) per frame: 1152 x channels when the
    // output is MPEG-1 (32 kHz and above), otherwise 576 x channels.
    std::size_t samplesPerFrame() const;
    // The most bytes one frame's worth of input can produce: 1.25 x samples per channel + 7200.
    std::size_t frameOutputBound() const;

    // Encodes `sampleCount` interleaved samples (all channels counted) into `out`, which has
    // room for `outSize` bytes. Returns the bytes written, or -1 on failure.
    long encode(const std::int16_t* samples, std::size_t sampleCount, std::uint8_t* out,
                std::size_t outSize);
    // Encodes what LAME still holds and ends the stream. Returns the bytes written, or -1.
    long flush(std::uint8_t* out, std::size_t outSize);

private:
    lame_global_struct* lame_ = nullptr;
    int channels_ = 0;
};
