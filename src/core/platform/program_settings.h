#pragma once

#include "core/platform/settings_store.h"

#include <QString>

// Settings the GUI and quenby-cli share, kept under the program's settings key.
namespace platform {

inline const QString kProgramSettingsKey = QStringLiteral("Software\\Velmora\\QuenbyApp");

// The maker's web server: the base of every address on it (value ServerURL).
QString serverUrl(const SettingsStore& settings);

// Picks the legacy single-byte code page from the value CodePage (e.g. "windows-1250") when
// it is set, else the locale's default.
void applyCodePageSetting(const SettingsStore& settings);

} // namespace platform
