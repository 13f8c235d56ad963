// An earlier output is replaced only by a complete new one. A conversion that fails (the input
// cut short, the disk full) or is stopped leaves the file, or the book's folder, that an earlier
// run left byte for byte as it was, with no temporary file beside it; a conversion that succeeds
// replaces it, keeping its permissions.

#include "cli_run.h"
#include "scoped_env.h"
#include "test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

using clitest::cli;
using clitest::kCli;
using clitest::makeBook;
using testsupport::readFile;
using testsupport::ScopedEnv;
using testsupport::ScratchDir;
using testsupport::writeFile;

namespace {

struct Format {
    const char* name;
    QStringList options;
    QString ext;
    bool split = false;
};

const Format kFormats[] = {
    {"WAV", {"--format", "wav"}, "wav"},
    {"MP3", {}, "mp3"},
    {"MP3 in segments", {"--segments", "2"}, "mp3"},
    {"split to WAV", {"--split-chapters", "--format", "wav"}, "wav", true},
    {"split to MP3", {"--split-chapters"}, "mp3", true},
};

// Everything in a folder and below it, hidden files too: each file with its bytes, each folder
// with a slash.
QMap<QString, QByteArray> contents(const QString& folder) {
    QMap<QString, QByteArray> found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(folder).relativeFilePath(path);
        if (name == u".quenby-library.json")
            continue; // the record of what was written, no output
        found[name] = it.fileInfo().isDir() ? QByteArray("/") : readFile(path);
    }
    return found;
}

// What an earlier run left in `out` for the book (bytes no conversion writes, so that any change
// shows): the file, or the book's folder with a piece of every name this run writes and a file of
// the user's own.
void makeEarlierOutput(const QString& out, const Format& format) {
    if (!format.split) {
        ASSERT_TRUE(writeFile(out + "/book." + format.ext, "the earlier " + format.ext.toUtf8()));
        return;
    }
    ASSERT_TRUE(QDir().mkpath(out + "/book"));
    for (const char* piece : {"01 - One", "02 - Two", "03 - Three"})
        ASSERT_TRUE(writeFile(out + "/book/" + piece + "." + format.ext,
                              QByteArray("the earlier ") + piece));
    ASSERT_TRUE(writeFile(out + "/book/notes.txt", "the user's own"));
}

// Runs quenby-cli and stops it with Ctrl+C once it is converting "book.m4b".
testsupport::ProcessResult stopWhileConverting(const Format& format, const QStringList& args) {
    // The MP3 encoders need a moment before they have frames to end a file with.
    return clitest::stopWhileConverting(args, QStringLiteral("book.m4b"),
                                        format.ext == "mp3" ? 500 : 0);
}

} // namespace

TEST(CliEarlierOutput, AFailedOrStoppedConversionLeavesTheEarlierOutputAsItWas) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    const QString longBook = makeBook(dir.file("long/book.m4b"), 600, "alac");
    const QString shortBook = makeBook(dir.file("short/book.m4b"), 60, "aac");
    const QString cutBook = makeBook(dir.file("cut/book.m4b"), 60, "aac", 0.6);
    ASSERT_FALSE(HasFailure());

    enum class Failure { CutShort, FullDisk, Stop };
    const struct {
        Failure failure;
        const char* name;
    } failures[] = {{Failure::CutShort, "cut short"},
                    {Failure::FullDisk, "full disk"},
                    {Failure::Stop, "stopped"}};
    int n = 0;
    for (const Format& format : kFormats) {
        for (const auto& f : failures) {
            const std::string what = std::string(format.name) + ", " + f.name;
            const QString out = dir.file(QStringLiteral("out%1").arg(n++));
            ASSERT_TRUE(QDir().mkdir(out));
            makeEarlierOutput(out, format);
            const QMap<QString, QByteArray> before = contents(out);
            const QStringList args = format.options + QStringList{"--output-dir", out};

            testsupport::ProcessResult r;
            switch (f.failure) {
            case Failure::CutShort:
                r = cli(args + QStringList{cutBook});
                EXPECT_TRUE(r.err.contains("the audio ends at")) << what << r.err.constData();
                break;
            case Failure::FullDisk:
                // The file size limit stands in for a full disk: writes past it fail with EFBIG
                // once the signal it raises is ignored.
                r = testsupport::run(
                    "/bin/bash",
                    QStringList{"-c", "trap '' XFSZ; ulimit -f 100; exec \"$@\"", "bash", kCli} +
                        args + QStringList{shortBook});
                EXPECT_TRUE(r.err.contains("File too large")) << what << r.err.constData();
                break;
            case Failure::Stop:
                r = stopWhileConverting(format, args + QStringList{longBook});
                break;
            }
            if (f.failure == Failure::Stop) {
                EXPECT_EQ(r.exitCode, 130) << what << r.err.constData();
                EXPECT_TRUE(r.err.contains("1 stopped")) << what << r.err.constData();
                EXPECT_TRUE(r.err.contains("is left as it was")) << what << r.err.constData();
            } else {
                EXPECT_EQ(r.exitCode, 1) << what << r.err.constData();
                EXPECT_TRUE(r.err.contains("1 failed")) << what << r.err.constData();
            }
            // The same names with the same bytes, and nothing else: no temporary file either.
            const QMap<QString, QByteArray> after = contents(out);
            EXPECT_EQ(after.keys(), before.keys()) << what;
            EXPECT_TRUE(after == before) << what << ": the earlier output changed";
        }
    }
}

// Where no earlier output was, a stop leaves the part converted so far under the output's name,
// as it always did; nothing else is left.
TEST(CliEarlierOutput, AStopWithoutAnEarlierOutputKeepsThePartConverted) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    const QString longBook = makeBook(dir.file("long/book.m4b"), 600, "alac");
    ASSERT_FALSE(HasFailure());
    int n = 0;
    for (const Format& format : kFormats) {
        const QString out = dir.file(QStringLiteral("out%1").arg(n++));
        ASSERT_TRUE(QDir().mkdir(out));
        const auto r = stopWhileConverting(format, format.options +
                                                       QStringList{"--output-dir", out, longBook});
        EXPECT_EQ(r.exitCode, 130) << format.name << r.err.constData();
        EXPECT_TRUE(r.err.contains("holds the part converted so far"))
            << format.name << r.err.constData();
        const QMap<QString, QByteArray> after = contents(out);
        if (!format.split) {
            EXPECT_EQ(after.keys(), QStringList{"book." + format.ext}) << format.name;
            continue;
        }
        ASSERT_FALSE(after.isEmpty()) << format.name;
        EXPECT_EQ(after.firstKey(), "book") << format.name;
        for (const QString& name : after.keys().mid(1))
            EXPECT_TRUE(name.startsWith("book/0") && name.endsWith("." + format.ext))
                << format.name << " " << name.toStdString();
        EXPECT_GT(after.size(), 1) << format.name << ": the piece in progress is kept";
    }
}

// A second run that succeeds replaces the earlier output with new bytes; the new file keeps the
// earlier one's permissions, and a link at the destination gives way to the file without the file
// it pointed to being written. A split book's pieces replace those of the same names; a file of
// the user's own in the book's folder stays.
TEST(CliEarlierOutput, ASuccessfulRunReplacesItKeepingItsPermissions) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    const QString book = makeBook(dir.file("in/book.m4b"), 30, "aac");
    ASSERT_FALSE(HasFailure());
    int n = 0;
    for (const Format& format : kFormats) {
        const QString out = dir.file(QStringLiteral("out%1").arg(n++));
        ASSERT_TRUE(QDir().mkdir(out));
        makeEarlierOutput(out, format);
        const QMap<QString, QByteArray> before = contents(out);
        const QString first =
            format.split ? out + "/book/01 - One." + format.ext : out + "/book." + format.ext;
        ASSERT_EQ(::chmod(QFile::encodeName(first).constData(), 0640), 0);

        const auto r = cli(format.options + QStringList{"--quiet", "--output-dir", out, book});
        ASSERT_EQ(r.exitCode, 0) << format.name << r.err.constData();
        const QMap<QString, QByteArray> after = contents(out);
        EXPECT_EQ(after.keys(), before.keys()) << format.name << ": no file more or less";
        for (const QString& name : before.keys()) {
            if (name.endsWith(".txt") || before[name] == "/")
                EXPECT_TRUE(after[name] == before[name]) << name.toStdString();
            else
                EXPECT_TRUE(after[name].startsWith(format.ext == "wav" ? "RIFF" : "ID3"))
                    << format.name << " " << name.toStdString() << ": not replaced";
        }
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(first).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u) << format.name;
    }

    // A link at the destination: replaced as a file, its target untouched.
    const QString elsewhere = dir.file("elsewhere.wav");
    ASSERT_TRUE(writeFile(elsewhere, "another file"));
    const QString linked = dir.file("linked");
    ASSERT_TRUE(QDir().mkdir(linked));
    ASSERT_TRUE(QFile::link(elsewhere, linked + "/book.wav"));
    const auto r = cli({"--quiet", "--format", "wav", "--output-dir", linked, book});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_FALSE(QFileInfo(linked + "/book.wav").isSymLink());
    EXPECT_TRUE(readFile(linked + "/book.wav").startsWith("RIFF"));
    EXPECT_EQ(readFile(elsewhere), "another file");
}
