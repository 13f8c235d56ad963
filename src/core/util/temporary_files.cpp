/*
 * Recognises the hidden temporary names, holds flock() locks on the files and folders behind them,
 * and deletes those whose lock can be taken without waiting. One process-wide table, guarded by a
 * mutex, keeps duplicated descriptors by path and the time of each folder's last cleaning.
 * removeLeftovers consults that time and hands the work to removeLeftoversNow, which does not
 * touch the table. A writer calls lockMade right after creating a name; holdLockFor and
 * releaseLockFor let a lock outlive the descriptor it was taken on.
 */
#include "core/util/temporary_files.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <chrono>
#include <mutex>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace temporaryfiles {

namespace {

constexpr QByteArrayView kMark = ".quenby-";
constexpr qsizetype kRandomLength = 7;
constexpr auto kCleanInterval = std::chrono::minutes(1);

// lock() counts these errors as success, so work goes on where flock() is not supported; another
// error, such as EBADF, makes it fail.
bool noLocksHere(int error) {
    return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}

struct HeldLocks {
    std::mutex mutex;
    QHash<QString, int> fds;
    QHash<QString, std::chrono::steady_clock::time_point> cleaned;
};

HeldLocks& held() {
    static HeldLocks locks;
    return locks;
}

// Different spellings of a path must meet in one table entry: "/music/a/../b.mp3" and
// "/music/b.mp3" both give "/music/b.mp3". The cleaning is textual, so links are not resolved and
// a relative path stays relative.
QString key(const QString& path) {
    return QDir::cleanPath(path);
}

// Removes a staging folder and what is in it, through descriptors, never following a link.
void removeTree(int parent, const QByteArray& name) {
    const int fd =
        ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    // On success the stream owns fd and closedir() closes it; only a failed fdopendir() leaves it
    // to be closed by hand.
    if (DIR* dir = ::fdopendir(fd)) {
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray child(entry->d_name);
            if (child == "." || child == "..")
                continue;
            struct stat info {};
            if (::fstatat(fd, child.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISDIR(info.st_mode))
                removeTree(fd, child);
            else
                ::unlinkat(fd, child.constData(), 0);
        }
        ::closedir(dir);
    } else {
        ::close(fd);
    }
    ::unlinkat(parent, name.constData(), AT_REMOVEDIR);
}

} // namespace

bool isTemporaryName(const QByteArray& name) {
    if (!name.startsWith('.') || name.size() < kMark.size() + kRandomLength)
        return false;
    // For ".song.mp3.quenby-1a2b3c4", 24 bytes long, the mark must start at 24 - 7 - 8 = 9. A bare
    // ".quenby-1a2b3c4" gives 0, and its leading dot is the mark's own.
    const qsizetype mark = name.size() - kRandomLength - kMark.size();
    if (QByteArrayView(name).sliced(mark, kMark.size()) != kMark)
        return false;
    for (qsizetype i = name.size() - kRandomLength; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

bool lock(int fd) {
    // A signal may interrupt the wait, so EINTR tries again.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR)
            return noLocksHere(errno);
    }
    return true;
}

bool lockMade(int dir, const QByteArray& name, int fd) {
    if (!lock(fd))
        return false;
    struct stat mine {};
    struct stat there {};
    // Device and inode together identify a file, so a name that was removed or made anew in the
    // meantime fails here. The descriptor stays open either way and is the caller's to close.
    return ::fstat(fd, &mine) == 0 &&
           ::fstatat(dir, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}

void holdLockFor(const QString& path, int fd) {
    // A flock() belongs to the open file description, which a duplicate shares: the lock lasts
    // until the last of these descriptors is closed, even after the caller closes fd. If no
    // duplicate can be made, nothing is recorded.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return;
    HeldLocks& locks = held();
    std::lock_guard guard(locks.mutex);
    const int earlier = locks.fds.value(key(path), -1);
    if (earlier >= 0)
        ::close(earlier);
    locks.fds.insert(key(path), copy);
}

void releaseLockFor(const QString& path) {
    HeldLocks& locks = held();
    std::lock_guard guard(locks.mutex);
    const auto found = locks.fds.constFind(key(path));
    if (found == locks.fds.constEnd())
        return;
    ::close(*found);
    locks.fds.erase(found);
}

int removeLeftovers(const QString& folder) {
    {
        HeldLocks& locks = held();
        std::lock_guard guard(locks.mutex);
        const auto now = std::chrono::steady_clock::now();
        const auto last = locks.cleaned.constFind(key(folder));
        if (last != locks.cleaned.constEnd() && now - *last < kCleanInterval)
            return 0;
        // The time is noted before the scan, and the mutex is released before it too, so a second
        // thread returns 0 instead of scanning the same folder. Calls at 0, 59 and 60 seconds
        // scan, skip and scan; a folder that cannot be opened also waits out its minute.
        locks.cleaned.insert(key(folder), now);
    }
    return removeLeftoversNow(folder);
}

int removeLeftoversNow(const QString& folder) {
    const int dirFd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    // The names are gathered before anything is deleted, because changing a folder while readdir()
    // walks it leaves open which entries still appear.
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (isTemporaryName(name))
            names << name;
    }
    int removed = 0;
    for (const QByteArray& name : names) {
        struct stat info {};
        if (::fstatat(dirFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)))
            continue;
        // The type was checked first so that a FIFO or device is not opened; O_NONBLOCK keeps the
        // open from waiting if the name becomes a FIFO in between.
        const int fd = ::openat(dirFd, name.constData(),
                                (S_ISDIR(info.st_mode) ? O_RDONLY | O_DIRECTORY : O_RDONLY) |
                                    O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        // Held: a run is writing it. No answer (a file system without locks): nobody can tell.
        // A live run lets go of a file only once no such name leads to it any more, so a file
        // still at its name after the lock is taken is a dead run's.
        struct stat locked {};
        struct stat now {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &locked) == 0 &&
            ::fstatat(dirFd, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            locked.st_ino == now.st_ino && locked.st_dev == now.st_dev) {
            // The lock is still held during the removal, as fd is closed only afterwards.
            if (S_ISDIR(info.st_mode))
                removeTree(dirFd, name);
            else
                ::unlinkat(dirFd, name.constData(), 0);
            ++removed;
        }
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

} // namespace temporaryfiles
