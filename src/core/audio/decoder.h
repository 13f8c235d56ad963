#pragma once

#include "core/audio/audio_service.h"
#include "core/audio/chapter_reader.h"
#include "core/audio/ffmpeg_ptr.h"
#include "core/audio/source_file.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace audio {

// A stretch of the stream, in samples per channel from its start.
struct SampleRange {
    std::int64_t begin = 0;
    std::int64_t end = 0;
};

// Demuxes and decodes one audio stream of a file with FFmpeg and hands out its frames in the
// format of its first frame. MP4 streams end at the container's duration (the encoder's end
// padding is dropped, its priming is skipped by FFmpeg); raw ADTS streams give every frame.
//
// Like FFmpeg's own tools it decodes past damage: packets that fail are skipped and their time
// is filled with silence, so what follows keeps its place. Frames whose rate or channels change
// midway (recordings joined with cat) are converted to the first frame's format.
class AudioDecoder {
public:
    // Opens the file and decodes its first frame; nullptr when it cannot be decoded. With
    // alacWithoutAac, an Mp4Aac file without AAC audio is decoded as Alac from the same opening.
    static std::unique_ptr<AudioDecoder> open(StreamKind kind, const QString& path,
                                              bool alacWithoutAac = false);
    // The same for a file opened already; the decoder reads it at a place of its own.
    static std::unique_ptr<AudioDecoder>
    open(StreamKind kind, std::shared_ptr<const SourceFile> file, bool alacWithoutAac = false);
    ~AudioDecoder();

    int sampleRate() const { return sampleRate_; }
    int channels() const { return layout_.get()->nb_channels; }
    const AVChannelLayout* layout() const { return layout_.get(); }
    AVSampleFormat format() const { return format_; }
    // Samples per channel the stream holds, known before decoding; -1 when unknown.
    std::int64_t totalSamples() const { return totalSamples_; }
    // Samples per channel handed out so far.
    std::int64_t position() const { return delivered_; }

    // Stretches that could not be decoded and were filled with silence, in order.
    const std::vector<SampleRange>& damage() const { return damage_; }
    // Where the audio ended when that was before the length the container states; -1 otherwise
    // (and before the end was reached).
    std::int64_t endedEarlyAt() const { return endedEarlyAt_; }

    // The chapters of an MP4 file as ReadChapters gives them, read from this decoder's opening.
    const std::vector<Chapter>& chapters() const { return chapters_; }

    // The next frame, cut at the stream's end; nullptr at the end. Valid until the next call.
    const AVFrame* nextFrame();
    // Moves to a sample position; the next frame starts exactly there.
    bool seekToSample(std::int64_t sample);

private:
    AudioDecoder() = default;
    bool openFile(StreamKind kind, std::shared_ptr<const SourceFile> file,
                  bool alacWithoutAac = false);
    bool decodeFrame(); // fills frame_; false at the end of the input
    bool prepare();     // makes pending_ the next piece of output; false at the end
    bool adaptFrame();  // pending_ is frame_ in the stream's format
    bool finishStream();
    bool allocateConverted(int samples); // converted_ with room, in the stream's format
    bool makeSilence(int samples);
    // Converts into converted_ (pending_ when anything came out); in nullptr drains.
    bool convert(SwrContext* adapter, const std::uint8_t** in, int inSamples);
    bool drainAdapter(); // pending_ is what the adapter still held, if anything
    std::optional<std::int64_t> framePosition() const; // frame_'s place in samples
    void noteDamage(std::int64_t begin, std::int64_t end);
    const AVFrame* handOut();
    bool skipTo(std::int64_t sample);
    void reset();

    StreamKind kind_ = StreamKind::Mp4Aac;
    QString path_;
    std::shared_ptr<const SourceFile> file_;
    ff::FormatPtr format_ctx_;
    ff::CodecPtr codec_;
    ff::FramePtr frame_;
    ff::FramePtr converted_; // silence, or a frame converted to the stream's format
    ff::PacketPtr packet_;
    ff::SwrPtr adapter_;
    int streamIndex_ = -1;
    int sampleRate_ = 0;
    AVSampleFormat format_ = AV_SAMPLE_FMT_NONE;
    ff::ChannelLayout layout_;
    std::int64_t totalSamples_ = -1;
    std::int64_t delivered_ = 0;

    AVFrame* pending_ = nullptr;                 // output ready to hand out (frame_ or converted_)
    bool frameWaiting_ = false;                  // frame_ is decoded but not yet in pending_
    std::int64_t silenceLeft_ = 0;               // samples of silence to hand out before it
    std::int64_t originPts_ = 0;                 // the first frame's timestamp, in samples
    std::int64_t packetsEndTs_ = AV_NOPTS_VALUE; // end of the packets read, stream time base
    int errorsInRow_ = 0;
    bool inputDrained_ = false;
    bool ended_ = false;
    bool adapted_ = false; // some frame was converted to the stream's format
    // The format the adapter converts from.
    int adapterRate_ = 0;
    AVSampleFormat adapterFormat_ = AV_SAMPLE_FMT_NONE;
    ff::ChannelLayout adapterLayout_;
    std::vector<SampleRange> damage_;
    std::int64_t endedEarlyAt_ = -1;
    std::vector<Chapter> chapters_;
};

} // namespace audio
