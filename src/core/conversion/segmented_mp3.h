#pragma once

#include "core/conversion/mp3_encoder.h"
#include "core/conversion/write_result.h"

#include <QString>

#include <cstdint>

class OpenedSource;
class PendingOutput;
class RunContext;

// Encodes all of `source` into a constant-bitrate MP3 file, the output on its way `output`
// (which the caller ends, see pending_output.h), as EncodeToMp3 does, but as `segments` pieces
// at once, each on its own thread with its own LAME encoder, joined into one stream that decodes
// to the serial encoding's length and plays without a seam (see mp3_seam_join.h). Each piece
// starts encoding some frames before its share, on the frame grid and the padding rhythm of the
// whole stream, so the encoder's reservoir, psychoacoustic state and padding have settled when
// its share begins.
//
// Falls back to EncodeToMp3 when pieces cannot help or cannot be made exact: one segment, a
// short or unknown length, LAME choosing another output rate. The pieces wait in temporary
// files in the destination's folder (unnamed where the system allows, so nothing is left behind
// even after a crash); the output is written only once they are joined. Returns Done when
// encoded; Stopped when the run was stopped (the output holds the first piece as far as it got, a
// shorter complete MP3); Failed on failure, reported to the run. `used` (when given) receives the
// number of pieces encoded. `stream` as for EncodeToMp3: the Info frame describes the joined
// stream, and the loudness is measured over the whole file, each piece measuring its share.
//
// The source is the one opened for the conversion: the plan looks at what its opening found,
// the first piece decodes its stream, every further piece opens the file for itself. The caller
// has refused a destination that is the source itself.
WriteResult EncodeToMp3InSegments(RunContext& run, OpenedSource& source, PendingOutput& output,
                                  std::int32_t bitrate, std::int32_t sampleRate, std::int32_t mode,
                                  int segments, int* used = nullptr,
                                  const Mp3StreamOptions& stream = {});
