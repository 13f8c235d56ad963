#include "core/conversion/lame_encoder.h"

#include <lame/lame.h>

#include <climits>
#include <mutex>

namespace {

int clampSize(std::size_t size) {
    return size > std::size_t(INT_MAX) ? INT_MAX : static_cast<int>(size);
}

} // namespace

LameEncoder::~LameEncoder() {
    if (lame_)
        lame_close(lame_);
}

bool LameEncoder::open(int sampleRate, int channels, int mode, int bitrateKbps) {
    static constexpr MPEG_mode kModes[] = {MONO, STEREO, JOINT_STEREO, DUAL_CHANNEL};
    if (lame_ || mode < Mono || mode > DualChannel || channels < 1 || channels > 2)
        return false;
    // LAME fills process-wide tables while it sets an encoder up; parallel jobs take turns.
    static std::mutex setUpMutex;
    std::lock_guard lock(setUpMutex);
    lame_ = lame_init();
    if (!lame_)
        return false;
    lame_set_in_samplerate(lame_, sampleRate);
    lame_set_num_channels(lame_, channels);
    lame_set_mode(lame_, kModes[mode]);
    lame_set_VBR(lame_, vbr_off);
    lame_set_brate(lame_, bitrateKbps);
    lame_set_copyright(lame_, 1);
    lame_set_original(lame_, 1);
    lame_set_error_protection(lame_, 0);
    lame_set_extension(lame_, 0);
    lame_set_bWriteVbrTag(lame_, 0);
    if (lame_init_params(lame_) < 0) {
        lame_close(lame_);
        lame_ = nullptr;
        return false;
    }
    channels_ = channels;
    return true;
}

int LameEncoder::outputSampleRate() const {
    return lame_ ? lame_get_out_samplerate(lame_) : 0;
}

std::size_t LameEncoder::samplesPerFrame() const {
    const std::size_t perChannel = outputSampleRate() >= 32000 ? 1152 : 576;
    return perChannel * std::size_t(channels_);
}

std::size_t LameEncoder::frameOutputBound() const {
    if (channels_ == 0)
        return 0;
    return samplesPerFrame() * 5 / 4 / std::size_t(channels_) + 7200;
}

long LameEncoder::encode(const std::int16_t* samples, std::size_t sampleCount, std::uint8_t* out,
                         std::size_t outSize) {
    if (!lame_)
        return -1;
    const int perChannel = clampSize(sampleCount / std::size_t(channels_));
    // LAME's buffer functions take the PCM as non-const short pointers but only read them.
    auto* pcm = const_cast<short*>(reinterpret_cast<const short*>(samples));
    const int written =
        channels_ == 1
            ? lame_encode_buffer(lame_, pcm, pcm, perChannel, out, clampSize(outSize))
            : lame_encode_buffer_interleaved(lame_, pcm, perChannel, out, clampSize(outSize));
    return written < 0 ? -1 : written;
}

long LameEncoder::flush(std::uint8_t* out, std::size_t outSize) {
    if (!lame_)
        return -1;
    const int written = lame_encode_flush(lame_, out, clampSize(outSize));
    return written < 0 ? -1 : written;
}
