/*
 * Recognises one file under two paths by device and inode number, which stat() reports after
 * following links, and refuses a conversion on that basis.
 */
#include "core/conversion/same_file.h"

#include "core/conversion/run_context.h"

#include <QFile>

#include <sys/stat.h>

bool isSameFile(const QString& a, const QString& b) {
    struct stat first {};
    struct stat second {};
    // A destination not yet created fails stat() and counts as different, so new outputs pass.
    if (::stat(QFile::encodeName(a).constData(), &first) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool refusesOwnSource(RunContext& run, const QString& source, const QString& destination) {
    if (!isSameFile(source, destination))
        return false;
    reportOwnSource(run, destination);
    return true;
}

void reportOwnSource(RunContext& run, const QString& destination) {
    run.reportError(
        QStringLiteral("\"%1\" would replace its own source; not converted").arg(destination));
}
