/*
 * Lists a display name for the codec of each audio stream in a file, in stream order. A file that
 * cannot be opened or analysed gives no list at all, while one that opens but has no audio gives
 * an empty list. Names come from a fixed table first, then from FFmpeg's codec descriptors.
 */
#include "core/audio/probe.h"

#include "core/audio/container_open.h"

namespace audio {

QString codecNameForUsers(AVCodecID id) {
    // The names on players, shop pages and disc boxes, where FFmpeg's long names are standards'
    // titles ("ATSC A/52A", "DCA").
    switch (id) {
    case AV_CODEC_ID_AAC:
        return QStringLiteral("AAC");
    case AV_CODEC_ID_ALAC:
        return QStringLiteral("ALAC");
    case AV_CODEC_ID_AC3:
        return QStringLiteral("AC-3");
    case AV_CODEC_ID_EAC3:
        return QStringLiteral("E-AC-3");
    case AV_CODEC_ID_TRUEHD:
        return QStringLiteral("Dolby TrueHD");
    case AV_CODEC_ID_DTS:
        return QStringLiteral("DTS");
    case AV_CODEC_ID_FLAC:
        return QStringLiteral("FLAC");
    case AV_CODEC_ID_OPUS:
        return QStringLiteral("Opus");
    case AV_CODEC_ID_VORBIS:
        return QStringLiteral("Vorbis");
    case AV_CODEC_ID_MP3:
        return QStringLiteral("MP3");
    case AV_CODEC_ID_MP2:
        return QStringLiteral("MP2");
    default:
        break;
    }
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(id);
    if (!descriptor)
        return QStringLiteral("unknown");
    if (!descriptor->long_name || !*descriptor->long_name)
        return QString::fromUtf8(descriptor->name).toUpper();
    // "AMR-NB (Adaptive Multi-Rate NarrowBand)" says "AMR-NB".
    const QString name = QString::fromUtf8(descriptor->long_name);
    const qsizetype bracket = name.indexOf(QStringLiteral(" ("));
    // indexOf gives -1 without a bracket; that case, and a bracket at 0 that would leave an empty
    // name, keep the whole text.
    return bracket > 0 ? name.left(bracket) : name;
}

std::optional<QStringList> audioCodecNames(const QString& path) {
    const ff::FormatPtr format = openContainer(path, nullptr);
    if (!format)
        return std::nullopt;
    // Some containers do not describe their streams fully in the header, so FFmpeg reads ahead
    // here to fill in the codec parameters used below.
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return std::nullopt;
    QStringList names;
    // Repeats are kept: two AAC tracks and one AC-3 track give three names.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* par = format->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO)
            names << codecNameForUsers(par->codec_id);
    }
    return names;
}

} // namespace audio
