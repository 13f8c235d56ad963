/*
 * Feeds hand-built tag bytes to the ID3v2 reader and checks the fields it makes of them. ReadBack
 * writes the bytes to a scratch file and hands its name to the component, which reads at once, so
 * a test can go straight to the getters. Covered are versions 2.2 and 2.3, text encodings,
 * pictures, damaged or missing tags and tags inside WAV files. The picture test also changes the
 * list of pictures, and the last test shows that setters leave the file alone.
 */
#include "tag_test_support.h"

#include "core/tags/mp3tag2.h"

#include <QFile>

using tagtest::frameV2;
using tagtest::frameV3;
using tagtest::tagV2;
using testsupport::ScratchDir;
using testsupport::writeFile;

namespace {

// A component that has read the given bytes as a file with the given name.
struct ReadBack {
    // Declared before tag, so the folder is destroyed after the component that reads from it.
    ScratchDir dir;
    Tmp3Tag2 tag;
    explicit ReadBack(const QByteArray& bytes, const QString& name = "t.mp3") {
        writeFile(dir.file(name), bytes);
        tag.setFileName(dir.file(name));
    }
};

// Writes the size with its low byte first, as RIFF wants, and counts the data alone: 16 bytes of
// data give a chunk of 24.
QByteArray riffChunk(const char* id, const QByteArray& data) {
    QByteArray out(id, 4);
    const quint32 n = quint32(data.size());
    out.append(char(n)).append(char(n >> 8)).append(char(n >> 16)).append(char(n >> 24));
    return out + data;
}

} // namespace

TEST(Id3v2Reader, AFileWithoutTagIsInvalidWithEmptyFields) {
    ReadBack r(tagtest::freshMp3Bytes());
    EXPECT_FALSE(r.tag.Valid());
    EXPECT_EQ(r.tag.Error(), "MP3 does not contain a mp3tag2 or wrong file format!");
    EXPECT_EQ(r.tag.title(), "");
    // 12, "Other", stands for no genre, here and for numbers that cannot be used.
    EXPECT_EQ(r.tag.GenreID(), 12);
    EXPECT_EQ(r.tag.ImagesCount(), 0);

    Tmp3Tag2 missing;
    missing.setFileName(r.dir.file("none.mp3"));
    EXPECT_EQ(missing.Error(), "File does not exist!");
    EXPECT_FALSE(missing.Valid());
}

TEST(Id3v2Reader, GenrePrefixGivesTheNumber) {
    // A number counts only in parentheses at the very start. It is taken modulo 256, so 300
    // becomes 44 and the text stays as it was. 200 is past the table and turns into 12, with the
    // text "Other". For 12 and for a prefix that is no number, the prefix is cut from the text;
    // for 17 it stays.
    const struct {
        const char* text;
        int id;
        const char* genre;
    } cases[] = {
        {"(17)Rock", 17, "(17)Rock"}, {"(12)Other", 12, "Other"},
        {"(200)", 12, "Other"},       {"(300)", 44, "(300)"},
        {"Rock", 12, "Rock"},         {"Rock (live)", 12, "Rock (live)"},
        {"(x)Jazz", 12, "Jazz"},
    };
    for (const auto& c : cases) {
        ReadBack r(tagV2(3, frameV3("TCON", QByteArray(1, '\0') + c.text)));
        EXPECT_EQ(r.tag.GenreID(), c.id) << c.text;
        EXPECT_EQ(r.tag.Genre(), c.genre) << c.text;
    }
}

TEST(Id3v2Reader, TextFramesFollowTheirEncodingRules) {
    // The literal is split because a hex escape takes in every hex digit that follows: the letter
    // a would become part of \xFE. The length is given since the text contains zeros: 1 + 2 + 6 +
    // 2 = 11.
    const QByteArray utf16Abc("\x01\xFF\xFE"
                              "a\0b\0c\0\0\0",
                              11);
    // The first data byte selects the encoding. It counts towards the 1000 bytes kept of a long
    // frame, which leaves 999 letters. A comment has three language letters and a description
    // before its text. In the last row TALB claims 256 bytes, more than the body holds, and the
    // title read before it must survive.
    const struct {
        const char* name;
        QByteArray frame;
        QString title;
        QString comment;
    } cases[] = {
        {"single byte, controls dropped", frameV3("TIT2", QByteArray("\0a\tb\0", 5)), "ab", ""},
        {"UTF-16 with its mark", frameV3("TIT2", utf16Abc), "abc", ""},
        {"UTF-16 big-endian mark", frameV3("TIT2", QByteArray("\x01\xFE\xFF\0a\0b", 7)), "ab", ""},
        {"UTF-8", frameV3("TIT2", QByteArray("\x03\xD0\x96\0", 4)), QString::fromUtf8("\xD0\x96"),
         ""},
        {"a long frame keeps its first 1000 bytes",
         frameV3("TIT2", QByteArray(1, '\0') + QByteArray(4999, 'z')), QString(999, u'z'), ""},
        {"a single-byte comment joins description and text",
         frameV3("COMM", QByteArray("\0engd\0x", 7)), "", "dx"},
        {"a comment keeps line breaks", frameV3("COMM", QByteArray("\0eng\0a\nb", 8)), "", "a\nb"},
        {"a UTF-16 comment with an empty description",
         frameV3("COMM", QByteArray("\x01"
                                    "eng\xFF\xFE\0\0\xFF\xFE"
                                    "h\0i\0",
                                    14)),
         "", "hi"},
        {"a frame running past the body is passed over",
         frameV3("TIT2", QByteArray("\0ok", 3)) + QByteArray("TALB\0\0\x01\0\0\0", 10), "ok", ""},
    };
    for (const auto& c : cases) {
        ReadBack r(tagV2(3, c.frame, 10));
        EXPECT_TRUE(r.tag.Valid()) << c.name;
        EXPECT_EQ(r.tag.title(), c.title) << c.name;
        EXPECT_EQ(r.tag.comment(), c.comment) << c.name;
    }
}

TEST(Id3v2Reader, VersionTwoFramesAndPictures) {
    // Version 2.2 uses three-letter identifiers, and its picture frame names the format in three
    // letters, from which the reader makes the MIME type: PNG becomes image/png.
    const QByteArray frames = frameV2("TT2", QByteArray("\x01\xFF\xFE"
                                                        "a\0b\0\0\0",
                                                        9)) +
                              frameV2("TP1", QByteArray("\0Art\0", 5)) +
                              frameV2("COM", QByteArray("\0engdesc\0text\0", 14)) +
                              frameV2("PIC", QByteArray("\0PNG\x03"
                                                        "d\0"
                                                        "DATA",
                                                        11));
    ReadBack r(tagV2(2, frames, 6));
    EXPECT_TRUE(r.tag.Valid());
    EXPECT_EQ(r.tag.VersionHigh(), 2);
    EXPECT_EQ(r.tag.title(), "ab");
    EXPECT_EQ(r.tag.artist(), "Art");
    // The description "desc" is left out here, unlike in the single-byte 2.3 comment of the test
    // above, where "d" and "x" join to "dx".
    EXPECT_EQ(r.tag.comment(), "text");
    ASSERT_EQ(r.tag.ImagesCount(), 1);
    EXPECT_EQ(r.tag.image(0)->MIME, "image/png");
    EXPECT_EQ(r.tag.image(0)->pictureType, 3);
    EXPECT_EQ(r.tag.image(0)->description, "d");
    EXPECT_EQ(r.tag.image(0)->data, "DATA");
}

TEST(Id3v2Reader, EncodingSummaryFollowsTheFrames) {
    const QByteArray ansi = frameV3("TIT2", QByteArray("\0a", 2));
    const QByteArray wide = frameV3("TPE1", QByteArray("\x01\xFF\xFE"
                                                       "b\0",
                                                       5));
    EXPECT_EQ(ReadBack(tagV2(3, ansi)).tag.CurrentEncoding(), "ANSI");
    EXPECT_EQ(ReadBack(tagV2(3, wide)).tag.CurrentEncoding(), "Unicode");
    EXPECT_EQ(ReadBack(tagV2(3, wide + ansi)).tag.CurrentEncoding(), "Mixed");
    // A frame without text has no say in the summary, so a tag with a picture alone gives an empty
    // one.
    EXPECT_EQ(ReadBack(tagV2(3, frameV3("APIC", "\0x\0\0"))).tag.CurrentEncoding(), "");
}

TEST(Id3v2Reader, ShortBodyIsReportedButValid) {
    QByteArray bytes = tagV2(3, frameV3("TIT2", QByteArray("\0abc", 4)), 100);
    // The title frame ends at byte 24 (10 + 10 + 4) and is thus still complete in the file. It is
    // not read all the same, because the body is shorter than the header says. Valid() tells just
    // that a header was found.
    bytes.truncate(40);
    ReadBack r(bytes);
    EXPECT_TRUE(r.tag.Valid());
    EXPECT_EQ(r.tag.Error(), "MP3 does not contain a mp3tag2 or wrong file format!");
    EXPECT_EQ(r.tag.title(), "");
}

TEST(Id3v2Reader, WavFilesCarryTheTagInTheirLastChunk) {
    const QByteArray id3 = tagV2(3, frameV3("TIT2", QByteArray("\0In wav", 7)));
    const QByteArray fmt = riffChunk("fmt ", QByteArray(16, '\1'));
    const QByteArray data = riffChunk("data", QByteArray(64, '\0'));
    // The overall RIFF size is zero, and the tag is found nevertheless. Nothing in the test may
    // depend on that field.
    const QByteArray head("RIFF\0\0\0\0WAVE", 12);

    // The upper-case extension must be recognised too.
    ReadBack last(head + fmt + data + riffChunk("id3 ", id3), "song.WAV");
    EXPECT_TRUE(last.tag.Valid());
    EXPECT_EQ(last.tag.title(), "In wav");
    // The offset points at the tag and not at its chunk: 12 for the head, 24 for fmt, 72 for data
    // and 8 for the chunk's own heading, 116 in all.
    EXPECT_EQ(last.tag.id3Offset(), 12 + 24 + 72 + 8);

    // Not the last chunk: no tag, and that is no error.
    const QByteArray bytes = head + fmt + riffChunk("id3 ", id3) + data;
    ReadBack notLast(bytes, "song.wav");
    EXPECT_FALSE(notLast.tag.Valid());
    EXPECT_EQ(notLast.tag.Error(), "");
    // The offset is set even without a tag, here 8 bytes past the end of the file, so it must not
    // be used before Valid() has been asked.
    EXPECT_EQ(notLast.tag.id3Offset(), bytes.size() + 8);
}

TEST(Id3v2Reader, PictureOperations) {
    const QByteArray jfif("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11);
    ReadBack r(tagV2(3, frameV3("APIC", QByteArray("\0image/gif\0\x03\0", 13) + jfif)));
    ASSERT_EQ(r.tag.ImagesCount(), 1);
    // The frame claims image/gif, but the data starts as a JPEG, and the data wins. The result is
    // spelled image/jpg.
    EXPECT_EQ(r.tag.GetMIME(0), "image/jpg");
    EXPECT_EQ(r.tag.GetMIME(1), "");

    const QString out = r.dir.file("out.bin");
    EXPECT_EQ(r.tag.SaveImageToFile(0, out), 0);
    EXPECT_EQ(testsupport::readFile(out), jfif);
    // An index without a picture also returns 0 and leaves the target file empty, wiping the
    // picture saved there a moment ago. The return value does not tell the two cases apart.
    EXPECT_EQ(r.tag.SaveImageToFile(5, out), 0);
    EXPECT_TRUE(QFile::exists(out));
    EXPECT_EQ(QFile(out).size(), 0);

    // Appending at the end works; one past it does not.
    const QString gif = r.dir.file("p.gif");
    writeFile(gif, "GIF89a....");
    // The tag holds one picture, so 1 is the append position and 2 would leave a gap.
    EXPECT_FALSE(r.tag.AddImage(2, gif, ""));
    EXPECT_EQ(r.tag.Error(), "Error Addind image");
    EXPECT_TRUE(r.tag.AddImage(1, gif, "second"));
    ASSERT_EQ(r.tag.ImagesCount(), 2);
    EXPECT_EQ(r.tag.image(1)->MIME, "image/gif");
    EXPECT_EQ(r.tag.image(1)->description, "second");
    EXPECT_EQ(r.tag.image(0)->data, jfif);
}

TEST(Id3v2Reader, SettersChangeMemoryOnly) {
    ReadBack r(tagV2(3, frameV3("TIT2", QByteArray("\0Old", 4))));
    r.tag.setTitle("New");
    r.tag.setGenreID(200); // Genre empty: marks an empty genre
    // The same unusable number gives 255 while the genre text is empty and 12 once there is a
    // text, so the order of setGenre and setGenreID matters.
    EXPECT_EQ(r.tag.GenreID(), 255);
    r.tag.setGenre("x");
    r.tag.setGenreID(200);
    EXPECT_EQ(r.tag.GenreID(), 12);
    EXPECT_EQ(r.tag.title(), "New");
    // A second component reads the file afresh, which shows that "New" never reached the disk.
    Tmp3Tag2 other;
    other.setFileName(r.dir.file("t.mp3"));
    EXPECT_EQ(other.title(), "Old");
}
