#pragma once

// The window program's informational options, answered without a window or a display.

#include <optional>

// "--help", "--version" or "--languages" as the first argument: prints the answer to standard
// output and returns the exit status. Empty for any other command line, which opens the window.
std::optional<int> answerInfoOption(int argc, char* argv[]);
