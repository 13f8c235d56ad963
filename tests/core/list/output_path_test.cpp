/*
 * Checks how a source path, an output format and an optional folder give the path to write. The
 * expected results are plain strings compared one row at a time, and a failing row prints its
 * source and folder.
 */
#include "core/list/output_path.h"

#include <gtest/gtest.h>

TEST(OutputPath, ReplacesTheExtensionAndMovesIntoTheChosenFolder) {
    // Just the last dot of the file name starts an extension: song.x.M4B keeps its .x, the dot in
    // the folder a.b stays, and .hidden counts as a name without one.
    const struct {
        const char* source;
        OutputFormat format;
        // Empty keeps the source's folder; "/out/" gains no second slash.
        const char* folder;
        const char* destination;
    } cases[] = {
        {"/music/a/song.m4a", OutputFormat::Mp3, "", "/music/a/song.mp3"},
        {"/music/a/song.m4a", OutputFormat::Wav, "", "/music/a/song.wav"},
        {"/music/a/song.x.M4B", OutputFormat::Mp3, "", "/music/a/song.x.mp3"},
        {"/music/a/song", OutputFormat::Mp3, "", "/music/a/song.mp3"},
        {"/music/a.b/song", OutputFormat::Wav, "", "/music/a.b/song.wav"},
        {"/music/a/.hidden", OutputFormat::Mp3, "", "/music/a/.hidden.mp3"},
        {"relative/song.aac", OutputFormat::Mp3, "", "relative/song.mp3"},
        {"/music/a/song.m4a", OutputFormat::Mp3, "/out", "/out/song.mp3"},
        {"/music/a/song.m4a", OutputFormat::Wav, "/out/", "/out/song.wav"},
        {"/music/a/song.m4a", OutputFormat::Mp3, "/o?u*t", "/o?u*t/song.mp3"},
        {"/music/a/song.m4a", OutputFormat::Wav, "/out ", "/out /song.wav"},
        {"/music/a/Песня №1.m4a", OutputFormat::Mp3, "/out", "/out/Песня №1.mp3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OutputPath(QString::fromUtf8(c.source), c.format, QString::fromUtf8(c.folder)),
                  QString::fromUtf8(c.destination))
            << c.source << " into " << c.folder;
    }
}
