#pragma once

// Helpers shared by the core tests: fixture paths, scratch folders, files and child processes.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace testsupport {

// Path of a fixture made by tests/fixtures/make_fixtures.sh.
QString fixture(const QString& name);

// Reads a whole file; an empty array when it cannot be read.
QByteArray readFile(const QString& path);
bool writeFile(const QString& path, const QByteArray& data);

struct ProcessResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end (no shell), with optional standard input.
ProcessResult run(const QString& program, const QStringList& args, const QByteArray& input = {},
                  int timeoutMs = 120000);

// Decodes a file with the ffmpeg CLI to interleaved signed 16-bit little-endian PCM.
QByteArray ffmpegDecodeS16(const QString& path, const QStringList& extraOutputArgs = {});

// The QCoreApplication that timers and event processing need; made once.
void ensureCoreApplication();

// Runs the event loop until done() holds or timeoutMs have passed; returns done().
bool processEventsUntil(const std::function<bool()>& done, int timeoutMs);

// A scratch folder removed with its contents when the test ends.
class ScratchDir {
public:
    ScratchDir();
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

} // namespace testsupport
