/*
 * Formats measured loudness and peak as ReplayGain text and packs them into ID3v2 TXXX frames,
 * returning no frames at all without an integrated loudness, so a peak never stands without its
 * gain.
 */
#include "core/conversion/replay_gain.h"

#include "core/conversion/loudness.h"
#include "core/tags/id3v2_frame.h"

namespace {

// A TXXX frame in ISO-8859-1: the values are plain ASCII.
void appendText(QByteArray& out, const char* description, const QString& value) {
    // Zero is the ISO-8859-1 encoding byte; the next zero ends the description, and the value runs
    // to the frame's end.
    QByteArray data(1, '\0');
    data.append(description);
    data.append('\0');
    data.append(value.toLatin1());
    id3v2::appendFrame(out, "TXXX", data);
}

} // namespace

QString ReplayGainText(double integratedLufs) {
    // A song at -11.80 LUFS against -18 gives "-6.20 dB"; a quieter one than the reference gets an
    // explicit plus.
    return QString::asprintf("%+.2f dB", kReplayGainReference - integratedLufs);
}

QString ReplayGainPeakText(double peak) {
    return QString::asprintf("%.6f", peak);
}

QByteArray TrackGainFrames(const Loudness& track) {
    QByteArray frames;
    const std::optional<double> loudness = track.integrated();
    if (!loudness)
        return frames;
    appendText(frames, "REPLAYGAIN_TRACK_GAIN", ReplayGainText(*loudness));
    appendText(frames, "REPLAYGAIN_TRACK_PEAK", ReplayGainPeakText(track.peak()));
    appendText(frames, "REPLAYGAIN_REFERENCE_LOUDNESS",
               QString::asprintf("%.2f LUFS", kReplayGainReference));
    return frames;
}

QByteArray AlbumGainFrames(const Loudness& album) {
    QByteArray frames;
    const std::optional<double> loudness = album.integrated();
    if (!loudness)
        return frames;
    appendText(frames, "REPLAYGAIN_ALBUM_GAIN", ReplayGainText(*loudness));
    appendText(frames, "REPLAYGAIN_ALBUM_PEAK", ReplayGainPeakText(album.peak()));
    return frames;
}
