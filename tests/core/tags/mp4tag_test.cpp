/*
 * Reads MP4 tags and stream facts through TMp4Tag and pins what the getters return after good
 * reads, failed reads and in-memory changes. Each test hands a path to setFileName, which loads
 * the file, and then asks the object for values. A failed call leaves its message in Error(), and
 * a later failure replaces it, so that text has to be checked straight after the call it belongs
 * to.
 */
#include "core/tags/mp4tag.h"

#include "test_support.h"

#include <QDir>

using testsupport::fixture;

TEST(Mp4Metadata, ReadsEveryTextAndNumberOfATaggedFile) {
    TMp4Tag tag;
    tag.setFileName(fixture("aac_stereo_44100.m4a"));
    ASSERT_TRUE(tag.Valid()) << tag.Error().toStdString();
    EXPECT_EQ(tag.FileName(), fixture("aac_stereo_44100.m4a"));
    EXPECT_EQ(tag.Track(), "3/12");
    EXPECT_EQ(tag.Title(), "Test Title");
    EXPECT_EQ(tag.Artist(), "Test Artist");
    EXPECT_EQ(tag.Album(), "Test Album");
    EXPECT_EQ(tag.AlbumArtist(), "Album Artist");
    EXPECT_EQ(tag.Year(), "2010");
    EXPECT_EQ(tag.Genre(), "Rock");
    EXPECT_EQ(tag.Comment(), "A comment that is longer than thirty characters");
    EXPECT_EQ(tag.Lyrics(), "First line of the song");
    EXPECT_EQ(tag.Composer(), "Test Composer");
    EXPECT_EQ(tag.Copyright(), "(c) Test");
    EXPECT_EQ(tag.Disk(), "1/2");
    EXPECT_EQ(tag.BPM(), 120);
    EXPECT_EQ(tag.Codec(), "AAC");
    EXPECT_EQ(tag.ChannelMode(), "Stereo");
    EXPECT_EQ(tag.Frequency(), 44100);
    EXPECT_GT(tag.Bitrate(), 0);
    EXPECT_EQ(tag.FileLength(), QFileInfo(fixture("aac_stereo_44100.m4a")).size());
    // Anything from 9.95 to 10.05 seconds passes, so the check does not depend on the exact sample
    // count.
    EXPECT_NEAR(tag.DurationInSeconds(), 10.0, 0.05);
    EXPECT_TRUE(tag.URL().isEmpty());
    EXPECT_TRUE(tag.Error().isEmpty());
}

TEST(Mp4Metadata, PicturesComeInTheFilesOrderWithTheirExactBytes) {
    TMp4Tag tag;
    tag.setFileName(fixture("aac_stereo_44100.m4a"));
    ASSERT_EQ(tag.ImagesCount(), 2);
    EXPECT_EQ(tag.GetMIME(0), "image/png");
    EXPECT_EQ(tag.GetMIME(1), "image/jpeg");
    // Index 2 is one past the last picture and -1 lies below the first; both must give an empty
    // text.
    EXPECT_TRUE(tag.GetMIME(2).isEmpty());
    EXPECT_TRUE(tag.GetMIME(-1).isEmpty());

    testsupport::ScratchDir scratch;
    ASSERT_EQ(tag.SaveImageToFile(0, scratch.file("0.png")), 0);
    ASSERT_EQ(tag.SaveImageToFile(1, scratch.file("1.jpg")), 0);
    EXPECT_EQ(testsupport::readFile(scratch.file("0.png")),
              testsupport::readFile(fixture("cover1.png")));
    EXPECT_EQ(testsupport::readFile(scratch.file("1.jpg")),
              testsupport::readFile(fixture("cover2.jpg")));
    // A bad index must fail before the target is opened, or an empty 2.jpg would be left behind.
    EXPECT_EQ(tag.SaveImageToFile(2, scratch.file("2.jpg")), -1);
    EXPECT_FALSE(QFile::exists(scratch.file("2.jpg")));
}

TEST(Mp4Metadata, LosslessFilesReadWithTheirCodec) {
    TMp4Tag tag;
    tag.setFileName(fixture("alac24.m4a"));
    ASSERT_TRUE(tag.Valid());
    EXPECT_EQ(tag.Codec(), "ALAC");
    EXPECT_EQ(tag.Title(), "Lossless 24");
    EXPECT_EQ(tag.ImagesCount(), 0);
    // A missing tempo reads as the number 0, while a missing track reads as an empty text.
    EXPECT_EQ(tag.BPM(), 0);
    EXPECT_TRUE(tag.Track().isEmpty());
}

TEST(Mp4Metadata, AFailedReadHoldsNoFileSoNoPictureOfAnEarlierFileRemains) {
    testsupport::ScratchDir scratch;
    // A directory with an audio extension: the path exists, yet it cannot be read as a file.
    QDir(scratch.path()).mkdir("folder.m4a");
    const QString bad[] = {fixture("not_audio.m4a"),        fixture("empty.m4a"),
                           fixture("raw_stereo_44100.aac"), scratch.file("missing.m4a"),
                           scratch.file("folder.m4a"),      fixture("damaged.m4a")};
    for (const QString& path : bad) {
        TMp4Tag tag;
        // Loading a good file with two pictures first gives the object state that the failed read
        // must then clear.
        tag.setFileName(fixture("aac_stereo_44100.m4a"));
        ASSERT_EQ(tag.ImagesCount(), 2);
        tag.setFileName(path);
        if (path == fixture("damaged.m4a") && tag.Valid())
            continue; // what survives of a damaged file is whatever TagLib could read
        EXPECT_FALSE(tag.Valid()) << path.toStdString();
        EXPECT_EQ(tag.Error(), "Error reading metadata");
        EXPECT_TRUE(tag.FileName().isEmpty());
        EXPECT_EQ(tag.ImagesCount(), -1);
        // ImagesCount() has just put its own message over the one from setFileName, and
        // DurationInSeconds() does the same below.
        EXPECT_EQ(tag.Error(), "Reading error images count");
        EXPECT_TRUE(tag.Title().isEmpty());
        EXPECT_EQ(tag.DurationInSeconds(), -1);
        EXPECT_EQ(tag.Error(), "Reading error duration");
        EXPECT_EQ(tag.SaveImageToFile(0, scratch.file("x.png")), -1);
    }
}

TEST(Mp4Metadata, SettersChangeTheTagInMemoryOnly) {
    testsupport::ScratchDir scratch;
    const QString copy = scratch.file("copy.m4a");
    ASSERT_TRUE(QFile::copy(fixture("aac_stereo_44100.m4a"), copy));
    const QByteArray before = testsupport::readFile(copy);

    TMp4Tag tag;
    tag.setFileName(copy);
    EXPECT_TRUE(tag.setTitle(QString::fromUtf8("Пример — ünïcode")));
    EXPECT_TRUE(tag.setTrack("7/9"));
    EXPECT_TRUE(tag.setBPM(90));
    // "A1" is not a track number, so the call fails, and the 7/9 set before must still be there
    // afterwards.
    EXPECT_FALSE(tag.setTrack("A1"));
    EXPECT_EQ(tag.Error(), "Writing error (Track)");
    EXPECT_EQ(tag.Title(), QString::fromUtf8("Пример — ünïcode"));
    EXPECT_EQ(tag.Track(), "7/9");
    EXPECT_EQ(tag.BPM(), 90);
    // Comparing every byte shows that no successful setter wrote to disk.
    EXPECT_EQ(testsupport::readFile(copy), before);

    // No file was ever given to this object, so there is no tag to change and the setters report
    // failure.
    TMp4Tag empty;
    EXPECT_FALSE(empty.setTitle("x"));
    EXPECT_EQ(empty.Error(), "Writing error (Title)");
    EXPECT_FALSE(empty.setAlbum("x"));
    EXPECT_EQ(empty.Error(), "Writing error Album");
}
