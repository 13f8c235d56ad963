#include "core/conversion/pending_output.h"

#include "core/conversion/output_file.h"
#include "core/conversion/run_context.h"
#include "core/list/output_check.h"
#include "core/util/file_mode.h"
#include "core/util/hidden_name.h"
#include "core/util/temporary_files.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kNameAttempts = 100;

QString systemError(int error = errno) {
    return qt_error_string(error);
}

// Closes a descriptor of our own when it goes out of scope.
class OwnFd {
public:
    explicit OwnFd(int fd = -1) : fd_(fd) {}
    ~OwnFd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OwnFd(const OwnFd&) = delete;
    OwnFd& operator=(const OwnFd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Readies the new file `newFd` to take the place of whatever is at `name` in the folder `dir`:
// nothing there, a file or a link is fine; a folder or a device is never replaced. When an
// earlier file is there, the new one is synced to the disk first (a crash just after the rename
// must not leave an empty file where a good one was) and gets its permissions where the file
// system keeps them and, for root, its owner. A link is replaced as a file and gives nothing: its
// target is not ours to copy from.
bool readyToReplace(int dir, const QByteArray& name, int newFd, QString* error) {
    struct stat earlier {};
    if (::fstatat(dir, name.constData(), &earlier, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return true;
        *error = systemError();
        return false;
    }
    if (S_ISDIR(earlier.st_mode)) {
        *error = systemError(EISDIR);
        return false;
    }
    if (S_ISLNK(earlier.st_mode))
        return true;
    if (!S_ISREG(earlier.st_mode)) {
        *error = QStringLiteral("it is not a regular file");
        return false;
    }
    struct stat now {};
    if (::fsync(newFd) != 0 || ::fstat(newFd, &now) != 0) {
        *error = systemError();
        return false;
    }
    const mode_t mode = earlier.st_mode & 07777;
    if ((now.st_mode & 07777) != mode && !copyModeWherePossible(newFd, mode)) {
        *error = systemError();
        return false;
    }
    if (::geteuid() == 0 && (now.st_uid != earlier.st_uid || now.st_gid != earlier.st_gid) &&
        ::fchown(newFd, earlier.st_uid, earlier.st_gid) != 0) {
        // Keeping the owner is a courtesy; the content and its permissions are what matter.
    }
    return true;
}

// Renames without replacing anything; false with EEXIST when something is there.
bool renameNoReplace(int dir, const QByteArray& from, const QByteArray& to) {
    if (::renameat2(dir, from.constData(), dir, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link is made only where nothing is, just as
    // atomically; the temporary name goes after it.
    if (::linkat(dir, from.constData(), dir, to.constData(), 0) == 0) {
        ::unlinkat(dir, from.constData(), 0);
        return true;
    }
    if (errno == EEXIST)
        return false;
    // Nor hard links (FAT, exFAT): what is there was looked at just before.
    struct stat there {};
    if (::fstatat(dir, to.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(dir, from.constData(), dir, to.constData()) == 0;
}

bool exists(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Ends a pending output or folder by the writer's result (see PendingOutput::finish).
template <typename Pending, typename Message>
WriteResult finishBy(Pending& pending, RunContext& run, WriteResult result, Message failure) {
    if (result == WriteResult::Done) {
        if (pending.commit())
            return WriteResult::Done;
        run.reportError(failure());
        pending.discard();
        return WriteResult::Failed;
    }
    if (result == WriteResult::Stopped)
        pending.keepIfNew();
    else
        pending.discard();
    return result;
}

} // namespace

PendingOutput::PendingOutput(const QString& destination, Temp temp)
    : destination_(destination), temp_(temp) {
    const QFileInfo info(destination);
    folder_ = info.absolutePath();
    destinationName_ = QFile::encodeName(info.fileName());
}

PendingOutput::~PendingOutput() {
    discard();
    if (folderFd_ >= 0)
        ::close(folderFd_);
}

bool PendingOutput::setSystemError() {
    error_ = systemError();
    return false;
}

bool PendingOutput::open() {
    if (made_)
        return !ended_;
    made_ = true;
    folderFd_ = ::open(QFile::encodeName(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ < 0)
        return setSystemError();
    // A folder or a device at the destination is never replaced: better to say so before the work.
    struct stat there {};
    if (::fstatat(folderFd_, destinationName_.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(there.st_mode) && !S_ISLNK(there.st_mode)) {
        error_ = S_ISDIR(there.st_mode) ? systemError(EISDIR)
                                        : QStringLiteral("it is not a regular file");
        return false;
    }

    // What a killed run left here goes before this run adds its own.
    temporaryfiles::removeLeftovers(folder_);
    int fd = -1;
    if (temp_ == Temp::UnnamedWherePossible) {
        fd = ::openat(folderFd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        // Locked before it has a name, so that it is never seen unlocked.
        if (fd >= 0)
            temporaryfiles::lock(fd);
    }
    if (temp_ == Temp::Hidden ||
        (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))) {
        // No unnamed files on this file system: a hidden name instead.
        for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
            const QByteArray name = hiddenRandomName(destinationName_);
            fd = ::openat(folderFd_, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0 && !temporaryfiles::lockMade(folderFd_, name, fd)) {
                ::close(fd); // another run's cleaner took the name meanwhile
                fd = -1;
                errno = EEXIST;
            }
            if (fd >= 0)
                tempName_ = name;
            else if (errno != EEXIST)
                break;
        }
    }
    if (fd < 0)
        return setSystemError();
    if (!file_.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        error_ = file_.errorString();
        discard();
        return false;
    }
    return true;
}

bool PendingOutput::flushFile() {
    if (!file_.isOpen() || flushAll(file_))
        return true;
    error_ = file_.errorString();
    return false;
}

bool PendingOutput::name() {
    if (!tempName_.isEmpty())
        return true;
    if (!file_.isOpen()) {
        error_ = QStringLiteral("the file is not open");
        return false;
    }
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(file_.handle());
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QByteArray name = hiddenRandomName(destinationName_);
        // The unnamed file is linked by its descriptor: through /proc, or, where /proc is not
        // there, directly (which needs a privilege).
        if (::linkat(AT_FDCWD, self.constData(), folderFd_, name.constData(), AT_SYMLINK_FOLLOW) ==
                0 ||
            (errno != EEXIST &&
             ::linkat(file_.handle(), "", folderFd_, name.constData(), AT_EMPTY_PATH) == 0)) {
            tempName_ = name;
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    return setSystemError();
}

QString PendingOutput::path() {
    if (!open() || !flushFile() || !name())
        return {};
    // The tools may replace the file under that name; this descriptor would miss their work.
    keepLock();
    file_.close();
    return folder_ + u'/' + QFile::decodeName(tempName_);
}

bool PendingOutput::readyToMove() {
    if (!made_ || ended_) {
        error_ = QStringLiteral("nothing was written");
        return false;
    }
    return flushFile();
}

bool PendingOutput::commit() {
    if (!readyToMove())
        return false;
    OwnFd reopened(file_.isOpen() ? -1
                                  : ::openat(folderFd_, tempName_.constData(),
                                             O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    const int fd = file_.isOpen() ? file_.handle() : reopened.get();
    if (fd < 0)
        return setSystemError();
    if (!readyToReplace(folderFd_, destinationName_, fd, &error_) || !name())
        return false;
    keepLock();
    file_.close();
    if (::renameat(folderFd_, tempName_.constData(), folderFd_, destinationName_.constData()) != 0)
        return setSystemError();
    ended_ = true;
    releaseLocks();
    return true;
}

bool PendingOutput::claim() {
    if (!readyToMove() || !name())
        return false;
    keepLock();
    file_.close();
    int number = 0;
    for (int attempt = 0; attempt < kNameAttempts * 100; ++attempt) {
        if (renameNoReplace(folderFd_, tempName_, destinationName_)) {
            ended_ = true;
            releaseLocks();
            return true;
        }
        if (errno != EEXIST)
            return setSystemError();
        destinationName_ =
            QFile::encodeName(nextNumberedName(QFile::decodeName(destinationName_), number));
        destination_ = folder_ + u'/' + QFile::decodeName(destinationName_);
    }
    return setSystemError();
}

bool PendingOutput::keepIfNew() {
    if (!made_ || ended_ || !flushFile())
        return false;
    struct stat there {};
    if (::fstatat(folderFd_, destinationName_.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 ||
        !name()) {
        discard();
        return false;
    }
    keepLock();
    file_.close();
    if (!renameNoReplace(folderFd_, tempName_, destinationName_)) {
        setSystemError();
        discard();
        return false;
    }
    ended_ = true;
    releaseLocks();
    return true;
}

void PendingOutput::discard() {
    if (file_.isOpen())
        file_.close();
    if (made_ && !ended_ && !tempName_.isEmpty())
        ::unlinkat(folderFd_, tempName_.constData(), 0);
    ended_ = made_;
    releaseLocks();
}

void PendingOutput::keepLock() {
    // The lock goes with the open file; it must outlive the closing of file() while the
    // temporary file still has its name.
    if (lockFd_ < 0 && file_.isOpen())
        lockFd_ = ::fcntl(file_.handle(), F_DUPFD_CLOEXEC, 0);
}

void PendingOutput::releaseLocks() {
    // Only once no name of ours leads to the file: a cleaner takes an unlocked one for a dead
    // run's.
    if (!tempName_.isEmpty())
        temporaryfiles::releaseLockFor(folder_ + u'/' + QFile::decodeName(tempName_));
    if (lockFd_ >= 0)
        ::close(lockFd_);
    lockFd_ = -1;
}

WriteResult PendingOutput::finish(RunContext& run, WriteResult result) {
    if (result == WriteResult::Done && run.claimsNewName()) {
        const QString wanted = destination_;
        if (!claim()) {
            run.reportError(writeFailureText(destination_, error_));
            discard();
            return WriteResult::Failed;
        }
        if (destination_ != wanted)
            run.outputNamed(destination_);
        return WriteResult::Done;
    }
    return finishBy(*this, run, result, [this] { return writeFailureText(destination_, error_); });
}

PendingFolder::PendingFolder(const QString& folder)
    : folder_(QFileInfo(folder).absoluteFilePath()) {}

PendingFolder::~PendingFolder() {
    discard();
}

bool PendingFolder::open() {
    const QFileInfo info(folder_);
    inside_ = info.isDir();
    if (!inside_ && (info.exists() || info.isSymLink())) {
        error_ = QStringLiteral("Cannot make the folder \"%1\": a file of that name is there")
                     .arg(folder_);
        return false;
    }
    const QString parent = inside_ ? folder_ : info.absolutePath();
    if (!QDir().mkpath(parent)) {
        error_ = QStringLiteral("Cannot make the folder \"%1\"").arg(parent);
        return false;
    }
    temporaryfiles::removeLeftovers(parent);
    const OwnFd parentFd(
        ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const QByteArray base = inside_ ? QByteArray() : QFile::encodeName(info.fileName());
    for (int attempt = 0; attempt < kNameAttempts && parentFd.get() >= 0; ++attempt) {
        const QByteArray name = inside_ ? ".quenby-" + randomNamePart() : hiddenRandomName(base);
        // Made with the mode a new folder gets, so that it can become the folder as it is.
        if (::mkdirat(parentFd.get(), name.constData(), 0777) == 0) {
            lockFd_ = ::openat(parentFd.get(), name.constData(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (lockFd_ >= 0 && temporaryfiles::lockMade(parentFd.get(), name, lockFd_)) {
                staging_ = parent + u'/' + QFile::decodeName(name);
                return true;
            }
            // Another run's cleaner took it meanwhile.
            if (lockFd_ >= 0)
                ::close(lockFd_);
            lockFd_ = -1;
            continue;
        }
        if (errno != EEXIST)
            break;
    }
    error_ = QStringLiteral("Cannot make the folder \"%1\": %2").arg(folder_, systemError());
    return false;
}

QString PendingFolder::stagedPath(const QString& name) const {
    return staging_ + u'/' + name;
}

bool PendingFolder::commit() {
    if (staging_.isEmpty() || ended_) {
        error_ = QStringLiteral("nothing was written");
        return false;
    }
    const QByteArray staging = QFile::encodeName(staging_);
    const QByteArray folder = QFile::encodeName(folder_);
    if (!inside_ && !exists(folder_)) {
        // No earlier folder: the whole set appears at once.
        if (::rename(staging.constData(), folder.constData()) != 0) {
            error_ = writeFailureText(folder_, systemError());
            return false;
        }
        ended_ = true;
        return true;
    }

    const OwnFd from(::open(staging.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const OwnFd to(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (from.get() < 0 || to.get() < 0) {
        error_ = writeFailureText(folder_, systemError());
        return false;
    }
    const QStringList names =
        QDir(staging_).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    // Every piece is checked and made ready before the first one moves.
    for (const QString& name : names) {
        const QByteArray encoded = QFile::encodeName(name);
        const OwnFd piece(::openat(from.get(), encoded.constData(), O_RDONLY | O_CLOEXEC));
        QString reason;
        if (piece.get() < 0 || !readyToReplace(to.get(), encoded, piece.get(), &reason)) {
            error_ = writeFailureText(QDir(folder_).filePath(name),
                                      reason.isEmpty() ? systemError() : reason);
            return false;
        }
    }
    for (const QString& name : names) {
        const QByteArray encoded = QFile::encodeName(name);
        if (::renameat(from.get(), encoded.constData(), to.get(), encoded.constData()) != 0) {
            error_ = writeFailureText(QDir(folder_).filePath(name), systemError());
            return false;
        }
    }
    ::rmdir(staging.constData());
    ended_ = true;
    return true;
}

bool PendingFolder::keepIfNew() {
    if (staging_.isEmpty() || ended_)
        return false;
    if (inside_ || exists(folder_) ||
        ::rename(QFile::encodeName(staging_).constData(), QFile::encodeName(folder_).constData()) !=
            0) {
        discard();
        return false;
    }
    ended_ = true;
    return true;
}

void PendingFolder::discard() {
    if (!staging_.isEmpty() && !ended_)
        QDir(staging_).removeRecursively();
    ended_ = true;
    if (lockFd_ >= 0)
        ::close(lockFd_);
    lockFd_ = -1;
}

WriteResult PendingFolder::finish(RunContext& run, WriteResult result) {
    return finishBy(*this, run, result, [this] { return error_; });
}
