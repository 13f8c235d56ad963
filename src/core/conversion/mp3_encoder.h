#pragma once

#include "core/conversion/mp3_buffer.h"
#include "core/conversion/write_result.h"

#include <QString>

#include <cstddef>
#include <cstdint>

class Loudness;
class OpenedSource;
class PendingOutput;
class RunContext;

// What the encoder adds to the bare stream of frames.
struct Mp3StreamOptions {
    // An Info frame first (see mp3_info_frame.h), so that players play exactly the input's
    // samples, without the encoder's delay and padding.
    bool infoFrame = false;
    // When given, receives the loudness of the samples encoded (see loudness.h).
    Loudness* loudness = nullptr;
};

// Encodes the first `percent` (0 to 100) of `source` into a constant-bitrate MP3 file at
// `destination`: the audio is resampled and remixed to `sampleRate` and to one channel (mode 0,
// mono) or two (1 stereo, 2 joint stereo, 3 dual channel), then encoded by LAME at `bitrate`
// kbit/s. The file is written beside the destination and replaces an earlier file there only
// when it is complete (see pending_output.h).
//
// Returns Done when encoded; Stopped when the run was stopped (the shorter file is complete,
// playable MP3, kept where no earlier file was; an earlier file stays as it was); Failed on
// failure. A failure before encoding (missing or undecodable source, bad mode, percent or settings,
// destination equal to the source) writes nothing; a failure while writing is reported to the
// run with the file's name and the reason. A failure leaves an earlier file as it was and no
// new file. `writeThreshold` is the buffer size at which encoded bytes go to the disk.
WriteResult EncodeToMp3(RunContext& run, const QString& source, const QString& destination,
                        std::int32_t bitrate, std::int32_t sampleRate, std::int32_t mode,
                        double percent, std::size_t writeThreshold = kMp3WriteThreshold,
                        const Mp3StreamOptions& stream = {});

// The same into an output on its way, which the caller ends (PendingOutput::finish) after
// whatever else the file needs, such as its tags. The output is opened once the arguments and
// the source have been checked.
WriteResult EncodeToMp3(RunContext& run, const QString& source, PendingOutput& output,
                        std::int32_t bitrate, std::int32_t sampleRate, std::int32_t mode,
                        double percent, std::size_t writeThreshold = kMp3WriteThreshold,
                        const Mp3StreamOptions& stream = {});

// The same from a source opened for the conversion, whose stream it decodes from its start. The
// caller has refused a destination that is the source itself.
WriteResult EncodeToMp3(RunContext& run, OpenedSource& source, PendingOutput& output,
                        std::int32_t bitrate, std::int32_t sampleRate, std::int32_t mode,
                        double percent, std::size_t writeThreshold = kMp3WriteThreshold,
                        const Mp3StreamOptions& stream = {});
