#pragma once

#include <QByteArray>
#include <QString>

class Loudness;

// What ReplayGain values an MP3 gets; the stored values.
enum class ReplayGain { Off = 0, Track = 1 };

// ReplayGain 2.0 values as players read them from TXXX frames: the gain that brings the audio to
// -18 LUFS ("-6.20 dB") and its sample peak, linear ("0.988553").
QString ReplayGainText(double integratedLufs);
QString ReplayGainPeakText(double peak);

// The ID3v2.3 TXXX frames REPLAYGAIN_TRACK_GAIN, REPLAYGAIN_TRACK_PEAK and
// REPLAYGAIN_REFERENCE_LOUDNESS for `track`; nothing when it could not be measured (silence, or
// shorter than 0.4 s).
QByteArray TrackGainFrames(const Loudness& track);
