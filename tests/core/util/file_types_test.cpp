#include "util/file_types.h"

#include <gtest/gtest.h>

TEST(FileTypeTable, LooksUpTheExtensionWithoutRegardToCase) {
    const struct {
        const char* path;
        int code;
    } cases[] = {
        {"song.AAC", 2},         {"song.m4a", 3},         {"README", 0},
        {"/music/a.b/song", 0},  {"book.M4B", 34},        {"x.xlsx", 52},
        {"photo.JPEG", 5},       {"clip.mp4", 9},         {"noise.unknown", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TFile::fileType(QString::fromUtf8(c.path)), c.code) << c.path;
}
