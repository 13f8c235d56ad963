#pragma once

#include "core/audio/audio_service.h"

#include <QString>

class RunContext;

// What a writer tells the run once it has read a stream to its end: each stretch that did not
// decode (silence stands in its place) as a warning with its time range. Returns the reason
// when the audio ended before the length its container states (a download cut short), which
// makes the conversion a failure; empty otherwise.
QString ReportDecodeProblems(RunContext& run, audio::Handle stream);
// The same for a stream read in pieces: only the stretches that begin within [from, to)
// seconds are told, so a stretch two pieces read is told once.
QString ReportDecodeProblems(RunContext& run, audio::Handle stream, double from, double to);
