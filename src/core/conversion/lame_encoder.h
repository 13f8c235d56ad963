#pragma once

#include "core/conversion/mp3_info_frame.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct lame_global_struct;

// One LAME encoder, configured for constant-bitrate MP3 the way LAME's own Windows DLL
// interface sets it up: input rate and channel count as given, the output rate left to LAME
// (it may lower it at low bitrates), copyright and original bits set, no CRC, no private bit and
// LAME's default quality; bare frames, or with an Info frame first when asked for one.
class LameEncoder {
public:
    // Channel modes as callers number them.
    enum Mode { Mono = 0, Stereo = 1, JointStereo = 2, DualChannel = 3 };

    LameEncoder() = default;
    ~LameEncoder();
    LameEncoder(const LameEncoder&) = delete;
    LameEncoder& operator=(const LameEncoder&) = delete;

    // False when LAME refuses the settings (or the mode is not one of the four). With
    // `infoFrame`, the stream opens with room for an Info frame (see mp3_info_frame.h), which
    // infoFrame() gives once the stream is flushed: LAME's own, or one made here where LAME's
    // does not fit into a frame at the stream's bitrate.
    bool open(int sampleRate, int channels, int mode, int bitrateKbps, bool infoFrame = false);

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

    // The samples per channel LAME puts before the audio.
    int encoderDelay() const;
    // The bytes at the start of the stream kept for the Info frame; 0 without one.
    std::size_t infoFrameSize() const { return infoSize_; }
    // After flush(): the Info frame to write over those bytes, infoFrameSize() long (empty
    // without one or when LAME gave none).
    std::vector<std::uint8_t> infoFrame() const;

private:
    long counted(long written, std::uint8_t* out);

    lame_global_struct* lame_ = nullptr;
    int channels_ = 0;
    Mp3InfoFormat info_;
    std::size_t infoSize_ = 0;
    bool ownInfo_ = false; // the Info frame is made here; its room comes before LAME's bytes
    bool started_ = false;
    // What a frame made here counts.
    std::uint64_t bytes_ = 0;
    std::uint16_t musicCrc_ = 0;
};
