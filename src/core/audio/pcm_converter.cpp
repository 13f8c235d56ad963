/*
 * Feeds decoded frames through one swresample context and appends the packed 16-bit result to a
 * byte vector the caller owns. setUp must succeed before anything else; convert is then called for
 * each frame in order, and drain after the last one collects what the resampler delayed. Both go
 * through run, which changes the vector only at its end.
 */
#include "core/audio/pcm_converter.h"

namespace audio {

bool PcmConverter::setUp(const AVChannelLayout* inLayout, AVSampleFormat inFormat, int inRate,
                         const AVChannelLayout* outLayout, int outRate) {
    SwrContext* raw = nullptr;
    // FFmpeg 5.1 takes the layouts as non-const but does not change them.
    if (swr_alloc_set_opts2(&raw, const_cast<AVChannelLayout*>(outLayout), AV_SAMPLE_FMT_S16,
                            outRate, const_cast<AVChannelLayout*>(inLayout), inFormat, inRate, 0,
                            nullptr) < 0)
        return false;
    swr_.reset(raw);
    if (swr_init(swr_.get()) < 0)
        return false;
    outChannels_ = outLayout->nb_channels;
    return true;
}

bool PcmConverter::run(const std::uint8_t** in, int inSamples, std::vector<std::uint8_t>& out) {
    const int room = swr_get_out_samples(swr_.get(), inSamples);
    if (room < 0)
        return false;
    if (room == 0)
        return true;
    const std::size_t frameBytes = static_cast<std::size_t>(outChannels_) * 2;
    const std::size_t start = out.size();
    // room is an upper bound, so the vector first grows by that much and is cut to what was made.
    // In stereo, room for 1024 samples adds 4096 bytes; if 1000 come out, 4000 stay.
    out.resize(start + static_cast<std::size_t>(room) * frameBytes);
    std::uint8_t* target = out.data() + start;
    const int made = swr_convert(swr_.get(), &target, room, in, inSamples);
    if (made < 0) {
        out.resize(start);
        return false;
    }
    out.resize(start + static_cast<std::size_t>(made) * frameBytes);
    return true;
}

bool PcmConverter::convert(const AVFrame* frame, std::vector<std::uint8_t>& out) {
    return run(const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples, out);
}

bool PcmConverter::drain(std::vector<std::uint8_t>& out) {
    // The resampler may hand out its delay in more than one piece.
    for (int round = 0; round < 16; ++round) {
        const std::size_t before = out.size();
        // Null input makes swresample flush its delay; a round that adds nothing means it is
        // empty.
        if (!run(nullptr, 0, out))
            return false;
        if (out.size() == before)
            break;
    }
    return true;
}

} // namespace audio
