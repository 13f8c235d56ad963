/*
 * Serves decoded audio as a byte stream in the sizes the caller asks for, though the decoder
 * delivers whole frames. In both stream types, read calls fill, which converts frames into
 * pending_ until enough bytes wait there, and takePending then copies them out and moves the
 * offset. DecodeStream keeps its decoder's rate and layout, while MixerStream pulls frames from
 * its source's decoder and converts them to its own. A short or zero read means the end, and -1
 * means that conversion failed.
 */
#include "conversion/audio/channels.h"

#include <algorithm>
#include <cstring>

namespace audio {
namespace {

// Hands out buffered bytes, whole sample frames only.
std::int32_t takePending(std::vector<std::uint8_t>& pending, std::size_t& offset, void* buffer,
                         std::size_t bytes) {
    const std::size_t available = pending.size() - offset;
    const std::size_t count = std::min(available, bytes);
    std::memcpy(buffer, pending.data() + offset, count);
    offset += count;
    if (offset == pending.size()) {
        pending.clear();
        offset = 0;
    }
    return static_cast<std::int32_t>(count);
}

// Drops consumed bytes before growing the buffer, so it stays about one read long.
void compact(std::vector<std::uint8_t>& pending, std::size_t& offset) {
    if (offset > 0) {
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(offset));
        offset = 0;
    }
}

} // namespace

// Layout and rate are the same on both sides, so the converter is asked for neither mixing nor
// resampling. A failed setup shows only in valid_.
DecodeStream::DecodeStream(std::unique_ptr<AudioDecoder> decoder, std::uint32_t flags)
    : decoder_(std::move(decoder)), flags_(flags) {
    valid_ = converter_.setUp(decoder_->layout(), decoder_->format(), decoder_->sampleRate(),
                              decoder_->layout(), decoder_->sampleRate());
}

ChannelInfo DecodeStream::info() const {
    return ChannelInfo{static_cast<std::uint32_t>(decoder_->sampleRate()),
                       static_cast<std::uint32_t>(decoder_->channels()), flags_};
}

bool DecodeStream::fill(std::size_t wanted) {
    // Must come first: once the consumed bytes are gone, the buffer's size is the number of unread
    // bytes and can be compared with wanted. The last frame often brings more than that, and the
    // surplus waits for the next read.
    compact(pending_, pendingOffset_);
    while (pending_.size() < wanted && !ended_) {
        const AVFrame* frame = decoder_->nextFrame();
        if (!frame) {
            ended_ = true;
            break;
        }
        if (!converter_.convert(frame, pending_))
            return false;
    }
    return true;
}

std::int32_t DecodeStream::read(void* buffer, std::uint32_t bytes) {
    const std::uint32_t align = blockAlign();
    // Cuts the request to whole sample frames: with 4 bytes per frame, 4099 becomes 4096 and 3
    // becomes 0.
    bytes -= bytes % align;
    if (bytes == 0)
        return 0;
    if (!fill(bytes))
        return -1;
    const std::int32_t count = takePending(pending_, pendingOffset_, buffer, bytes);
    positionBytes_ += count;
    return count;
}

Activity DecodeStream::activity() {
    // Decode ahead when needed, so the end is seen as soon as the last byte was read.
    if (pending_.size() == pendingOffset_ && !ended_)
        fill(1);
    return pending_.size() > pendingOffset_ ? Activity::Playing : Activity::Stopped;
}

std::int64_t DecodeStream::length() const {
    const std::int64_t samples = decoder_->totalSamples();
    if (samples < 0)
        return -1;
    return samples * blockAlign();
}

bool DecodeStream::setPosition(std::uint64_t bytes) {
    const std::int64_t sample = static_cast<std::int64_t>(bytes / blockAlign());
    // The buffered bytes belong to the old place and would otherwise be heard first after the
    // seek. Clearing ended_ lets a stream that had run out play again.
    pending_.clear();
    pendingOffset_ = 0;
    ended_ = false;
    if (!decoder_->seekToSample(sample))
        return false;
    // Taken from the decoder, not from the request, because the decoder limits the target to the
    // stream's length. After a failed seek the old position stays.
    positionBytes_ = decoder_->position() * blockAlign();
    return true;
}

MixerStream::MixerStream(std::uint32_t rate, std::uint32_t channels, std::uint32_t flags)
    : rate_(rate), channels_(channels), flags_(flags) {}

bool MixerStream::addSource(std::shared_ptr<DecodeStream> source) {
    // One source is all a mixer takes. It is stored only after the converter was set up, so a
    // refused source leaves the mixer empty and another can be tried.
    if (source_ || !source)
        return false;
    AudioDecoder& decoder = source->decoder();
    ff::ChannelLayout outLayout;
    av_channel_layout_default(outLayout.get(), static_cast<int>(channels_));
    if (!converter_.setUp(decoder.layout(), decoder.format(), decoder.sampleRate(), outLayout.get(),
                          static_cast<int>(rate_)))
        return false;
    source_ = std::move(source);
    return true;
}

ChannelInfo MixerStream::info() const {
    return ChannelInfo{rate_, channels_, flags_};
}

bool MixerStream::fill(std::size_t wanted) {
    compact(pending_, pendingOffset_);
    while (pending_.size() < wanted && !ended_) {
        // A read without a source ends the mixer, and addSource does not clear ended_, so the
        // source has to be added before the first read.
        if (!source_) {
            ended_ = true;
            break;
        }
        // The frame belongs to the decoder and is overwritten by its next call, so the lock is
        // held until the samples are converted. It is released between frames, which lets another
        // thread in during a long fill.
        std::lock_guard lock(source_->mutex);
        const AVFrame* frame = source_->decoder().nextFrame();
        if (!frame) {
            // Set before draining, so the converter's remaining samples are fetched once, even if
            // that fails.
            ended_ = true;
            if (!converter_.drain(pending_))
                return false;
            break;
        }
        if (!converter_.convert(frame, pending_))
            return false;
    }
    return true;
}

std::int32_t MixerStream::read(void* buffer, std::uint32_t bytes) {
    bytes -= bytes % blockAlign();
    if (bytes == 0)
        return 0;
    if (!fill(bytes))
        return -1;
    const std::int32_t count = takePending(pending_, pendingOffset_, buffer, bytes);
    positionBytes_ += count;
    return count;
}

Activity MixerStream::activity() {
    // Decodes ahead as DecodeStream does, so Stopped is reported right after the last byte was
    // taken, without an extra empty read.
    if (pending_.size() == pendingOffset_ && !ended_)
        fill(1);
    return pending_.size() > pendingOffset_ ? Activity::Playing : Activity::Stopped;
}

std::int64_t MixerStream::length() const {
    // A mixer's length is its source's, at the mixer's rate and channel count.
    if (!source_)
        return -1;
    const std::int64_t samples = source_->decoder().totalSamples();
    const int sourceRate = source_->decoder().sampleRate();
    if (samples < 0 || sourceRate <= 0)
        return -1;
    // Ten seconds at 44100 are 441000 samples; at a mixer rate of 48000 they become 480000, or
    // 1920000 bytes with 4 bytes per frame. av_rescale keeps the product from overflowing and
    // rounds to the nearest sample.
    return av_rescale(samples, rate_, sourceRate) * blockAlign();
}

} // namespace audio
