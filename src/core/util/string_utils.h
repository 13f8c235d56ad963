#pragma once

// Small text, time and path helpers shared by the whole program. None keeps state between calls.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// "mm:ss" below one hour, "hh:mm:ss" from one hour on (each number at least two digits).
QString SecondsToTimeText(int seconds);

// 1-based position of the first occurrence of pattern in text at or after start; 0 when there is
// none or the pattern is empty. A start below 1 searches from the beginning.
int PosFrom(const QString& pattern, const QString& text, int start);
int PosFrom(const QByteArray& pattern, const QByteArray& text, int start);

// Replaces every occurrence of pattern; the search resumes after each inserted replacement, so
// "aaaa" with "aa" → "a" gives "aa". An empty pattern changes nothing.
QString ReplaceAll(const QString& text, const QString& pattern, const QString& replacement);
QByteArray ReplaceAll(const QByteArray& text, const QByteArray& pattern,
                      const QByteArray& replacement);

// UTF-8 bytes to Windows-1251 bytes, the way the ID3v2 reader has always done it: typographic
// dashes and quotes become ASCII, Cyrillic maps by offset, anything malformed is copied as is.
QByteArray Utf8ToAnsi(const QByteArray& text);

// A non-empty folder path gets a trailing '/'. Nothing is removed or trimmed: every character but
// '/' and NUL may stand in a Linux file name, so "Demo " and "Bach: Goldberg?" are folders of
// their own, not spellings of "Demo" and "Bach Goldberg".
QString NormalizeFolderPath(const QString& path);

// The user's XDG music folder when it is configured and exists; otherwise empty.
QString GetMyMusicFolder();

// 32 lowercase hex digits: MD5 of the decimal text of (r + 100 × volume id) mod 2^32, with r a
// random number from 0 to 99 and the volume id the file-system id of "/".
QString MakeInstallID();

// The deterministic part of MakeInstallID, for a given volume id and random number.
QString InstallIDFrom(std::uint32_t volumeId, std::uint32_t random);

// The 32-bit file-system id of "/" (0 when it cannot be read).
std::uint32_t RootVolumeId();

// Decimal text with an optional sign, within 32 bits; nothing else (no blanks, no hex).
std::optional<int> parseDecimal(const QString& text);
// Decimal digits only (no sign), within 32 bits: counts and sizes written as plain digits.
std::optional<int> parseDigits(QStringView text);
