#pragma once

// Helpers for the tag tests: a real MP3 made by ffmpeg, crafted ID3v2 bytes, the mutagen peer.

#include "test_support.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace tagtest {

// A fresh MP3 without any tag (ffmpeg with LAME, no Xing frame), copied to path. The encoded
// bytes are made once per test run.
QString freshMp3(const QString& path);
QByteArray freshMp3Bytes();

// Crafted ID3v2 pieces.
QByteArray syncsafe(quint32 size);
QByteArray frameV3(const char* id, const QByteArray& data);
QByteArray frameV2(const char* id, const QByteArray& data);
QByteArray tagV2(int major, const QByteArray& frames, int padding = 0);

// Runs a Python script with mutagen (/usr/bin/python3); fails the test on a non-zero exit.
// The script sees its arguments in sys.argv[1:].
QByteArray mutagen(const char* script, const QStringList& args = {});

// Bytes of a file's mode bits (permissions).
unsigned modeBits(const QString& path);

} // namespace tagtest
