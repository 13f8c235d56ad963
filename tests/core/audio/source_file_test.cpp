// A source is opened only when it is a regular file, and at once: the conversion of a list that
// names a folder or a named pipe must fail that entry, never wait for a writer.

#include "core/audio/source_file.h"
#include "test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using testsupport::ScratchDir;
using testsupport::writeFile;

TEST(SourceFile, OpensOnlyARegularFile) {
    ScratchDir dir;
    ASSERT_TRUE(writeFile(dir.file("file.m4a"), "0123456789"));
    ASSERT_TRUE(QDir().mkdir(dir.file("folder.m4a")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file("pipe.m4a")).constData(), 0600), 0);
    for (const char* name : {"missing.m4a", "folder.m4a", "pipe.m4a", ""})
        EXPECT_EQ(audio::SourceFile::open(name[0] ? dir.file(name) : QString()), nullptr) << name;

    const auto file = audio::SourceFile::open(dir.file("file.m4a"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size(), 10);
    // Two readers of the one opening keep their own places.
    audio::SourceDevice first(file), second(file);
    ASSERT_TRUE(second.seek(6));
    EXPECT_EQ(first.read(3), QByteArray("012"));
    EXPECT_EQ(second.read(10), QByteArray("6789"));
    EXPECT_EQ(first.read(2), QByteArray("34"));
}
