#pragma once

// Every opening of a file's container by the audio layer goes through here: one place that
// turns a path into FFmpeg's, and one count of how often a file was opened.

#include "core/audio/ffmpeg_ptr.h"

#include <QString>

#include <cstdint>

namespace audio {

// Opens `path` with FFmpeg's reader `input` (nullptr: FFmpeg picks one); empty on failure.
ff::FormatPtr openContainer(const QString& path, const AVInputFormat* input);

// The containers opened so far by this process, failed attempts included. Tests compare it
// before and after one conversion to see how often it went back to its source.
std::uint64_t containerOpenCount();

} // namespace audio
