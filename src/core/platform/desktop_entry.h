#pragma once

// The program's name on the desktop: its launcher entry "<id>.desktop", its icon and its
// AppStream description all carry this id, and the window tells the desktop about it, so docks
// match the window, its taskbar progress and its launcher.

#include <QString>

namespace platform {

inline const QString kDesktopFileId = QStringLiteral("io.github.quenby.Quenby");

// The launcher the taskbar progress signal names (com.canonical.Unity.LauncherEntry).
inline const QString kLauncherEntryUri =
    QStringLiteral("application://") + kDesktopFileId + QStringLiteral(".desktop");

} // namespace platform
