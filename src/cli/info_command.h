#pragma once

#include <QStringList>

class ProgressReporter;

// Prints one JSON object per file on standard output: the row the input list shows for it.
// Returns the exit status: 0 when every file's tags were read, 1 otherwise.
int RunInfo(const QStringList& files, ProgressReporter& reporter);
