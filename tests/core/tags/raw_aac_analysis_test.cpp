/*
 * Checks what RawAacAnalysis finds in raw AAC files: stream format, frame count, bitrate, duration
 * and the tags around the audio. Real files are compared with ffprobe; the other streams are
 * mostly built here, bit by bit for the headers and byte by byte for the tags, so each expected
 * number can be worked out by hand. Analysed writes such bytes to a scratch file and runs the
 * analysis in its constructor, so results are ready as soon as it exists.
 */
#include "tag_test_support.h"

#include "core/audio/adts_scan.h"
#include "core/tags/raw_aac_analysis.h"
#include "core/util/codepage.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

using testsupport::fixture;
using testsupport::readFile;
using testsupport::ScratchDir;
using testsupport::writeFile;

namespace {

// Packs fields with the highest bit first, across byte borders, as AAC headers need. After
// put(0xFFF, 12) the bytes are FF F0, and the next bit goes into bit 3 of the second byte. Unused
// bits at the end stay zero.
class BitWriter {
public:
    void put(quint32 value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            // A fresh zero byte must exist before the OR below, which only ever sets bits in the
            // last byte.
            if (used_ % 8 == 0)
                bytes_.append('\0');
            if ((value >> i) & 1)
                bytes_[bytes_.size() - 1] = char(bytes_.back() | (0x80 >> (used_ % 8)));
            ++used_;
        }
    }
    QByteArray bytes() const { return bytes_; }

private:
    QByteArray bytes_;
    // Count of bits written so far; modulo 8 it gives the position inside the last byte.
    int used_ = 0;
};

// One ADTS frame of the given total length (header plus zero payload).
QByteArray adtsFrame(int length, int rateIndex = 4, int channels = 2, bool variable = true,
                     int mpeg2 = 0, int profile = 1) {
    // The fields below add up to 56 bits, the 7 bytes of a header without a checksum.
    BitWriter w;
    w.put(0xFFF, 12);
    w.put(mpeg2, 1);
    w.put(0, 2);
    w.put(1, 1); // no CRC
    w.put(profile, 2);
    // An index into the standard rate table: 4 is 44100 Hz, 3 is 48000 Hz.
    w.put(rateIndex, 4);
    w.put(0, 1);
    w.put(channels, 3);
    w.put(0, 4);
    // The length includes the header and has 13 bits, so it must lie between 7 and 8191.
    w.put(length, 13);
    // A buffer fullness of all ones marks a variable rate; any other value counts as constant.
    w.put(variable ? 0x7FF : 0x123, 11);
    w.put(0, 2);
    return w.bytes() + QByteArray(length - 7, '\0');
}

QByteArray adtsStream(const QList<int>& lengths, bool variable = true) {
    QByteArray out;
    for (int length : lengths)
        out += adtsFrame(length, 4, 2, variable);
    return out;
}

QByteArray id3v1Block(const QByteArray& title, char genre, char track = 0) {
    QByteArray block("TAG");
    // leftJustified pads but does not cut, so a title must stay within 30 bytes for the block to
    // be 128 long.
    block += title.leftJustified(30, '\0') + QByteArray(30 + 30 + 4 + 28, '\0');
    // A zero here followed by a nonzero byte is how ID3v1.1 marks a track number.
    block += '\0';
    block += track;
    block += genre;
    return block;
}

QByteArray apeItem(const QByteArray& key, const QByteArray& value) {
    QByteArray out;
    const quint32 n = quint32(value.size());
    // The value size, lowest byte first, then four flag bytes, the key, a zero and the value
    // without a terminator.
    out.append(char(n)).append(char(n >> 8)).append(char(n >> 16)).append(char(n >> 24));
    out.append(QByteArray(4, '\0'));
    return out + key + '\0' + value;
}

QByteArray apeTag(const QList<QByteArray>& items, quint32 version = 2000) {
    QByteArray body;
    for (const QByteArray& item : items)
        body += item;
    auto le = [](quint32 v) {
        const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        return QByteArray(b, 4);
    };
    QByteArray footer("APETAGEX");
    // The size field counts the items and this 32-byte footer. No header is written in front, and
    // the zero flags say so.
    footer += le(version) + le(quint32(body.size() + 32)) + le(quint32(items.size())) + le(0) +
              QByteArray(8, '\0');
    return body + footer;
}

// The directory is declared before the analysis, so it is destroyed after it.
struct Analysed {
    ScratchDir dir;
    RawAacAnalysis aac;
    explicit Analysed(const QByteArray& bytes) {
        writeFile(dir.file("t.aac"), bytes);
        aac.setFilename(dir.file("t.aac"));
    }
};

} // namespace

TEST(AacAnalysis, RealAdtsFilesFromFfmpeg) {
    const struct {
        const char* file;
        int rate;
        const char* mode;
    } cases[] = {
        {"raw_stereo_44100.aac", 44100, "Stereo"},
        {"raw_mono_22050.aac", 22050, "Mono"},
        {"raw_vbr_48000.aac", 48000, "Stereo"},
    };
    for (const auto& c : cases) {
        const QString path = testsupport::fixture(c.file);
        const auto probe = testsupport::run(
            "ffprobe", {"-v", "error", "-count_packets", "-select_streams", "a:0", "-show_entries",
                        "stream=sample_rate,channels,nb_read_packets", "-of", "json", path});
        ASSERT_EQ(probe.exitCode, 0) << probe.err.constData();
        const QJsonObject stream =
            QJsonDocument::fromJson(probe.out).object()["streams"].toArray()[0].toObject();
        // ffprobe prints these numbers as JSON strings, so toInt() on the value itself would give
        // 0.
        const int packets = stream["nb_read_packets"].toString().toInt();
        ASSERT_GT(packets, 10);

        RawAacAnalysis aac;
        aac.setFilename(path);
        SCOPED_TRACE(c.file);
        EXPECT_TRUE(aac.Valid());
        EXPECT_EQ(aac.Frequency(), stream["sample_rate"].toString().toInt());
        EXPECT_EQ(aac.Frequency(), c.rate);
        EXPECT_EQ(aac.ChannelMode(), c.mode);
        EXPECT_EQ(aac.AACVersion(), "MPEG-4 AAC LC");
        EXPECT_EQ(aac.frames(), std::min(packets, 1000));
        const double size = double(aac.FileLength());
        // Each frame carries 1024 samples, so the frames last frames * 1024 / rate seconds, and
        // the file's bits are divided by that time.
        const double bps = std::nearbyint(size * 8 / 1024 / aac.frames() * c.rate);
        EXPECT_EQ(aac.Bitrate(), int(std::nearbyint(bps / 1000)));
        EXPECT_DOUBLE_EQ(aac.DurationInSeconds(), size * 8 / bps);
        // The whole stream is scanned here, so the duration is the frames' own.
        EXPECT_NEAR(aac.DurationInSeconds(), packets * 1024.0 / c.rate, 0.01);
    }
}

TEST(AacAnalysis, ConstantRateStopsAfterTheFirstFrame) {
    Analysed a(adtsStream({400, 400, 400}, false));
    EXPECT_EQ(a.aac.frames(), 1);
    // 400 * 8 * 44100 / 1024 is 137812.5 bit/s, which gives 138 kbit/s from one frame; the
    // duration then comes from all 1200 bytes.
    EXPECT_EQ(a.aac.Bitrate(), int(std::nearbyint(400.0 * 8 * 44100 / 1024 / 1000)));
    EXPECT_DOUBLE_EQ(a.aac.DurationInSeconds(),
                     1200.0 * 8 / std::nearbyint(400.0 * 8 * 44100 / 1024));
}

TEST(AacAnalysis, VariableRateAveragesAtMostAThousandFrames) {
    QList<int> lengths;
    for (int i = 0; i < 2000; ++i)
        lengths.append(i < 1000 ? 300 : 600);
    Analysed a(adtsStream(lengths));
    EXPECT_EQ(a.aac.frames(), 1000);
    // The first thousand frames give 103 kbit/s; averaging all 2000 would give 155.
    EXPECT_EQ(a.aac.Bitrate(), int(std::nearbyint(300.0 * 8 * 44100 / 1024 / 1000)));

    // Ten frames and an ID3v1 block: the failed sync at the block counts as the 11th position.
    Analysed b(adtsStream(QList<int>(10, 300)) + id3v1Block("v1", 1));
    EXPECT_EQ(b.aac.frames(), 11);
    // 3000 bytes over 11 positions give 94 kbit/s, where 10 would give 103. The 128 tag bytes are
    // not part of the sum.
    EXPECT_EQ(b.aac.Bitrate(), int(std::nearbyint(3000.0 * 8 / 1024 / 11 * 44100 / 1000)));
    EXPECT_EQ(b.aac.Title(), "v1");
}

TEST(AacAnalysis, UnknownHeadersAndRates) {
    // No sync word and no ADIF mark: the file still counts as valid, with every stream value zero
    // or unknown.
    Analysed none(QByteArray("\xFF\x00", 2) + QByteArray(100, 'x'));
    EXPECT_TRUE(none.aac.Valid());
    EXPECT_EQ(none.aac.Bitrate(), 0);
    EXPECT_EQ(none.aac.DurationInSeconds(), 0);
    EXPECT_EQ(none.aac.AACVersion(), "Unknown Unknown");
    EXPECT_EQ(none.aac.ChannelMode(), "Unknown");
    EXPECT_EQ(none.aac.frames(), 0);

    // Rate index 13 has no rate in the table, so frequency, bitrate and duration must all stay 0.
    Analysed badRate(adtsFrame(300, 13) + adtsFrame(300, 13));
    EXPECT_EQ(badRate.aac.Frequency(), 0);
    EXPECT_EQ(badRate.aac.Bitrate(), 0);
    EXPECT_EQ(badRate.aac.DurationInSeconds(), 0);

    Analysed mpeg2(adtsFrame(200, 3, 1, false, 1, 0));
    EXPECT_EQ(mpeg2.aac.AACVersion(), "MPEG-2 AAC Main");
    EXPECT_EQ(mpeg2.aac.ChannelMode(), "Mono");
    EXPECT_EQ(mpeg2.aac.Frequency(), 48000);

    RawAacAnalysis missing;
    missing.setFilename("/nonexistent/x.aac");
    EXPECT_FALSE(missing.Valid());
}

TEST(AacAnalysis, AdifHeaderAfterAnId3v2Tag) {
    BitWriter w;
    for (char c : QByteArray("ADIF"))
        w.put(quint8(c), 8);
    w.put(0, 1);      // no copyright id
    w.put(0, 2);      // original, home
    w.put(0, 1);      // constant rate
    w.put(96000, 23); // bit/s
    w.put(0, 4);      // one program config element
    w.put(0, 20);     // buffer fullness
    w.put(0, 4);      // element tag
    w.put(1, 2);      // LC
    w.put(7, 4);      // 22050 Hz
    w.put(1, 4);      // front
    w.put(1, 4);      // side
    w.put(0, 4);      // back
    w.put(0, 2);      // LFE
    // 107 header bits fill 14 bytes, so the stream is 5014 bytes long.
    const QByteArray stream = w.bytes() + QByteArray(5000, '\0');
    const QByteArray id3 = tagtest::tagV2(3, tagtest::frameV3("TIT2", QByteArray("\0x", 2)), 90);
    Analysed a(id3 + stream);
    EXPECT_EQ(a.aac.id3v2(), id3.size());
    EXPECT_EQ(a.aac.AACVersion(), "MPEG-4 AAC LC");
    EXPECT_EQ(a.aac.Frequency(), 22050);
    // One front and one side element with nothing else make two channels.
    EXPECT_EQ(a.aac.ChannelMode(), "Stereo");
    EXPECT_EQ(a.aac.Bitrate(), 96);
    // 5014 * 8 / 96000 is about 0.418 s; the ID3v2 tag in front is left out of the size.
    EXPECT_DOUBLE_EQ(a.aac.DurationInSeconds(), stream.size() * 8 / 96000.0);
    EXPECT_EQ(a.aac.frames(), 0);
}

TEST(AacAnalysis, DurationTextAndSetters) {
    Analysed a(adtsStream(QList<int>(3, 300)));
    a.aac.setTitle("  \t Name \n");
    a.aac.setGenreID(180);
    EXPECT_EQ(a.aac.Title(), "Name");
    // 180 is outside the accepted genre range and becomes 12, as the byte 200 does in the next
    // test.
    EXPECT_EQ(a.aac.GenreID(), 12);
    // Three frames last about 0.07 s, so the text shows zero seconds.
    EXPECT_EQ(a.aac.Duration(), "00:00:00");
}

TEST(AacApe, ItemsAndTheirRules) {
    // Needed for the version 1 title further down and reset on the last line. An ASSERT added in
    // between could return early and leave the page set.
    codepage::setLegacyCodePage("windows-1252");
    const QByteArray audio = adtsStream(QList<int>(5, 300));
    const QByteArray v1 = id3v1Block("v1 title", char(200), 4);

    Analysed noApe(audio + v1);
    EXPECT_EQ(noApe.aac.Title(), "v1 title");
    EXPECT_EQ(noApe.aac.GenreID(), 12);
    EXPECT_EQ(noApe.aac.Track(), 4);
    EXPECT_EQ(noApe.aac.id3v1(), 128);
    EXPECT_TRUE(noApe.aac.ValidTag()); // the footer read itself succeeded
    EXPECT_EQ(noApe.aac.Version(), 0);

    // Keys match without regard to case or outer spaces, and a repeated key takes the last value.
    // The Comment is 100001 bytes, of which 100001 % 100000 = 1 is read, yet the reader must still
    // skip the full size to reach Album.
    const QByteArray tag =
        apeTag({apeItem("ARTIST", "Who"), apeItem(" genre ", "jazz"), apeItem("Track", "7/12"),
                apeItem("Artist", "Later wins"), apeItem("Comment", QByteArray(100001, 'c')),
                apeItem("Album", "After the long one")});
    Analysed withApe(audio + tag + v1);
    EXPECT_TRUE(withApe.aac.ValidTag());
    EXPECT_EQ(withApe.aac.Version(), 2000);
    EXPECT_EQ(withApe.aac.Title(), ""); // no Title item: the ID3v1 title is gone
    EXPECT_EQ(withApe.aac.Artist(), "Later wins");
    EXPECT_EQ(withApe.aac.GenreID(), 8);
    EXPECT_EQ(withApe.aac.Track(), 7);
    EXPECT_EQ(withApe.aac.Comment(), "c"); // only value size modulo 100000 is read
    EXPECT_EQ(withApe.aac.Album(), "After the long one");
    EXPECT_TRUE(withApe.aac.Valid());

    // The same tag without an ID3v1 block behind it is not read.
    Analysed bare(audio + tag);
    EXPECT_FALSE(bare.aac.ValidTag());
    EXPECT_EQ(bare.aac.Artist(), "");

    // The number ends at the first non-digit and is kept in one byte, so 300 becomes 300 - 256 =
    // 44. The ID3v1 block holds track 4, so a 0 shows that the APE item replaced it.
    const struct {
        QByteArray track;
        int expected;
    } tracks[] = {{"7/12", 7}, {"abc", 0}, {"300", 44}, {"", 0}};
    for (const auto& t : tracks) {
        Analysed a(audio + apeTag({apeItem("Track", t.track)}) + v1);
        EXPECT_EQ(a.aac.Track(), t.expected) << t.track.constData();
    }

    // Version 1 values are single-byte text; version 2 values are UTF-8 and stop at a broken
    // sequence.
    Analysed old(audio + apeTag({apeItem("Title", "Caf\xE9")}, 1000) + v1);
    EXPECT_EQ(old.aac.Title(), QString::fromUtf8("Caf\xC3\xA9"));
    // D0 opens a two-byte sequence, but a space follows, so the text ends just before it.
    Analysed broken(audio + apeTag({apeItem("Title", "Caf\xC3\xA9 \xD0 x")}) + v1);
    EXPECT_EQ(broken.aac.Title(), QString::fromUtf8("Caf\xC3\xA9 "));
    codepage::setLegacyCodePage({});
}

// The analysis and the decoder's frame counter find the audio at the same place: behind an
// ID3v2.4 tag's footer too.
TEST(AacAnalysis, AnId3v24FooterBelongsToTheTagForTheAnalysisAndTheFrameCounter) {
    QByteArray tag = tagtest::tagV2(4, tagtest::frameV3("TIT2", QByteArray("\0x", 2)));
    // Byte 5 holds the header flags, and this bit announces a footer. It has to be set before the
    // copy below, because the footer repeats the header's ten bytes apart from the "3DI" mark.
    tag[5] = char(0x10);
    QByteArray footer = tag.left(10);
    footer.replace(0, 3, "3DI");
    const QByteArray stream = readFile(fixture("raw_stereo_44100.aac"));
    ASSERT_FALSE(stream.isEmpty());
    Analysed a(tag + footer + stream);
    // The size stored in the header does not count the footer, so its ten bytes must be added to
    // find the audio.
    EXPECT_EQ(a.aac.id3v2(), tag.size() + 10);
    EXPECT_EQ(a.aac.Frequency(), 44100);

    QByteArray bytes = tag + footer + stream;
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    // Equal counts with and without the tag show that the counter skips the footer too.
    EXPECT_EQ(audio::countAdtsFrames(buffer).frames,
              audio::countAdtsFrames(fixture("raw_stereo_44100.aac")).frames);
}
