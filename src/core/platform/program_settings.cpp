/*
 * Reads single text values from a settings store and brings them into the form their users need.
 */
#include "core/platform/program_settings.h"

#include "core/util/codepage.h"

namespace platform {

QString serverUrl(const SettingsStore& settings) {
    QString url = settings.readString(QStringLiteral("ServerURL"));
    if (url.isEmpty())
        url = QStringLiteral("http://www.quenby.example");
    // Paths are appended to it.
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

void applyCodePageSetting(const SettingsStore& settings) {
    codepage::setLegacyCodePage(
        settings.readString(QStringLiteral("CodePage")).trimmed().toLatin1());
}

} // namespace platform
