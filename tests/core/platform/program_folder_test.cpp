/*
 * Checks which folder the program takes its data from, given the folder of its executable. Each
 * test adds files to a scratch tree and asks again, so the order of its steps matters. Language
 * files beside the executable come first, then those in a data folder at a fixed relative path,
 * and the built-in folder is the fallback.
 */
#include "core/platform/program_folder.h"

#include "qt_printers.h"
#include "test_support.h"

#include <QDir>

#include <gtest/gtest.h>

using platform::ProgramDataFolder;

TEST(ProgramFolder, IsTheExecutablesFolderOnlyWhenItHoldsLanguageFiles) {
    testsupport::ScratchDir dir;
    const QString installed = QStringLiteral(QUENBY_DATA_DIR "/");
    EXPECT_EQ(ProgramDataFolder(dir.path()), installed);
    ASSERT_TRUE(testsupport::writeFile(dir.file("readme.txt"), "x"));
    ASSERT_TRUE(QDir().mkpath(dir.file("folder.lng")));
    EXPECT_EQ(ProgramDataFolder(dir.path()), installed); // a folder is no language file
    ASSERT_TRUE(testsupport::writeFile(dir.file("English.lng"), "[x]"));
    // The answer is absolute and ends in one slash, whether or not the argument had one.
    EXPECT_EQ(ProgramDataFolder(dir.path()), QDir(dir.path()).absolutePath() + "/");
    EXPECT_EQ(ProgramDataFolder(dir.path() + "/"), QDir(dir.path()).absolutePath() + "/");
    EXPECT_EQ(ProgramDataFolder(QString()), installed);
}

TEST(ProgramFolder, IsTheInstallsDataFolderWhereverTheInstallLies) {
    // An install unpacked under any folder: <root>/usr/bin/quenby reads <root>/usr/share/quenby/.
    testsupport::ScratchDir root;
    const QString bin = root.file("usr/bin");
    // cleanPath works on the text alone, so neither folder has to exist yet.
    const QString data = QDir::cleanPath(bin + "/" QUENBY_DATA_DIR_FROM_BIN);
    ASSERT_TRUE(QDir().mkpath(bin));
    EXPECT_EQ(ProgramDataFolder(bin), QStringLiteral(QUENBY_DATA_DIR "/"));
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(testsupport::writeFile(data + "/English.lng", "[x]"));
    EXPECT_EQ(ProgramDataFolder(bin), QDir(data).absolutePath() + "/");
    EXPECT_EQ(ProgramDataFolder(bin + "/"), QDir(data).absolutePath() + "/");
    // Language files beside the program still win: that is a build tree.
    ASSERT_TRUE(testsupport::writeFile(bin + "/English.lng", "[x]"));
    EXPECT_EQ(ProgramDataFolder(bin), QDir(bin).absolutePath() + "/");
}
