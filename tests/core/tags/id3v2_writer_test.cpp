/*
 * Saves ID3v2.3 tags and compares the resulting files byte by byte. SaveTag puts the frames into
 * the old tag's room if they fit; otherwise it writes a new file with 500 spare bytes and puts it
 * in the old one's place, then reads the result back, so the getters show what is on disk. The
 * first half covers layout, encodings and removal. The second half covers permissions, links, full
 * disks and files that move during the save, where the audio must survive and no temporary file
 * may stay behind.
 */
#include "file_size_limit.h"
#include "ordinary_user.h"
#include "tag_test_support.h"

#include "core/tags/mp3tag2.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <unistd.h>

using testsupport::readFile;
using testsupport::ScratchDir;
using testsupport::writeFile;

namespace {

// The frames of a written ID3v2.3 tag: identifier and data, in file order.
QList<QPair<QByteArray, QByteArray>> framesOf(const QByteArray& file) {
    QList<QPair<QByteArray, QByteArray>> frames;
    // Each size byte carries seven bits: 512 is stored as 0, 0, 4, 0, and 4 << 7 gives 512. The
    // top bit is clear, so a signed char does no harm here.
    const int size = (file[6] << 21) | (file[7] << 14) | (file[8] << 7) | file[9];
    int pos = 10;
    // Padding starts with a zero where an identifier would stand. The first condition ends the
    // walk when fewer than the 10 bytes of a frame heading remain in the tag.
    while (pos + 10 <= 10 + size && file[pos] != '\0') {
        // Frame sizes, unlike the tag size, use all eight bits. The casts to quint8 keep a byte of
        // 0x80 or more from being widened to a negative number and spoiling the upper bits.
        const quint32 n = (quint32(quint8(file[pos + 4])) << 24) |
                          (quint32(quint8(file[pos + 5])) << 16) |
                          (quint32(quint8(file[pos + 6])) << 8) | quint8(file[pos + 7]);
        frames.append({file.mid(pos, 4), file.mid(pos + 10, int(n))});
        pos += 10 + int(n);
    }
    return frames;
}

// The result leaves out the 10 bytes of the header, so the audio starts at this value plus 10.
int tagSizeOf(const QByteArray& file) {
    return (file[6] << 21) | (file[7] << 14) | (file[8] << 7) | file[9];
}

} // namespace

TEST(Id3v2Writer, TitleOnlyOnAFreshMp3GivesOneFrameAndFiveHundredSpareBytes) {
    ScratchDir dir;
    const QString path = tagtest::freshMp3(dir.file("a.mp3"));
    Tmp3Tag2 tag;
    tag.setFileName(path);
    EXPECT_FALSE(tag.Valid());
    tag.setTitle("T");
    tag.SaveTag();
    EXPECT_EQ(tag.Error(), "");

    QByteArray expected("ID3\x03\x00\x00", 6);
    // 10 bytes of frame heading, 2 of data (encoding and the letter) and the spare room: 512,
    // which TagSize() reports later.
    expected += tagtest::syncsafe(10 + 2 + 500);
    expected += QByteArray("TIT2\x00\x00\x00\x02\x00\x00\x00T", 12);
    expected += QByteArray(500, '\0');
    expected += tagtest::freshMp3Bytes();
    EXPECT_EQ(readFile(path), expected);
    // SaveTag has read the file again: the tag is valid without another setFileName.
    EXPECT_TRUE(tag.Valid());
    EXPECT_EQ(tag.title(), "T");
    EXPECT_EQ(tag.TagSize(), 512);
}

TEST(Id3v2Writer, SavingAgainWritesInPlaceAndGrowingPastTheSpareRoomRewrites) {
    ScratchDir dir;
    const QString path = tagtest::freshMp3(dir.file("a.mp3"));
    Tmp3Tag2 tag;
    tag.setFileName(path);
    tag.setTitle("Title");
    tag.SaveTag();
    const qint64 firstSize = QFileInfo(path).size();

    // Fits the old room: the file keeps its size, the new frame sits in the old padding.
    tag.setArtist("Artist");
    tag.SaveTag();
    EXPECT_EQ(QFileInfo(path).size(), firstSize);
    // The tag size still comes from the title alone: 10 + 6 and 500 spare. The artist frame took
    // 17 of the spare bytes, which leaves 483.
    EXPECT_EQ(tag.TagSize(), 10 + 6 + 500);
    EXPECT_EQ(tag.artist(), "Artist");

    // 600 more bytes do not fit: rewritten with 500 fresh spare bytes, audio unchanged.
    tag.setComment(QString(600, u'c'));
    tag.SaveTag();
    EXPECT_EQ(tag.Error(), "");
    const QByteArray file = readFile(path);
    // Headings and data of title, artist and comment, 648 bytes against an old room of 516. The
    // comment's 605 are 1 for the encoding, 3 for the language, 1 to end the empty description and
    // 600 letters.
    const int frames = 10 + 6 + 10 + 7 + 10 + 605;
    EXPECT_EQ(tagSizeOf(file), frames + 500);
    EXPECT_EQ(file.mid(10 + frames, 500), QByteArray(500, '\0'));
    EXPECT_EQ(file.mid(10 + frames + 500), tagtest::freshMp3Bytes());
    EXPECT_EQ(tag.comment(), QString(600, u'c'));
}

TEST(Id3v2Writer, FramesComeInTheirFixedOrderWithTheirSizes) {
    ScratchDir dir;
    const QString path = tagtest::freshMp3(dir.file("a.mp3"));
    const QString cover = dir.file("c.png");
    writeFile(cover, QByteArray("\x89PNG....data", 12));
    Tmp3Tag2 tag;
    tag.setFileName(path);
    // The setters run in an order unlike that of the file, so the list of identifiers below shows
    // that the writer sets the order itself.
    tag.setLyricsLanguage("en"); // not three letters: "xxx" is written
    tag.setComment("note");
    tag.setBpm("120");
    tag.setEncodedBy("enc");
    tag.setURL("http://x.example");
    tag.setCopyright("c");
    tag.setOrigArtist("o");
    tag.setComposer("m");
    tag.setGenre("Rock");
    tag.setDisc("1/2");
    tag.setYear("2010");
    tag.setAlbum("al");
    tag.setArtist("ar");
    tag.setAlbumArtist("aa");
    tag.setTitle("ti");
    tag.setTrack("3/12");
    tag.setText("la la");
    tag.SaveTag();
    // Comes after SaveTag and needs no second one: AddImage writes the file itself, together with
    // the fields already saved.
    ASSERT_TRUE(tag.AddImage(0, cover, "front"));

    const auto frames = framesOf(readFile(path));
    QList<QByteArray> ids;
    for (const auto& f : frames)
        ids.append(f.first);
    EXPECT_EQ(ids, (QList<QByteArray>{"USLT", "APIC", "TRCK", "TIT2", "TPE2", "TPE1", "TALB",
                                      "TYER", "TPOS", "TCON", "TCOM", "TOPE", "TCOP", "WXXX",
                                      "TENC", "TBPM", "COMM"}));
    // The text set with setText goes into the lyrics frame, behind the encoding, the replacement
    // language and an empty description.
    EXPECT_EQ(frames[0].second, QByteArray("\0xxx\0la la", 10));
    // Encoding, MIME type with its zero, picture type 3, description with its zero, then the 12
    // bytes of the picture: 1 + 10 + 1 + 6 + 12 = 30.
    EXPECT_EQ(frames[1].second, QByteArray("\0image/png\0\x03"
                                           "front\0\x89PNG....data",
                                           30));
    EXPECT_EQ(frames[2].second, QByteArray("\0"
                                           "3/12",
                                           5));
    // The first zero is the encoding, the second ends an empty description.
    EXPECT_EQ(frames[13].second, QByteArray("\0\0http://x.example", 18));
    EXPECT_EQ(frames[16].second, QByteArray("\0xxx\0note", 9));
}

TEST(Id3v2Writer, TyerHoldsTheLeadingYearOfAStoreStyleDate) {
    // An ID3v2.3 year is four characters; other texts are written as they are.
    const struct {
        // The text is cut only if it begins with four digits. "201" has too few, and in "ca. 1720"
        // they come too late, so both are written whole.
        const char* year;
        const char* tyer;
    } cases[] = {
        {"2019-03-04T07:00:00Z", "2019"}, {"2019", "2019"}, {"1999 (remaster)", "1999"},
        {"ca. 1720", "ca. 1720"},         {"201", "201"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        const QString path = tagtest::freshMp3(dir.file("a.mp3"));
        Tmp3Tag2 tag;
        tag.setFileName(path);
        tag.setYear(c.year);
        tag.SaveTag();
        const auto frames = framesOf(readFile(path));
        // An ASSERT, because the next lines index into the list.
        ASSERT_EQ(frames.size(), 1) << c.year;
        EXPECT_EQ(frames[0].first, "TYER");
        EXPECT_EQ(frames[0].second, '\0' + QByteArray(c.tyer)) << c.year;
    }
}

TEST(Id3v2Writer, Utf16TextsCarryTheirMarkAndTwoBytesPerUnit) {
    ScratchDir dir;
    const QString path = tagtest::freshMp3(dir.file("a.mp3"));
    Tmp3Tag2 tag;
    tag.setFileName(path);
    tag.setEncodeType(ctUTF16WithBOM);
    tag.setLyricsLanguage("deu");
    tag.setTitle("abc");
    tag.setComment(QString::fromUtf8("\xC3\xA9"));
    tag.SaveTag();
    const auto frames = framesOf(readFile(path));
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[0].first, "TIT2");
    // One byte for the encoding, two for the byte order mark and two per letter, low byte first;
    // no zero ends the text.
    EXPECT_EQ(frames[0].second, QByteArray("\x01\xFF\xFE"
                                           "a\0b\0c\0",
                                           9));
    EXPECT_EQ(frames[1].first, "COMM");
    // The empty description has its own mark and a two-byte end, and the text after it starts with
    // a mark again: 1 + 3 + 2 + 2 + 2 + 2 = 12.
    EXPECT_EQ(frames[1].second, QByteArray("\x01"
                                           "deu\xFF\xFE\0\0\xFF\xFE\xE9\0",
                                           12));
    EXPECT_EQ(tag.CurrentEncoding(), "Unicode");
    EXPECT_EQ(tag.comment(), QString::fromUtf8("\xC3\xA9"));
}

TEST(Id3v2Writer, AGenreNumberBecomesItsTableName) {
    ScratchDir dir;
    const QString path = tagtest::freshMp3(dir.file("a.mp3"));
    Tmp3Tag2 tag;
    tag.setFileName(path);
    tag.setGenre("Rock");
    tag.setGenreID(17);
    tag.SaveTag();
    // The number goes in front of the text in parentheses, and reading back keeps that prefix in
    // Genre() while GenreID() gives the bare number.
    EXPECT_EQ(framesOf(readFile(path)).at(0).second, QByteArray("\0(17)Rock", 9));
    EXPECT_EQ(tag.GenreID(), 17);
    EXPECT_EQ(tag.Genre(), "(17)Rock");
}

TEST(Id3v2Writer, AllFieldsEmptyRemovesTheTag) {
    ScratchDir dir;
    const QString path = tagtest::freshMp3(dir.file("a.mp3"));
    Tmp3Tag2 tag;
    tag.setFileName(path);
    tag.setTitle("x");
    tag.SaveTag();
    ASSERT_TRUE(tag.Valid());
    tag.setTitle("");
    tag.SaveTag();
    // The header and the spare room go along with the frames, so the file equals the untagged one
    // to the byte.
    EXPECT_EQ(readFile(path), tagtest::freshMp3Bytes());
    EXPECT_FALSE(tag.Valid());
    EXPECT_EQ(tag.TagSize(), 0);
}

TEST(Id3v2Writer, AnOldVersionTwoTagIsAlwaysRewritten) {
    ScratchDir dir;
    const QString path = dir.file("a.mp3");
    // Room for the new frames with under 500 spare bytes: a 2.3 tag would be overwritten.
    const QByteArray old = tagtest::tagV2(2, tagtest::frameV2("TT2", QByteArray("\0Old", 4)), 100);
    writeFile(path, old + tagtest::freshMp3Bytes());
    Tmp3Tag2 tag;
    tag.setFileName(path);
    ASSERT_EQ(tag.title(), "Old");
    tag.setTitle("New");
    tag.SaveTag();
    const QByteArray file = readFile(path);
    EXPECT_EQ(file.left(4), QByteArray("ID3\x03"));
    // One frame of 14 bytes (10 + 1 + 3) and the full spare room show a rewrite; in the old place
    // the tag would have kept its former size.
    EXPECT_EQ(tagSizeOf(file), 14 + 500);
    EXPECT_EQ(file.mid(10 + 14 + 500), tagtest::freshMp3Bytes());
    EXPECT_EQ(tag.title(), "New");
}

TEST(Id3v2Writer, RemoveTagKeepsTheAudio) {
    ScratchDir dir;
    const QString path = tagtest::freshMp3(dir.file("a.mp3"));
    Tmp3Tag2 tag;
    tag.setFileName(path);
    tag.setTitle("x");
    tag.SaveTag();
    tag.RemoveTag();
    // The re-read finds no tag any more.
    EXPECT_EQ(tag.Error(), "MP3 does not contain a mp3tag2 or wrong file format!");
    EXPECT_EQ(tag.TagSize(), 0);
    EXPECT_EQ(readFile(path), tagtest::freshMp3Bytes());
}

TEST(Id3v2Writer, AReadOnlyFileIsWrittenAndStaysReadOnly) {
    ScratchDir dir;
    const QString path = tagtest::freshMp3(dir.file("a.mp3"));
    // Mode 0440 has no write bit for anyone. The first save replaces the file and must carry the
    // mode over; the second writes into the existing file and must leave it with the same mode.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
    Tmp3Tag2 tag;
    tag.setFileName(path);
    tag.setTitle("first");
    tag.SaveTag(); // a rewrite
    EXPECT_EQ(tag.Error(), "");
    EXPECT_EQ(tagtest::modeBits(path), 0440u);
    tag.setTitle("second");
    tag.SaveTag(); // in place
    EXPECT_EQ(tag.Error(), "");
    EXPECT_EQ(tagtest::modeBits(path), 0440u);
    Tmp3Tag2 check;
    check.setFileName(path);
    EXPECT_EQ(check.title(), "second");
}

TEST(Id3v2Writer, ALinkedFileIsReplacedAndTheLinkKept) {
    ScratchDir dir;
    const QString real = tagtest::freshMp3(dir.file("real.mp3"));
    const QString link = dir.file("link.mp3");
    ASSERT_TRUE(QFile::link(real, link));
    Tmp3Tag2 tag;
    tag.setFileName(link);
    tag.setTitle("via link");
    tag.SaveTag();
    // Renaming a new file over the link's own name would turn the link into a plain file and leave
    // the real one untagged; this check and the read through the real path rule that out.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    Tmp3Tag2 check;
    check.setFileName(real);
    EXPECT_EQ(check.title(), "via link");
}

// Faults: whatever fails, the original bytes survive somewhere the user left them.
TEST(Id3v2Writer, AMissingTargetIsReportedAndNothingIsCreated) {
    ScratchDir dir;
    const QString path = tagtest::freshMp3(dir.file("a.mp3"));
    Tmp3Tag2 tag;
    tag.setFileName(path);
    // Removed after setFileName, so the component still holds a name whose file is gone when it
    // saves.
    QFile::remove(path);
    tag.setTitle("x");
    tag.SaveTag();
    EXPECT_EQ(tag.Error(), "File does not exist!");
    // Hidden files are listed as well, so that a temporary file with a leading dot would be
    // noticed.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    tag.RemoveTag();
    EXPECT_EQ(tag.Error(), "File does not exist!");
}

// Root writes regardless of mode bits: the tag is saved by an ordinary user, who owns the file
// but may not write in its folder.
TEST(Id3v2Writer, AFolderWithoutWriteRightLeavesTheOriginal) {
    ScratchDir dir;
    const QString folder = dir.file("locked");
    QDir().mkdir(folder);
    const QString path = tagtest::freshMp3(folder + "/a.mp3");
    const QByteArray original = readFile(path);
    // Ownership is handed over before the folder is locked, while the test still has the rights it
    // started with.
    ASSERT_TRUE(handToOrdinaryUser(QFile::encodeName(dir.path()).toStdString()));
    // Reading and entering stay allowed, so the file can be opened, but no new entry can be made
    // beside it.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    Tmp3Tag2 tag;
    tag.setFileName(path);
    tag.setTitle("x");
    {
        const OrdinaryUser user;
        // If the change of user had not worked, a save as root would succeed and the test would
        // fail for the wrong reason.
        ASSERT_TRUE(user.active());
        tag.SaveTag();
    }
    // The write right comes back before the checks, as the scratch folder cannot be emptied
    // without it.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(tag.Error(), "File error!");
    EXPECT_EQ(readFile(path), original);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(Id3v2Writer, AFailingWriteLeavesTheOriginalAndNoLeftovers) {
    ScratchDir dir;
    const QString path = tagtest::freshMp3(dir.file("a.mp3"));
    const QByteArray original = readFile(path);
    Tmp3Tag2 tag;
    tag.setFileName(path);
    tag.setTitle("x");
    {
        // A file-size limit makes the new file's writes fail, even for root, like a full disk.
        testsupport::FileSizeLimit limit(4096);
        // The limit covers the save alone and ends with the block, so the reads below are free of
        // it.
        tag.SaveTag();
    }
    EXPECT_EQ(tag.Error(), "File error!");
    EXPECT_EQ(readFile(path), original);
    // The half-written new file must be gone: the original is the sole entry, hidden ones
    // included.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.mp3"});
}

TEST(Id3v2Writer, AFolderRenamedDuringTheRewriteTakesTheFileAlong) {
    // Timers and processEvents need an application object.
    testsupport::ensureCoreApplication();
    ScratchDir dir;
    const QString folder = dir.file("music");
    QDir().mkdir(folder);
    const QString path = tagtest::freshMp3(folder + "/a.mp3");
    Tmp3Tag2 tag;
    tag.setFileName(path);
    tag.setTitle("x");
    // SaveTag does not return until it is done, so the timer below can fire only if the writer
    // hands over control between two copied blocks. Without this hook the rename would not fall
    // inside the rewrite.
    tag.betweenBlocks = [] { QCoreApplication::processEvents(); };
    // While the copy runs, the folder moves away and a plain file takes its name.
    QTimer::singleShot(0, [&] {
        QDir().rename(folder, dir.file("moved"));
        writeFile(folder, "not a folder");
    });
    tag.SaveTag();
    // The audio starts behind the 10-byte header, the 12-byte title frame and 500 spare bytes. The
    // finished file has to be in the renamed folder, so the writer may not look the folder up by
    // its old path when it puts the file in place.
    EXPECT_EQ(readFile(dir.file("moved/a.mp3")).mid(10 + 12 + 500), tagtest::freshMp3Bytes());
    EXPECT_EQ(QDir(dir.file("moved")).entryList(QDir::Files | QDir::Hidden), QStringList{"a.mp3"});
    // The plain file that took over the name must be left untouched.
    EXPECT_EQ(readFile(folder), "not a folder");
}

TEST(Id3v2Writer, ATargetMovedAwayDuringTheRewriteKeepsItsBytes) {
    testsupport::ensureCoreApplication();
    ScratchDir dir;
    const QString path = tagtest::freshMp3(dir.file("a.mp3"));
    const QByteArray original = readFile(path);
    Tmp3Tag2 tag;
    tag.setFileName(path);
    tag.setTitle("x");
    tag.betweenBlocks = [] { QCoreApplication::processEvents(); };
    // Armed before the save and fired from within it, so the target disappears after the writer
    // has opened it but before the new file takes its name.
    QTimer::singleShot(0, [&] { QFile::rename(path, dir.file("elsewhere.mp3")); });
    tag.SaveTag();
    // The moved file is no longer the target: it must receive neither the new tag nor a deletion.
    EXPECT_EQ(readFile(dir.file("elsewhere.mp3")), original);
    // The tagged file is complete where the user asked for it.
    EXPECT_EQ(readFile(path).mid(10 + 12 + 500), original);
}
