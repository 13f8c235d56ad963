// A library converted again and again: a re-run takes only a whole file for a finished one, two
// files are kept side by side when asked, and runs into one folder at once never write over
// each other.

#include "cli_run.h"
#include "files_below.h"
#include "scoped_env.h"
#include "test_support.h"

#include "core/list/input_file.h"
#include "core/list/library_record.h"
#include "core/list/output_check.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

using clitest::cli;
using clitest::kCli;
using clitest::makeBook;
using clitest::stopWhileConverting;
using testsupport::filesBelow;
using testsupport::fixture;
using testsupport::readFile;
using testsupport::ScopedEnv;
using testsupport::ScratchDir;
using testsupport::writeFile;

namespace {} // namespace

// What a stop leaves at the output's name is the part converted so far: skip converts it again
// (and only then skips it); an empty file or a link to nothing is no output either, and a folder
// at the name fails that file with the reason.
TEST(CliRerun, SkipTakesOnlyAWholeFileForAFinishedOne) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    const QString book = makeBook(dir.file("in/book.m4b"), 600, "alac");
    const double seconds = AudioLengthSeconds(book);
    ASSERT_NEAR(seconds, 600, 0.1);
    for (const char* ext : {"wav", "mp3"}) {
        SCOPED_TRACE(ext);
        const QString out = dir.file(QStringLiteral("out-") + ext);
        const QString output = out + "/book." + ext;
        const OutputFormat format = QString(ext) == "wav" ? OutputFormat::Wav : OutputFormat::Mp3;
        const QStringList args{"--format", ext, "--existing", "skip", "--output-dir", out, book};
        ASSERT_TRUE(QDir().mkpath(out));
        // The MP3 encoder needs a moment before it has frames to end a file with.
        const auto stopped =
            stopWhileConverting(args, "book.m4b", format == OutputFormat::Mp3 ? 500 : 200);
        ASSERT_EQ(stopped.exitCode, 130) << stopped.err.constData();
        ASSERT_TRUE(stopped.err.contains("holds the part converted so far"))
            << stopped.err.constData();
        // On a busy machine the part may be no more than a header.
        ASSERT_TRUE(QFileInfo(output).isFile()) << "the stop left the part converted";
        ASSERT_LT(OutputSeconds(output, format), seconds - 10);

        const auto again = cli(args);
        EXPECT_EQ(again.exitCode, 0) << again.err.constData();
        EXPECT_TRUE(again.err.contains("1 of 1 converted")) << again.err.constData();
        EXPECT_TRUE(again.err.contains("was not whole")) << again.err.constData();
        EXPECT_NEAR(OutputSeconds(output, format), seconds, kWholeToleranceSeconds);

        const QByteArray whole = readFile(output);
        const auto skipped = cli(args);
        EXPECT_EQ(skipped.exitCode, 0) << skipped.err.constData();
        EXPECT_TRUE(skipped.err.contains("0 of 1 converted, 1 skipped")) << skipped.err.constData();
        EXPECT_TRUE(readFile(output) == whole);
    }

    const QString song = dir.file("in/song.m4a");
    ASSERT_TRUE(QFile::copy(fixture("aac_stereo_44100.m4a"), song));
    const QString out = dir.file("out");
    ASSERT_TRUE(QDir().mkpath(out + "/folder.mp3"));
    ASSERT_TRUE(writeFile(out + "/empty.mp3", {}));
    ASSERT_TRUE(QFile::link(out + "/nowhere.mp3", out + "/dangling.mp3"));
    const struct {
        const char* name;
        bool converts;
    } cases[] = {{"empty", true}, {"dangling", true}, {"folder", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString input = dir.file(QStringLiteral("in/%1.m4a").arg(c.name));
        ASSERT_TRUE(QFile::copy(song, input));
        const auto r = cli({"--existing", "skip", "--output-dir", out, input});
        const QString output = out + "/" + c.name + ".mp3";
        if (c.converts) {
            EXPECT_EQ(r.exitCode, 0) << r.err.constData();
            EXPECT_GT(OutputSeconds(output, OutputFormat::Mp3), 1);
        } else {
            EXPECT_EQ(r.exitCode, 1) << r.err.constData();
            EXPECT_TRUE(r.err.contains(
                QStringLiteral("a folder has the output's name \"%1\"").arg(output).toUtf8()))
                << r.err.constData();
            EXPECT_TRUE(QFileInfo(output).isDir());
        }
    }
}

// Keeping both writes the new file beside the one from before, numbered, and leaves that one
// byte for byte as it was.
TEST(CliRerun, KeepBothNumbersTheNewFileBesideTheEarlierOne) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    const QString song = dir.file("in/X.m4a");
    ASSERT_TRUE(QDir().mkpath(dir.file("in")));
    ASSERT_TRUE(QFile::copy(fixture("aac_stereo_44100.m4a"), song));
    const QString out = dir.file("out");
    ASSERT_TRUE(QDir().mkdir(out));
    const auto first = cli({"--output-dir", out, song});
    ASSERT_EQ(first.exitCode, 0) << first.err.constData();
    const QByteArray before = readFile(out + "/X.mp3");
    const auto keep = cli({"--existing", "keep-both", "--output-dir", out, song});
    EXPECT_EQ(keep.exitCode, 0) << keep.err.constData();
    EXPECT_EQ(filesBelow(out), (QStringList{"X (2).mp3", "X.mp3"}));
    EXPECT_TRUE(readFile(out + "/X.mp3") == before);
    EXPECT_GT(OutputSeconds(out + "/X (2).mp3", OutputFormat::Mp3), 1);
}

// Four runs of the same five files into one flat folder at the same time, each keeping both:
// every run's every file is there at the end, each under a name of its own.
TEST(CliRerun, OverlappingRunsKeepingBothNeverWriteOverEachOther) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    const QString music = dir.file("Music");
    ASSERT_TRUE(QDir().mkpath(music));
    for (const char* name : {"a", "b", "c", "d", "e"})
        ASSERT_TRUE(QFile::copy(fixture("ramp_20s.m4a"), music + "/" + name + ".m4a"));
    const QString out = dir.file("out");
    ASSERT_TRUE(QDir().mkdir(out));
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < 4; ++i) {
        auto& run = runs.emplace_back(std::make_unique<QProcess>());
        run->start(
            kCli, {"--existing", "keep-both", "--flat", "--jobs", "2", "--output-dir", out, music});
    }
    for (auto& run : runs) {
        ASSERT_TRUE(run->waitForFinished(120000));
        const QByteArray err = run->readAllStandardError();
        EXPECT_EQ(run->exitCode(), 0) << err.constData();
        EXPECT_TRUE(err.contains("5 of 5 converted")) << err.constData();
    }
    const QStringList written = filesBelow(out);
    EXPECT_EQ(written.size(), 20) << written.join(u' ').toStdString();
    for (const QString& name : written)
        EXPECT_NEAR(OutputSeconds(out + "/" + name, OutputFormat::Mp3), 20, kWholeToleranceSeconds)
            << name.toStdString();
}

// Numbered names depend on the order of a run's inputs; the record keeps each with its input.
// Two untagged songs get "Unknown Title" and "(2)"; a third, added later, sorts first: it gets a
// name of its own, and the two are skipped against their own outputs. Update then converts
// again only what changed: a touched input, or every input once other settings are chosen.
TEST(CliRerun, NamesStayWithTheirInputsAcrossRunsAndUpdateConvertsWhatChanged) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    const QString music = dir.file("Music");
    ASSERT_TRUE(QDir().mkpath(music));
    ASSERT_TRUE(QFile::copy(fixture("ramp_20s.m4a"), music + "/b.m4a"));
    ASSERT_TRUE(QFile::copy(fixture("tone_45s.m4a"), music + "/c.m4a"));
    const QString out = dir.file("out");
    ASSERT_TRUE(QDir().mkdir(out));
    const QStringList args{"--format", "wav", "--name-pattern", "{title}", "--flat", "--output-dir",
                           out,        music};
    const auto first = cli(args);
    ASSERT_EQ(first.exitCode, 0) << first.err.constData();
    const QString one = out + "/Unknown Title.wav", two = out + "/Unknown Title (2).wav",
                  three = out + "/Unknown Title (3).wav";
    EXPECT_NEAR(OutputSeconds(one, OutputFormat::Wav), 20, 0.1);
    EXPECT_NEAR(OutputSeconds(two, OutputFormat::Wav), 45, 0.1);
    EXPECT_TRUE(QFileInfo::exists(out + "/" + LibraryRecord::kFileName));

    ASSERT_TRUE(QFile::copy(fixture("ramp_180s.m4a"), music + "/a.m4a"));
    const QByteArray before = readFile(one) + readFile(two);
    const auto added = cli(QStringList{"--existing", "skip"} + args);
    EXPECT_EQ(added.exitCode, 0) << added.err.constData();
    EXPECT_TRUE(added.err.contains("1 of 3 converted, 2 skipped")) << added.err.constData();
    EXPECT_NEAR(OutputSeconds(three, OutputFormat::Wav), 180, 0.1);
    EXPECT_TRUE(readFile(one) + readFile(two) == before);

    // A deleted input's output stays, and its name with it.
    ASSERT_TRUE(QFile::remove(music + "/b.m4a"));
    const auto deleted = cli(QStringList{"--existing", "update"} + args);
    EXPECT_EQ(deleted.exitCode, 0) << deleted.err.constData();
    EXPECT_TRUE(deleted.err.contains("0 of 2 converted, 2 skipped (up to date)"))
        << deleted.err.constData();
    EXPECT_TRUE(readFile(one) + readFile(two) == before);

    // A touched input is converted again, into its own name; the others are up to date.
    QFile touched(music + "/c.m4a");
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(60),
                                    QFileDevice::FileModificationTime));
    touched.close();
    const auto update = cli(QStringList{"--existing", "update"} + args);
    EXPECT_EQ(update.exitCode, 0) << update.err.constData();
    EXPECT_TRUE(update.err.contains("1 of 2 converted, 1 skipped (up to date)"))
        << update.err.constData();
    EXPECT_TRUE(update.err.contains(QString("Converted " + music + "/c.m4a to " + two).toUtf8()))
        << update.err.constData();
    EXPECT_EQ(filesBelow(out),
              (QStringList{"Unknown Title (2).wav", "Unknown Title (3).wav", "Unknown Title.wav"}));
}

// Other settings make an output out of date: MP3s made at 128 kbit/s are made again at 192.
TEST(CliRerun, UpdateConvertsAgainWhatOtherSettingsWouldMakeOtherwise) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    const QString song = dir.file("in/song.m4a");
    ASSERT_TRUE(QDir().mkpath(dir.file("in")));
    ASSERT_TRUE(QFile::copy(fixture("ramp_20s.m4a"), song));
    const QString out = dir.file("out");
    ASSERT_TRUE(QDir().mkdir(out));
    const QStringList args{"--existing", "update", "--output-dir", out, song};
    for (const auto& [bitrate, says] :
         {std::pair{"128", "1 of 1 converted"}, std::pair{"128", "0 of 1 converted, 1 skipped"},
          std::pair{"192", "1 of 1 converted"}, std::pair{"192", "0 of 1 converted, 1 skipped"}}) {
        const auto r = cli(QStringList{"--bitrate", bitrate} + args);
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        EXPECT_TRUE(r.err.contains(says)) << bitrate << " " << r.err.constData();
    }
    // 20 s at 192 kbit/s, not at 128.
    EXPECT_GT(QFileInfo(out + "/song.mp3").size(), 20 * 192000 / 8 * 9 / 10);
}

// A file that fails writes nothing and so holds no name: the files after it take the names it
// wanted, whether they start after it ended or while it still converts. Files whose names
// clash are numbered in input order however many convert at once.
TEST(CliRerun, AFileThatFailsLeavesItsNameToTheFilesAfterIt) {
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(jobs);
        ScratchDir dir;
        ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
        const QString music = dir.file("Music");
        ASSERT_TRUE(QDir().mkpath(music));
        ASSERT_TRUE(writeFile(music + "/0broken.m4a", QByteArray(64 * 1024, '\x5a')));
        ASSERT_TRUE(QFile::copy(fixture("ramp_20s.m4a"), music + "/a.m4a"));
        ASSERT_TRUE(QFile::copy(fixture("tone_45s.m4a"), music + "/b.m4a"));
        const QString out = dir.file("out");
        const auto r = cli(
            {"--jobs", jobs, "--name-pattern", "{title}", "--flat", "--output-dir", out, music});
        EXPECT_EQ(r.exitCode, 1) << r.err.constData();
        EXPECT_TRUE(r.err.contains(QString("quenby-cli: " + music + "/0broken.m4a: ").toUtf8()))
            << r.err.constData();
        EXPECT_TRUE(r.err.contains("2 of 3 converted, 1 failed")) << r.err.constData();
        EXPECT_FALSE(r.err.contains("0broken.m4a\" in this run")) << r.err.constData();
        EXPECT_NEAR(OutputSeconds(out + "/Unknown Title.mp3", OutputFormat::Mp3), 20, 0.1);
        EXPECT_NEAR(OutputSeconds(out + "/Unknown Title (2).mp3", OutputFormat::Mp3), 45, 0.1);
        EXPECT_EQ(filesBelow(out), (QStringList{"Unknown Title (2).mp3", "Unknown Title.mp3"}));
    }
}

TEST(CliRerun, ClashingNamesAreNumberedInInputOrderWithSeveralJobs) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    const QString music = dir.file("Music");
    ASSERT_TRUE(QDir().mkpath(music));
    // The longest first, so the later files would end first if they started at once.
    ASSERT_TRUE(QFile::copy(fixture("ramp_180s.m4a"), music + "/a.m4a"));
    ASSERT_TRUE(QFile::copy(fixture("tone_45s.m4a"), music + "/b.m4a"));
    ASSERT_TRUE(QFile::copy(fixture("ramp_20s.m4a"), music + "/c.m4a"));
    const QString out = dir.file("out");
    const auto r = cli({"--jobs", "3", "--format", "wav", "--name-pattern", "{title}", "--flat",
                        "--output-dir", out, music});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.err.contains("3 of 3 converted")) << r.err.constData();
    const std::vector<std::pair<QString, double>> expected{
        {"Unknown Title.wav", 180}, {"Unknown Title (2).wav", 45}, {"Unknown Title (3).wav", 20}};
    for (const auto& [name, seconds] : expected)
        EXPECT_NEAR(OutputSeconds(out + "/" + name, OutputFormat::Wav), seconds, 0.1)
            << name.toStdString();
    EXPECT_TRUE(r.err.contains(QString("the output name \"" + out +
                                       "/Unknown Title.wav\" is "
                                       "already used by \"" +
                                       music + "/a.m4a\"")
                                   .toUtf8()))
        << r.err.constData();
}
