#pragma once

class ProgressReporter;
struct CliOptions;

// Prints one JSON object per file of options.files on standard output: the row the input list shows
// for it. Returns the exit status: 0 when every file's tags were read, 1 otherwise.
int RunInfo(const CliOptions& options, ProgressReporter& reporter);
