#include "core/audio/decoder.h"

#include "core/audio/adts_scan.h"
#include "core/audio/container_open.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <algorithm>

namespace audio {
namespace {

// Decoding errors without a packet read in between; beyond this the decoder is stuck.
constexpr int kMaxErrorsInRow = 100;
// A frame that starts this many samples after the end of the one before follows lost packets
// (an AAC packet is 1024 samples); smaller steps are the decoder's rounding.
constexpr std::int64_t kMinGap = 256;
// Silence is handed out in pieces of this many samples.
constexpr std::int64_t kSilenceChunk = 4096;

bool sameLayout(const AVChannelLayout& frame, const AVChannelLayout* stream) {
    if (frame.nb_channels != stream->nb_channels)
        return false;
    return frame.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_compare(&frame, stream) == 0;
}

// The layout of a frame, with a default one for a bare channel count.
bool copyLayout(AVChannelLayout* to, const AVChannelLayout& from) {
    av_channel_layout_uninit(to);
    if (from.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(to, from.nb_channels);
        return true;
    }
    return av_channel_layout_copy(to, &from) >= 0;
}

} // namespace

AudioDecoder::~AudioDecoder() = default;

std::unique_ptr<AudioDecoder> AudioDecoder::open(StreamKind kind, const QString& path,
                                                 bool alacWithoutAac) {
    return open(kind, SourceFile::open(path), alacWithoutAac);
}

std::unique_ptr<AudioDecoder>
AudioDecoder::open(StreamKind kind, std::shared_ptr<const SourceFile> file, bool alacWithoutAac) {
    std::unique_ptr<AudioDecoder> decoder(new AudioDecoder());
    if (!decoder->openFile(kind, std::move(file), alacWithoutAac))
        return nullptr;
    return decoder;
}

bool AudioDecoder::openFile(StreamKind kind, std::shared_ptr<const SourceFile> file,
                            bool alacWithoutAac) {
    kind_ = kind;
    if (!file)
        return false;
    file_ = std::move(file);
    path_ = file_->path();
    const QString& path = path_;

    // The container is fixed by the kind, as each decoder reads only its own format.
    const AVInputFormat* input = av_find_input_format(kind == StreamKind::RawAac ? "aac" : "mov");
    format_ctx_ = openContainer(file_, input);
    if (!format_ctx_)
        return false;
    // The chapters as ReadChapters finds them: straight after opening, before the stream probe.
    if (kind != StreamKind::RawAac)
        chapters_ = ReadChapters(path, *format_ctx_);
    if (avformat_find_stream_info(format_ctx_.get(), nullptr) < 0)
        return false;

    const auto findStream = [this](AVCodecID wanted) {
        for (unsigned i = 0; i < format_ctx_->nb_streams; ++i) {
            const AVCodecParameters* par = format_ctx_->streams[i]->codecpar;
            if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->codec_id == wanted)
                return static_cast<int>(i);
        }
        return -1;
    };
    AVCodecID wanted = kind == StreamKind::Alac ? AV_CODEC_ID_ALAC : AV_CODEC_ID_AAC;
    streamIndex_ = findStream(wanted);
    if (streamIndex_ < 0 && kind == StreamKind::Mp4Aac && alacWithoutAac) {
        // Apple Lossless, as the Alac reader would find it in opening the file again: the same
        // container, probed as far.
        wanted = AV_CODEC_ID_ALAC;
        kind_ = StreamKind::Alac;
        streamIndex_ = findStream(wanted);
    }
    if (streamIndex_ < 0)
        return false;
    AVStream* stream = format_ctx_->streams[streamIndex_];
    for (unsigned i = 0; i < format_ctx_->nb_streams; ++i) {
        if (static_cast<int>(i) != streamIndex_)
            format_ctx_->streams[i]->discard = AVDISCARD_ALL;
    }

    const AVCodec* codec = avcodec_find_decoder(wanted);
    if (!codec)
        return false;
    codec_.reset(avcodec_alloc_context3(codec));
    if (!codec_ || avcodec_parameters_to_context(codec_.get(), stream->codecpar) < 0)
        return false;
    codec_->pkt_timebase = stream->time_base;
    if (avcodec_open2(codec_.get(), codec, nullptr) < 0)
        return false;
    frame_.reset(av_frame_alloc());
    converted_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!frame_ || !converted_ || !packet_)
        return false;

    // The first frame tells the real output format (HE-AAC doubles the rate, for one).
    if (!decodeFrame())
        return false;
    frameWaiting_ = true;
    sampleRate_ = frame_->sample_rate > 0 ? frame_->sample_rate : codec_->sample_rate;
    format_ = static_cast<AVSampleFormat>(frame_->format);
    if (sampleRate_ <= 0 || frame_->ch_layout.nb_channels <= 0 || format_ == AV_SAMPLE_FMT_NONE)
        return false;
    if (!copyLayout(layout_.get(), frame_->ch_layout))
        return false;
    originPts_ = 0;
    originPts_ = framePosition().value_or(0);

    if (kind == StreamKind::RawAac) {
        // FFmpeg only estimates an ADTS stream's length from its bitrate; count the frames.
        const AdtsCount& count = file_->adtsCount();
        const std::int64_t samples = count.samples(frame_->nb_samples);
        if (samples > 0)
            totalSamples_ = samples;
    } else if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE) {
        totalSamples_ =
            av_rescale_q(stream->duration, stream->time_base, AVRational{1, sampleRate_});
    }
    return true;
}

bool AudioDecoder::decodeFrame() {
    while (true) {
        const int received = avcodec_receive_frame(codec_.get(), frame_.get());
        if (received == 0) {
            if (frame_->nb_samples > 0)
                return true;
            continue;
        }
        if (received == AVERROR_EOF)
            return false;
        if (received != AVERROR(EAGAIN)) {
            // A packet that fails is dropped; the next frame's time tells how much is missing.
            if (++errorsInRow_ > kMaxErrorsInRow)
                return false;
            continue;
        }
        if (inputDrained_)
            return false;
        const int read = av_read_frame(format_ctx_.get(), packet_.get());
        if (read < 0) {
            // End of input (or a read error): drain what the decoder still holds.
            inputDrained_ = true;
            avcodec_send_packet(codec_.get(), nullptr);
            continue;
        }
        if (packet_->stream_index != streamIndex_) {
            av_packet_unref(packet_.get());
            continue;
        }
        if (packet_->pts != AV_NOPTS_VALUE && packet_->duration > 0) {
            const std::int64_t end = packet_->pts + packet_->duration;
            if (packetsEndTs_ == AV_NOPTS_VALUE || end > packetsEndTs_)
                packetsEndTs_ = end;
        }
        errorsInRow_ = 0;
        // A packet the decoder refuses is skipped like one that fails later.
        avcodec_send_packet(codec_.get(), packet_.get());
        av_packet_unref(packet_.get());
    }
}

std::optional<std::int64_t> AudioDecoder::framePosition() const {
    std::int64_t ts = frame_->pts;
    if (ts == AV_NOPTS_VALUE)
        ts = frame_->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE || sampleRate_ <= 0)
        return std::nullopt;
    const AVRational timeBase = format_ctx_->streams[streamIndex_]->time_base;
    return av_rescale_q(ts, timeBase, AVRational{1, sampleRate_}) - originPts_;
}

void AudioDecoder::noteDamage(std::int64_t begin, std::int64_t end) {
    if (!damage_.empty() && begin <= damage_.back().end) {
        damage_.back().end = std::max(damage_.back().end, end);
        return;
    }
    damage_.push_back({begin, end});
}

bool AudioDecoder::allocateConverted(int samples) {
    av_frame_unref(converted_.get());
    converted_->format = format_;
    converted_->sample_rate = sampleRate_;
    converted_->nb_samples = samples;
    return av_channel_layout_copy(&converted_->ch_layout, layout_.get()) >= 0 &&
           av_frame_get_buffer(converted_.get(), 0) >= 0;
}

bool AudioDecoder::makeSilence(int samples) {
    if (!allocateConverted(samples))
        return false;
    av_samples_set_silence(converted_->extended_data, 0, samples, channels(), format_);
    pending_ = converted_.get();
    return true;
}

bool AudioDecoder::convert(SwrContext* adapter, const std::uint8_t** in, int inSamples) {
    const int room = swr_get_out_samples(adapter, inSamples);
    if (room <= 0)
        return room == 0;
    if (!allocateConverted(room))
        return false;
    const int made = swr_convert(adapter, converted_->extended_data, room, in, inSamples);
    if (made < 0)
        return false;
    converted_->nb_samples = made;
    if (made > 0)
        pending_ = converted_.get();
    return true;
}

bool AudioDecoder::drainAdapter() {
    const ff::SwrPtr adapter = std::move(adapter_);
    return convert(adapter.get(), nullptr, 0);
}

bool AudioDecoder::adaptFrame() {
    const bool same = frame_->format == format_ &&
                      (frame_->sample_rate == 0 || frame_->sample_rate == sampleRate_) &&
                      sameLayout(frame_->ch_layout, layout_.get());
    const bool adapterFits = adapter_ && frame_->format == adapterFormat_ &&
                             frame_->sample_rate == adapterRate_ &&
                             sameLayout(frame_->ch_layout, adapterLayout_.get());
    if (adapter_ && (same || !adapterFits)) {
        // The format changed again: what the adapter holds comes first.
        frameWaiting_ = true;
        return drainAdapter();
    }
    frameWaiting_ = false;
    if (same) {
        pending_ = frame_.get();
        return true;
    }

    if (!adapter_) {
        if (!copyLayout(adapterLayout_.get(), frame_->ch_layout))
            return false;
        adapterFormat_ = static_cast<AVSampleFormat>(frame_->format);
        adapterRate_ = frame_->sample_rate > 0 ? frame_->sample_rate : sampleRate_;
        SwrContext* raw = nullptr;
        if (swr_alloc_set_opts2(&raw, layout_.get(), format_, sampleRate_, adapterLayout_.get(),
                                adapterFormat_, adapterRate_, 0, nullptr) < 0)
            return false;
        adapter_.reset(raw);
        if (swr_init(adapter_.get()) < 0)
            return false;
        adapted_ = true;
    }
    return convert(adapter_.get(), const_cast<const std::uint8_t**>(frame_->extended_data),
                   frame_->nb_samples);
}

bool AudioDecoder::finishStream() {
    if (adapter_) {
        if (!drainAdapter())
            return false;
        if (pending_)
            return true;
    }
    const bool trimmedToLength = totalSamples_ >= 0 && (kind_ != StreamKind::RawAac || adapted_);
    // Packets at the end that were read but did not decode.
    if (packetsEndTs_ != AV_NOPTS_VALUE) {
        const AVRational timeBase = format_ctx_->streams[streamIndex_]->time_base;
        std::int64_t end =
            av_rescale_q(packetsEndTs_, timeBase, AVRational{1, sampleRate_}) - originPts_;
        if (totalSamples_ >= 0)
            end = std::min(end, totalSamples_);
        if (end - delivered_ >= kMinGap) {
            noteDamage(delivered_, end);
            silenceLeft_ = end - delivered_;
            return false;
        }
    }
    if (kind_ == StreamKind::RawAac && trimmedToLength && delivered_ < totalSamples_) {
        // The resampler's rounding leaves a few samples short of the counted length.
        silenceLeft_ = totalSamples_ - delivered_;
        return false;
    }
    // A container that states more than its packets hold was cut short (a download cut off).
    if (kind_ != StreamKind::RawAac && totalSamples_ >= 0 &&
        totalSamples_ - delivered_ > std::max<std::int64_t>(2048, sampleRate_ / 20))
        endedEarlyAt_ = delivered_;
    return false;
}

bool AudioDecoder::prepare() {
    while (!pending_) {
        if (silenceLeft_ > 0) {
            const auto samples = int(std::min(silenceLeft_, kSilenceChunk));
            silenceLeft_ -= samples;
            return makeSilence(samples);
        }
        if (frameWaiting_) {
            if (!adaptFrame())
                return false;
            continue;
        }
        if (!decodeFrame()) {
            if (!finishStream() && silenceLeft_ == 0)
                return pending_ != nullptr;
            continue;
        }
        frameWaiting_ = true;
        const std::optional<std::int64_t> at = framePosition();
        if (at && *at - delivered_ >= kMinGap) {
            std::int64_t gap = *at - delivered_;
            if (totalSamples_ >= 0)
                gap = std::min(gap, std::max<std::int64_t>(0, totalSamples_ - delivered_));
            noteDamage(delivered_, delivered_ + gap);
            silenceLeft_ = gap;
        }
    }
    return true;
}

const AVFrame* AudioDecoder::handOut() {
    AVFrame* frame = pending_;
    pending_ = nullptr;
    if (totalSamples_ >= 0 && (kind_ != StreamKind::RawAac || adapted_)) {
        const std::int64_t left = totalSamples_ - delivered_;
        if (left <= 0) {
            ended_ = true;
            return nullptr;
        }
        if (frame->nb_samples > left)
            frame->nb_samples = static_cast<int>(left);
    }
    delivered_ += frame->nb_samples;
    return frame;
}

const AVFrame* AudioDecoder::nextFrame() {
    if (ended_ || !codec_)
        return nullptr;
    if (!prepare()) {
        ended_ = true;
        return nullptr;
    }
    return handOut();
}

void AudioDecoder::reset() {
    packet_.reset();
    adapter_.reset();
    converted_.reset();
    frame_.reset();
    codec_.reset();
    format_ctx_.reset();
    // The stream's format (rate, layout, sample format) stays: handles report it throughout.
    streamIndex_ = -1;
    delivered_ = 0;
    pending_ = nullptr;
    frameWaiting_ = false;
    silenceLeft_ = 0;
    packetsEndTs_ = AV_NOPTS_VALUE;
    errorsInRow_ = 0;
    inputDrained_ = false;
    ended_ = false;
    adapted_ = false;
    damage_.clear();
    endedEarlyAt_ = -1;
}

bool AudioDecoder::skipTo(std::int64_t sample) {
    while (delivered_ < sample) {
        if (!prepare()) {
            ended_ = true;
            return true;
        }
        const std::int64_t need = sample - delivered_;
        if (pending_->nb_samples <= need) {
            delivered_ += pending_->nb_samples;
            pending_ = nullptr;
            continue;
        }
        // Keep the rest of this piece for the next call.
        const int skip = static_cast<int>(need);
        const int bytesPerSample = av_get_bytes_per_sample(format_);
        const bool planar = av_sample_fmt_is_planar(format_);
        const int planes = planar ? channels() : 1;
        const int step = skip * bytesPerSample * (planar ? 1 : channels());
        for (int p = 0; p < planes; ++p)
            pending_->extended_data[p] += step;
        pending_->nb_samples -= skip;
        delivered_ += skip;
    }
    return true;
}

bool AudioDecoder::seekToSample(std::int64_t sample) {
    if (sample < 0)
        sample = 0;
    if (totalSamples_ >= 0 && sample > totalSamples_)
        sample = totalSamples_;
    // Reopening and decoding forward is exact; it is the way back and the way for short hops.
    // A decoder whose file went away on an earlier seek has nothing open: it tries again.
    if (!codec_ || sample < delivered_ || sample - delivered_ > 10 * sampleRate_) {
        const std::int64_t total = totalSamples_;
        const int rate = sampleRate_;
        const int channelCount = channels();
        const AVSampleFormat format = format_;
        reset();
        // The opening read so far while the path still names it, else the file now at the path.
        std::shared_ptr<const SourceFile> file =
            file_ && file_->stillAtPath() ? file_ : SourceFile::open(path_);
        if (!openFile(kind_, std::move(file)) || sampleRate_ != rate ||
            channels() != channelCount || format_ != format) {
            // The file went away or changed: the stream ends here, keeping its format.
            reset();
            sampleRate_ = rate;
            format_ = format;
            if (channels() != channelCount) {
                av_channel_layout_uninit(layout_.get());
                av_channel_layout_default(layout_.get(), channelCount);
            }
            ended_ = true;
            return false;
        }
        totalSamples_ = total;
        if (sample > 10 * sampleRate_) {
            // Far targets: let the demuxer jump close before the target, then decode forward.
            AVStream* stream = format_ctx_->streams[streamIndex_];
            const std::int64_t target = sample - 2 * sampleRate_ + originPts_;
            const std::int64_t ts =
                av_rescale_q(target, AVRational{1, sampleRate_}, stream->time_base);
            if (av_seek_frame(format_ctx_.get(), streamIndex_, ts, AVSEEK_FLAG_BACKWARD) >= 0) {
                avcodec_flush_buffers(codec_.get());
                frameWaiting_ = false;
                inputDrained_ = false;
                if (decodeFrame()) {
                    delivered_ = std::max<std::int64_t>(0, framePosition().value_or(0));
                    frameWaiting_ = true;
                }
            }
        }
    }
    ended_ = false;
    return skipTo(sample);
}

} // namespace audio
