#include "core/tags/safe_replace.h"

#include "core/util/file_mode.h"
#include "core/util/hidden_name.h"
#include "core/util/temporary_files.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The real file behind a path: a link is followed so that the link itself survives.
QString resolveTarget(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString real = info.canonicalFilePath();
        if (!real.isEmpty())
            return real;
    }
    return info.absoluteFilePath();
}

} // namespace

SafeReplacement::SafeReplacement(const QString& target) : target_(resolveTarget(target)) {
    targetName_ = QFile::encodeName(QFileInfo(target_).fileName());
}

SafeReplacement::~SafeReplacement() {
    if (file_.isOpen())
        file_.close();
    if (!committed_ && !tempName_.isEmpty())
        ::unlinkat(folder_, tempName_.constData(), 0);
    if (folder_ >= 0)
        ::close(folder_);
}

bool SafeReplacement::open() {
    folder_ = ::open(QFile::encodeName(QFileInfo(target_).absolutePath()).constData(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) {
        error_ = systemError();
        return false;
    }
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // A hidden name in the same folder keeps the final rename on one file system.
        const QByteArray name = hiddenRandomName(targetName_);
        fd = ::openat(folder_, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 && !temporaryfiles::lockMade(folder_, name, fd)) {
            ::close(fd); // another run's cleaner took the name meanwhile
            fd = -1;
            errno = EEXIST;
        }
        if (fd >= 0)
            tempName_ = name;
        else if (errno != EEXIST)
            break;
    }
    if (fd < 0) {
        error_ = systemError();
        return false;
    }
    file_.setFileName(QFileInfo(target_).absolutePath() + "/" + QFile::decodeName(tempName_));
    if (!file_.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        error_ = file_.errorString();
        return false;
    }
    return true;
}

bool SafeReplacement::commit() {
    if (!file_.isOpen()) {
        error_ = QStringLiteral("not open");
        return false;
    }
    const int fd = file_.handle();
    if (!file_.flush() || ::fsync(fd) != 0) {
        error_ = file_.error() != QFileDevice::NoError ? file_.errorString() : systemError();
        return false;
    }
    // The new file takes the old one's mode bits (a read-only file stays read-only) where the
    // file system keeps them, and, where we may, its owner.
    struct stat old {};
    if (::fstatat(folder_, targetName_.constData(), &old, 0) == 0) {
        if (!copyModeWherePossible(fd, old.st_mode & 07777)) {
            error_ = systemError();
            return false;
        }
        if (::geteuid() == 0 && (old.st_uid != 0 || old.st_gid != ::getegid()) &&
            ::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Keeping the owner is a courtesy; the content is what matters.
        }
    }
    // The new file replaces one of our temporary files (the tag step on an output on its way):
    // its lock goes on with it, so that no cleaner takes it for a dead run's.
    const bool temporary = temporaryfiles::isTemporaryName(targetName_);
    const int lock = temporary ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    file_.close();
    if (::renameat(folder_, tempName_.constData(), folder_, targetName_.constData()) != 0) {
        error_ = systemError();
        if (lock >= 0)
            ::close(lock);
        return false;
    }
    if (lock >= 0) {
        temporaryfiles::holdLockFor(target_, lock);
        ::close(lock);
    }
    committed_ = true;
    ::fsync(folder_); // makes the rename itself durable
    return true;
}
