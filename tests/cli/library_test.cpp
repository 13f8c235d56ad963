// Converting a whole music library: folders named on the command line keep their tree below
// the output folder, or are flattened or renamed from the tags, and a re-run skips what is done.

#include "cli_run.h"
#include "files_below.h"
#include "ordinary_user.h"
#include "scoped_env.h"
#include "test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

using clitest::cli;
using testsupport::filesBelow;
using testsupport::fixture;
using testsupport::readFile;
using testsupport::ScopedEnv;
using testsupport::ScratchDir;
using testsupport::writeFile;

namespace {

// Music/A/01 Intro.m4a and Music/B/01 Intro.m4a (two recordings with one name, B's with a
// cover beside it), and a hidden folder's file that is no part of the library.
QString makeLibrary(const ScratchDir& dir) {
    const QString music = dir.file("Music");
    for (const char* folder : {"Music/A", "Music/B", "Music/.trash"})
        EXPECT_TRUE(QDir().mkpath(dir.file(folder)));
    EXPECT_TRUE(QFile::copy(fixture("aac_stereo_44100.m4a"), music + "/A/01 Intro.m4a"));
    EXPECT_TRUE(QFile::copy(fixture("alac16.m4a"), music + "/B/01 Intro.m4a"));
    EXPECT_TRUE(QFile::copy(fixture("alac16.m4a"), music + "/.trash/old.m4a"));
    EXPECT_TRUE(writeFile(music + "/B/Cover.JPG", "picture"));
    return music;
}

} // namespace

TEST(CliLibrary, AFolderIsConvertedAsATreeFlatOrNamedFromTheTags) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    const QString music = makeLibrary(dir);
    const struct {
        QStringList options;
        QStringList tree;
        QByteArray says;
    } cases[] = {
        {{"--copy-covers"},
         {"Music/A/01 Intro.wav", "Music/B/01 Intro.wav", "Music/B/Cover.JPG"},
         "2 of 2 converted\n"},
        {{"--flat"},
         {"01 Intro (2).wav", "01 Intro.wav"},
         "is already used by \"" + (music + "/A/01 Intro.m4a").toUtf8() + "\""},
        {{"--name-pattern", "{artist}/{title}"},
         {"Test Artist/Test Title.wav", "Unknown Artist/Lossless 16.wav"},
         "2 of 2 converted\n"},
    };
    int run = 0;
    for (const auto& c : cases) {
        const QString out = dir.file(QStringLiteral("out%1").arg(++run));
        ASSERT_TRUE(QDir().mkdir(out));
        // The folder as typed, with a trailing slash: its own name still heads the tree.
        const auto r =
            cli(c.options + QStringList{"--format", "wav", "--output-dir", out, music + "/"});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        EXPECT_EQ(filesBelow(out), c.tree) << c.options.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.constData();
    }
}

// A second run with --existing skip converts nothing and opens no audio: the inputs are
// garbage by then, and the outputs stay as the first run wrote them.
TEST(CliLibrary, ARerunSkippingExistingOutputsDecodesNothingAndSucceeds) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    const QString music = makeLibrary(dir);
    const QString out = dir.file("out");
    ASSERT_TRUE(QDir().mkdir(out));
    const QStringList args{"--output-dir", out, music};
    const auto first = cli(args);
    ASSERT_EQ(first.exitCode, 0) << first.err.constData();
    const QStringList outputs{"Music/A/01 Intro.mp3", "Music/B/01 Intro.mp3"};
    ASSERT_EQ(filesBelow(out), outputs);
    QList<QByteArray> written;
    for (const QString& output : outputs)
        written << readFile(out + "/" + output);

    for (const char* input : {"/A/01 Intro.m4a", "/B/01 Intro.m4a"})
        ASSERT_TRUE(writeFile(music + input, "not audio at all"));
    const auto again = cli(QStringList{"--existing", "skip"} + args);
    EXPECT_EQ(again.exitCode, 0) << again.err.constData();
    EXPECT_TRUE(again.err.contains("0 of 2 converted, 2 skipped (the output exists)"))
        << again.err.constData();
    for (int i = 0; i < outputs.size(); ++i)
        EXPECT_TRUE(readFile(out + "/" + outputs[i]) == written[i]) << outputs[i].toStdString();

    // Keeping both numbers the new outputs beside the old; the garbage inputs then fail.
    const auto keep = cli(QStringList{"--existing", "keep-both"} + args);
    EXPECT_EQ(keep.exitCode, 1) << keep.err.constData();
    EXPECT_TRUE(keep.err.contains("2 failed")) << keep.err.constData();
    EXPECT_EQ(filesBelow(out), outputs) << "a failed conversion leaves nothing";
}

// A file where the tree needs a folder fails that entry with the reason, and the others are
// converted; a folder that cannot be read is named and makes the run fail.
TEST(CliLibrary, FoldersThatCannotBeMadeOrReadAreNamed) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    const QString music = makeLibrary(dir);
    const QString out = dir.file("out");
    ASSERT_TRUE(QDir().mkpath(out + "/Music"));
    ASSERT_TRUE(writeFile(out + "/Music/A", "a file in the way"));
    const auto r = cli({"--format", "wav", "--output-dir", out, music});
    EXPECT_EQ(r.exitCode, 1) << r.err.constData();
    EXPECT_TRUE(r.err.contains(QStringLiteral("%1/A/01 Intro.m4a: cannot make the folder "
                                              "\"%2/Music/A\": \"%2/Music/A\" is not a folder")
                                   .arg(music, out)
                                   .toUtf8()))
        << r.err.constData();
    EXPECT_TRUE(r.err.contains("1 of 2 converted, 1 failed\n")) << r.err.constData();
    EXPECT_EQ(filesBelow(out), (QStringList{"Music/A", "Music/B/01 Intro.wav"}));

    // Root reads every folder: the second run is an ordinary user's, in a tree of their own.
    ASSERT_TRUE(QDir().mkdir(music + "/Locked"));
    ASSERT_TRUE(QFile::setPermissions(music + "/Locked", QFileDevice::WriteOwner));
    ASSERT_TRUE(QFile::remove(out + "/Music/A"));
    ASSERT_TRUE(handToOrdinaryUser(QFile::encodeName(dir.path()).toStdString()));
    auto user = std::make_unique<OrdinaryUser>();
    ASSERT_TRUE(user->active());
    const auto locked = cli({"--format", "wav", "--output-dir", out, music});
    user.reset();
    QFile::setPermissions(music + "/Locked",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(locked.exitCode, 1) << locked.err.constData();
    EXPECT_TRUE(
        locked.err.contains(QStringLiteral("folder %1/Locked cannot be read").arg(music).toUtf8()))
        << locked.err.constData();
    EXPECT_TRUE(locked.err.contains("2 of 2 converted, 1 folder not read"))
        << locked.err.constData();
}

// --info reads a folder as a conversion does: a line for each input file below it, none for
// hidden ones; a folder without input files is noted, for --info and a conversion alike.
TEST(CliLibrary, InfoListsTheFilesOfAFolderAndAnEmptyFolderIsNoted) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    const QString music = makeLibrary(dir);
    const QString empty = dir.file("Empty");
    ASSERT_TRUE(QDir().mkpath(empty + "/Sub"));
    const auto info = cli({"--info", music, empty});
    EXPECT_EQ(info.exitCode, 0) << info.err.constData();
    const QList<QByteArray> lines = info.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << info.out.constData();
    EXPECT_TRUE(lines[0].contains(QString(music + "/A/01 Intro.m4a").toUtf8()));
    EXPECT_TRUE(lines[0].contains("\"valid\":true"));
    EXPECT_TRUE(lines[1].contains(QString(music + "/B/01 Intro.m4a").toUtf8()));
    EXPECT_TRUE(info.err.contains(QString(empty + " holds no input files").toUtf8()))
        << info.err.constData();

    const QString out = dir.file("out");
    ASSERT_TRUE(QDir().mkdir(out));
    const auto convert = cli({"--output-dir", out, empty});
    EXPECT_EQ(convert.exitCode, 0) << convert.err.constData();
    EXPECT_TRUE(convert.err.contains(QString(empty + " holds no input files").toUtf8()))
        << convert.err.constData();
    EXPECT_TRUE(filesBelow(out).isEmpty());
}
