#include "core/conversion/output_file.h"

#include <QFile>

QString writeFailureText(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot write \"%1\": %2").arg(path, reason);
}

bool flushAll(QFileDevice& file) {
    if (file.flush())
        return true;
    // A flush cut short freed what was written; what is left now fails with errno's reason.
    file.flush();
    return false;
}

bool writeAll(QFileDevice& file, const char* data, qint64 size) {
    while (size > 0) {
        const qint64 written = file.write(data, size);
        if (written <= 0) {
            // A buffered write fails in its flush: the buffer still holds what was not written.
            flushAll(file);
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool writeAll(QFileDevice& file, const QByteArray& data) {
    return writeAll(file, data.constData(), data.size());
}
