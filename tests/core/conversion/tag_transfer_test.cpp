/*
 * Converts sample sources to MP3 and checks the finished bytes: which tags arrive, in which form
 * and order, and where the audio frames begin and end. An Mp3Conversion ties together the TestRun,
 * the list entry, the encoder settings and the tag components; the entry is handed over as a
 * pointer and has to outlive the conversion. The ID3v2 tag is read back by mutagen in a Python
 * process, so the reader is independent of the writer, while the ID3v1 tag is cut out of the raw
 * bytes here. The tests need python3 with mutagen, and mpg123.
 */
#include "core/conversion/tag_transfer.h"

#include "conversion/mp3_frames.h"
#include "conversion/test_run.h"
#include "core/tags/raw_aac_analysis.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>
#include <ostream>

using testsupport::fixture;
using testsupport::readFile;
using testsupport::ScratchDir;

namespace {

// Handed to each conversion here, but expected back as a WXXX frame only for an MP4 source with an
// entry; the raw AAC test expects none.
const QString kMakerUrl = QStringLiteral("http://www.quenby.example");

// The ID3v2 tag as an independent reader (mutagen) sees it, without turning v2.3 into v2.4.
constexpr const char* kReadId3 = R"PY(
import base64, json, sys
from mutagen.id3 import ID3, ID3NoHeaderError
try:
    tag = ID3(sys.argv[1], translate=False, load_v1=False)
except ID3NoHeaderError:
    print(json.dumps(None)); sys.exit(0)
out = {"version": "%d.%d" % tag.version[:2], "frames": {}, "pictures": []}
for frame in tag.values():
    if frame.FrameID == "APIC":
        out["pictures"].append({"mime": frame.mime, "type": int(frame.type), "desc": frame.desc,
                                "data": base64.b64encode(frame.data).decode()})
    elif frame.FrameID == "WXXX":
        out["frames"]["WXXX"] = {"text": frame.url, "encoding": int(frame.encoding)}
    elif frame.FrameID in ("COMM", "USLT"):
        out["frames"][frame.FrameID] = {"text": frame.text if frame.FrameID == "USLT" else frame.text[0],
                                        "encoding": int(frame.encoding), "lang": frame.lang}
    else:
        out["frames"][frame.FrameID] = {"text": str(frame.text[0]), "encoding": int(frame.encoding)}
print(json.dumps(out))
)PY";

// The script prints a bare null for a file without a tag. The brackets turn any answer into an
// array, which QJsonDocument accepts at the top level, so null comes back as a null value and
// isObject() is false. Empty output becomes an empty array, whose at(0) is undefined and no object
// either.
QJsonValue readId3(const QString& path) {
    const auto result = testsupport::run("/usr/bin/python3", {"-c", kReadId3, path});
    EXPECT_EQ(result.exitCode, 0) << result.err.constData();
    return QJsonDocument::fromJson("[" + result.out + "]").array().at(0);
}

struct Id3v1 {
    QByteArray title, artist, album, year, comment;
    int track = -1;
    int genre = -1;
};

// The 128-byte ID3v1.1 tag at the end, behind a Lyrics3 v2 block; nothing when there is none.
std::optional<Id3v1> readId3v1(const QByteArray& file) {
    // Asks for room for the 128 bytes and the 15 that end a Lyrics3 v2 block, six size digits and
    // LYRICS200. The text of that block is not looked at here; the caller checks it.
    if (file.size() < 128 + 15 || !file.right(128).startsWith("TAG"))
        return std::nullopt;
    const QByteArray tag = file.right(128);
    // Fields have a fixed width, so the padding of NULs or blanks is cut from the end: a 30-byte
    // title holding Raw Title comes back as nine bytes.
    auto text = [&](int offset, int size) {
        QByteArray field = tag.mid(offset, size);
        while (!field.isEmpty() && (field.endsWith('\0') || field.endsWith(' ')))
            field.chop(1);
        return field;
    };
    // After the three bytes of TAG come title, artist and album with 30 each and the year with 4.
    // The comment is read as 28, which leaves 125 and 126 for the track.
    Id3v1 v1{text(3, 30), text(33, 30), text(63, 30), text(93, 4), text(97, 28)};
    // A zero at 125 is the ID3v1.1 sign that 126 holds a track number; otherwise the track is -1.
    // The casts matter because QByteArray holds char: where that is signed, byte 255 would read as
    // -1, the mark for no value.
    v1.track = tag[125] == 0 ? std::uint8_t(tag[126]) : -1;
    v1.genre = std::uint8_t(tag[127]);
    return v1;
}

// A missing frame, or a tag that is null, gives an empty object at each step, so callers can test
// isEmpty() or read a default without checking first.
QJsonObject frame(const QJsonValue& tag, const char* id) {
    return tag.toObject()["frames"].toObject()[id].toObject();
}

struct TagCase {
    const char* name;
    bool unicode;
    SourceTags entry;
    const char* v1Title; // nullptr: not representable in the single-byte code page
    int v1Track, v1Genre;
};

// The tags of `source` with the list's fields replaced.
SourceTags entry(int track, const QString& trackText, const QString& title, const QString& genre,
                 const QString& source = fixture("aac_stereo_44100.m4a")) {
    // The source is really read first, so the origin and whatever else ReadSourceTags fills stay
    // as found; then eight fields are overwritten. The comment has 47 characters, more than ID3v1
    // can hold.
    TMp4Tag mp4;
    RawAacAnalysis aac;
    SourceTags e = ReadSourceTags(source, mp4, aac);
    e.track = track;
    e.trackText = trackText;
    e.title = title;
    e.artist = QStringLiteral("Test Artist");
    e.album = QStringLiteral("Test Album");
    e.year = QStringLiteral("2010");
    e.genre = genre;
    e.comment = QStringLiteral("A comment that is longer than thirty characters");
    return e;
}

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TagCase& c, std::ostream* os) {
    *os << c.name;
}

class TagTransferFull : public ::testing::TestWithParam<TagCase> {};

} // namespace

TEST_P(TagTransferFull, WritesTheEntryTheMp4FieldsAndBothCoversInOrder) {
    const TagCase& c = GetParam();
    ScratchDir dir;
    const QString out = dir.file("out.mp3");
    TestRun run;
    JobTagComponents tags;
    Mp3Conversion job{run, &c.entry, {}, kMakerUrl, tags.components()};
    job.unicodeTags = c.unicode;
    ASSERT_EQ(ConvertToMp3(job, fixture("aac_stereo_44100.m4a"), out), WriteResult::Done);
    EXPECT_TRUE(run.errors.isEmpty());

    const QJsonValue tag = readId3(out);
    ASSERT_TRUE(tag.isObject());
    EXPECT_EQ(tag["version"].toString(), "2.3");
    // ID3v2.3 marks ISO-8859-1 text with 0 and UTF-16 text with 1.
    const int encoding = c.unicode ? 1 : 0;
    // The first seven values come from the list entry, the last four from the tags of the MP4 file
    // itself.
    const std::pair<const char*, QString> expected[] = {
        {"TRCK", c.entry.trackText},
        {"TIT2", c.entry.title},
        {"TPE1", c.entry.artist},
        {"TALB", c.entry.album},
        {"TYER", c.entry.year},
        {"TCON", c.entry.genre},
        {"COMM", c.entry.comment},
        {"USLT", "First line of the song"},
        {"TPE2", "Album Artist"},
        {"TPOS", "1/2"},
        {"TBPM", "120"},
    };
    for (const auto& [id, text] : expected) {
        SCOPED_TRACE(id);
        EXPECT_EQ(frame(tag, id)["text"].toString().toStdString(), text.toStdString());
        // The default of -1 makes a missing frame fail; a default of 0 would pass for the
        // single-byte encoding.
        EXPECT_EQ(frame(tag, id)["encoding"].toInt(-1), encoding);
    }
    EXPECT_EQ(frame(tag, "WXXX")["text"].toString(), kMakerUrl);

    const QJsonArray pictures = tag["pictures"].toArray();
    ASSERT_EQ(pictures.size(), 2);
    // The order is part of the check. The fragment jp accepts both image/jpeg and image/jpg.
    const std::pair<const char*, const char*> covers[] = {{"cover1.png", "png"},
                                                          {"cover2.jpg", "jp"}};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject picture = pictures[i].toObject();
        EXPECT_TRUE(picture["mime"].toString().contains(covers[i].second));
        EXPECT_EQ(picture["type"].toInt(), 3);
        // mutagen pads the descriptions of equal pictures with blanks to tell them apart.
        EXPECT_EQ(picture["desc"].toString().trimmed(), "");
        EXPECT_TRUE(QByteArray::fromBase64(picture["data"].toString().toLatin1()) ==
                    readFile(fixture(covers[i].first)))
            << "picture " << i << " is not " << covers[i].first;
    }

    const QByteArray mp3 = readFile(out);
    const std::optional<Id3v1> v1 = readId3v1(mp3);
    ASSERT_TRUE(v1);
    if (c.v1Title) {
        EXPECT_EQ(v1->title, c.v1Title);
    }
    EXPECT_EQ(v1->artist, "Test Artist");
    EXPECT_EQ(v1->album, "Test Album");
    EXPECT_EQ(v1->year, "2010");
    // The first 28 of the 47 characters; the other two bytes of the old 30-byte field carry the
    // track number.
    EXPECT_EQ(v1->comment, "A comment that is longer tha");
    EXPECT_EQ(v1->track, c.v1Track);
    EXPECT_EQ(v1->genre, c.v1Genre);

    // The audio frames start right after the ID3v2 tag and run up to the Lyrics3 block.
    const Mp3FrameWalk walk = walkMp3Frames(mp3, id3v2Size(mp3));
    // The source has 441000 samples per channel and an MPEG-1 Layer III frame holds 1152, which
    // makes about 383 frames.
    EXPECT_GT(walk.frames.size(), 380u);
    // walk.end is where the frames stopped, so finding the block's start exactly there shows that
    // no stray bytes lie between.
    EXPECT_EQ(mp3.mid(walk.end, 11), "LYRICSBEGIN");
    EXPECT_EQ(mp3.mid(mp3.size() - 128 - 9, 9), "LYRICS200");
}

// Track 300 does not fit the single ID3v1 byte and is expected as 300 - 256 = 44, while TRCK keeps
// the full text. The genre number comes from the parentheses: (17)Rock gives 17, but plain Rock is
// expected as 12, which is Other in the ID3v1 list. The Cyrillic title has no single-byte form, so
// its ID3v1 title is not compared.
INSTANTIATE_TEST_SUITE_P(
    Entries, TagTransferFull,
    ::testing::Values(TagCase{"UnicodeTags", true, entry(3, "3/12", "Заголовок", "Rock"), nullptr,
                              3, 12},
                      TagCase{"SingleByteTagsTrack300Genre17", false,
                              entry(300, "300", "Café", "(17)Rock"), "Caf\xE9", 44, 17}),
    [](const auto& info) { return std::string(info.param.name); });

// The second conversion keeps the job and its components and swaps only the entry, so covers,
// lyrics and MP4 fields of the first file would show up if they were carried over. The job still
// holds the maker URL, yet WXXX must be absent too.
TEST(TagTransfer, ARawAacSourceGetsTheEntryOnlyAndNoPictureOfAnEarlierFile) {
    ScratchDir dir;
    TestRun run;
    JobTagComponents tags;
    RawAacAnalysis aac;
    SourceTags tagged = ReadSourceTags(fixture("aac_stereo_44100.m4a"), tags.Mp4Tag, aac);
    Mp3Conversion job{run, &tagged, {}, kMakerUrl, tags.components()};
    // The same components read and converted a file with covers and lyrics just before.
    ASSERT_EQ(ConvertToMp3(job, fixture("aac_stereo_44100.m4a"), dir.file("first.mp3")),
              WriteResult::Done);

    SourceTags raw = ReadSourceTags(fixture("raw_stereo_44100.aac"), tags.Mp4Tag, aac);
    ASSERT_EQ(raw.origin, TagOrigin::RawAac);
    raw.track = 7;
    raw.trackText = "7";
    raw.title = "Raw Title";
    raw.genre = "Jazz";
    job.sourceTags = &raw;
    const QString out = dir.file("raw.mp3");
    ASSERT_EQ(ConvertToMp3(job, fixture("raw_stereo_44100.aac"), out), WriteResult::Done);
    const QJsonValue tag = readId3(out);
    ASSERT_TRUE(tag.isObject());
    EXPECT_EQ(frame(tag, "TIT2")["text"].toString(), "Raw Title");
    EXPECT_EQ(frame(tag, "TRCK")["text"].toString(), "7");
    EXPECT_EQ(frame(tag, "TCON")["text"].toString(), "Jazz");
    EXPECT_TRUE(tag["pictures"].toArray().isEmpty());
    for (const char* id : {"USLT", "TPE2", "TPOS", "TBPM", "WXXX"})
        EXPECT_TRUE(frame(tag, id).isEmpty()) << id << " came from no source";
    const std::optional<Id3v1> v1 = readId3v1(readFile(out));
    ASSERT_TRUE(v1);
    EXPECT_EQ(v1->title, "Raw Title");
    EXPECT_EQ(v1->track, 7);
}

TEST(TagTransfer, WithoutAnEntryOrAfterAStopTheMp3HasNoTags) {
    const QString source = fixture("aac_stereo_44100.m4a");
    const SourceTags tagged = entry(3, "3/12", "Test Title", "Rock");
    struct Case {
        const char* name;
        const SourceTags* entry;
        int stopAtCheck;
        WriteResult result;
    };
    // A null entry means a complete MP3 without tags. In the other case the fifth stop check
    // answers yes, so the audio encoded until then is kept, but the entry given is not written.
    for (const Case& c : {Case{"no entry", nullptr, 0, WriteResult::Done},
                          Case{"stopped", &tagged, 5, WriteResult::Stopped}}) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const QString out = dir.file("out.mp3");
        // An earlier file at the destination is replaced, not appended to; a stop would leave
        // it as it was (tested with the other outputs in
        // tests/core/conversion/pending_output_test).
        if (c.result == WriteResult::Done) {
            ASSERT_TRUE(testsupport::writeFile(out, QByteArray(5000, 'x')));
        }
        TestRun run;
        run.stopAtCheck = c.stopAtCheck;
        JobTagComponents tags;
        Mp3Conversion job{run, c.entry, {}, kMakerUrl, tags.components()};
        ASSERT_EQ(ConvertToMp3(job, source, out), c.result);
        const QByteArray mp3 = readFile(out);
        // The walk starts at byte 0, so an ID3v2 tag in front or bytes of the earlier file would
        // upset it, and an end short of the file's size would betray a tag behind the audio.
        const Mp3FrameWalk walk = walkMp3Frames(mp3);
        EXPECT_FALSE(walk.frames.empty());
        EXPECT_EQ(walk.end, mp3.size()) << "bytes besides MP3 frames";
        // With -t mpg123 decodes the whole file without playing it, so the test needs no sound
        // device.
        EXPECT_EQ(testsupport::run("mpg123", {"-q", "-t", out}).exitCode, 0);
    }
}

TEST(TagTransfer, TheEncoderTakesTheSettingsOrTheirDefaults) {
    struct Case {
        Mp3Settings settings;
        int bitrate, rate, frameMode;
    };
    // Empty settings must give 128 kbit/s at 44100 Hz. The last number is the channel mode in the
    // MPEG frame header, where 0 is stereo and 3 is mono.
    for (const Case& c :
         {Case{{}, 128, 44100, 0}, Case{{64, 22050, Mp3Mode::Mono}, 64, 22050, 3}}) {
        ScratchDir dir;
        const QString out = dir.file("out.mp3");
        TestRun run;
        JobTagComponents tags;
        Mp3Conversion job{run, nullptr, c.settings, kMakerUrl, tags.components()};
        ASSERT_EQ(ConvertToMp3(job, fixture("alac16.m4a"), out), WriteResult::Done);
        Mp3Frame first;
        // Without an entry there is no ID3v2 tag in front, so the first frame lies at offset 0.
        ASSERT_TRUE(readMp3Frame(readFile(out), 0, &first));
        EXPECT_EQ(first.bitrate, c.bitrate);
        EXPECT_EQ(first.sampleRate, c.rate);
        EXPECT_EQ(first.mode, c.frameMode);
    }
}

// The source is reached once by its own name and once through a link. A link to some other file
// would simply be replaced, but one that leads to the source is refused. Each attempt must report
// exactly one error and leave every byte in place.
TEST(TagTransfer, ADestinationThatIsTheSourceItselfIsRefusedAndTheSourceKept) {
    ScratchDir dir;
    // An MP4 file named .mp3, listed and converted beside itself.
    const QString source = dir.file("song.mp3");
    ASSERT_TRUE(QFile::copy(fixture("alac16.m4a"), source));
    ASSERT_TRUE(QFile::link(source, dir.file("link.mp3")));
    const QByteArray original = readFile(source);
    const SourceTags tagged = entry(1, "1", "Title", "Rock", source);
    for (const QString& destination : {source, dir.file("link.mp3")}) {
        TestRun run;
        JobTagComponents tags;
        Mp3Conversion job{run, &tagged, {}, kMakerUrl, tags.components()};
        EXPECT_EQ(ConvertToMp3(job, source, destination), WriteResult::Failed);
        EXPECT_EQ(run.errors.size(), 1);
        EXPECT_TRUE(readFile(source) == original) << "the source was changed";
    }
}
