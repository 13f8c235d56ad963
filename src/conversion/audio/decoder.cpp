#include "conversion/audio/decoder.h"

#include "conversion/audio/adts_scan.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <QFileInfo>

namespace audio {
namespace {

// A damaged file may give an error for every packet; this many in a row ends the stream.
constexpr int kMaxConsecutiveErrors = 200;

} // namespace

std::unique_ptr<AudioDecoder> AudioDecoder::open(StreamKind kind, const QString& path) {
    std::unique_ptr<AudioDecoder> decoder(new AudioDecoder());
    if (!decoder->openFile(kind, path))
        return nullptr;
    return decoder;
}

bool AudioDecoder::openFile(StreamKind kind, const QString& path) {
    kind_ = kind;
    path_ = path;
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return false;

    // The container is fixed by the kind, as each decoder reads only its own format.
    const AVInputFormat* input = av_find_input_format(kind == StreamKind::RawAac ? "aac" : "mov");
    AVFormatContext* rawFormat = nullptr;
    const QByteArray localPath = QFile::encodeName(path);
    if (avformat_open_input(&rawFormat, localPath.constData(), input, nullptr) < 0)
        return false;
    format_ctx_.reset(rawFormat);
    if (avformat_find_stream_info(format_ctx_.get(), nullptr) < 0)
        return false;

    const AVCodecID wanted = kind == StreamKind::Alac ? AV_CODEC_ID_ALAC : AV_CODEC_ID_AAC;
    for (unsigned i = 0; i < format_ctx_->nb_streams; ++i) {
        const AVCodecParameters* par = format_ctx_->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->codec_id == wanted) {
            streamIndex_ = static_cast<int>(i);
            break;
        }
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
    packet_.reset(av_packet_alloc());
    if (!frame_ || !packet_)
        return false;

    // The first frame tells the real output format (HE-AAC doubles the rate, for one).
    if (!decodeFrame())
        return false;
    haveBufferedFrame_ = true;
    sampleRate_ = frame_->sample_rate > 0 ? frame_->sample_rate : codec_->sample_rate;
    format_ = static_cast<AVSampleFormat>(frame_->format);
    if (sampleRate_ <= 0 || frame_->ch_layout.nb_channels <= 0 || format_ == AV_SAMPLE_FMT_NONE)
        return false;
    av_channel_layout_uninit(layout_.get());
    if (frame_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(layout_.get(), frame_->ch_layout.nb_channels);
    else if (av_channel_layout_copy(layout_.get(), &frame_->ch_layout) < 0)
        return false;

    if (kind == StreamKind::RawAac) {
        // FFmpeg only estimates an ADTS stream's length from its bitrate; count the frames.
        const AdtsCount count = countAdtsFrames(path);
        if (count.blocks > 0)
            totalSamples_ = count.blocks * frame_->nb_samples;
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
            errors_ = 0;
            if (frame_->nb_samples > 0)
                return true;
            continue;
        }
        if (received == AVERROR_EOF)
            return false;
        if (received != AVERROR(EAGAIN)) {
            if (++errors_ > kMaxConsecutiveErrors)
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
        const int sent = avcodec_send_packet(codec_.get(), packet_.get());
        av_packet_unref(packet_.get());
        if (sent < 0 && sent != AVERROR(EAGAIN) && ++errors_ > kMaxConsecutiveErrors)
            return false;
    }
}

const AVFrame* AudioDecoder::trimmed() {
    if (totalSamples_ >= 0 && kind_ != StreamKind::RawAac) {
        const std::int64_t left = totalSamples_ - delivered_;
        if (left <= 0) {
            ended_ = true;
            return nullptr;
        }
        if (frame_->nb_samples > left)
            frame_->nb_samples = static_cast<int>(left);
    }
    // A frame whose format changed midway cannot be handed to converters set up for the first.
    if (frame_->format != format_ || frame_->ch_layout.nb_channels != channels()) {
        ended_ = true;
        return nullptr;
    }
    delivered_ += frame_->nb_samples;
    return frame_.get();
}

const AVFrame* AudioDecoder::nextFrame() {
    if (ended_ || !codec_)
        return nullptr;
    if (haveBufferedFrame_) {
        haveBufferedFrame_ = false;
        return trimmed();
    }
    if (!decodeFrame()) {
        ended_ = true;
        return nullptr;
    }
    return trimmed();
}

void AudioDecoder::reset() {
    packet_.reset();
    frame_.reset();
    codec_.reset();
    format_ctx_.reset();
    // The stream's format (rate, layout, sample format) stays: handles report it throughout.
    streamIndex_ = -1;
    delivered_ = 0;
    haveBufferedFrame_ = false;
    inputDrained_ = false;
    ended_ = false;
    errors_ = 0;
}

bool AudioDecoder::skipTo(std::int64_t sample) {
    while (delivered_ < sample) {
        if (haveBufferedFrame_) {
            haveBufferedFrame_ = false;
        } else if (!decodeFrame()) {
            ended_ = true;
            return true;
        }
        const std::int64_t need = sample - delivered_;
        if (frame_->nb_samples <= need) {
            delivered_ += frame_->nb_samples;
            continue;
        }
        // Keep the rest of this frame for the next call.
        const int skip = static_cast<int>(need);
        const int bytesPerSample = av_get_bytes_per_sample(format_);
        const bool planar = av_sample_fmt_is_planar(format_);
        const int planes = planar ? channels() : 1;
        const int step = skip * bytesPerSample * (planar ? 1 : channels());
        for (int p = 0; p < planes; ++p)
            frame_->extended_data[p] += step;
        frame_->nb_samples -= skip;
        delivered_ += skip;
        haveBufferedFrame_ = true;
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
        if (!openFile(kind_, path_) || sampleRate_ != rate || channels() != channelCount ||
            format_ != format) {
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
            const std::int64_t target = sample - 2 * sampleRate_;
            const std::int64_t ts =
                av_rescale_q(target, AVRational{1, sampleRate_}, stream->time_base);
            if (av_seek_frame(format_ctx_.get(), streamIndex_, ts, AVSEEK_FLAG_BACKWARD) >= 0) {
                avcodec_flush_buffers(codec_.get());
                haveBufferedFrame_ = false;
                inputDrained_ = false;
                if (decodeFrame()) {
                    const std::int64_t pts = frame_->best_effort_timestamp;
                    if (pts != AV_NOPTS_VALUE) {
                        delivered_ =
                            av_rescale_q(pts, stream->time_base, AVRational{1, sampleRate_});
                        if (delivered_ < 0)
                            delivered_ = 0;
                    }
                    haveBufferedFrame_ = true;
                }
            }
        }
    }
    ended_ = false;
    return skipTo(sample);
}

} // namespace audio
