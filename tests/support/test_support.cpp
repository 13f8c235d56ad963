/*
 * Wraps files, child processes and the Qt event loop in blocking calls that a test can use in one
 * line. Failures come back as plain values (an empty array, false, an exit code of -1), while a
 * missing fixture folder or a failed decode is also recorded as a non-fatal test failure, so the
 * test runs on.
 */
#include "test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

namespace testsupport {

QString fixture(const QString& name) {
    const QByteArray dir = qgetenv("QUENBY_FIXTURES");
    if (dir.isEmpty()) {
        ADD_FAILURE() << "QUENBY_FIXTURES is not set; run the tests through ctest";
        return name;
    }
    return QDir(QString::fromLocal8Bit(dir)).filePath(name);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

ProcessResult run(const QString& program, const QStringList& args, const QByteArray& input,
                  int timeoutMs) {
    QProcess process;
    process.start(program, args);
    ProcessResult result;
    // A program that does not start within 10 s leaves the default result, whose exit code is -1.
    if (!process.waitForStarted(10000))
        return result;
    if (!input.isEmpty())
        process.write(input);
    // Closing the channel gives the child an end of input; one that reads to the end would
    // otherwise wait until the time-out.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // A crash also maps to -1, so callers need only compare with 0.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QByteArray ffmpegDecodeS16(const QString& path, const QStringList& extraOutputArgs) {
    QStringList args{"-nostdin", "-hide_banner", "-loglevel", "error", "-i", path};
    args << extraOutputArgs << QStringList{"-f", "s16le", "-acodec", "pcm_s16le", "-"};
    const ProcessResult result = run("ffmpeg", args);
    EXPECT_EQ(result.exitCode, 0) << result.err.constData();
    return result.out;
}

ScratchDir::ScratchDir() : dir_(QDir::temp().filePath("quenby-test-XXXXXX")) {
    EXPECT_TRUE(dir_.isValid());
}

void ensureCoreApplication() {
    if (QCoreApplication::instance())
        return;
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "quenby_core_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

bool processEventsUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds returns true even
    // with a time-out of 0.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

} // namespace testsupport
