/*
 * Supplies the tag tests with input bytes and independent checks. The MP3 comes from ffmpeg and is
 * kept in memory, so a test can write its own copy to disk. Tags are built from the inside out:
 * frames first, then tagV2 wraps their concatenation and computes the size field. Failed external
 * programs are recorded as non-fatal test failures, so callers still get whatever output there
 * was.
 */
#include "tag_test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace tagtest {

QByteArray freshMp3Bytes() {
    // The static initializer runs ffmpeg on the first call, so an encoding failure is reported in
    // the test that asks first. The bytes must be read inside the lambda, because the temporary
    // directory goes when it returns.
    static const QByteArray bytes = [] {
        QTemporaryDir dir;
        const QString path = dir.filePath("fresh.mp3");
        const auto result =
            testsupport::run("ffmpeg", {"-nostdin",
                                        "-hide_banner",
                                        "-loglevel",
                                        "error",
                                        "-y",
                                        "-f",
                                        "lavfi",
                                        "-i",
                                        "sine=frequency=440:sample_rate=44100:duration=1",
                                        "-c:a",
                                        "libmp3lame",
                                        "-b:a",
                                        "128k",
                                        "-write_xing",
                                        "0",
                                        "-id3v2_version",
                                        "0",
                                        "-write_id3v1",
                                        "0",
                                        path});
        EXPECT_EQ(result.exitCode, 0) << result.err.constData();
        return testsupport::readFile(path);
    }();
    return bytes;
}

QString freshMp3(const QString& path) {
    const QByteArray bytes = freshMp3Bytes();
    EXPECT_GT(bytes.size(), 1000);
    EXPECT_TRUE(testsupport::writeFile(path, bytes));
    return path;
}

// Big-endian, seven bits per byte with the top bit clear: 300 = 2 * 128 + 44 becomes 00 00 02 2C.
// Bits from 28 up are dropped.
QByteArray syncsafe(quint32 size) {
    QByteArray out;
    for (int shift : {21, 14, 7, 0})
        out.append(char((size >> shift) & 0x7F));
    return out;
}

QByteArray frameV3(const char* id, const QByteArray& data) {
    // Exactly four bytes are taken from id, whatever its length. The size that follows is plain
    // big-endian, not syncsafe, and excludes this ten-byte header.
    QByteArray out(id, 4);
    const quint32 n = quint32(data.size());
    out.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    out.append(QByteArray(2, '\0'));
    return out + data;
}

QByteArray frameV2(const char* id, const QByteArray& data) {
    QByteArray out(id, 3);
    const quint32 n = quint32(data.size());
    out.append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    return out + data;
}

QByteArray tagV2(int major, const QByteArray& frames, int padding) {
    QByteArray out("ID3");
    out.append(char(major)).append('\0').append('\0');
    // The size counts frames and padding but not the ten header bytes: 20 bytes of frames with 10
    // of padding store 30.
    out.append(syncsafe(quint32(frames.size() + padding)));
    return out + frames + QByteArray(padding, '\0');
}

QByteArray mutagen(const char* script, const QStringList& args) {
    const auto result =
        testsupport::run("/usr/bin/python3", QStringList{"-c", QString::fromUtf8(script)} + args);
    EXPECT_EQ(result.exitCode, 0) << result.err.constData();
    return result.out;
}

unsigned modeBits(const QString& path) {
    struct stat st {};
    // A failed stat also yields 0, the same as a file with no mode bits set.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace tagtest
