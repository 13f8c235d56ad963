#pragma once

#include <QByteArray>

// The longest name a file may have on the file systems the program writes to (in bytes).
constexpr qsizetype kMaxNameBytes = 255;

// A hidden name for a file written next to the file `name` before it takes that file's place:
// ".name.tail", which tells the user whose it is, or, where that would be longer than a name may
// be, just ".tail", so that any name the file system takes can be written.
QByteArray hiddenName(const QByteArray& name, const QByteArray& tail);

// ".name.quenby-" and a random part of fixed length, by the rule above.
QByteArray hiddenRandomName(const QByteArray& name);

// The random part alone: seven letters and digits.
QByteArray randomNamePart();
