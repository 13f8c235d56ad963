#pragma once

#include <QByteArray>
#include <QString>

// A file name's bytes as the program's Unicode paths hold them. Linux names are bytes; ours are
// text, so a name that is not valid UTF-8 (an old Latin-1 "Caf\xE9.m4a") cannot be opened
// through them. Such a name is shown with each stray byte written as \xE9 and refused for what
// it is, never passed on as a garbled name that is not there.

// The bytes as UTF-8 text, each byte that is not part of a valid sequence written as \xHH.
QString escapeInvalidUtf8(const QByteArray& bytes);

// Whether the bytes come back unchanged from the program's text: valid UTF-8 throughout.
bool isUtf8Name(const QByteArray& bytes);

// Why such a file is not converted, in the words every front end uses.
QString notUtf8Reason();
