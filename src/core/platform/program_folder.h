#pragma once

// Where the program finds its language files and tutorial lists.

#include <QString>

namespace platform {

// The executable's folder when it holds language files (a build tree); else the data folder of
// the install the executable sits in ("../share/quenby" beside its bin folder), so a tree moved
// to another prefix or unpacked anywhere still finds its files; else the data folder of the
// prefix the program was built for. Always ends in '/'.
QString ProgramDataFolder(const QString& executableFolder);

} // namespace platform
