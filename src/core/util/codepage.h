#pragma once

#include <QByteArray>
#include <QString>

// The program's legacy single-byte code page: the one place where Unicode text meets the
// single-byte fields of old tag formats (ID3v2 frames with encoding byte 0, ID3v1, Lyrics3,
// APE version 1 values). Windows-1252 by default, Windows-1251 when the user's locale language
// is written in Cyrillic; the app may override it by name. Safe to call from any thread.
namespace codepage {

// Name of the code page in use, e.g. "windows-1252".
QByteArray legacyCodePage();

// Chooses the code page by name (for example "windows-1250"). An empty or unknown name
// returns to the locale's default; the result says whether the name was taken.
bool setLegacyCodePage(const QByteArray& name);

// The default for a locale language code such as "ru" or "de".
QByteArray defaultCodePageFor(const QString& languageCode);

// Unicode to single bytes; characters the code page cannot hold become '?'.
QByteArray toLegacy(const QString& text);

// Single bytes to Unicode.
QString fromLegacy(const QByteArray& bytes);

} // namespace codepage
