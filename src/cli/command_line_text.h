#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

// The command line as text. The program's paths are Unicode, so a name whose bytes are not
// valid UTF-8 (an old Latin-1 "Caf\xE9.m4a") cannot be opened through them. Such an argument is
// kept with each stray byte written as \xE9 and listed in notUtf8, so that it is refused with
// that reason instead of passing for a missing file.
struct CommandLineText {
    QStringList args;
    QSet<QString> notUtf8;
};

CommandLineText DecodeCommandLine(int argc, char** argv);

// The bytes as UTF-8 text, each byte that is not part of a valid sequence written as \xHH.
QString EscapeInvalidUtf8(const QByteArray& bytes);
