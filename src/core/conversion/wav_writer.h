#pragma once

#include <QString>

#include <cstdint>

class RunContext;

// Decodes `source` and writes its samples unchanged into a PCM WAV file at `destination`
// (an existing file is replaced). Returns 0 when written completely; -2 when the run was
// stopped (the shorter file is kept and valid); -1 on failure: the source cannot be decoded
// (no file is made), the destination is the source itself, or the file cannot be written (the
// failure is reported to the run with the file's name and the reason, and no file is left).
std::int32_t ConvertToWav(RunContext& run, const QString& source, const QString& destination);
