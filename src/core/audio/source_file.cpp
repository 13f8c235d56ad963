/*
 * Lets many readers share one descriptor of a regular file. SourceFile owns the descriptor and
 * reads at explicit offsets, so the readers have no common file position to disturb. SourceDevice
 * puts a position of its own and the QIODevice interface on top, and keeps the file open through
 * its shared pointer. The ADTS count is made through such a device too.
 */
#include "core/audio/source_file.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace audio {

std::shared_ptr<const SourceFile> SourceFile::open(const QString& path) {
    if (path.isEmpty())
        return nullptr;
    // Without blocking: a named pipe in place of a file would wait for a writer forever.
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return nullptr;
    struct stat info {};
    // The check is made on the descriptor, so it concerns the very file that was opened. Once it
    // is known to be regular, blocking reads are restored.
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) ||
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(descriptor);
        return nullptr;
    }
    return std::shared_ptr<const SourceFile>(new SourceFile(path, descriptor));
}

SourceFile::SourceFile(QString path, int descriptor)
    : path_(std::move(path)), descriptor_(descriptor) {}

SourceFile::~SourceFile() {
    ::close(descriptor_);
}

qint64 SourceFile::size() const {
    struct stat info {};
    return ::fstat(descriptor_, &info) == 0 ? qint64(info.st_size) : -1;
}

qint64 SourceFile::readAt(qint64 offset, char* data, qint64 size) const {
    if (offset < 0 || size < 0)
        return -1;
    qint64 done = 0;
    // pread may return less than asked: if 60 of 100 bytes at offset 50 arrive, the next round
    // asks for 40 at 110.
    while (done < size) {
        const ssize_t got = ::pread(descriptor_, data + done, size_t(size - done), offset + done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // After a partial read the short count is returned, so the bytes already in data are
            // not lost.
            return done > 0 ? done : -1;
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

bool SourceFile::stillAtPath() const {
    struct stat opened {};
    struct stat named {};
    // Device and inode together identify a file, so another file put at the same path is noticed.
    return ::fstat(descriptor_, &opened) == 0 &&
           ::stat(QFile::encodeName(path_).constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

const AdtsCount& SourceFile::adtsCount() const {
    std::call_once(adtsCounted_, [this] {
        // The pointer given to the device has no owner, so dropping it does not delete this
        // object. That is enough because the device lives only inside this call.
        SourceDevice device(
            std::shared_ptr<const SourceFile>(std::shared_ptr<const SourceFile>(), this));
        adtsCount_ = countAdtsFrames(device);
    });
    return adtsCount_;
}

SourceDevice::SourceDevice(std::shared_ptr<const SourceFile> file) : file_(std::move(file)) {
    // Without a file the device stays closed, so QIODevice refuses reads before readData would use
    // the null pointer.
    if (file_)
        QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 SourceDevice::size() const {
    return file_ ? file_->size() : 0;
}

bool SourceDevice::seek(qint64 position) {
    // The base class goes first to keep its own position in step; if it refuses, position_ stays
    // unchanged.
    if (!QIODevice::seek(position))
        return false;
    position_ = position;
    return true;
}

qint64 SourceDevice::readData(char* data, qint64 maxSize) {
    const qint64 got = file_->readAt(position_, data, maxSize);
    if (got > 0)
        position_ += got;
    return got;
}

} // namespace audio
