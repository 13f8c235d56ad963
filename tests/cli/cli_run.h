#pragma once

// The built quenby-cli, run as a script would run it.

#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <csignal>

#include <gtest/gtest.h>

namespace clitest {

inline const QString kCli = QStringLiteral(QUENBY_BINARY_DIR "/src/quenby-cli");

inline testsupport::ProcessResult cli(const QStringList& args) {
    return testsupport::run(kCli, args);
}

// Runs quenby-cli and stops it with Ctrl+C a moment after it starts converting `name`.
inline testsupport::ProcessResult stopWhileConverting(const QStringList& args, const QString& name,
                                                      int waitMs) {
    QProcess process;
    process.setReadChannel(QProcess::StandardError);
    process.start(kCli, args);
    testsupport::ProcessResult result;
    if (!process.waitForStarted())
        return result;
    while (!result.err.contains(("Converting " + name).toUtf8()) &&
           process.state() == QProcess::Running) {
        process.waitForReadyRead(5000);
        result.err += process.readAllStandardError();
    }
    QThread::msleep(waitMs);
    EXPECT_EQ(process.state(), QProcess::Running) << "the book is too short to stop";
    ::kill(pid_t(process.processId()), SIGINT);
    process.waitForFinished(60000);
    result.err += process.readAllStandardError();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

// A stereo book of three chapters of equal length ("One", "Two", "Three"), its index in front.
// `cutAt` (0 to 1) cuts the file off at that share of its size, as a download that broke off:
// its index still tells the whole length. Apple Lossless encodes fast and decodes slowly enough
// for a test to stop the conversion of a long book while it runs.
inline QString makeBook(const QString& path, int seconds, const char* codec, double cutAt = 0) {
    EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    const QString meta = path + ".txt";
    QByteArray text = ";FFMETADATA1\ntitle=The Book\nartist=An Author\n";
    const char* titles[] = {"One", "Two", "Three"};
    for (int i = 0; i < 3; ++i)
        text += QStringLiteral("[CHAPTER]\nTIMEBASE=1/1000\nSTART=%1\nEND=%2\ntitle=%3\n")
                    .arg(i * seconds * 1000 / 3)
                    .arg((i + 1) * seconds * 1000 / 3)
                    .arg(titles[i])
                    .toUtf8();
    EXPECT_TRUE(testsupport::writeFile(meta, text));
    const auto made = testsupport::run(
        "ffmpeg", {"-nostdin",
                   "-hide_banner",
                   "-loglevel",
                   "error",
                   "-y",
                   "-f",
                   "lavfi",
                   "-i",
                   QStringLiteral("aevalsrc=0.4*sin(2*PI*(300+50*sin(t))*t)|0.3*sin(2*PI*450*t):"
                                  "s=44100:d=%1")
                       .arg(seconds),
                   "-i",
                   meta,
                   "-map",
                   "0:a",
                   "-map_metadata",
                   "1",
                   "-map_chapters",
                   "1",
                   "-c:a",
                   codec,
                   "-movflags",
                   "+faststart",
                   "-f",
                   "mp4",
                   path});
    EXPECT_EQ(made.exitCode, 0) << made.err.constData();
    QFile::remove(meta);
    if (cutAt > 0) {
        QFile file(path);
        EXPECT_TRUE(file.resize(qint64(double(file.size()) * cutAt)));
    }
    return path;
}

} // namespace clitest
