#pragma once

// The conversion progress on the desktop's task bar or dock entry, through the LauncherEntry
// D-Bus signal that docks and task bars listen to. Without a session bus nothing is sent.

#include <cstdint>

// 0 no progress, 1 indeterminate, 2 normal, 3 error, 4 paused.
void SetTaskbarState(std::uint8_t index);
// The fraction completed / total; completed 0 shows no progress.
void SetTaskbarValue(std::uint64_t total, std::uint64_t completed);
