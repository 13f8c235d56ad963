/*
 * Settles the data folder with one file search; an empty argument skips it, because QDir would
 * take it for the current directory.
 */
#include "platform/program_folder.h"

#include <QDir>

namespace platform {

QString ProgramDataFolder(const QString& executableFolder) {
    const QDir folder(executableFolder);
    const QString chosen =
        !executableFolder.isEmpty() &&
                !folder.entryList({QStringLiteral("*.lng")}, QDir::Files).isEmpty()
            ? folder.absolutePath()
            : QStringLiteral(QUENBY_DATA_DIR);
    return chosen.endsWith(u'/') ? chosen : chosen + u'/';
}

} // namespace platform
