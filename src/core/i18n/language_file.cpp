/*
 * Reads language files into a text table and lists them for the menu. loadLanguageFile fetches and
 * decodes the bytes, readLanguageText splits them into lines, and parseLanguageKey decides whether
 * a line's key counts. A bad line is skipped by itself and does not fail the load.
 */
#include "core/i18n/language_file.h"

#include "core/util/text_file.h"

#include <QDir>

#include <algorithm>
#include <limits>

namespace i18n {

namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// "\/" lets a text hold two slashes in a row, since a line with a plain "//" is dropped before it
// gets here. "\n" becomes a CR LF pair.
QString decodeValue(QStringView value) {
    QString text = value.toString();
    text.replace(QStringLiteral("\\n"), QStringLiteral("\r\n"));
    text.replace(QStringLiteral("\\/"), QStringLiteral("/"));
    return text;
}

} // namespace

// The sign comes before the base mark, so "-$1F" gives -31. A sign or mark with no digits after it
// is unreadable.
std::optional<int> parseLanguageKey(QStringView key) {
    qsizetype pos = 0;
    while (pos < key.size() && isBlank(key[pos]))
        ++pos;
    bool negative = false;
    if (pos < key.size() && (key[pos] == u'-' || key[pos] == u'+')) {
        negative = key[pos] == u'-';
        ++pos;
    }
    int base = 10;
    if (pos < key.size() && key[pos] == u'$') {
        base = 16;
        ++pos;
    } else if (pos + 1 < key.size() && key[pos] == u'0' &&
               (key[pos + 1] == u'x' || key[pos + 1] == u'X')) {
        base = 16;
        pos += 2;
    }
    if (pos >= key.size())
        return std::nullopt;
    // Wide enough that no run of digits below the 32-bit limit overflows on the way.
    long long value = 0;
    for (; pos < key.size(); ++pos) {
        const int digit = hexDigit(key[pos]);
        // Letters are digits only in base 16; a blank gives -1 and ends up here too.
        if (digit < 0 || digit >= base)
            return std::nullopt;
        value = value * base + digit;
        // One more than the largest int is let through for the sake of -2147483648; the check
        // after the sign is applied refuses it as a positive number.
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

void readLanguageText(const QString& text, LangTexts& texts) {
    const QStringView all(text);
    qsizetype start = 0;
    while (start < all.size()) {
        qsizetype end = all.indexOf(u'\n', start);
        // The last line may lack its line feed.
        if (end < 0)
            end = all.size();
        QStringView line = all.mid(start, end - start);
        start = end + 1;
        if (line.endsWith(u'\r'))
            line.chop(1);
        // Drops the whole line, even where the slashes come after a text: "5=Add // note" stores
        // nothing.
        if (line.contains(QStringLiteral("//")))
            continue;
        // The first '=' divides the line, so later ones belong to the text.
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const std::optional<int> key = parseLanguageKey(line.left(equals));
        if (!key || *key < 0 || *key > kLangTextMaxKey)
            continue;
        texts.setText(*key, decodeValue(line.mid(equals + 1)));
    }
}

bool loadLanguageFile(const QString& folder, const QString& name, LangTexts& texts) {
    if (name.isEmpty() || name.contains(u'/'))
        return false;
    // The parts are joined as they are, so `folder` must end with a slash.
    const std::optional<QByteArray> bytes = ReadRegularFile(folder + name + QStringLiteral(".lng"));
    if (!bytes)
        return false;
    readLanguageText(DecodeTextFile(*bytes), texts);
    return true;
}

QStringList languageMenuNames(const QString& folder) {
    QStringList files = QDir(folder).entryList({QStringLiteral("*.lng")},
                                               QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
        const int order = a.compare(b, Qt::CaseInsensitive);
        // Names that differ only in case compare equal above; the exact comparison gives them a
        // fixed order.
        return order != 0 ? order < 0 : a < b;
    });
    QStringList names;
    for (const QString& file : std::as_const(files)) {
        if (names.size() >= kMaxLanguageMenuItems)
            break;
        if (file.startsWith(u'.'))
            continue;
        names << file.left(file.indexOf(u'.'));
    }
    return names;
}

} // namespace i18n
