/*
 * Saves and reads the tag at the end of an MP3: an optional Lyrics3 block followed by 128 bytes of
 * ID3v1. Most tests build a file in a scratch folder, let setFilename read it, change fields, call
 * SaveTag and compare the raw bytes or read them back with a second object. The last test skips
 * files and gives bytes straight to the ID3v1 parser.
 */
#include "tag_test_support.h"

#include "core/tags/id3v1_block.h"
#include "core/tags/id3v1_lyrics3_tag.h"

#include <QFileInfo>

using testsupport::readFile;
using testsupport::ScratchDir;
using testsupport::writeFile;

namespace {

// Builds the 128 bytes by position: 3 for the marker, 30 for the title, 64 zeros for artist, album
// and year, 30 for the comment and 1 for the genre. leftJustified pads but does not cut, so a
// title or comment over 30 bytes would shift what follows.
QByteArray id3v1Block(const QByteArray& title, const QByteArray& comment, char genre) {
    QByteArray block("TAG");
    block += title.leftJustified(30, '\0') + QByteArray(30 + 30 + 4, '\0');
    block += comment.leftJustified(30, '\0') + genre;
    return block;
}

} // namespace

TEST(Id3v1Lyrics3, FreshFileGetsTheLyricsBlockAndTheVersionOnePointOneTag) {
    ScratchDir dir;
    const QString path = tagtest::freshMp3(dir.file("a.mp3"));
    Id3v1Lyrics3Tag tag;
    tag.setFilename(path);
    EXPECT_FALSE(tag.Valid());
    tag.setTrack(5);
    tag.setTitle("T");
    tag.setGenreID(12);
    tag.SaveTag();
    EXPECT_EQ(tag.Error(), "");

    // The six digits before the end mark count from LYRICSBEGIN up to themselves: 11 + 10 for IND
    // + 9 for LYR = 30. Empty lyrics are stored as a single space.
    const QByteArray lyrics("LYRICSBEGININD0000210LYR00001 000030LYRICS200");
    QByteArray v1("TAGT");
    v1 += QByteArray(29 + 30 + 30 + 4 + 28, '\0');
    // The last three bytes are the zero that announces a track, track 5 and genre 12.
    v1 += QByteArray("\0\x05\x0C", 3);
    EXPECT_EQ(readFile(path), tagtest::freshMp3Bytes() + lyrics + v1);
}

TEST(Id3v1Lyrics3, LongFieldsLiveInTheLyricsBlockAndSavingAgainKeepsTheSize) {
    ScratchDir dir;
    const QString path = tagtest::freshMp3(dir.file("a.mp3"));
    const QString title = QString(40, u't');
    Id3v1Lyrics3Tag tag;
    tag.setFilename(path);
    tag.setTitle(title);
    tag.setArtist("short");
    tag.setLyrics("Line one\r\nLine two");
    tag.SaveTag();
    const qint64 size = QFileInfo(path).size();
    const QByteArray file = readFile(path);
    // The block carries all 40 characters behind a five-digit length; the ID3v1 title holds the
    // first 30.
    EXPECT_TRUE(file.contains("ETT00040" + QByteArray(40, 't')));
    // An artist that fits the 30 bytes of ID3v1 gets no field in the block, so reading has to take
    // it from there.
    EXPECT_FALSE(file.contains("EAR"));
    EXPECT_EQ(file.right(128).mid(3, 30), QByteArray(30, 't'));

    Id3v1Lyrics3Tag back;
    back.setFilename(path);
    EXPECT_TRUE(back.Valid());
    EXPECT_EQ(back.Error(), "");
    EXPECT_EQ(back.Title(), title);
    EXPECT_EQ(back.Artist(), "short");
    EXPECT_EQ(back.Lyrics(), "Line one\r\nLine two");
    back.SaveTag();
    // An equal size shows that the old block and tag were replaced and not followed by a second
    // pair.
    EXPECT_EQ(QFileInfo(path).size(), size);

    // Without Lyrics3 the old block goes away.
    back.setUseLyrics3(false);
    back.SaveTag();
    EXPECT_EQ(readFile(path), tagtest::freshMp3Bytes() + readFile(path).right(128));
}

TEST(Id3v1Lyrics3, FieldsTooLongForTheirDigitsAreCut) {
    ScratchDir dir;
    const QString path = tagtest::freshMp3(dir.file("a.mp3"));
    Id3v1Lyrics3Tag tag;
    tag.setFilename(path);
    tag.setLyrics(QString(120000, u'l'));
    tag.SaveTag();
    const QByteArray file = readFile(path);
    EXPECT_TRUE(file.contains("LYR99999lll"));
    // The size digits lie 15 bytes ahead of the tag: 6 digits plus the 9 bytes of the end mark.
    // Here they read 100028, the sum of the start mark, IND, the LYR heading and the cut lyrics,
    // which just fills all six digits.
    EXPECT_EQ(file.right(128 + 15).left(6),
              QByteArray::number(11 + 10 + 8 + 99999).rightJustified(6, '0'));
    Id3v1Lyrics3Tag back;
    back.setFilename(path);
    EXPECT_EQ(back.Lyrics(), QString(99999, u'l'));
}

TEST(Id3v1Lyrics3, CommentCarriesTheTrackInItsLastTwoBytes) {
    Id3v1Lyrics3Tag tag;
    tag.setTrack(7);
    tag.setComment(QString(35, u'c'));
    // With a track set, 28 characters are left for the text, so 35 are cut to 28 before the zero
    // and the track number follow.
    EXPECT_EQ(tag.Comment(), QString(28, u'c') + QChar(0) + QChar(7));

    ScratchDir dir;
    const QString path = tagtest::freshMp3(dir.file("a.mp3"));
    tag.setFilename(path);
    // Track and comment are set again because setFilename has read the new file in between.
    tag.setTrack(7);
    tag.setComment(QString(30, u'c'));
    tag.setUseLyrics3(false);
    tag.SaveTag();
    // Genre 12 is written although no genre was set.
    EXPECT_EQ(readFile(path).right(31), QByteArray(28, 'c') + QByteArray("\0\x07\x0C", 3));
}

TEST(Id3v1Lyrics3, ReadingTheVersionOneFields) {
    // A zero in the last but one comment byte makes the final byte a track. The first comment
    // fills all 30 bytes, has a letter there and so stays text with track 0. Genre 200 lies past
    // the table and reads as 12, while 255 is kept. Padding blanks are trimmed.
    const struct {
        const char* name;
        QByteArray block;
        int genre;
        int track;
        const char* comment;
    } cases[] = {
        {"plain 1.0", id3v1Block("Title  ", "comment that fills all 30 byte", 3), 3, 0,
         "comment that fills all 30 byte"},
        {"1.1 track",
         id3v1Block("Title", QByteArray("note").leftJustified(28, ' ') + '\0' + '\x09', 3), 3, 9,
         "note"},
        {"genre 200 is other", id3v1Block("Title", "x", char(200)), 12, 0, "x"},
        {"genre 255 stays", id3v1Block("Title", "x", char(255)), 255, 0, "x"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        writeFile(dir.file("a.mp3"), tagtest::freshMp3Bytes() + c.block);
        Id3v1Lyrics3Tag tag;
        tag.setFilename(dir.file("a.mp3"));
        EXPECT_TRUE(tag.Valid()) << c.name;
        EXPECT_EQ(tag.Title(), "Title") << c.name;
        EXPECT_EQ(tag.GenreID(), c.genre) << c.name;
        EXPECT_EQ(tag.track(), c.track) << c.name;
        EXPECT_EQ(tag.VersionLow(), c.track ? 1 : 0) << c.name;
        EXPECT_EQ(tag.Comment(), c.comment) << c.name;
    }
}

TEST(Id3v1Lyrics3, AFileHoldingOnlyATagGetsTheNewBlockAppended) {
    ScratchDir dir;
    const QString path = dir.file("a.mp3");
    const QByteArray old = id3v1Block("Old", "", 1);
    writeFile(path, old);
    Id3v1Lyrics3Tag tag;
    tag.setFilename(path);
    EXPECT_EQ(tag.Title(), "Old");
    tag.setUseLyrics3(false);
    tag.setTitle("New");
    tag.SaveTag();
    const QByteArray file = readFile(path);
    // 128 old bytes plus 128 new ones: with nothing in front of it, the old tag is left in place
    // as if it were the file's content.
    EXPECT_EQ(file.size(), 256);
    EXPECT_EQ(file.left(128), old);
}

TEST(Id3v1Lyrics3, FaultsAreReported) {
    ScratchDir dir;
    // One object goes through all the files, so each call has to replace the error and the state
    // left by the one before.
    Id3v1Lyrics3Tag tag;
    QStringList errors;
    tag.setFilename(dir.file("none.mp3"));
    errors << tag.Error();
    writeFile(dir.file("tiny.mp3"), "0123456789");
    tag.setFilename(dir.file("tiny.mp3"));
    errors << tag.Error();
    writeFile(dir.file("plain.mp3"), tagtest::freshMp3Bytes());
    tag.setFilename(dir.file("plain.mp3"));
    errors << tag.Error();
    // The marker reads TAG even after a file without a tag, so it does not show whether one was
    // found; Valid() does.
    EXPECT_EQ(tag.mp3Tag().marker, "TAG");
    tag.setFilename(dir.file("none.mp3"));
    errors << tag.Error();
    EXPECT_FALSE(tag.SaveTag());
    errors << tag.Error();
    EXPECT_EQ(errors,
              (QStringList{"Error. File does not exist!", "Error. File too small to be a MP3 file!",
                           "MP3 does not contain a MP3 tag or wrong file format!",
                           "Error. File does not exist!", "File does not exist!"}));

    // A Lyrics3 size that is not a number: the ID3v1 tag still counts.
    const QByteArray broken = "LYRICSBEGINLYR00003abc" + QByteArray("00x022LYRICS200");
    // The block is 22 bytes long, as its size would say but for the x among the digits. The
    // failure is reported through Error() while Valid() stays true, so the two must be looked at
    // separately.
    writeFile(dir.file("broken.mp3"),
              tagtest::freshMp3Bytes() + broken + id3v1Block("Title", "", 1));
    tag.setFilename(dir.file("broken.mp3"));
    EXPECT_TRUE(tag.Valid());
    EXPECT_EQ(tag.Error(), "MP3 Lyrics3 Error");
    EXPECT_EQ(tag.Title(), "Title");
}

TEST(Id3v1Block, OneParserForVersionOneAndOnePointOne) {
    // Title and artist are padded differently, blanks before zeros and blanks alone, and both must
    // come out trimmed. The byte E9 is read as Latin-1.
    QByteArray v11("TAG");
    v11 +=
        QByteArray("Title  ").leftJustified(30, '\0') + QByteArray("Artist").leftJustified(30, ' ');
    v11 += QByteArray("Album").leftJustified(30, '\0') + "1999";
    v11 += QByteArray("Comment \xe9").leftJustified(28, '\0') + QByteArray("\0\x07", 2) + '\xff';
    const std::optional<Id3v1Block> block = parseId3v1Block(v11);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->title, QStringLiteral("Title"));
    EXPECT_EQ(block->artist, QStringLiteral("Artist"));
    EXPECT_EQ(block->album, QStringLiteral("Album"));
    EXPECT_EQ(block->year, QStringLiteral("1999"));
    EXPECT_EQ(block->comment, QStringLiteral("Comment \u00e9"));
    EXPECT_EQ(block->track, 7);
    EXPECT_EQ(block->genre, 0xFF);

    // Version 1.0: a comment of 30 characters, no track.
    QByteArray v10 = v11;
    // Byte 125 is the track marker: 3 + 3 * 30 + 4 + 28. Once it is not zero, the last two bytes
    // belong to the comment. The zeros inside are kept, so the length is 30 and not 9.
    v10[125] = 'x';
    ASSERT_TRUE(parseId3v1Block(v10));
    EXPECT_FALSE(parseId3v1Block(v10)->hasTrack());
    EXPECT_EQ(parseId3v1Block(v10)->comment.size(), 30);

    EXPECT_FALSE(parseId3v1Block(QByteArray("TAX") + v11.mid(3)));
    // Exactly 128 bytes are accepted; one fewer or one more gives no block.
    EXPECT_FALSE(parseId3v1Block(v11.left(127)));
    EXPECT_FALSE(parseId3v1Block(v11 + 'x'));
}
