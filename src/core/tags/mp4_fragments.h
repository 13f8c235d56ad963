#pragma once

#include <QIODevice>
#include <QString>

// True when an MP4 file holds movie fragments (a top-level "moof" box), as fragmented and
// DASH-style files do. Their "moov" box says nothing, or too little, of the length.
bool HasMovieFragments(QIODevice& device);
bool HasMovieFragments(const QString& path);
