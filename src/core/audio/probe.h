#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace audio {

// The audio codecs of a file as any of FFmpeg's readers sees it ("Opus", "AC-3", "AAC"), one per
// audio stream; nothing when no reader recognises the file.
std::optional<QStringList> audioCodecNames(const QString& path);

// A codec's name as users know it from players and shops: "AC-3" rather than FFmpeg's
// "ATSC A/52A", "Opus", "FLAC". Codecs without a better-known name keep FFmpeg's long name
// up to its bracket, or its short name in capitals when it has no long one.
QString codecNameForUsers(AVCodecID id);

} // namespace audio
