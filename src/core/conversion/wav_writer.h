#pragma once

#include "core/conversion/write_result.h"

#include <QString>

class OpenedSource;
class RunContext;

// Decodes `source` and writes its samples unchanged into a PCM WAV file at `destination`. The
// file is written beside the destination and replaces an earlier file there only when it is
// complete (see pending_output.h). Returns Done when written completely; Stopped when the run was
// stopped (the shorter file is kept, valid, where no earlier file was; an earlier file stays as
// it was); Failed on failure: the source cannot be decoded, the destination is the source itself,
// the audio ends early, or the file cannot be written (the failure is reported to the run with
// the file's name and the reason). A failure leaves an earlier file as it was and no new file.
WriteResult ConvertToWav(RunContext& run, const QString& source, const QString& destination);

// The same from a source opened for the conversion, whose stream it decodes from its start. The
// caller has refused a destination that is the source itself.
WriteResult ConvertToWav(RunContext& run, OpenedSource& source, const QString& destination);
