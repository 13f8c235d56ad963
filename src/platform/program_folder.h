#pragma once

// Where the program finds its language files and tutorial lists.

#include <QString>

namespace platform {

// The executable's folder when it holds language files (a build tree), else the installed data
// folder. Always ends in '/'.
QString ProgramDataFolder(const QString& executableFolder);

} // namespace platform
