/*
 * Unlinks a destination by its own file type and words the write failure message.
 */
#include "conversion/output_file.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

void removeOutputFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    // lstat looks at a link itself, so unlinking drops the link, not its target.
    if (::lstat(name.constData(), &info) != 0)
        return;
    if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode))
        ::unlink(name.constData());
}

QString writeFailureText(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot write \"%1\": %2").arg(path, reason);
}
