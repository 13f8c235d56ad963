// What of an input's tags and pictures reaches the MP3, read back by readers of their own
// (mutagen, ExifTool), with every tag (--tags all, the default) and with the list's fields only
// (--tags list).

#include "cli_run.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using clitest::cli;
using testsupport::fixture;
using testsupport::readFile;
using testsupport::ScratchDir;

namespace {

// Writes the MP4 items with mutagen, a writer of its own: "rich" adds every kind of item a
// tagger writes (the input already holds title to tempo, composer, copyright, two covers);
// "plain" takes away all but the list's fields, lyrics, album artist, disc and tempo.
constexpr const char* kWriteMp4 = R"PY(
import sys
from mutagen.mp4 import MP4, MP4FreeForm
path, kind = sys.argv[1], sys.argv[2]
m = MP4(path)
if kind == "plain":
    for key in ("\xa9wrt", "cprt"):
        m.pop(key, None)
else:
    m.update({"\xa9grp": ["Grouping"], "cpil": True, "soar": ["Artist, The"],
              "sonm": ["Title, The"], "soal": ["Album, The"], "soaa": ["Album Artist, The"],
              "soco": ["Composer, The"], "\xa9wrk": ["The Work"], "\xa9mvn": ["Allegro"],
              "\xa9mvi": [2], "\xa9mvc": [4], "\xa9too": ["Some Encoder 1.0"]})
    free = {"MusicBrainz Track Id": ["7a1b2c3d-0000-4000-8000-000000000001"],
            "MusicBrainz Album Id": ["7a1b2c3d-0000-4000-8000-000000000002"],
            "ISRC": ["GBAYE0000001"], "LABEL": ["A Label"], "MEDIA": ["CD"],
            "LYRICIST": ["A Lyricist"], "CONDUCTOR": ["A Conductor"], "REMIXER": ["A Remixer"],
            "SUBTITLE": ["A Subtitle"], "LANGUAGE": ["deu"], "initialkey": ["Am"],
            "ARTISTS": ["First", "Second"], "ASIN": ["B000000001"], "MOOD": ["Grüblerisch"],
            "CATALOGNUMBER": ["CAT-1"], "REPLAYGAIN_TRACK_GAIN": ["-6.50 dB"],
            "iTunSMPB": [" 00000000 00000840 000001C0"], "iTunNORM": [" 0000021A"],
            "Encoding Params": ["vers"], "EMPTY": [""]}
    for name, values in free.items():
        m["----:com.apple.iTunes:" + name] = [MP4FreeForm(v.encode()) for v in values]
m.save()
)PY";

// Appends an APE tag in front of an ID3v1 tag, as a raw AAC stream carries them at its end.
constexpr const char* kWriteApe = R"PY(
import sys
from mutagen.apev2 import APEv2
tag = APEv2()
tag.update({"Title": "Raw", "Composer": "Raw Composer", "Copyright": "Raw Copyright",
            "OrigArtist": "Raw Original"})
tag.save(sys.argv[1])
with open(sys.argv[1], "ab") as f:
    f.write(b"TAG" + b"V1 Title".ljust(30, b"\0") + bytes(95))
)PY";

// Every frame of the ID3v2 tag by mutagen's key ("TCOM", "TXXX:WORK", "UFID:owner"): its
// text (values joined by "/") or data, and its text encoding; the pictures in order.
constexpr const char* kReadId3 = R"PY(
import base64, json, sys
from mutagen.id3 import ID3
tag = ID3(sys.argv[1], translate=False, load_v1=False)
frames, pictures = {}, []
for frame in tag.values():
    if frame.FrameID == "APIC":
        pictures.append({"mime": frame.mime, "type": int(frame.type),
                         "data": base64.b64encode(frame.data).decode()})
    elif frame.FrameID == "UFID":
        frames[frame.HashKey] = {"text": frame.data.decode()}
    elif hasattr(frame, "text") and frame.FrameID not in ("COMM", "USLT"):
        frames[frame.HashKey] = {"text": "/".join(str(t) for t in frame.text),
                                 "encoding": int(frame.encoding)}
print(json.dumps({"version": tag.version[1], "frames": frames, "pictures": pictures}))
)PY";

QString made(const QString& fixtureName, const QString& path, const char* script,
             const QStringList& args) {
    EXPECT_TRUE(QFile::copy(fixture(fixtureName), path));
    const auto r = testsupport::run("/usr/bin/python3", QStringList{"-c", script, path} + args);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return path;
}

QJsonObject readId3(const QString& path) {
    const auto r = testsupport::run("/usr/bin/python3", {"-c", kReadId3, path});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return QJsonDocument::fromJson(r.out).object();
}

// Converts `input` into `folder` with the options; the MP3's path.
QString convert(const QString& input, const QString& folder, const QStringList& options) {
    EXPECT_TRUE(QDir().mkpath(folder));
    const auto r =
        cli(QStringList{"--quiet", "--output-dir", folder} + options + QStringList{input});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return QDir(folder).filePath(QFileInfo(input).completeBaseName() + ".mp3");
}

// The ID3v2 tag's frames without its header and padding, and what follows the tag.
struct Mp3Parts {
    QByteArray frames, rest;
};
Mp3Parts parts(const QByteArray& mp3) {
    if (!mp3.startsWith("ID3"))
        return {{}, mp3};
    const qsizetype body = (qsizetype(mp3[6]) << 21) | (qsizetype(mp3[7]) << 14) |
                           (qsizetype(mp3[8]) << 7) | qsizetype(mp3[9]);
    qsizetype pos = 10;
    while (pos + 10 <= 10 + body && mp3[pos] != '\0') {
        const quint32 size = (quint32(quint8(mp3[pos + 4])) << 24) |
                             (quint32(quint8(mp3[pos + 5])) << 16) |
                             (quint32(quint8(mp3[pos + 6])) << 8) | quint32(quint8(mp3[pos + 7]));
        pos += 10 + qsizetype(size);
    }
    return {mp3.mid(10, pos - 10), mp3.mid(10 + body)};
}

} // namespace

TEST(CliTags, EveryItemArrivesInTheFrameTaggersReadInTheChosenEncoding) {
    ScratchDir dir;
    const QString rich = made("aac_stereo_44100.m4a", dir.file("rich.m4a"), kWriteMp4, {"rich"});
    const QString raw = made("raw_stereo_44100.aac", dir.file("raw.aac"), kWriteApe, {});
    const std::pair<const char*, const char*> mp4Frames[] = {
        {"TCOM", "Test Composer"},
        {"TIT1", "Grouping"},
        {"TCOP", "(c) Test"},
        {"TCMP", "1"},
        {"TSOP", "Artist, The"},
        {"TSOT", "Title, The"},
        {"TSOA", "Album, The"},
        {"TSO2", "Album Artist, The"},
        {"TSOC", "Composer, The"},
        {"TXXX:WORK", "The Work"},
        {"MVNM", "Allegro"},
        {"MVIN", "2/4"},
        {"UFID:http://musicbrainz.org", "7a1b2c3d-0000-4000-8000-000000000001"},
        {"TSRC", "GBAYE0000001"},
        {"TPUB", "A Label"},
        {"TMED", "CD"},
        {"TEXT", "A Lyricist"},
        {"TPE3", "A Conductor"},
        {"TPE4", "A Remixer"},
        {"TIT3", "A Subtitle"},
        {"TLAN", "deu"},
        {"TKEY", "Am"},
        {"TXXX:MusicBrainz Album Id", "7a1b2c3d-0000-4000-8000-000000000002"},
        {"TXXX:ARTISTS", "First/Second"},
        {"TXXX:ASIN", "B000000001"},
        {"TXXX:MOOD", "Grüblerisch"},
        {"TXXX:CATALOGNUMBER", "CAT-1"},
        {"TXXX:REPLAYGAIN_TRACK_GAIN", "-6.50 dB"},
        // The list's fields and the MP4 fields of before.
        {"TRCK", "3/12"},
        {"TIT2", "Test Title"},
        {"TPE2", "Album Artist"},
        {"TPE1", "Test Artist"},
        {"TALB", "Test Album"},
        {"TYER", "2010"},
        {"TPOS", "1/2"},
        {"TCON", "Rock"},
        {"TBPM", "120"},
    };
    const std::pair<const char*, const char*> apeFrames[] = {
        {"TIT2", "Raw"},
        {"TCOM", "Raw Composer"},
        {"TCOP", "Raw Copyright"},
        {"TOPE", "Raw Original"},
    };
    // What describes the source's stream, and what is empty, is not copied.
    const char* const absent[] = {"TXXX:iTunSMPB", "TXXX:iTunNORM", "TXXX:Encoding Params",
                                  "TXXX:EMPTY",    "TENC",          "TSSE"};
    for (const auto& [option, encoding] : {std::pair{"--unicode-tags", 1}, {"--ansi-tags", 0}}) {
        SCOPED_TRACE(option);
        const QString folder = dir.file(option);
        const QJsonObject tag = readId3(convert(rich, folder, {option}));
        EXPECT_EQ(tag["version"].toInt(), 3);
        const QJsonObject frames = tag["frames"].toObject();
        for (const auto& [key, text] : mp4Frames) {
            SCOPED_TRACE(key);
            const QJsonObject frame = frames[key].toObject();
            EXPECT_EQ(frame["text"].toString().toStdString(), text);
            if (frame.contains("encoding")) {
                EXPECT_EQ(frame["encoding"].toInt(), encoding);
            }
        }
        for (const char* key : absent)
            EXPECT_FALSE(frames.contains(key)) << key;
        // Nothing besides the table: no item in two frames.
        EXPECT_EQ(frames.size(), qsizetype(std::size(mp4Frames)))
            << QJsonDocument(frames).toJson().constData();

        const QJsonObject fromApe = readId3(convert(raw, folder, {option}))["frames"].toObject();
        for (const auto& [key, text] : apeFrames)
            EXPECT_EQ(fromApe[key]["text"].toString().toStdString(), text) << key;
    }
}

TEST(CliTags, TheListsFormLeavesEveryOtherItemOutAndKeepsTheBytesOfTheFramesBeforeThem) {
    ScratchDir dir;
    const QString rich = made("aac_stereo_44100.m4a", dir.file("rich.m4a"), kWriteMp4, {"rich"});
    const QString plain = made("aac_stereo_44100.m4a", dir.file("plain.m4a"), kWriteMp4, {"plain"});
    const QByteArray richAll = readFile(convert(rich, dir.file("rich-all"), {}));
    const QByteArray richList = readFile(convert(rich, dir.file("rich-list"), {"--tags", "list"}));
    const QByteArray plainAll = readFile(convert(plain, dir.file("plain-all"), {"--tags=all"}));
    const QByteArray plainList =
        readFile(convert(plain, dir.file("plain-list"), {"--tags", "list"}));
    ASSERT_FALSE(richList.isEmpty());
    // An input holding only what the list form writes gives the same file either way, and
    // the list form of a richer input is that file.
    EXPECT_TRUE(plainAll == plainList);
    EXPECT_TRUE(richList == plainList);
    // With every tag, the list form's frames come first, byte for byte, the others after them;
    // the audio, the Lyrics3 block and the ID3v1 tag stay as they were.
    const Mp3Parts all = parts(richAll), list = parts(richList);
    EXPECT_GT(all.frames.size(), list.frames.size());
    EXPECT_TRUE(all.frames.startsWith(list.frames));
    EXPECT_TRUE(all.rest == list.rest);
}

TEST(CliTags, AnInputWithoutTagsGetsTheSameFileEitherWay) {
    ScratchDir dir;
    const QString none = dir.file("none.m4a");
    const auto madeNone = testsupport::run(
        "ffmpeg", {"-nostdin", "-loglevel", "error", "-i", fixture("mono_22050.m4a"),
                   "-map_metadata", "-1", "-c", "copy", "-fflags", "+bitexact", none});
    ASSERT_EQ(madeNone.exitCode, 0) << madeNone.err.constData();
    const QByteArray all = readFile(convert(none, dir.file("all"), {}));
    ASSERT_FALSE(all.isEmpty());
    EXPECT_TRUE(all == readFile(convert(none, dir.file("list"), {"--tags", "list"})));
}

TEST(CliTags, ASecondReaderSeesTheSortNamesAndTheCompilationFlag) {
    ScratchDir dir;
    const QString rich = made("aac_stereo_44100.m4a", dir.file("rich.m4a"), kWriteMp4, {"rich"});
    const QString mp3 = convert(rich, dir.file("out"), {});
    const auto r = testsupport::run("exiftool", {"-j", "-PerformerSortOrder", "-TitleSortOrder",
                                                 "-AlbumSortOrder", "-AlbumArtistSortOrder",
                                                 "-ComposerSortOrder", "-Compilation", mp3});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QJsonObject seen = QJsonDocument::fromJson(r.out).array().at(0).toObject();
    const std::pair<const char*, const char*> expected[] = {
        {"PerformerSortOrder", "Artist, The"},  {"TitleSortOrder", "Title, The"},
        {"AlbumSortOrder", "Album, The"},       {"AlbumArtistSortOrder", "Album Artist, The"},
        {"ComposerSortOrder", "Composer, The"}, {"Compilation", "Yes"},
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(seen[name].toString().toStdString(), value) << name;
}

TEST(CliPictures, EveryMp4InputGivesItsPicturesInOrderWhateverItsName) {
    ScratchDir dir;
    const QString in = dir.file("in");
    ASSERT_TRUE(QDir().mkpath(in));
    const char* const names[] = {"a.m4a", "b.m4b", "c.mp4", "d.3gp", "e.aac"};
    for (const char* name : names)
        ASSERT_TRUE(QFile::copy(fixture("aac_stereo_44100.m4a"), QDir(in).filePath(name)));
    const QString out = dir.file("out");
    ASSERT_TRUE(QDir().mkpath(out));
    const auto r = cli({"--quiet", "--flat", "--output-dir", out, in});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const std::pair<const char*, const char*> covers[] = {{"cover1.png", "image/png"},
                                                          {"cover2.jpg", "image/jpg"}};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const QJsonArray pictures =
            readId3(QDir(out).filePath(QFileInfo(name).completeBaseName() + ".mp3"))["pictures"]
                .toArray();
        ASSERT_EQ(pictures.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const QJsonObject picture = pictures[i].toObject();
            EXPECT_EQ(picture["mime"].toString(), covers[i].second);
            EXPECT_EQ(picture["type"].toInt(), 3);
            EXPECT_TRUE(QByteArray::fromBase64(picture["data"].toString().toLatin1()) ==
                        readFile(fixture(covers[i].first)))
                << "picture " << i << " is not " << covers[i].first;
        }
    }
}
