#pragma once

#include <QString>

// The program's version, as the window caption, the settings and quenby-cli show it.
namespace version {

inline const QString kProgramVersion = QStringLiteral("1.0");
inline const QString kBuild = QStringLiteral("1000");
inline const QString kCaption = QStringLiteral("Quenby ") + kProgramVersion;

} // namespace version
