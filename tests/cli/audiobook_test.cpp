// quenby-cli on audiobooks: chapters kept in the tag, books split into chapters, and one long
// book encoded in segments at once. Books are generated with the ffmpeg CLI and read back with
// mutagen and mpg123, which know nothing of this program.

#include "cli_run.h"
#include "scoped_env.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <gtest/gtest.h>

using namespace std::string_literals;
using clitest::cli;
using clitest::kCli;
using testsupport::readFile;
using testsupport::ScopedEnv;
using testsupport::ScratchDir;

namespace {

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs the ffmpeg CLI quietly, replacing its output; fails the test when it fails.
void ffmpeg(const QStringList& args) {
    const auto made = testsupport::run(
        "ffmpeg", QStringList{"-nostdin", "-hide_banner", "-loglevel", "error", "-y"} + args);
    EXPECT_EQ(made.exitCode, 0) << made.err.constData();
}

// Three chapters: a title with a slash and an emoji, then two chapters of the same title.
const QString kFirstTitle = QString::fromUtf8("Part / One \xF0\x9F\x8E\xA7");
constexpr int kChapterStartsMs[] = {0, 1500, 2750};
constexpr int kBookMs = 4000;

enum class ChapterStore { Both, ChplOnly, TrackOnly, None };

// A stereo AAC book of four seconds with the book's tags, a cover and its chapters kept the
// way asked: ffmpeg writes both a QuickTime chapter track and a Nero "chpl" list; one of them is
// hidden by renaming its box.
QString makeBook(const QString& path, ChapterStore store) {
    const QString meta = path + ".txt";
    QByteArray text = ";FFMETADATA1\ntitle=The Book\nartist=An Author\nalbum=The Book\n"
                      "track=7\n";
    const QString titles[] = {kFirstTitle, "Same", "Same"};
    for (int i = 0; i < 3; ++i) {
        const int end = i < 2 ? kChapterStartsMs[i + 1] : kBookMs;
        text += QStringLiteral("[CHAPTER]\nTIMEBASE=1/1000\nSTART=%1\nEND=%2\ntitle=%3\n")
                    .arg(kChapterStartsMs[i])
                    .arg(end)
                    .arg(titles[i])
                    .toUtf8();
    }
    EXPECT_TRUE(testsupport::writeFile(meta, text));
    const QStringList chapters = store == ChapterStore::None ? QStringList{"-map_chapters", "-1"}
                                                             : QStringList{"-map_chapters", "1"};
    ffmpeg(QStringList{"-f", "lavfi", "-i",
                       QStringLiteral("aevalsrc=0.5*sin(2*PI*(300+100*t)*t)|0.4*sin(2*PI*500*t):"
                                      "s=44100:d=%1")
                           .arg(kBookMs / 1000.0),
                       "-i", meta, "-i", testsupport::fixture("cover1.png"), "-map", "0:a", "-map",
                       "2", "-map_metadata", "1"} +
           chapters +
           QStringList{"-c:a", "aac", "-b:a", "128k", "-c:v", "copy", "-disposition:v",
                       "attached_pic", "-f", "mp4", path});
    if (store == ChapterStore::ChplOnly || store == ChapterStore::TrackOnly) {
        QByteArray bytes = readFile(path);
        const QByteArray box = store == ChapterStore::ChplOnly ? QByteArray("\x00\x00\x00\x0c"
                                                                            "chap",
                                                                            8)
                                                               : QByteArray("chpl");
        const qsizetype at = bytes.indexOf(box);
        EXPECT_GE(at, 0) << box.constData();
        bytes[at + box.size() - 4] = 'x';
        EXPECT_TRUE(testsupport::writeFile(path, bytes));
    }
    return path;
}

// The tag as mutagen reads it: the table of contents, the chapters and the book's title.
const char* kDumpChapters = R"(
import sys, json
from mutagen.id3 import ID3
t = ID3(sys.argv[1])
text = lambda id: str(t[id].text[0]) if id in t else ""
out = {"toc": [], "chap": [], "title": text("TIT2"), "track": text("TRCK"), "artist": text("TPE1"),
       "pictures": len(t.getall("APIC"))}
for c in t.getall("CTOC"):
    out["toc"].append([c.element_id, int(c.flags), list(c.child_element_ids)])
for c in sorted(t.getall("CHAP"), key=lambda c: c.start_time):
    title = c.sub_frames.get("TIT2")
    out["chap"].append([c.element_id, c.start_time, c.end_time, str(title.text[0]) if title else None])
print(json.dumps(out))
)";

QJsonObject dumpChapters(const QString& mp3) {
    const auto r = testsupport::run("/usr/bin/python3", {"-c", kDumpChapters, mp3});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return QJsonDocument::fromJson(r.out).object();
}

// The ID3v2 tag's size with its header, read from its synchsafe size bytes.
qsizetype tagSize(const QByteArray& mp3) {
    if (!mp3.startsWith("ID3") || mp3.size() < 10)
        return 0;
    qsizetype size = 0;
    for (int i = 6; i < 10; ++i)
        size = (size << 7) | (std::uint8_t(mp3[i]) & 0x7F);
    return size + 10;
}

// The tag body's frames, without the padding behind them.
QByteArray tagFrames(const QByteArray& mp3) {
    const QByteArray body = mp3.mid(10, tagSize(mp3) - 10);
    qsizetype end = body.size();
    while (end > 0 && body[end - 1] == '\0')
        --end;
    return body.left(end);
}

// Fifty seconds of a tune over pink noise (AAC with noise substitution), long enough for three
// segments.
QString makeLongBook(const QString& path) {
    ffmpeg({"-f", "lavfi", "-i",
            "aevalsrc=0.4*sin(2*PI*(200+150*sin(3*t))*t)*gt(sin(1.3*t)\\,0)|"
            "0.3*sin(2*PI*330*t):s=48000:d=50",
            "-f", "lavfi", "-i",
            "anoisesrc=color=pink:sample_rate=48000:duration=50:amplitude=0.1:seed=7",
            "-filter_complex", "[0:a][1:a]amix=inputs=2:normalize=0[a]", "-map", "[a]", "-c:a",
            "aac", "-b:a", "96k", "-metadata", "title=Long", path});
    return path;
}

} // namespace

TEST(CliChapters, ChaptersFromEitherStoreGoBehindTheUsualFramesAndNothingElseChanges) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    const struct {
        ChapterStore store;
        const char* name;
    } cases[] = {
        {ChapterStore::Both, "both"},
        {ChapterStore::ChplOnly, "chpl"},
        {ChapterStore::TrackOnly, "track"},
    };
    for (const auto& c : cases) {
        const QString book = makeBook(dir.file(QStringLiteral("%1.m4b").arg(c.name)), c.store);
        const QString plainDir = dir.file(QStringLiteral("plain-%1").arg(c.name));
        const QString chapterDir = dir.file(QStringLiteral("chapters-%1").arg(c.name));
        ASSERT_TRUE(QDir().mkdir(plainDir) && QDir().mkdir(chapterDir));
        ASSERT_EQ(cli({"--quiet", "--output-dir", plainDir, book}).exitCode, 0);
        const auto r = cli({"--quiet", "--chapters", "--output-dir", chapterDir, book});
        ASSERT_EQ(r.exitCode, 0) << c.name << r.err.constData();

        const QString name = QStringLiteral("%1.mp3").arg(c.name);
        const QJsonObject tag = dumpChapters(chapterDir + "/" + name);
        EXPECT_EQ(tag["title"].toString(), "The Book") << c.name;
        EXPECT_EQ(tag["pictures"].toInt(), 1) << c.name;
        const QJsonArray toc = tag["toc"].toArray();
        ASSERT_EQ(toc.size(), 1) << c.name;
        EXPECT_EQ(toc[0].toArray()[0].toString(), "toc");
        EXPECT_EQ(toc[0].toArray()[1].toInt(), 3) << "top level and ordered";
        EXPECT_EQ(toc[0].toArray()[2].toArray(), QJsonArray({"chp0", "chp1", "chp2"}));
        const QJsonArray chapters = tag["chap"].toArray();
        ASSERT_EQ(chapters.size(), 3) << c.name;
        const QString titles[] = {kFirstTitle, "Same", "Same"};
        for (int i = 0; i < 3; ++i) {
            const QJsonArray chapter = chapters[i].toArray();
            EXPECT_EQ(chapter[0].toString(), QStringLiteral("chp%1").arg(i));
            EXPECT_EQ(chapter[1].toInt(), kChapterStartsMs[i]) << c.name << i;
            EXPECT_EQ(chapter[2].toInt(), i < 2 ? kChapterStartsMs[i + 1] : kBookMs) << c.name;
            EXPECT_EQ(chapter[3].toString(), titles[i]) << c.name << i;
        }

        // The usual frames come first, unchanged, and the audio and ID3v1 tag are the same.
        const QByteArray plain = readFile(plainDir + "/" + name);
        const QByteArray chaptered = readFile(chapterDir + "/" + name);
        const QByteArray usual = tagFrames(plain);
        ASSERT_FALSE(usual.isEmpty());
        EXPECT_TRUE(tagFrames(chaptered).startsWith(usual)) << c.name;
        EXPECT_TRUE(tagFrames(chaptered).mid(usual.size()).startsWith("CTOC")) << c.name;
        EXPECT_TRUE(plain.mid(tagSize(plain)) == chaptered.mid(tagSize(chaptered))) << c.name;
    }
}

TEST(CliChapters, ABookWithoutChaptersConvertsAsWithoutTheOptionWithANote) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    const QString book = makeBook(dir.file("plain.m4b"), ChapterStore::None);
    const QStringList cases[] = {
        {"--chapters"}, {"--split-chapters"}, {"--split-chapters", "--format", "wav"}};
    for (const QStringList& option : cases) {
        const QString ext = option.contains("wav") ? "wav" : "mp3";
        const QString plain = dir.file("plain-" + ext);
        const QString out = dir.file(option.join(""));
        ASSERT_TRUE(QDir().mkpath(plain) && QDir().mkdir(out));
        ASSERT_EQ(cli({"--quiet", "--format", ext, "--output-dir", plain, book}).exitCode, 0);
        const auto r = cli(option + QStringList{"--output-dir", out, book});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        EXPECT_TRUE(r.err.contains("has no chapters; converted without them")) << r.err.constData();
        EXPECT_EQ(QDir(out).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                  QStringList{"plain." + ext});
        EXPECT_TRUE(readFile(plain + "/plain." + ext) == readFile(out + "/plain." + ext))
            << option.join(' ').toStdString();
    }
}

// A sample count from the chapter table: 44100 samples per second.
constexpr qsizetype chapterSamples(int index) {
    return qsizetype(
        ((index < 2 ? kChapterStartsMs[index + 1] : kBookMs) - kChapterStartsMs[index]) * 44100 /
        1000);
}

const QStringList kPieceNames = {QString::fromUtf8("01 - Part  One \xF0\x9F\x8E\xA7"), "02 - Same",
                                 "03 - Same"};

TEST(CliSplit, WavPiecesJoinedAreTheWholeBookByteForByte) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    const QString book = makeBook(dir.file("book.m4b"), ChapterStore::ChplOnly);
    const auto whole = cli({"--quiet", "--format", "wav", book});
    ASSERT_EQ(whole.exitCode, 0) << whole.err.constData();
    const auto r = cli({"--format", "wav", "--split-chapters", book});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.err.contains(("Converted " + book + " to " + dir.file("book")).toUtf8()))
        << r.err.constData();

    QStringList expected;
    for (const QString& name : kPieceNames)
        expected << name + ".wav";
    ASSERT_EQ(filesIn(dir.file("book")), expected);
    QByteArray joined;
    for (int i = 0; i < 3; ++i) {
        const QByteArray piece = readFile(dir.file("book/" + expected[i]));
        ASSERT_GT(piece.size(), 44);
        EXPECT_EQ(piece.left(4), "RIFF");
        EXPECT_EQ(piece.size() - 44, chapterSamples(i) * 4) << i;
        joined += piece.mid(44);
    }
    const QByteArray wav = readFile(dir.file("book.wav"));
    EXPECT_EQ(joined.size(), wav.size() - 44);
    EXPECT_TRUE(joined == wav.mid(44)) << "no gap, no overlap";
}

TEST(CliSplit, Mp3PiecesCarryTheBooksTagsTheChapterTitleAndTrackNumber) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    const QString book = makeBook(dir.file("book.m4b"), ChapterStore::TrackOnly);
    const auto r = cli({"--quiet", "--split-chapters", "--output-dir", dir.path(), book});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    QStringList expected;
    for (const QString& name : kPieceNames)
        expected << name + ".mp3";
    ASSERT_EQ(filesIn(dir.file("book")), expected);
    const QString titles[] = {kFirstTitle, "Same", "Same"};
    for (int i = 0; i < 3; ++i) {
        const QString piece = dir.file("book/" + expected[i]);
        const QJsonObject tag = dumpChapters(piece);
        EXPECT_EQ(tag["title"].toString(), titles[i]);
        EXPECT_EQ(tag["track"].toString(), QStringLiteral("%1/3").arg(i + 1));
        EXPECT_EQ(tag["artist"].toString(), "An Author");
        EXPECT_EQ(tag["pictures"].toInt(), 1);
        EXPECT_TRUE(tag["chap"].toArray().isEmpty());
        // The chapter's audio, with the encoder's delay and padding of less than two frames.
        const qsizetype samples = testsupport::ffmpegDecodeS16(piece).size() / 4;
        EXPECT_GE(samples, chapterSamples(i)) << i;
        EXPECT_LE(samples, chapterSamples(i) + 2 * 1152 + 1105) << i;
    }
}

// One long book in pieces at once: each piece's encoder starts early enough, on the whole
// stream's frame grid, from the very samples the whole decoding gives (an AAC decoder that
// jumped would fill noise-coded bands with other noise), so the joined stream decodes to
// exactly what the serial encoding decodes to: no seam at all, and the serial length.
TEST(CliSegments, ASegmentedMp3DecodesAsTheSerialOneWithMpg123) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    const QString book = makeLongBook(dir.file("long.m4b"));
    ASSERT_FALSE(HasFailure());

    auto decode = [](const QString& mp3) {
        const auto r = testsupport::run("mpg123", {"-q", "-s", mp3});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.err.isEmpty()) << "mpg123 found damage: " << r.err.constData();
        return r.out;
    };
    const QStringList settings[] = {{}, {"--freq", "22050", "--mode", "mono", "--bitrate", "48"}};
    for (const QStringList& setting : settings) {
        const QString serialDir = dir.file("serial" + setting.join(""));
        ASSERT_TRUE(QDir().mkdir(serialDir));
        ASSERT_EQ(cli(setting + QStringList{"--quiet", "--output-dir", serialDir, book}).exitCode,
                  0);
        const QByteArray serial = decode(serialDir + "/long.mp3");
        ASSERT_GT(serial.size(), 0);
        for (const char* segments : {"2", "3", "auto"}) {
            const QString out = dir.file(QStringLiteral("seg%1%2").arg(segments, setting.join("")));
            ASSERT_TRUE(QDir().mkdir(out));
            const auto r =
                cli(setting + QStringList{"--segments", segments, "--output-dir", out, book});
            ASSERT_EQ(r.exitCode, 0) << segments << r.err.constData();
            // "auto" takes the cores there are, which may be one.
            if (segments != "auto"s) {
                EXPECT_TRUE(r.err.contains(QByteArray(" in ") + segments + " segments"))
                    << r.err.constData();
            }
            const QByteArray mp3 = readFile(out + "/long.mp3");
            EXPECT_TRUE(mp3.startsWith("ID3")) << "tagged as a serial encoding is";
            QStringList left = QDir(out).entryList(QDir::Files | QDir::Hidden);
            left.removeAll(QStringLiteral(".quenby-library.json")); // the record, no piece
            EXPECT_EQ(left, QStringList{"long.mp3"}) << "the pieces' files are gone";
            const QByteArray segmented = decode(out + "/long.mp3");
            EXPECT_EQ(segmented.size(), serial.size()) << segments;
            EXPECT_TRUE(segmented == serial) << segments << " " << setting.join(' ').toStdString();
        }
    }
}

// The disk fills up (the system's file size limit stands in for it) while a book is written in
// segments or in chapters, or while a file's tags are written: the file fails with the reason,
// nothing is left in the output folder, and the source is untouched.
TEST(CliFullDisk, AFileThatCannotBeWrittenFailsAndLeavesNothing) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    const QString longBook = makeLongBook(dir.file("long.m4b"));
    const QString chapterBook = makeBook(dir.file("chapters.m4b"), ChapterStore::Both);
    // A short file with a cover of some kilobytes; a limit at the size of its MP3 without the
    // ID3v2 tag holds the audio, but not the tag with the cover.
    const QString coverFile = dir.file("cover.m4a");
    ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=8", "-f", "lavfi",
            "-i", "color=c=gray:s=96x96:d=0.04,noise=alls=100:allf=u", "-map", "0:a", "-map", "1:v",
            "-c:a", "aac", "-c:v", "png", "-disposition:v", "attached_pic", coverFile});
    ASSERT_FALSE(HasFailure());
    const QString whole = dir.file("whole");
    ASSERT_TRUE(QDir().mkdir(whole));
    ASSERT_EQ(cli({"--quiet", "--output-dir", whole, coverFile}).exitCode, 0);
    const QByteArray mp3 = readFile(whole + "/cover.mp3");
    ASSERT_GT(tagSize(mp3), 4096) << "the cover is in the tag";
    const auto tagLimit = int((mp3.size() - tagSize(mp3) + 1023) / 1024);

    const struct {
        QStringList options;
        QString input;
        int limitKiB;
        const char* reason;
    } cases[] = {
        {{}, longBook, 100, "File too large"},
        {{"--segments", "2"}, longBook, 100, "File too large"},
        {{"--split-chapters"}, chapterBook, 16, "File too large"},
        {{"--split-chapters", "--format", "wav"}, chapterBook, 16, "File too large"},
        {{}, coverFile, tagLimit, "Cannot write the tags into"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QByteArray source = readFile(c.input);
        const QString out = dir.file(QStringLiteral("out%1").arg(n++));
        ASSERT_TRUE(QDir().mkdir(out));
        // A write past the limit fails with EFBIG once the signal it raises is ignored.
        const auto r = testsupport::run(
            "/bin/bash",
            QStringList{"-c",
                        QStringLiteral("trap '' XFSZ; ulimit -f %1; exec \"$@\"").arg(c.limitKiB),
                        "bash", kCli, "--output-dir", out} +
                c.options + QStringList{c.input});
        const std::string what =
            (QFileInfo(c.input).fileName() + ' ' + c.options.join(' ')).toStdString();
        EXPECT_EQ(r.exitCode, 1) << what << r.err.constData();
        EXPECT_TRUE(r.err.contains(c.reason)) << what << r.err.constData();
        EXPECT_TRUE(r.err.contains("1 failed")) << what << r.err.constData();
        EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{})
            << what;
        EXPECT_TRUE(readFile(c.input) == source) << what;
    }
}
