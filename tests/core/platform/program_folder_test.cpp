#include "platform/program_folder.h"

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
    EXPECT_EQ(ProgramDataFolder(dir.path()), QDir(dir.path()).absolutePath() + "/");
    EXPECT_EQ(ProgramDataFolder(dir.path() + "/"), QDir(dir.path()).absolutePath() + "/");
    EXPECT_EQ(ProgramDataFolder(QString()), installed);
}
