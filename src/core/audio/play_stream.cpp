/*
 * Plays a decoding stream through a device voice, which fetches its bytes by calling pull. While
 * playing, the position is startBytes_ plus what the voice has played, so play, setPosition and
 * stop take startBytes_ anew from the decoder. attach must have succeeded before playing or
 * seeking, since both use voice_ directly.
 */
#include "core/audio/play_stream.h"

#include <algorithm>

namespace audio {

PlayStream::PlayStream(std::unique_ptr<AudioDecoder> decoder, std::uint32_t flags)
    : DecodeStream(std::move(decoder), flags) {}

bool PlayStream::attach(OutputDevice& device) {
    const ChannelInfo format = info();
    voice_ = device.makeVoice(
        static_cast<int>(format.freq), static_cast<int>(format.chans),
        [this](char* data, std::int64_t maxBytes) { return pull(data, maxBytes); });
    return voice_ != nullptr;
}

std::int64_t PlayStream::pull(char* data, std::int64_t maxBytes) {
    std::lock_guard lock(mutex);
    // The cap of 1048576 bytes keeps the request within the 32-bit count that read takes.
    const auto bytes = static_cast<std::uint32_t>(std::min<std::int64_t>(maxBytes, 1 << 20));
    if (bytes < blockAlign())
        return 0; // room for less than one sample frame: nothing now, but not the end
    const std::int32_t count = DecodeStream::read(data, bytes);
    if (count > 0)
        return count;
    // Nothing was read: -1 reports the end once the decoder has stopped, 0 only that there is no
    // data now.
    return DecodeStream::activity() == Activity::Stopped ? -1 : 0;
}

Activity PlayStream::activity() {
    if (!playing_)
        return Activity::Stopped;
    if (voice_->finished()) {
        // Everything was heard: the position is the stream's end.
        voice_->stop();
        playing_ = false;
        startBytes_ = DecodeStream::position();
        return Activity::Stopped;
    }
    return Activity::Playing;
}

std::int64_t PlayStream::position() const {
    if (!voice_ || !playing_)
        return startBytes_;
    // What was heard, never ahead of what was decoded.
    const std::int64_t played = startBytes_ + voice_->playedBytes();
    // Rounds down to a whole sample frame: with 4-byte frames, 1003 bytes played count as 1000.
    const std::int64_t aligned = played - played % blockAlign();
    return std::min(aligned, DecodeStream::position());
}

bool PlayStream::setPosition(std::uint64_t bytes) {
    // Noted before the voice stops and playing_ is cleared, as it decides whether playback resumes
    // from the new place.
    const bool wasPlaying = playing_ && !voice_->finished();
    voice_->stop();
    if (!DecodeStream::setPosition(bytes))
        return false;
    startBytes_ = DecodeStream::position();
    playing_ = false;
    // Without restart, because play(true) would seek back to 0.
    if (wasPlaying)
        return play(false);
    return true;
}

bool PlayStream::play(bool restart) {
    if (restart && !setPosition(0))
        return false;
    if (playing_ && !voice_->finished())
        return true;
    startBytes_ = DecodeStream::position();
    playing_ = voice_->start();
    return playing_;
}

void PlayStream::release() {
    if (voice_)
        voice_->stop();
    playing_ = false;
}

bool PlayStream::stop() {
    if (!voice_)
        return false;
    if (!playing_)
        return true;
    // What was decoded but not heard is dropped; playing again continues where it was heard.
    const std::int64_t heard = position();
    // heard has to be taken before this: once playing_ is false, position() gives only
    // startBytes_.
    voice_->stop();
    playing_ = false;
    const bool moved = DecodeStream::setPosition(static_cast<std::uint64_t>(heard));
    startBytes_ = DecodeStream::position();
    return moved;
}

} // namespace audio
