#include "core/list/portable_name.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringView>
#include <QTextBoundaryFinder>

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace {

constexpr qsizetype kMaxUnits = 255;

bool isForbidden(QChar c) {
    static const QString forbidden = QStringLiteral("\\:*?\"<>|");
    return c.category() == QChar::Other_Control || forbidden.contains(c);
}

void chopTrailingDotsAndSpaces(QString& name) {
    qsizetype end = name.size();
    while (end > 0 && (name[end - 1] == u'.' || name[end - 1] == u' '))
        --end;
    name.truncate(end);
}

// The device names Windows keeps for itself, whatever follows the first dot.
bool isReserved(QStringView base) {
    while (base.endsWith(u' '))
        base.chop(1);
    static const QStringList plain{QStringLiteral("CON"), QStringLiteral("PRN"),
                                   QStringLiteral("AUX"), QStringLiteral("NUL")};
    if (base.size() == 3)
        return plain.contains(base.toString(), Qt::CaseInsensitive);
    if (base.size() != 4 || base[3] < u'1' || base[3] > u'9')
        return false;
    const QStringView port = base.left(3);
    return port.compare(u"COM", Qt::CaseInsensitive) == 0 ||
           port.compare(u"LPT", Qt::CaseInsensitive) == 0;
}

// The stem cut to `budget` UTF-16 units between graphemes, so no letter loses its accent and
// no surrogate pair is split.
QString cutStem(const QString& stem, qsizetype budget) {
    if (stem.size() <= budget)
        return stem;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, stem);
    qsizetype kept = 0;
    for (qsizetype next = graphemes.toNextBoundary(); next > 0 && next <= budget;
         next = graphemes.toNextBoundary())
        kept = next;
    return stem.left(kept);
}

// The fields of the mount that holds the device `device` in /proc/self/mountinfo: its type
// and its source ("fuse.fusefat fusefat", "fuseblk /dev/sdb1").
QString mountTypeOf(dev_t device) {
    QFile info(QStringLiteral("/proc/self/mountinfo"));
    if (!info.open(QIODevice::ReadOnly))
        return {};
    const QByteArray wanted =
        QByteArray::number(major(device)) + ':' + QByteArray::number(minor(device));
    for (const QByteArray& line : info.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 3 || fields[2] != wanted)
            continue;
        const qsizetype separator = fields.indexOf("-");
        if (separator < 0 || separator + 2 >= fields.size())
            return {};
        return QString::fromUtf8(fields[separator + 1] + ' ' + fields[separator + 2]);
    }
    return {};
}

// A FUSE drive of another system: "fuseblk" is a FUSE driver of a disk's own file system, which
// on Linux is one the kernel does not read itself (NTFS through ntfs-3g, exFAT, FAT); "fuse.X"
// is told by its driver's name, and the desktop's share browser by the share's folder
// (".../gvfs/smb-share:server=...").
bool isForeignFuseMount(const QString& typeAndSource, const QString& folder) {
    const QString type = typeAndSource.section(u' ', 0, 0);
    if (type == u"fuseblk" || folder.contains(QLatin1String("/smb-share:")))
        return true;
    for (const char* driver : {"fat", "ntfs", "smb", "cifs", "msdos"}) {
        if (typeAndSource.contains(QLatin1String(driver), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

QString portableName(const QString& name) {
    QString portable = name;
    for (QChar& c : portable) {
        if (isForbidden(c))
            c = u'_';
    }
    chopTrailingDotsAndSpaces(portable);
    if (portable.size() > kMaxUnits) {
        const qsizetype dot = portable.lastIndexOf(u'.');
        const QString extension =
            dot > 0 && portable.size() - dot < kMaxUnits ? portable.mid(dot) : QString();
        portable = cutStem(portable.left(portable.size() - extension.size()),
                           kMaxUnits - extension.size()) +
                   extension;
        chopTrailingDotsAndSpaces(portable);
    }
    if (portable.isEmpty())
        return QStringLiteral("_");
    const qsizetype dot = portable.indexOf(u'.');
    const qsizetype baseEnd = dot < 0 ? portable.size() : dot;
    if (isReserved(QStringView(portable).left(baseEnd)))
        portable.insert(baseEnd, u'_');
    return portable;
}

bool isOnForeignFileSystem(const QString& folder) {
    // The nearest folder that exists tells the file system the new ones will be made on.
    QString existing = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    struct statfs fs {};
    while (::statfs(QFile::encodeName(existing).constData(), &fs) != 0) {
        if (existing == u"/")
            return false;
        existing = QFileInfo(existing).path();
    }
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x4d44UL:     // FAT (msdos, vfat)
    case 0x2011bab0UL: // exFAT
    case 0x5346544eUL: // NTFS
    case 0x7366746eUL: // NTFS (ntfs3)
    case 0x517bUL:     // SMB
    case 0xff534d42UL: // CIFS
    case 0xfe534d42UL: // SMB2
        return true;
    case 0x65735546UL: { // FUSE: the mount's type says which driver it is
        struct stat info {};
        if (::stat(QFile::encodeName(existing).constData(), &info) != 0)
            return false;
        return isForeignFuseMount(mountTypeOf(info.st_dev), existing);
    }
    default:
        return false;
    }
}

bool wantsPortableNames(PortableNames choice, const QString& folder) {
    switch (choice) {
    case PortableNames::Always:
        return true;
    case PortableNames::Never:
        return false;
    case PortableNames::Automatic:
        break;
    }
    return isOnForeignFileSystem(folder);
}
