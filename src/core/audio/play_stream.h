#pragma once

#include "core/audio/channels.h"

#include <memory>

namespace audio {

// A decoding stream wired to the output device.
class PlayStream : public DecodeStream {
public:
    PlayStream(std::unique_ptr<AudioDecoder> decoder, std::uint32_t flags);
    // Connects the stream to a voice of the device; false when the device refuses.
    bool attach(OutputDevice& device);

    Activity activity() override;
    std::int64_t position() const override;
    bool setPosition(std::uint64_t bytes) override;
    bool play(bool restart) override;
    bool stop() override;
    void release() override;

private:
    std::int64_t pull(char* data, std::int64_t maxBytes);

    std::unique_ptr<OutputVoice> voice_;
    std::int64_t startBytes_ = 0; // stream position at the voice's last start
    bool playing_ = false;
};

} // namespace audio
