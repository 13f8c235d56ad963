#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace audio {

// The audio codecs of a file as any of FFmpeg's readers sees it ("Opus", "MP3", "AAC"), one per
// audio stream; nothing when no reader recognises the file.
std::optional<QStringList> audioCodecNames(const QString& path);

} // namespace audio
