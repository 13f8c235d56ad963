/*
 * Reads a whole file into memory and turns its bytes into text, choosing the encoding by whether
 * UTF-8 decoding reports an error.
 */
#include "core/util/text_file.h"

#include "core/util/codepage.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

std::optional<QByteArray> ReadRegularFile(const QString& path) {
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

QString DecodeTextFile(const QByteArray& bytes) {
    static const QByteArray kByteOrderMark("\xEF\xBB\xBF");
    const QByteArray body = bytes.startsWith(kByteOrderMark) ? bytes.mid(3) : bytes;
    // Stateless makes a sequence cut off at the end an error, not a remainder kept for a next
    // call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(body);
    return utf8.hasError() ? codepage::fromLegacy(body) : text;
}
