/*
 * Tries the candidate folders in a fixed order and takes the first that passes its test, then
 * makes sure the path ends in a slash so that callers can append a file name directly.
 */
#include "core/platform/program_folder.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

namespace {

bool holdsLanguageFiles(const QDir& folder) {
    return !folder.entryList({QStringLiteral("*.lng")}, QDir::Files).isEmpty();
}

QString chosenFolder(const QString& executableFolder) {
    if (executableFolder.isEmpty())
        return QStringLiteral(QUENBY_DATA_DIR);
    const QDir executableDir(executableFolder);
    if (holdsLanguageFiles(executableDir))
        return executableDir.absolutePath();
    const QString installed =
        QDir::cleanPath(executableDir.absoluteFilePath(QStringLiteral(QUENBY_DATA_DIR_FROM_BIN)));
    if (QFileInfo(installed).isDir())
        return installed;
    // Returned without a test, so this folder may not exist.
    return QStringLiteral(QUENBY_DATA_DIR);
}

} // namespace

QString ProgramDataFolder(const QString& executableFolder) {
    const QString chosen = chosenFolder(executableFolder);
    return chosen.endsWith(u'/') ? chosen : chosen + u'/';
}

} // namespace platform
