/*
 * Pins down how file names map to type codes and which ones are accepted as input, using tables of
 * paths.
 */
#include "core/util/file_types.h"

#include <gtest/gtest.h>

TEST(FileTypeTable, LooksUpTheExtensionWithoutRegardToCase) {
    // Code 0 stands for an unknown extension and for none at all. The dot in "/music/a.b/song"
    // belongs to a folder and must not count.
    const struct {
        const char* path;
        int code;
    } cases[] = {
        {"song.AAC", 2},        {"song.m4a", 3},  {"README", 0},
        {"/music/a.b/song", 0}, {"book.M4B", 34}, {"x.xlsx", 52},
        {"photo.JPEG", 5},      {"clip.mp4", 9},  {"noise.unknown", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TFile::fileType(QString::fromUtf8(c.path)), c.code) << c.path;
}

TEST(InputFileTypes, TheListTakesTheFiveExtensionsInAnyCaseAndTheDialogOffersThem) {
    // Only the last extension decides, so "g.m4a.txt" is refused, and a bare "m4a" without a dot
    // has no extension.
    const struct {
        const char* path;
        bool taken;
    } cases[] = {
        {"a.m4a", true},  {"B.M4B", true},        {"c.Mp4", true},      {"d.aac", true},
        {"e.3GP", true},  {"f.mp3", false},       {"g.m4a.txt", false}, {"m4a", false},
        {"h.wav", false}, {"/x.m4a/song", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsInputFileExtension(QString::fromUtf8(c.path)), c.taken) << c.path;
    EXPECT_EQ(InputFileNameFilter(), QStringLiteral("*.m4a *.m4b *.mp4 *.aac *.3gp"));
}
