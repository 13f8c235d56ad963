#pragma once

#include <QString>

// The sample rate of an MP3 file's first frame, after a leading ID3v2 tag; 0 when none is
// found. LAME may choose a lower rate than it was asked for at low bitrates.
int Mp3SampleRate(const QString& path);
