// Converting onto drives of other systems, as a library goes onto a USB stick or a car stereo's
// card: real FAT32 and exFAT file systems through FUSE, mounted for each test.

#include "cli_run.h"
#include "files_below.h"
#include "foreign_drive.h"
#include "scoped_env.h"
#include "test_support.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

using clitest::cli;
using testsupport::filesBelow;
using testsupport::fixture;
using testsupport::ForeignDrive;
using testsupport::readFile;
using testsupport::ScopedEnv;
using testsupport::ScratchDir;
using testsupport::writeFile;

namespace {

struct DriveCase {
    ForeignDrive::Kind kind;
    const char* name;
};

void PrintTo(const DriveCase& drive, std::ostream* out) {
    *out << drive.name;
}

class CliForeignDrive : public testing::TestWithParam<DriveCase> {};

std::string driveName(const testing::TestParamInfo<DriveCase>& info) {
    return info.param.name;
}

} // namespace

// Such a drive keeps no file modes: the tag step's copy of them fails there, which once threw
// every MP3 away. A second run replaces the outputs in place the same way.
TEST_P(CliForeignDrive, MP3sWithTheirTagsAreWrittenAndReplaced) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    ForeignDrive drive(GetParam().kind);
    ASSERT_TRUE(drive.mounted()) << drive.error().toStdString();
    const QString song = dir.file("song.m4a");
    ASSERT_TRUE(QFile::copy(fixture("aac_stereo_44100.m4a"), song));

    for (int run = 0; run < 2; ++run) {
        const auto result = cli({"--output-dir", drive.path(), "--jobs", "1", song});
        EXPECT_EQ(result.exitCode, 0) << "run " << run << ": " << result.err.constData();
        EXPECT_EQ(filesBelow(drive.path()), QStringList{"song.mp3"}) << "run " << run;
        const QByteArray mp3 = readFile(drive.file("song.mp3"));
        EXPECT_TRUE(mp3.startsWith("ID3")) << "run " << run;
        EXPECT_TRUE(mp3.contains("Test Title")) << "run " << run;
    }
}

// A library whose names Linux takes and such a drive does not: written there under names it
// can hold, the whole tree converted.
TEST_P(CliForeignDrive, NamesTheDriveCannotHoldAreMadePortable) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    ForeignDrive drive(GetParam().kind);
    ASSERT_TRUE(drive.mounted()) << drive.error().toStdString();
    const QString music = dir.file("Music");
    ASSERT_TRUE(QDir().mkpath(music + "/Band: Name?/Album."));
    ASSERT_TRUE(
        QFile::copy(fixture("alac16.m4a"), music + "/Band: Name?/Album./Who? What: *now*.m4a"));
    ASSERT_TRUE(QFile::copy(fixture("alac16.m4a"), music + "/CON.m4a"));

    const auto result = cli({"--output-dir", drive.path(), "--format", "wav", music});
    EXPECT_EQ(result.exitCode, 0) << result.err.constData();
    EXPECT_EQ(filesBelow(drive.path()),
              (QStringList{"Music/Band_ Name_/Album/Who_ What_ _now_.wav", "Music/CON_.wav"}));
}

// A run killed while it writes (a pulled stick, a power cut) cannot remove its temporary file;
// the next run into the folder does, and leaves a live run's alone.
TEST_P(CliForeignDrive, WhatAKilledRunLeftIsRemovedByTheNextRun) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    ForeignDrive drive(GetParam().kind, 128);
    ASSERT_TRUE(drive.mounted()) << drive.error().toStdString();
    const QString book = clitest::makeBook(dir.file("book.m4a"), 900, "alac");
    const QString song = dir.file("song.m4a");
    ASSERT_TRUE(QFile::copy(fixture("aac_stereo_44100.m4a"), song));

    QProcess killed;
    killed.start(clitest::kCli,
                 {"--quiet", "--jobs", "1", "--segments", "1", "--output-dir", drive.path(), book});
    ASSERT_TRUE(killed.waitForStarted());
    QDeadlineTimer deadline(120000);
    const auto hidden = [&] {
        return QDir(drive.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    while (hidden().isEmpty() && !deadline.hasExpired() && killed.state() == QProcess::Running)
        QThread::msleep(10);
    // Some of the audio written, so the leftover is a real part file.
    QThread::msleep(300);
    killed.kill(); // SIGKILL
    ASSERT_TRUE(killed.waitForFinished());
    const QStringList left = hidden();
    ASSERT_EQ(left.size(), 1) << left.join(' ').toStdString();
    EXPECT_TRUE(left[0].startsWith(".book.mp3.quenby-")) << left[0].toStdString();

    const auto next = cli({"--output-dir", drive.path(), song});
    EXPECT_EQ(next.exitCode, 0) << next.err.constData();
    EXPECT_EQ(filesBelow(drive.path()), QStringList{"song.mp3"});
}

INSTANTIATE_TEST_SUITE_P(Drives, CliForeignDrive,
                         testing::Values(DriveCase{ForeignDrive::Kind::Fat32, "Fat32"},
                                         DriveCase{ForeignDrive::Kind::ExFat, "ExFat"}),
                         driveName);

// Off a drive of another system the option decides: the default leaves Linux names as they
// are, "always" makes them portable for a library copied onto a stick later.
TEST(CliPortableNames, TheOptionMakesNamesPortableAlwaysOrNever) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    const QString input = dir.file("in/Who? What: *now*.m4a");
    ASSERT_TRUE(QDir().mkpath(dir.file("in")));
    ASSERT_TRUE(QFile::copy(fixture("alac16.m4a"), input));
    const struct {
        const char* choice;
        QString output;
    } cases[] = {
        {"auto", "Who? What: *now*.wav"},
        {"never", "Who? What: *now*.wav"},
        {"always", "Who_ What_ _now_.wav"},
    };
    for (const auto& c : cases) {
        const QString out = dir.file(QStringLiteral("out-%1").arg(c.choice));
        const auto r =
            cli({"--format", "wav", "--portable-names", c.choice, "--output-dir", out, input});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        EXPECT_EQ(filesBelow(out), QStringList{c.output}) << c.choice;
    }
}
