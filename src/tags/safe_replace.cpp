#include "tags/safe_replace.h"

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

SafeReplacement::SafeReplacement(const QString& target) : target_(resolveTarget(target)) {}

SafeReplacement::~SafeReplacement() {
    if (file_.isOpen())
        file_.close();
    if (!committed_ && !file_.fileName().isEmpty())
        QFile::remove(file_.fileName());
}

bool SafeReplacement::open() {
    const QFileInfo info(target_);
    // A hidden name in the same folder keeps the final rename on one file system.
    QByteArray pattern =
        QFile::encodeName(info.absolutePath() + "/." + info.fileName() + ".quenby-XXXXXX");
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        error_ = systemError();
        return false;
    }
    file_.setFileName(QFile::decodeName(pattern));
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
    // The new file takes the old one's mode bits (a read-only file stays read-only) and, where
    // we may, its owner.
    struct stat old {};
    if (::stat(QFile::encodeName(target_).constData(), &old) == 0) {
        if (::fchmod(fd, old.st_mode & 07777) != 0) {
            error_ = systemError();
            return false;
        }
        if (::geteuid() == 0 && (old.st_uid != 0 || old.st_gid != ::getegid()) &&
            ::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Keeping the owner is a courtesy; the content is what matters.
        }
    }
    file_.close();
    if (::rename(QFile::encodeName(file_.fileName()).constData(),
                 QFile::encodeName(target_).constData()) != 0) {
        error_ = systemError();
        return false;
    }
    committed_ = true;
    // Make the rename itself durable.
    const int dir = ::open(QFile::encodeName(QFileInfo(target_).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}
