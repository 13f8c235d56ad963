/*
 * Converts text between Unicode and one process-wide single-byte code page. The page's name is
 * shared by all threads, guarded by a mutex and filled from the system locale on first use. Each
 * conversion fetches the name once and builds its own converter from it, so a change of page
 * reaches the next call, not one under way.
 */
#include "core/util/codepage.h"

#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QStringDecoder>
#include <QStringEncoder>

namespace codepage {
namespace {

QMutex& lock() {
    static QMutex mutex;
    return mutex;
}

// Read or written only with lock() held; empty means no page has been settled yet.
QByteArray& chosen() {
    static QByteArray name;
    return name;
}

QByteArray localeDefault() {
    return defaultCodePageFor(QLocale::system().name().section(u'_', 0, 0));
}

} // namespace

QByteArray defaultCodePageFor(const QString& languageCode) {
    static const QStringList cyrillic{"ru", "uk", "be", "bg", "sr", "mk"};
    return cyrillic.contains(languageCode.toLower()) ? QByteArray("windows-1251")
                                                     : QByteArray("windows-1252");
}

QByteArray legacyCodePage() {
    QMutexLocker locker(&lock());
    if (chosen().isEmpty())
        chosen() = localeDefault();
    return chosen();
}

bool setLegacyCodePage(const QByteArray& name) {
    const bool usable = !name.isEmpty() && QStringEncoder(name.constData()).isValid() &&
                        QStringDecoder(name.constData()).isValid();
    QMutexLocker locker(&lock());
    // A refused name is not ignored: it replaces an earlier choice with the locale's default.
    chosen() = usable ? name : localeDefault();
    return usable;
}

QByteArray toLegacy(const QString& text) {
    if (text.isEmpty())
        return {};
    QStringEncoder encoder(legacyCodePage().constData());
    if (!encoder.isValid())
        return text.toLatin1();
    QByteArray bytes = encoder.encode(text);
    if (!bytes.contains('\x1A'))
        return bytes;
    // The converter marks what the page cannot hold with the control byte 0x1A; tags show a
    // question mark there instead, as single-byte conversions usually do.
    bytes.clear();
    // Going by code points gives a surrogate pair one question mark, not two; a 0x1A that was in
    // the text itself is kept.
    for (const char32_t c : text.toUcs4()) {
        const QByteArray one = encoder.encode(QString::fromUcs4(&c, 1));
        bytes += (one == "\x1A" && c != 0x1A) ? QByteArray("?") : one;
    }
    return bytes;
}

QString fromLegacy(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return {};
    QStringDecoder decoder(legacyCodePage().constData());
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

} // namespace codepage
