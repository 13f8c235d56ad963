#pragma once

#include "cli/cli_options.h"

namespace stopsignal {
class Scope;
}

// Converts options.files on options.jobs workers and reports on standard error. Returns the
// exit status: 0 all converted, 1 some failed or were not started, 130 stopped by a signal.
int RunBatch(const CliOptions& options, stopsignal::Scope& signals);
