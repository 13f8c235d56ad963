/*
 * Turns decoded audio frames into 16-bit PCM that is pulled on demand and addressed by byte. A
 * read or an activity query asks a shared buffer for bytes, and the buffer runs the virtual
 * produce step until it has enough or the source ends. A plain stream converts its own decoder's
 * frames, while a mixer takes frames straight from its source's decoder and resamples them. A seek
 * moves the decoder first, then empties the buffer.
 */
#include "core/audio/channels.h"

#include <algorithm>
#include <cstring>

namespace audio {

bool BufferedChannel::fill(std::size_t wanted) {
    // Drop what was handed out before growing, so the buffer stays about one read long.
    if (pendingOffset_ > 0) {
        pending_.erase(pending_.begin(),
                       pending_.begin() + static_cast<std::ptrdiff_t>(pendingOffset_));
        pendingOffset_ = 0;
    }
    // Each produce() may add more than is needed. With stereo frames of 1024 samples (4096 bytes),
    // a request for 5000 takes two and leaves 3192 for the next read. At the end of the stream the
    // buffer may stay short.
    while (pending_.size() < wanted && !ended_) {
        if (!produce())
            return false;
    }
    return true;
}

std::int32_t BufferedChannel::read(void* buffer, std::uint32_t bytes) {
    // Whole sample frames only.
    bytes -= bytes % blockAlign();
    // A stereo request of 4099 bytes is cut to 4096; one below 4 becomes 0 and returns without
    // decoding.
    if (bytes == 0)
        return 0;
    if (!fill(bytes))
        return -1;
    const std::size_t count = std::min<std::size_t>(pending_.size() - pendingOffset_, bytes);
    std::memcpy(buffer, pending_.data() + pendingOffset_, count);
    pendingOffset_ += count;
    positionBytes_ += static_cast<std::int64_t>(count);
    return static_cast<std::int32_t>(count);
}

Activity BufferedChannel::activity() {
    // Decode ahead when needed, so the end is seen as soon as the last byte was read.
    if (pending_.size() == pendingOffset_ && !ended_)
        fill(1);
    return pending_.size() > pendingOffset_ ? Activity::Playing : Activity::Stopped;
}

// Later reads count on from positionBytes. Clearing ended_ lets produce() run again after the end
// was reached.
void BufferedChannel::restart(std::int64_t positionBytes) {
    pending_.clear();
    pendingOffset_ = 0;
    ended_ = false;
    positionBytes_ = positionBytes;
}

DecodeStream::DecodeStream(std::unique_ptr<AudioDecoder> decoder, std::uint32_t flags)
    : decoder_(std::move(decoder)), flags_(flags) {
    valid_ = converter_.setUp(decoder_->layout(), decoder_->format(), decoder_->sampleRate(),
                              decoder_->layout(), decoder_->sampleRate());
}

ChannelInfo DecodeStream::info() const {
    return ChannelInfo{static_cast<std::uint32_t>(decoder_->sampleRate()),
                       static_cast<std::uint32_t>(decoder_->channels()), flags_};
}

bool DecodeStream::produce() {
    const AVFrame* frame = decoder_->nextFrame();
    if (!frame) {
        ended_ = true;
        return true;
    }
    return converter_.convert(frame, pending_);
}

std::int64_t DecodeStream::length() const {
    const std::int64_t samples = decoder_->totalSamples();
    if (samples < 0)
        return -1;
    return samples * blockAlign();
}

bool DecodeStream::setPosition(std::uint64_t bytes) {
    const auto sample = static_cast<std::int64_t>(bytes / blockAlign());
    const bool moved = decoder_->seekToSample(sample);
    // The position comes from the decoder, not from the request, and is set even when the seek
    // failed, so the byte count matches the place where decoding goes on.
    restart(decoder_->position() * blockAlign());
    return moved;
}

bool DecodeStream::decodeReport(DecodeReport* report) const {
    const double rate = decoder_->sampleRate();
    *report = DecodeReport{};
    for (const SampleRange& range : decoder_->damage())
        report->damaged.push_back({double(range.begin) / rate, double(range.end) / rate});
    if (decoder_->totalSamples() >= 0)
        report->statedLength = double(decoder_->totalSamples()) / rate;
    if (decoder_->endedEarlyAt() >= 0)
        report->endedAt = double(decoder_->endedEarlyAt()) / rate;
    return true;
}

MixerStream::MixerStream(std::uint32_t rate, std::uint32_t channels, std::uint32_t flags)
    : rate_(rate), channels_(channels), flags_(flags) {}

bool MixerStream::addSource(std::shared_ptr<DecodeStream> source) {
    if (source_ || !source)
        return false;
    AudioDecoder& decoder = source->decoder();
    ff::ChannelLayout outLayout;
    av_channel_layout_default(outLayout.get(), static_cast<int>(channels_));
    if (!converter_.setUp(decoder.layout(), decoder.format(), decoder.sampleRate(), outLayout.get(),
                          static_cast<int>(rate_)))
        return false;
    // Taken only once the converter is set up: a failed call leaves the mixer without a source,
    // and another can still be added.
    source_ = std::move(source);
    return true;
}

ChannelInfo MixerStream::info() const {
    return ChannelInfo{rate_, channels_, flags_};
}

bool MixerStream::produce() {
    if (!source_) {
        ended_ = true;
        return true;
    }
    // The mixer's own lock does not cover the source's decoder, so the source stays locked while a
    // frame is taken and converted.
    std::lock_guard lock(source_->mutex);
    const AVFrame* frame = source_->decoder().nextFrame();
    if (!frame) {
        ended_ = true;
        // Samples the converter still holds go into the buffer before reads can see the end.
        return converter_.drain(pending_);
    }
    return converter_.convert(frame, pending_);
}

bool MixerStream::decodeReport(DecodeReport* report) const {
    if (!source_)
        return false;
    std::lock_guard lock(source_->mutex);
    return source_->decodeReport(report);
}

std::int64_t MixerStream::length() const {
    // A mixer's length is its source's, at the mixer's rate and channel count.
    if (!source_)
        return -1;
    const std::int64_t samples = source_->decoder().totalSamples();
    const int sourceRate = source_->decoder().sampleRate();
    if (samples < 0 || sourceRate <= 0)
        return -1;
    // Ten seconds at 44100 Hz are 441000 samples; a 48000 Hz stereo mixer makes 480000 of them, at
    // 4 bytes each 1920000 bytes.
    return av_rescale(samples, rate_, sourceRate) * blockAlign();
}

} // namespace audio
