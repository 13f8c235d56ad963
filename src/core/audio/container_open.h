#pragma once

// Every opening of a file's container by the audio layer goes through here: FFmpeg reads the
// file through a SourceFile (see source_file.h), so that one opening of a source serves its
// decoders and every other reader of it.

#include "core/audio/ffmpeg_ptr.h"
#include "core/audio/source_file.h"

#include <QString>

#include <memory>

namespace audio {

// Opens `file` with FFmpeg's reader `input` (nullptr: FFmpeg picks one); empty on failure or
// when `file` is null. The container reads at its own position and keeps `file` open while it
// lives.
ff::FormatPtr openContainer(std::shared_ptr<const SourceFile> file, const AVInputFormat* input);
// The same for the file at `path`, opened for this container alone.
ff::FormatPtr openContainer(const QString& path, const AVInputFormat* input);

} // namespace audio
