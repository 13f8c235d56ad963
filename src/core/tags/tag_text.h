#pragma once

#include <QByteArray>
#include <QString>

// Small text conversions shared by the tag readers and writers.
namespace tagtext {

// UTF-16 code units from bytes; a unit whose bytes run past the end reads the missing bytes as
// zeros, so a caller may ask for a count that the bytes do not quite cover.
inline QString decodeUtf16(const QByteArray& bytes, qsizetype units, bool bigEndian) {
    QString out;
    out.reserve(units > 0 ? units : 0);
    auto at = [&](qsizetype i) -> unsigned {
        return i < bytes.size() ? std::uint8_t(bytes[i]) : 0u;
    };
    for (qsizetype i = 0; i < units; ++i) {
        const unsigned a = at(2 * i), b = at(2 * i + 1);
        out.append(QChar(char16_t(bigEndian ? (a << 8) | b : (b << 8) | a)));
    }
    return out;
}

// Text as UTF-16 little-endian, two bytes per code unit, without a byte-order mark.
inline QByteArray encodeUtf16Le(const QString& text) {
    QByteArray out;
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

inline bool startsWith(const QByteArray& bytes, std::initializer_list<unsigned char> prefix) {
    if (bytes.size() < qsizetype(prefix.size()))
        return false;
    qsizetype i = 0;
    for (const unsigned char c : prefix)
        if (std::uint8_t(bytes[i++]) != c)
            return false;
    return true;
}

inline QByteArray withoutLeadingZeros(const QByteArray& bytes) {
    qsizetype i = 0;
    while (i < bytes.size() && bytes[i] == '\0')
        ++i;
    return bytes.mid(i);
}

// Trailing blanks and zero bytes removed (the ID3v1 field rule).
inline QByteArray trimTrailingBlanksAndZeros(QByteArray bytes) {
    qsizetype n = bytes.size();
    while (n > 0 && (bytes[n - 1] == ' ' || bytes[n - 1] == '\0'))
        --n;
    bytes.truncate(n);
    return bytes;
}

// Leading and trailing characters at or below the blank removed (blanks, controls, zeros).
inline QString trimControls(const QString& text) {
    qsizetype start = 0, end = text.size();
    while (start < end && text[start].unicode() <= 0x20)
        ++start;
    while (end > start && text[end - 1].unicode() <= 0x20)
        --end;
    return text.mid(start, end - start);
}

inline QByteArray trimControls(const QByteArray& bytes) {
    qsizetype start = 0, end = bytes.size();
    while (start < end && std::uint8_t(bytes[start]) <= 0x20)
        ++start;
    while (end > start && std::uint8_t(bytes[end - 1]) <= 0x20)
        --end;
    return bytes.mid(start, end - start);
}

} // namespace tagtext
