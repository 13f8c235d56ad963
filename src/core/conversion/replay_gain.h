#pragma once

#include <QByteArray>
#include <QString>

class Loudness;

// What ReplayGain values an MP3 gets; the stored values.
// Album adds the values of the album the song belongs to (see album_loudness.h).
enum class ReplayGain { Off = 0, Track = 1, Album = 2 };

// ReplayGain 2.0 values as players read them from TXXX frames: the gain that brings the audio to
// -18 LUFS ("-6.20 dB") and its sample peak, linear ("0.988553").
QString ReplayGainText(double integratedLufs);
QString ReplayGainPeakText(double peak);

// The ID3v2.3 TXXX frames REPLAYGAIN_TRACK_GAIN, REPLAYGAIN_TRACK_PEAK and
// REPLAYGAIN_REFERENCE_LOUDNESS for `track`; nothing when it could not be measured (silence, or
// shorter than 0.4 s).
QByteArray TrackGainFrames(const Loudness& track);

// The TXXX frames REPLAYGAIN_ALBUM_GAIN and REPLAYGAIN_ALBUM_PEAK for `album`, all its songs heard
// one after another; nothing when it could not be measured.
QByteArray AlbumGainFrames(const Loudness& album);
