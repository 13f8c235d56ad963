#pragma once

#include <QString>

// The program's version, as the window caption, the settings and quenby-cli show it.
namespace version {

inline const QString kProgramVersion = QStringLiteral("1.0");
inline const QString kBuild = QStringLiteral("1000");
// The build as the maker's version service knows it.
inline const QString kBuildText = QStringLiteral("Build 64 from 8/29/12");
inline const QString kCaption = QStringLiteral("Quenby ") + kProgramVersion;

} // namespace version
