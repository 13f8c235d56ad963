/*
 * Gathers every file of one resource folder into a single icon, whatever its name.
 */
#include "gui/app/program_icon.h"

#include <QDir>

QIcon programIcon() {
    QIcon icon;
    const QDir pictures(QStringLiteral(":/quenby/icons"));
    for (const QString& name : pictures.entryList(QDir::Files))
        icon.addFile(pictures.filePath(name));
    return icon;
}
