#pragma once

#include <QString>

// True when both paths name one existing file: the same path, a symbolic link to it or a hard
// link of it. A writer refuses such a destination so that it never overwrites its own source.
bool isSameFile(const QString& a, const QString& b);

class RunContext;

// The check before anything is written: when `destination` is `source` itself, tells the run
// (reportOwnSource) and answers true (the file is not converted). The file converter makes it
// once for a request; a writer called on its own makes it at its entry point.
bool refusesOwnSource(RunContext& run, const QString& source, const QString& destination);
// Tells the run that `destination` would replace its own source.
void reportOwnSource(RunContext& run, const QString& destination);
