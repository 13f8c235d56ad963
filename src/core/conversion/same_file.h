#pragma once

#include <QString>

// True when both paths name one existing file: the same path, a symbolic link to it or a hard
// link of it. A writer refuses such a destination so that it never overwrites its own source.
bool isSameFile(const QString& a, const QString& b);

class RunContext;

// The writers' check before they write: when `destination` is `source` itself, tells the run
// and answers true (the file is not converted).
bool refusesOwnSource(RunContext& run, const QString& source, const QString& destination);
