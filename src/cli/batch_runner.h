#pragma once

#include "cli/cli_options.h"

#include <QString>

namespace stopsignal {
class Scope;
}

// Converts options.files on options.jobs workers and reports on standard error; webAddress is
// the maker's address written into each MP3's tag. Returns the exit status: 0 all converted,
// 1 some failed or were not started, 130 stopped by a signal.
int RunBatch(const CliOptions& options, const QString& webAddress, stopsignal::Scope& signals);
