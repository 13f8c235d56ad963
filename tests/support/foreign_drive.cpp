/*
 * Builds an image file, formats it and mounts it by running command-line tools one after another,
 * and takes the mount down again in the destructor. Each step of the constructor needs the one
 * before it, so the first failure stores a message and returns with mounted_ still false. Once the
 * tools have run, the kernel's mount table, read afresh by isMountPoint(), decides whether the
 * drive is up or gone.
 */
#include "foreign_drive.h"

#include "test_support.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

namespace testsupport {

namespace {

// mountinfo writes blanks and backslashes in paths as octal escapes.
QString unescapeMountPath(const QByteArray& field) {
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // A blank arrives as \040: the three digits read in base 8 give 32, and the index skips
        // them. A backslash with fewer than three characters after it is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            out += char(field.mid(i + 1, 3).toInt(nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return QFile::decodeName(out);
}

} // namespace

bool isMountPoint(const QString& mountPoint) {
    QFile info(QStringLiteral("/proc/self/mountinfo"));
    if (!info.open(QIODevice::ReadOnly))
        return false;
    // Cleaning drops a trailing slash but resolves no symbolic links, so the path must be spelled
    // as the kernel lists it.
    const QString wanted = QDir::cleanPath(mountPoint);
    for (const QByteArray& line : info.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4 && unescapeMountPath(fields[4]) == wanted)
            return true;
    }
    return false;
}

ForeignDrive::ForeignDrive(Kind kind, int megabytes)
    : dir_(QDir::temp().filePath("quenby-drive-XXXXXX")) {
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no scratch folder for the image");
        return;
    }
    image_ = dir_.filePath("drive.img");
    mountPoint_ = dir_.filePath("mnt");
    QDir().mkpath(mountPoint_);
    {
        // The inner scope closes the file before mkfs opens it. The default 64 becomes 64 << 20 =
        // 67108864 bytes; the 64-bit cast keeps 2048 and more from overflowing an int.
        QFile image(image_);
        if (!image.open(QIODevice::WriteOnly) || !image.resize(qint64(megabytes) << 20)) {
            error_ = QStringLiteral("cannot make the image %1").arg(image_);
            return;
        }
    }
    if (kind == Kind::Fat32) {
        // fail() returns false every time, so its negation lets one condition both record the
        // error and leave the constructor.
        const ProcessResult made = run("mkfs.fat", {"-F", "32", image_});
        if (made.exitCode != 0 && !fail("mkfs.fat -F 32", made.err))
            return;
        // fusefat goes to the background once the drive is mounted.
        const ProcessResult mount = run("fusefat", {"-o", "rw+", image_, mountPoint_});
        if (mount.exitCode != 0 && !fail("fusefat", mount.out + mount.err))
            return;
    } else {
        const ProcessResult made = run("mkfs.exfat", {image_});
        if (made.exitCode != 0 && !fail("mkfs.exfat", made.out + made.err))
            return;
        // exfat-fuse reads a block device only.
        const ProcessResult loop = run("losetup", {"-f", "--show", image_});
        if (loop.exitCode != 0 && !fail("losetup", loop.err))
            return;
        loopDevice_ = QString::fromLocal8Bit(loop.out).trimmed();
        const ProcessResult mount = run("mount.exfat-fuse", {loopDevice_, mountPoint_});
        if (mount.exitCode != 0 && !fail("mount.exfat-fuse", mount.out + mount.err))
            return;
    }
    QDeadlineTimer deadline(10000);
    while (!isMountPoint(mountPoint_) && !deadline.hasExpired())
        QThread::msleep(20);
    mounted_ = isMountPoint(mountPoint_);
    if (!mounted_)
        error_ = QStringLiteral("%1 did not appear as a mount").arg(mountPoint_);
}

bool ForeignDrive::fail(const QString& step, const QByteArray& output) {
    error_ = QStringLiteral("%1 failed (the drive tests run as root): %2")
                 .arg(step, QString::fromLocal8Bit(output).trimmed());
    return false;
}

ForeignDrive::~ForeignDrive() {
    // The unmount comes before the loop device is detached and before dir_, destroyed after this
    // body, deletes the folder tree that holds the mount point.
    if (isMountPoint(mountPoint_)) {
        // fusermount for a mount of fusefat; umount for one root made through mount.exfat-fuse.
        if (run("fusermount", {"-u", mountPoint_}).exitCode != 0)
            run("umount", {mountPoint_});
        QDeadlineTimer deadline(10000);
        while (isMountPoint(mountPoint_) && !deadline.hasExpired()) {
            QThread::msleep(50);
            run("umount", {"-l", mountPoint_});
        }
    }
    if (!loopDevice_.isEmpty())
        run("losetup", {"-d", loopDevice_});
}

} // namespace testsupport
