#pragma once

// A drive of another system, as a USB stick or a car stereo's card arrives: a FAT32 or exFAT
// file system on an image file made for the test, mounted through FUSE in a scratch folder
// (fusefat for FAT32; exfat-fuse on a loop device for exFAT). Mounting needs root, which CI
// has; a test that cannot mount fails rather than skips. Everything is undone when the object
// goes, on every path: the drive is unmounted, the loop device detached, the image removed.

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class ForeignDrive {
public:
    enum class Kind { Fat32, ExFat };

    explicit ForeignDrive(Kind kind, int megabytes = 64);
    ~ForeignDrive();
    ForeignDrive(const ForeignDrive&) = delete;
    ForeignDrive& operator=(const ForeignDrive&) = delete;

    // True when the drive is mounted; otherwise error() says what failed.
    bool mounted() const { return mounted_; }
    QString error() const { return error_; }
    // The mounted drive's top folder.
    QString path() const { return mountPoint_; }
    QString file(const QString& name) const { return mountPoint_ + u'/' + name; }

private:
    bool fail(const QString& step, const QByteArray& output);

    QTemporaryDir dir_;
    QString image_;
    QString mountPoint_;
    QString loopDevice_;
    QString error_;
    bool mounted_ = false;
};

// Whether a folder lies on a mount whose entry in /proc/self/mountinfo is `mountPoint`.
bool isMountPoint(const QString& mountPoint);

} // namespace testsupport
