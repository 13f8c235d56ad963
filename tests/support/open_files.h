#pragma once

// What a conversion has under way in a folder, seen from inside the process. Outputs are written
// into unnamed files until they are complete, so the folder's listing does not show them; the
// process's open files (/proc/self/fd) do, with the bytes written so far.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

struct OpenFile {
    QString target; // as the system names it: an unnamed file is "FOLDER/#INODE (deleted)"
    qint64 size = 0;
};

// The files this process holds open inside `folder`, except those named in `except` (the
// sources a run reads there).
inline QList<OpenFile> openFilesIn(const QString& folder, const QStringList& except = {}) {
    const QString prefix = QDir(folder).canonicalPath() + u'/';
    QStringList skipped;
    for (const QString& path : except)
        skipped << QFileInfo(path).canonicalFilePath();
    QList<OpenFile> files;
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds)
        return files;
    while (const dirent* entry = ::readdir(fds)) {
        if (entry->d_name[0] == '.')
            continue;
        const QByteArray link = QByteArray("/proc/self/fd/") + entry->d_name;
        char target[4096];
        const ssize_t length = ::readlink(link.constData(), target, sizeof target);
        struct stat info {};
        // A descriptor closed meanwhile, or not a file (the folder itself, a pipe): not counted.
        if (length <= 0 || ::stat(link.constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        const QString path = QFile::decodeName(QByteArray(target, int(length)));
        if (path.startsWith(prefix) && !skipped.contains(path))
            files.append({path, qint64(info.st_size)});
    }
    ::closedir(fds);
    return files;
}

// The bytes in the files this process holds open inside `folder`, as openFilesIn counts them.
inline qint64 bytesOpenIn(const QString& folder, const QStringList& except = {}) {
    qint64 total = 0;
    for (const OpenFile& file : openFilesIn(folder, except))
        total += file.size;
    return total;
}

// Watches a count of bytes written by work that should be held: polls until it has not changed
// for `settleMs`, then watches it for `holdMs` more. True when it stayed put through that hold;
// false when it never settled within `timeoutMs` or moved during the hold. `wait(ms)` lets the
// time pass (a GUI test keeps its event loop going).
template <typename Bytes, typename Wait>
bool staysPut(Bytes bytes, Wait wait, qint64* held = nullptr, int settleMs = 300, int holdMs = 1000,
              int timeoutMs = 30000) {
    constexpr int kStepMs = 10;
    QElapsedTimer clock;
    clock.start();
    qint64 last = bytes();
    qint64 since = 0;
    while (clock.elapsed() - since < settleMs) {
        if (clock.elapsed() > timeoutMs)
            return false;
        wait(kStepMs);
        const qint64 now = bytes();
        if (now != last) {
            last = now;
            since = clock.elapsed();
        }
    }
    if (held)
        *held = last;
    const qint64 holdStart = clock.elapsed();
    while (clock.elapsed() - holdStart < holdMs) {
        wait(kStepMs);
        if (bytes() != last)
            return false;
    }
    return true;
}

} // namespace testsupport
