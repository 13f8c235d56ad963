#pragma once

#include "core/audio/audio_service.h"
#include "core/audio/decoder.h"
#include "core/audio/pcm_converter.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace audio {

// One stream behind a handle. Each public call locks the channel's own mutex.
class Channel {
public:
    virtual ~Channel() = default;
    virtual ChannelInfo info() const = 0;
    virtual std::int32_t read(void* buffer, std::uint32_t bytes) = 0;
    virtual Activity activity() = 0;
    virtual std::int64_t length() const = 0;
    virtual std::int64_t position() const = 0;
    virtual bool setPosition(std::uint64_t bytes) = 0;
    virtual bool play(bool) { return false; }
    virtual bool stop() { return false; }
    // Lets go of the output device before the stream is dropped.
    virtual void release() {}
    virtual bool decodeReport(DecodeReport*) const { return false; }
    std::uint32_t blockAlign() const { return info().chans * 2; }

    std::recursive_mutex mutex;
};

// A channel that hands out 16-bit PCM from a buffer it refills on demand.
class BufferedChannel : public Channel {
public:
    std::int32_t read(void* buffer, std::uint32_t bytes) override;
    Activity activity() override;
    std::int64_t position() const override { return positionBytes_; }

protected:
    // Appends the next piece of PCM to pending_, or sets ended_; false on a failure.
    virtual bool produce() = 0;
    // Forgets what is buffered, for a seek.
    void restart(std::int64_t positionBytes);

    std::vector<std::uint8_t> pending_;
    bool ended_ = false;

private:
    bool fill(std::size_t wanted);

    std::size_t pendingOffset_ = 0;
    std::int64_t positionBytes_ = 0;
};

// A file decoded to 16-bit PCM at its own rate and channel count.
class DecodeStream : public BufferedChannel {
public:
    DecodeStream(std::unique_ptr<AudioDecoder> decoder, std::uint32_t flags);
    bool valid() const { return valid_; }

    ChannelInfo info() const override;
    std::int64_t length() const override;
    bool setPosition(std::uint64_t bytes) override;
    bool decodeReport(DecodeReport* report) const override;

    // For a mixer: the decoder's own frames, bypassing the 16-bit conversion.
    AudioDecoder& decoder() { return *decoder_; }

protected:
    bool produce() override;

    std::unique_ptr<AudioDecoder> decoder_;
    PcmConverter converter_;
    std::uint32_t flags_;
    bool valid_ = false;
};

// Resamples and remixes one source to its own rate and channel count; ends with its source.
class MixerStream : public BufferedChannel {
public:
    MixerStream(std::uint32_t rate, std::uint32_t channels, std::uint32_t flags);

    bool addSource(std::shared_ptr<DecodeStream> source);
    ChannelInfo info() const override;
    std::int64_t length() const override;
    bool setPosition(std::uint64_t) override { return false; }
    bool decodeReport(DecodeReport* report) const override;

protected:
    bool produce() override;

private:
    std::uint32_t rate_;
    std::uint32_t channels_;
    std::uint32_t flags_;
    std::shared_ptr<DecodeStream> source_;
    PcmConverter converter_;
};

} // namespace audio
