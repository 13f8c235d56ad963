#include "core/tags/mp4_fragments.h"

#include "core/tags/byte_cursor.h"

#include <QFile>

namespace {

// Enough for any real file; a crafted one cannot keep the walk going for long.
constexpr int kMaxTopLevelBoxes = 100000;

} // namespace

bool HasMovieFragments(QIODevice& device) {
    const qint64 size = device.size();
    qint64 offset = 0;
    for (int boxes = 0; boxes < kMaxTopLevelBoxes && offset + 8 <= size; ++boxes) {
        if (!device.seek(offset))
            return false;
        const QByteArray header = device.read(16);
        ByteCursor cursor(header);
        qint64 boxSize = cursor.be32();
        const QByteArray type = cursor.bytes(4);
        if (cursor.failed())
            return false;
        if (type == "moof")
            return true;
        if (boxSize == 1) {
            // A 64-bit size follows the type.
            const std::uint64_t high = cursor.be32();
            const std::uint64_t low = cursor.be32();
            const std::uint64_t large = (high << 32) | low;
            if (cursor.failed() || large > std::uint64_t(size))
                return false;
            boxSize = qint64(large);
        } else if (boxSize == 0) {
            return false; // the box runs to the end of the file
        }
        if (boxSize < 8)
            return false;
        offset += boxSize;
    }
    return false;
}

bool HasMovieFragments(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && HasMovieFragments(file);
}
