#pragma once

#include "conversion/audio/ffmpeg_ptr.h"
#include "conversion/audio_service.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace audio {

// Demuxes and decodes one audio stream of a file with FFmpeg and hands out its frames in the
// decoder's own sample format. MP4 streams end at the container's duration (the encoder's end
// padding is dropped, its priming is skipped by FFmpeg); raw ADTS streams give every frame.
class AudioDecoder {
public:
    // Opens the file and decodes its first frame; nullptr when it cannot be decoded.
    static std::unique_ptr<AudioDecoder> open(StreamKind kind, const QString& path);

    int sampleRate() const { return sampleRate_; }
    int channels() const { return layout_.get()->nb_channels; }
    const AVChannelLayout* layout() const { return layout_.get(); }
    AVSampleFormat format() const { return format_; }
    // Samples per channel the stream holds, known before decoding; -1 when unknown.
    std::int64_t totalSamples() const { return totalSamples_; }
    // Samples per channel handed out so far.
    std::int64_t position() const { return delivered_; }

    // The next frame, cut at the stream's end; nullptr at the end. Valid until the next call.
    const AVFrame* nextFrame();
    // Moves to a sample position; the next frame starts exactly there.
    bool seekToSample(std::int64_t sample);

private:
    AudioDecoder() = default;
    bool openFile(StreamKind kind, const QString& path);
    bool decodeFrame(); // fills frame_; false at the end
    const AVFrame* trimmed();
    bool skipTo(std::int64_t sample);
    void reset();

    StreamKind kind_ = StreamKind::Mp4Aac;
    QString path_;
    ff::FormatPtr format_ctx_;
    ff::CodecPtr codec_;
    ff::FramePtr frame_;
    ff::PacketPtr packet_;
    int streamIndex_ = -1;
    int sampleRate_ = 0;
    AVSampleFormat format_ = AV_SAMPLE_FMT_NONE;
    ff::ChannelLayout layout_;
    std::int64_t totalSamples_ = -1;
    std::int64_t delivered_ = 0;
    bool haveBufferedFrame_ = false;
    bool inputDrained_ = false;
    bool ended_ = false;
    int errors_ = 0;
};

} // namespace audio
