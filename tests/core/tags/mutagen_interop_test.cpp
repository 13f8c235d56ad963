// Tags checked against an independent peer: mutagen reads what we write, we read what it writes.
#include "tag_test_support.h"

#include "core/tags/id3v1_lyrics3_tag.h"
#include "core/tags/mp3tag2.h"
#include "core/tags/raw_aac_analysis.h"
#include "core/util/codepage.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using testsupport::readFile;
using testsupport::ScratchDir;
using testsupport::writeFile;

namespace {

// Prints the tag as one JSON object. translate=False keeps the year in TYER instead of turning it
// into the 2.4 date frame. The version entry is the middle number, so 3 means ID3v2.3. APIC
// collects a list because a tag may hold several pictures, with an MD5 in place of the data; for
// other ids a later frame with the same id overwrites the earlier one.
const char* kDumpId3 = R"(
import sys, json, hashlib
from mutagen.id3 import ID3
t = ID3(sys.argv[1], translate=False)
out = {"version": t.version[1], "APIC": []}
for f in t.values():
    k = f.FrameID
    if k == "APIC":
        out["APIC"].append([f.mime, f.type, f.desc, hashlib.md5(f.data).hexdigest()])
    elif k in ("COMM", "USLT"):
        out[k] = [f.lang, f.desc, str(f.text[0]) if k == "COMM" else f.text]
    elif k == "WXXX":
        out[k] = f.url
    else:
        out[k] = str(f.text[0])
print(json.dumps(out))
)";

// Output that is not JSON gives an empty object, so lookups then return empty texts or 0 and the
// comparisons fail, not the parsing.
QJsonObject dumpId3(const QString& path) {
    return QJsonDocument::fromJson(tagtest::mutagen(kDumpId3, {path})).object();
}

// Lower-case hex, the same form as hexdigest() in the Python script, so the two can be compared as
// text.
QString md5(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// Sets the code page for one scope. The destructor also runs when an ASSERT leaves the test early,
// so the setting cannot leak into later tests. It passes a default-constructed value and does not
// bring back an earlier page, so two of these should not be nested.
struct LegacyCodePage {
    explicit LegacyCodePage(const char* name) { codepage::setLegacyCodePage(name); }
    ~LegacyCodePage() { codepage::setLegacyCodePage({}); }
};

} // namespace

TEST(Id3v2Mutagen, ReadsWhatWeWriteInBothEncodings) {
    LegacyCodePage page("windows-1252");
    ScratchDir dir;
    // Eight signature bytes and thirteen of text make 21.
    const QByteArray png("\x89PNG\r\n\x1a\n"
                         "first picture",
                         21);
    // The length must be given because the data holds zero bytes; without it the array would end
    // after the first four bytes.
    const QByteArray jpg("\xFF\xD8\xFF\xE0\0\x10JFIF\0 second", 18);
    writeFile(dir.file("a.png"), png);
    writeFile(dir.file("b.jpg"), jpg);

    // The first title fits windows-1252; the second mixes Cyrillic, a Chinese character and an
    // emoji that takes two UTF-16 units. The long artists, 700 and 491 characters, need a frame
    // size of more than one byte. The literal is split after \x9C because the b that follows would
    // otherwise be read as another hex digit.
    const struct {
        TCodeType type;
        QString title;
        QString artist;
    } cases[] = {
        {ctAnsi,
         QString::fromUtf8("Caf\xC3\xA9 \xC3\x9C"
                           "ber"),
         QString(700, u'a')},
        {ctUTF16WithBOM,
         QString::fromUtf8(
             "\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F \xE6\xAD\x8C \xF0\x9F\x8E\xB5"),
         QString::fromUtf8("\xD0\x96") + QString(490, u'b')},
    };
    for (const auto& c : cases) {
        const QString path = tagtest::freshMp3(dir.file("a.mp3"));
        Tmp3Tag2 tag;
        tag.setFileName(path);
        tag.setEncodeType(c.type);
        // This language comes back in both the comment and the lyrics frame.
        tag.setLyricsLanguage("eng");
        tag.setTitle(c.title);
        tag.setArtist(c.artist);
        tag.setAlbum("Album");
        tag.setTrack("3/12");
        tag.setYear("2010");
        tag.setDisc("1/2");
        tag.setBpm("120");
        tag.setAlbumArtist("Album Artist");
        // The CR LF pair must survive the round trip unchanged.
        tag.setComment("Line one\r\nline two");
        tag.setText(c.title + "\n" + QString(5000, u'l'));
        tag.setURL("http://www.quenby.example");
        tag.setGenre("Rock");
        // The number and the name share one frame: ID 17 with "Rock" is written as "(17)Rock".
        tag.setGenreID(17);
        tag.SaveTag();
        ASSERT_EQ(tag.Error(), "");
        // Pictures go to the front one by one, as the conversion adds them.
        ASSERT_TRUE(tag.AddImage(0, dir.file("b.jpg"), "back"));
        ASSERT_TRUE(tag.AddImage(0, dir.file("a.png"), "front"));

        const QJsonObject peer = dumpId3(path);
        // Both encodings are expected in an ID3v2.3 tag.
        EXPECT_EQ(peer["version"].toInt(), 3);
        EXPECT_EQ(peer["TIT2"].toString(), c.title);
        EXPECT_EQ(peer["TPE1"].toString(), c.artist);
        EXPECT_EQ(peer["TALB"].toString(), "Album");
        EXPECT_EQ(peer["TRCK"].toString(), "3/12");
        EXPECT_EQ(peer["TYER"].toString(), "2010");
        EXPECT_EQ(peer["TPOS"].toString(), "1/2");
        EXPECT_EQ(peer["TBPM"].toString(), "120");
        EXPECT_EQ(peer["TPE2"].toString(), "Album Artist");
        EXPECT_EQ(peer["TCON"].toString(), "(17)Rock");
        EXPECT_EQ(peer["WXXX"].toString(), "http://www.quenby.example");
        EXPECT_EQ(peer["COMM"].toArray(), (QJsonArray{"eng", "", "Line one\r\nline two"}));
        EXPECT_EQ(peer["USLT"].toArray(),
                  (QJsonArray{"eng", "", c.title + "\n" + QString(5000, u'l')}));
        // The PNG was inserted last at index 0, so it comes first. Both pictures carry type 3,
        // front cover, even the one described as "back".
        EXPECT_EQ(peer["APIC"].toArray(),
                  (QJsonArray{QJsonArray{"image/png", 3, "front", md5(png)},
                              QJsonArray{"image/jpg", 3, "back", md5(jpg)}}));

        // And our own reader agrees.
        Tmp3Tag2 back;
        back.setFileName(path);
        EXPECT_EQ(back.title(), c.title);
        EXPECT_EQ(back.artist(), c.artist);
        EXPECT_EQ(back.comment(), "Line one\r\nline two");
        EXPECT_EQ(back.text(), c.title + "\n" + QString(5000, u'l'));
        EXPECT_EQ(back.GenreID(), 17);
        ASSERT_EQ(back.ImagesCount(), 2);
        // The JPEG was added first and pushed to index 1 by the PNG; equal bytes show that its
        // embedded zeros did not cut it short.
        EXPECT_EQ(back.image(1)->data, jpg);
    }
}

TEST(Id3v2Mutagen, WeReadWhatItWrites) {
    const char* write = R"(
import sys
from mutagen.id3 import ID3, TIT2, TPE1, TALB, TRCK, TCON, COMM, USLT, APIC, TPOS
version, enc = int(sys.argv[2]), int(sys.argv[3])
t = ID3()
t.add(TIT2(encoding=enc, text="Gr\u00fc\u00dfe \u0416\u0443\u043a"))
t.add(TPE1(encoding=enc, text="Artist"))
t.add(TALB(encoding=enc, text="\u00c5lbum"))
t.add(TRCK(encoding=enc, text="7/9"))
t.add(TPOS(encoding=enc, text="2"))
t.add(TCON(encoding=enc, text="(17)Rock"))
t.add(COMM(encoding=enc, lang="eng", desc="", text="Comment \u00e9"))
t.add(USLT(encoding=enc, lang="eng", desc="", text="Lyric \u0416"))
t.add(APIC(encoding=0, mime="image/png", type=3, desc="cover", data=b"\x89PNG-data"))
t.save(sys.argv[1], v2_version=version, v1=0)
)";
    ScratchDir dir;
    // Encoding 1 is UTF-16 with a byte order mark, and 3 is UTF-8, which only ID3v2.4 allows. The
    // values are texts because they are passed as command line arguments.
    for (const auto& [version, encoding] : {std::pair{"3", "1"}, std::pair{"4", "3"}}) {
        const QString path = tagtest::freshMp3(dir.file("m.mp3"));
        tagtest::mutagen(write, {path, version, encoding});
        Tmp3Tag2 tag;
        tag.setFileName(path);
        // Names the tag version in the failure messages, since both rounds run the same checks.
        SCOPED_TRACE(version);
        EXPECT_TRUE(tag.Valid());
        EXPECT_EQ(tag.VersionHigh(), QByteArray(version).toInt());
        EXPECT_EQ(tag.title(), QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                                                 "e \xD0\x96\xD1\x83\xD0\xBA"));
        EXPECT_EQ(tag.artist(), "Artist");
        EXPECT_EQ(tag.album(), QString::fromUtf8("\xC3\x85lbum"));
        EXPECT_EQ(tag.track(), "7/9");
        EXPECT_EQ(tag.disc(), "2");
        // Taken from the "(17)" in front of the genre name.
        EXPECT_EQ(tag.GenreID(), 17);
        EXPECT_EQ(tag.comment(), QString::fromUtf8("Comment \xC3\xA9"));
        EXPECT_EQ(tag.text(), QString::fromUtf8("Lyric \xD0\x96"));
        ASSERT_EQ(tag.ImagesCount(), 1);
        EXPECT_EQ(tag.image(0)->MIME, "image/png");
        EXPECT_EQ(tag.image(0)->description, "cover");
        EXPECT_EQ(tag.image(0)->data, "\x89PNG-data");
        // std::string makes this compare text and not pointers. UTF-16 is reported as "Unicode",
        // the UTF-8 tag as an empty text.
        EXPECT_EQ(tag.CurrentEncoding(), version == std::string("3") ? "Unicode" : "");
    }
}

TEST(Id3v2Mutagen, AgreesOnAVersionTwoTag) {
    // mutagen writes only 2.3 and 2.4; this crafted 2.2 tag is checked against its reader.
    ScratchDir dir;
    const QString path = dir.file("v22.mp3");
    // Version 2.2 uses three-letter frame ids. The title is an encoding byte, a two-byte order
    // mark, three UTF-16 characters and a two-byte terminator: 1 + 2 + 6 + 2 = 11. The comment has
    // its language and an empty description before the text: 1 + 3 + 1 + 4 + 1 = 10. All lengths
    // are explicit because of the zeros inside.
    const QByteArray frames = tagtest::frameV2("TT2", QByteArray("\x01\xFF\xFE"
                                                                 "O\0l\0d\0\0\0",
                                                                 11)) +
                              tagtest::frameV2("TP1", QByteArray("\0Someone\0", 9)) +
                              tagtest::frameV2("COM", QByteArray("\0eng\0Said\0", 10));
    writeFile(path, tagtest::tagV2(2, frames, 20) + tagtest::freshMp3Bytes());
    const QJsonObject peer = dumpId3(path);
    Tmp3Tag2 tag;
    tag.setFileName(path);
    EXPECT_EQ(peer["version"].toInt(), 2);
    // The peer is asked for the four-letter names, as mutagen turns 2.2 frames into their later
    // equivalents while loading.
    EXPECT_EQ(tag.title(), peer["TIT2"].toString());
    EXPECT_EQ(tag.artist(), peer["TPE1"].toString());
    EXPECT_EQ(tag.comment(), peer["COMM"].toArray()[2].toString());
    // Two empty texts would also agree, so one value is pinned by itself.
    EXPECT_EQ(tag.title(), "Old");
}

TEST(Id3v1Mutagen, BothReadTheSameVersionOneTag) {
    // An ID3v1 tag does not name its encoding, so the reader depends on this page; under
    // windows-1252 the byte E9 is the accented e.
    LegacyCodePage page("windows-1252");
    ScratchDir dir;
    // mutagen writes the ID3v1.1 tag (and an ID3v2 one at the start); we read it.
    const char* write = R"(
import sys
from mutagen.id3 import ID3, TIT2, TPE1, TALB, TRCK, TCON, TDRC
t = ID3()
t.add(TIT2(encoding=3, text="Title \u00e9"))
t.add(TPE1(encoding=3, text="Artist"))
t.add(TALB(encoding=3, text="Album"))
t.add(TRCK(encoding=3, text="5"))
t.add(TCON(encoding=3, text="Jazz"))
t.add(TDRC(encoding=3, text="1999"))
t.save(sys.argv[1], v1=2)
)";
    const QString theirs = tagtest::freshMp3(dir.file("theirs.mp3"));
    tagtest::mutagen(write, {theirs});
    Id3v1Lyrics3Tag v1;
    // v1=2 makes mutagen create the 128-byte block even though the file had none.
    v1.setFilename(theirs);
    EXPECT_TRUE(v1.Valid());
    EXPECT_EQ(v1.Title(), QString::fromUtf8("Title \xC3\xA9"));
    EXPECT_EQ(v1.Artist(), "Artist");
    EXPECT_EQ(v1.Album(), "Album");
    EXPECT_EQ(v1.Year(), "1999");
    EXPECT_EQ(v1.Comment(), ""); // mutagen leaves the ID3v1 comment empty
    EXPECT_EQ(v1.track(), 5);
    // ID3v1.1 is the form that gives up the end of the comment field for a track number.
    EXPECT_EQ(v1.VersionLow(), 1);
    // "Jazz" is entry 8 of the ID3v1 genre list, which stores a number and no name.
    EXPECT_EQ(v1.GenreID(), 8);

    // We write ID3v1.1 behind a Lyrics3 block; mutagen reads the ID3v1 fields.
    const QString ours = tagtest::freshMp3(dir.file("ours.mp3"));
    Id3v1Lyrics3Tag writer;
    writer.setFilename(ours);
    writer.setTrack(9);
    // 42 characters, 12 more than the ID3v1 title field can hold.
    writer.setTitle(QString::fromUtf8("Tr\xC3\xA8s long title that goes on beyond thirty"));
    writer.setArtist("Band");
    writer.setAlbum("Record");
    writer.setGenreID(17);
    writer.setYear("2001");
    writer.setComment("Fine");
    writer.SaveTag();
    ASSERT_EQ(writer.Error(), "");
    const QJsonObject peer = dumpId3(ours);
    // Cut after 30 characters, which shows that mutagen, finding no ID3v2 title, took this from
    // the ID3v1 block.
    EXPECT_EQ(peer["TIT2"].toString(), QString::fromUtf8("Tr\xC3\xA8s long title that goes on b"));
    EXPECT_EQ(peer["TPE1"].toString(), "Band");
    EXPECT_EQ(peer["TALB"].toString(), "Record");
    EXPECT_EQ(peer["TRCK"].toString(), "9");
    EXPECT_EQ(peer["TCON"].toString(), "17"); // mutagen shows the ID3v1 genre byte
    EXPECT_EQ(peer["COMM"].toArray()[2].toString(), "Fine");
    // And our own reader takes the whole title from the Lyrics3 block.
    Id3v1Lyrics3Tag back;
    back.setFilename(ours);
    EXPECT_EQ(back.Title(), QString::fromUtf8("Tr\xC3\xA8s long title that goes on beyond thirty"));
    // No lyrics were set, and the block reads back as a single space, not an empty text.
    EXPECT_EQ(back.Lyrics(), " ");
}

TEST(ApeMutagen, AacAnalysisReadsItsApeTag) {
    LegacyCodePage page("windows-1252");
    ScratchDir dir;
    const QString path = dir.file("t.aac");
    // Works on a copy because mutagen writes its tag into the file it is given.
    writeFile(path, readFile(testsupport::fixture("raw_stereo_44100.aac")));
    // The odd spellings test the reader's rules: "ALBUM" must match regardless of case, "Ensemble"
    // must fill the album artist, "trance" in lower case must still find genre 31, and the spaces
    // around "padded" must be trimmed.
    const char* write = R"(
import sys
from mutagen.apev2 import APEv2
t = APEv2()
t["Artist"] = "K\u00fcnstler \u0416"
t["ALBUM"] = "Album"
t["Track"] = "7/12"
t["Year"] = "2003"
t["Genre"] = "trance"
t["Ensemble"] = "The Band"
t["Comment"] = "  padded  "
t.save(sys.argv[1])
)";
    tagtest::mutagen(write, {path});
    // An ID3v1 block behind it: the APE tag is read only when one follows it.
    QByteArray id3v1("TAG");
    // 3 + 30 + 94 + 1 = 128 bytes, the fixed size of the block. The genre byte 3 differs from the
    // APE genre, so the check for 31 shows which tag won.
    id3v1 += QByteArray("v1 title").leftJustified(30, '\0') + QByteArray(30 + 30 + 4 + 30, '\0');
    id3v1 += char(3);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(id3v1);
    // Closing flushes the block to disk before the analysis opens the file on its own.
    file.close();

    RawAacAnalysis aac;
    aac.setFilename(path);
    EXPECT_TRUE(aac.ValidTag());
    EXPECT_EQ(aac.Version(), 2000);
    EXPECT_EQ(aac.id3v1(), 128);
    EXPECT_EQ(aac.Title(), ""); // the APE tag has none, the ID3v1 title is replaced
    EXPECT_EQ(aac.Artist(), QString::fromUtf8("K\xC3\xBCnstler \xD0\x96"));
    EXPECT_EQ(aac.Album(), "Album");
    // Only the number before the slash is kept.
    EXPECT_EQ(aac.Track(), 7);
    EXPECT_EQ(aac.Year(), "2003");
    EXPECT_EQ(aac.GenreID(), 31);
    EXPECT_EQ(aac.AlbumArtist(), "The Band");
    EXPECT_EQ(aac.Comment(), "padded");
    EXPECT_TRUE(aac.Valid());
}

TEST(Id3v2Mutagen, ExtraFramesFollowTheFieldsOnceEachThroughEverySave) {
    ScratchDir dir;
    const QByteArray png("\x89PNG\r\n\x1a\n"
                         "a picture",
                         17);
    writeFile(dir.file("a.png"), png);
    const QString path = tagtest::freshMp3(dir.file("a.mp3"));
    Tmp3Tag2 tag;
    tag.setFileName(path);
    tag.setEncodeType(ctUTF16WithBOM);
    tag.setTitle("Title");
    tag.setComposer("Field Composer");
    // A frame added by hand takes the place of the composer field, so the dump shows a single TCOM
    // with "Extra Composer".
    tag.addTextFrame("TCOM", "Extra Composer");
    // An empty text adds no frame; TIT1 is missing from the expected list.
    tag.addTextFrame("TIT1", "");
    // addUserText keeps the first value for a description, so "Ignored" is dropped. setUserText
    // below replaces the value, and an empty text removes the entry.
    tag.addUserText("MOOD", "Calm");
    tag.addUserText("MOOD", "Ignored");
    tag.setUserText("REPLAYGAIN_TRACK_GAIN", "-1.00 dB");
    tag.setUserText("REPLAYGAIN_TRACK_GAIN", "-2.00 dB");
    tag.setUserText("GONE", "x");
    tag.setUserText("GONE", "");
    tag.addUniqueFileId("http://musicbrainz.org", "an-id");
    ASSERT_TRUE(tag.SaveTag());
    // Each picture is saved on its own, after a re-read of the tag.
    ASSERT_TRUE(tag.AddImage(0, dir.file("a.png"), QString()));
    // This overload takes the picture bytes and a format name instead of a path. Like the call
    // before, it saves the tag again, and the extra frames must neither vanish nor double.
    ASSERT_TRUE(tag.AddImage(0, png, "png", QString()));

    // HashKey joins the frame id with its description, so both TXXX frames are listed separately.
    // Printing a list also fixes the order. Frames without an encoding, such as UFID, show -1, and
    // pictures show an empty text.
    const QByteArray frames = tagtest::mutagen(R"(
import sys, json
from mutagen.id3 import ID3
t = ID3(sys.argv[1], translate=False)
print(json.dumps([[f.HashKey, f.data.decode() if f.FrameID == "UFID" else
                   ("/".join(map(str, f.text)) if hasattr(f, "text") else ""),
                   getattr(f, "encoding", -1)] for f in t.values()]))
)",
                                               {path});
    // Encoding 1 on the text frames is the UTF-16 chosen above. The two pictures appear as "APIC:"
    // and "APIC: ", which keeps their keys apart.
    EXPECT_EQ(QJsonDocument::fromJson(frames).array(),
              (QJsonArray{QJsonArray{"APIC:", "", 0}, QJsonArray{"APIC: ", "", 0},
                          QJsonArray{"TIT2", "Title", 1}, QJsonArray{"TCOM", "Extra Composer", 1},
                          QJsonArray{"TXXX:MOOD", "Calm", 1},
                          QJsonArray{"TXXX:REPLAYGAIN_TRACK_GAIN", "-2.00 dB", 1},
                          QJsonArray{"UFID:http://musicbrainz.org", "an-id", -1}}))
        << frames.constData();
}
