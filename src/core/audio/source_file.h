#pragma once

#include "core/audio/adts_scan.h"

#include <QIODevice>
#include <QString>

#include <memory>
#include <mutex>

namespace audio {

// A source file opened once for reading. Everything one conversion reads of its source (the
// decoder, the frame count of a raw AAC stream, its analysis, the fragment check, the tag
// reader, and the decoders of a segmented encoding on their threads) reads through this one
// descriptor, each at its own position (pread), so that none moves another's place and the
// system sees the file opened once.
class SourceFile {
public:
    // The regular file at `path`, opened for reading; nullptr when it cannot be (missing,
    // unreadable, a folder).
    static std::shared_ptr<const SourceFile> open(const QString& path);
    ~SourceFile();
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    const QString& path() const { return path_; }
    // The size now (a file that grows or shrinks meanwhile is seen as it is); -1 on failure.
    qint64 size() const;
    // Up to `size` bytes from `offset` into `data`: fewer at the end of the file, -1 on a read
    // error. Safe from several threads at once.
    qint64 readAt(qint64 offset, char* data, qint64 size) const;
    // True while `path` still names the file opened (it was neither removed nor replaced).
    bool stillAtPath() const;
    // The ADTS frames of a raw AAC stream, counted on the first call only: every decoder of the
    // source (a segmented encoding's, one that reopens to seek) takes that one count.
    const AdtsCount& adtsCount() const;

private:
    SourceFile(QString path, int descriptor);

    QString path_;
    int descriptor_;
    mutable std::once_flag adtsCounted_;
    mutable AdtsCount adtsCount_;
};

// A SourceFile as a QIODevice, read-only, with a position of its own: for the readers that walk
// a file through a device. Opened on construction; not readable when `file` is null.
class SourceDevice : public QIODevice {
public:
    explicit SourceDevice(std::shared_ptr<const SourceFile> file);

    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 position) override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::shared_ptr<const SourceFile> file_;
    qint64 position_ = 0;
};

} // namespace audio
