#include "audio/probe.h"

#include "audio/ffmpeg_ptr.h"

#include <QFile>

namespace audio {
namespace {

// "Opus (Opus Interactive Audio Codec)" says "Opus"; "MP3 (MPEG audio layer 3)" says "MP3".
QString shortCodecName(AVCodecID id) {
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(id);
    if (!descriptor)
        return QStringLiteral("unknown");
    const QString name =
        QString::fromUtf8(descriptor->long_name ? descriptor->long_name : descriptor->name);
    const qsizetype bracket = name.indexOf(QStringLiteral(" ("));
    return bracket > 0 ? name.left(bracket) : name;
}

} // namespace

std::optional<QStringList> audioCodecNames(const QString& path) {
    AVFormatContext* raw = nullptr;
    const QByteArray localPath = QFile::encodeName(path);
    if (avformat_open_input(&raw, localPath.constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    const ff::FormatPtr format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return std::nullopt;
    QStringList names;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* par = format->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO)
            names << shortCodecName(par->codec_id);
    }
    return names;
}

} // namespace audio
