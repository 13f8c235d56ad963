/*
 * Checks how a file on disk becomes one list entry: its tags, track number, rounded duration and
 * starting status. File-based tests go through a local helper that gives ReadInputFile a fresh MP4
 * reader and a fresh AAC analysis on each call, so nothing carries over between files. Raw AAC
 * inputs are made by appending an ID3v1 block to a fixture stream. The last two tests call the
 * track number and rounding functions directly, with no file.
 */
#include "core/list/input_file.h"

#include "core/tags/mp4tag.h"
#include "core/tags/raw_aac_analysis.h"

#include "test_support.h"

#include <QFile>

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using testsupport::fixture;
using testsupport::ScratchDir;

namespace {

TInputFile read(const QString& path, bool* valid = nullptr) {
    TMp4Tag mp4;
    RawAacAnalysis aac;
    return ReadInputFile(path, mp4, aac, valid);
}

// An ID3v1.1 block: title, artist, album, year, comment, track byte, genre byte.
QByteArray id3v1(const QByteArray& title, std::uint8_t track) {
    // The fields have fixed widths and add up to 3 + 30 + 30 + 30 + 4 + 28 + 1 + 1 + 1 = 128
    // bytes. leftJustified pads but does not cut, so a title over 30 bytes would shift every field
    // after it.
    QByteArray tag("TAG");
    tag += title.leftJustified(30, '\0');
    tag += QByteArray("Raw Artist").leftJustified(30, '\0');
    tag += QByteArray("Raw Album").leftJustified(30, '\0');
    tag += "1999";
    tag += QByteArray("raw comment").leftJustified(28, '\0');
    // This zero byte marks version 1.1. Without it the track byte would count as the end of a
    // 30-byte comment.
    tag += '\0';
    tag += char(track);
    tag += char(17);
    return tag;
}

} // namespace

TEST(InputFile, ListsTheTagsAndDurationOfAnMp4File) {
    // Starts as the opposite of the expected answer, so a call that never sets it fails the test.
    bool valid = false;
    const TInputFile e = read(fixture("aac_stereo_44100.m4a"), &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(e.FileName, fixture("aac_stereo_44100.m4a"));
    EXPECT_EQ(e.TrackText, "3/12");
    EXPECT_EQ(e.Track, 3);
    EXPECT_EQ(e.Title, "Test Title");
    EXPECT_EQ(e.Artist, "Test Artist");
    EXPECT_EQ(e.Album, "Test Album");
    EXPECT_EQ(e.Year, "2010");
    EXPECT_EQ(e.Genre, "Rock");
    EXPECT_EQ(e.Comment, "A comment that is longer than thirty characters");
    EXPECT_EQ(e.Duration, 10);
    EXPECT_EQ(e.DurationText, "00:10");
    EXPECT_EQ(e.Status, EntryStatus::NotConverted);
}

TEST(InputFile, UnreadableFilesKeepOnlyTheirPath) {
    for (const char* name : {"not_audio.m4a", "empty.m4a", "no_such_file.m4a"}) {
        bool valid = true;
        const TInputFile e = read(fixture(name), &valid);
        EXPECT_FALSE(valid) << name;
        EXPECT_EQ(e.FileName, fixture(name)) << name;
        EXPECT_TRUE(e.TrackText.isEmpty() && e.Title.isEmpty() && e.Artist.isEmpty() &&
                    e.Album.isEmpty() && e.Year.isEmpty() && e.Genre.isEmpty() &&
                    e.Comment.isEmpty() && e.DurationText.isEmpty())
            << name;
        EXPECT_EQ(e.Track, 0) << name;
        EXPECT_EQ(e.Duration, 0) << name;
    }
}

TEST(InputFile, RawAacIsReadThroughTheStreamAnalysisWhateverTheCaseOfItsExtension) {
    ScratchDir dir;
    const QByteArray stream = testsupport::readFile(fixture("raw_stereo_44100.aac"));
    ASSERT_FALSE(stream.isEmpty());
    // A track byte of 0 means no track number, so the text must be empty and not "0".
    const struct {
        const char* name;
        std::uint8_t track;
        const char* trackText;
    } cases[] = {{"tagged.aac", 7, "7"}, {"UPPER.AAC", 7, "7"}, {"no_track.aac", 0, ""}};
    for (const auto& c : cases) {
        const QString path = dir.file(c.name);
        ASSERT_TRUE(testsupport::writeFile(path, stream + id3v1("Raw Title", c.track)));
        bool valid = false;
        const TInputFile e = read(path, &valid);
        EXPECT_TRUE(valid) << c.name;
        EXPECT_EQ(e.Track, c.track) << c.name;
        EXPECT_EQ(e.TrackText, c.trackText) << c.name;
        EXPECT_EQ(e.Title, "Raw Title") << c.name;
        EXPECT_EQ(e.Artist, "Raw Artist") << c.name;
        EXPECT_EQ(e.Year, "1999") << c.name;
        // Six seconds of audio; the analysis estimates it from the bit rate.
        EXPECT_NEAR(e.Duration, 6, 1) << c.name;
        EXPECT_EQ(e.DurationText, QString::asprintf("00:%02d", e.Duration)) << c.name;
    }
    // An ".aac" name on an MP4 file: the analysis finds no AAC stream, the MP4 reader its tags.
    const QString misnamed = dir.file("mp4_inside.aac");
    ASSERT_TRUE(QFile::copy(fixture("aac_stereo_44100.m4a"), misnamed));
    EXPECT_EQ(read(misnamed).Title, "Test Title");
    EXPECT_EQ(read(misnamed).Duration, 10);
}

TEST(InputFile, TrackNumberIsTheDecimalBeforeTheSlash) {
    // Anything but a whole decimal number before the slash gives 0, including a leading space.
    // 99999999999 does not fit an int and gives 0 too, not a wrapped value.
    const struct {
        const char* text;
        int track;
    } cases[] = {{"3/12", 3}, {"7", 7},  {"A1", 0},   {"", 0},     {"/12", 0},
                 {"12/", 12}, {" 3", 0}, {"0x10", 0}, {"+4/9", 4}, {"99999999999", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(TrackNumberFromText(c.text), c.track) << c.text;
}

TEST(InputFile, DurationRoundsHalvesToEven) {
    // A half goes to the even neighbour: 124.5 down to 124, 125.5 up to 126. NaN, infinity and
    // 1e20 have no int value, and casting them would be undefined, so they give -1.
    const struct {
        double seconds;
        int rounded;
    } cases[] = {{125.5, 126},  {124.5, 124},
                 {0.5, 0},      {1.5, 2},
                 {125.49, 125}, {3725, 3725},
                 {-1, -1},      {std::nan(""), -1},
                 {1e20, -1},    {std::numeric_limits<double>::infinity(), -1}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundedSeconds(c.seconds), c.rounded) << c.seconds;
}
