#pragma once

#include "core/audio/chapter_reader.h"

#include <QString>

#include <vector>

// Writes the chapters into the ID3v2 tag of the MP3 file `mp3`, behind its other frames
// (titles in UTF-16 when `unicode`). False, with the reason, when the file cannot be changed.
bool AddChapterTags(const std::vector<Chapter>& chapters, const QString& mp3, bool unicode,
                    QString* error);
