// quenby-cli's gapless MP3s: each is decoded by mpg123 and by ffmpeg, which know nothing of this
// program, and must give exactly the samples of quenby-cli's own WAV of the same input.

#include "cli_run.h"
#include "scoped_env.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using clitest::cli;
using testsupport::fixture;
using testsupport::readFile;
using testsupport::ScopedEnv;
using testsupport::ScratchDir;

namespace {

std::uint32_t be32(const QByteArray& bytes, qsizetype at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = value << 8 | std::uint8_t(bytes[at + i]);
    return value;
}

// The LAME extension's CRC, bit by bit (polynomial 0x8005, reflected).
std::uint16_t crc16(const char* data, qsizetype size) {
    unsigned crc = 0;
    for (qsizetype i = 0; i < size; ++i) {
        crc ^= std::uint8_t(data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return std::uint16_t(crc);
}

// A layer III frame's size from its header; 0 when the bytes are no frame.
qsizetype frameSize(const QByteArray& bytes, qsizetype at) {
    static const int rates[] = {44100, 48000, 32000};
    static const int kbps1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int kbps2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    if (at + 4 > bytes.size() || std::uint8_t(bytes[at]) != 0xFF ||
        (std::uint8_t(bytes[at + 1]) & 0xE6) != 0xE2)
        return 0;
    const int version = (std::uint8_t(bytes[at + 1]) >> 3) & 3;
    const int index = std::uint8_t(bytes[at + 2]) >> 4;
    const int rateIndex = (std::uint8_t(bytes[at + 2]) >> 2) & 3;
    if (version == 1 || index == 0 || index == 15 || rateIndex == 3)
        return 0;
    const int rate = rates[rateIndex] / (version == 3 ? 1 : version == 2 ? 2 : 4);
    const int kbps = (version == 3 ? kbps1 : kbps2)[index];
    return (version == 3 ? 144 : 72) * kbps * 1000 / rate +
           ((std::uint8_t(bytes[at + 2]) >> 1) & 1);
}

// Where the first frame after the ID3v2 tag starts.
qsizetype audioStart(const QByteArray& bytes) {
    if (!bytes.startsWith("ID3"))
        return 0;
    return 10 + ((bytes[6] & 0x7F) << 21 | (bytes[7] & 0x7F) << 14 | (bytes[8] & 0x7F) << 7 |
                 (bytes[9] & 0x7F));
}

// Where a frame's Xing header would start.
qsizetype xingOffset(const QByteArray& bytes, qsizetype frame) {
    const bool mpeg1 = ((std::uint8_t(bytes[frame + 1]) >> 3) & 3) == 3;
    const bool mono = (std::uint8_t(bytes[frame + 3]) >> 6) == 3;
    return frame + 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
}

// Checks the Info frame that opens the audio against the frames behind it, as a player that
// trusts it would: the counts, the encoder, the delay and padding for `samples` samples, and
// both CRCs.
void expectInfoFrame(const QString& mp3, qint64 samples, int frameSamples) {
    const QByteArray bytes = readFile(mp3);
    ASSERT_TRUE(bytes.startsWith("ID3")) << mp3.toStdString();
    const qsizetype start = audioStart(bytes);
    const qsizetype infoSize = frameSize(bytes, start);
    ASSERT_GT(infoSize, 0);
    const qsizetype xing = xingOffset(bytes, start);
    ASSERT_EQ(bytes.mid(xing, 4), "Info");
    const qsizetype lame = xing + 120;
    EXPECT_EQ(bytes.mid(lame, 9), "LAME3.100");

    qsizetype at = start + infoSize;
    std::uint32_t frames = 0;
    while (const qsizetype size = frameSize(bytes, at)) {
        at += size;
        ++frames;
    }
    EXPECT_TRUE(bytes.mid(at).isEmpty() || bytes.mid(at).startsWith("LYRICSBEGIN") ||
                bytes.mid(at).startsWith("TAG"))
        << "nothing but the end tags after the audio";
    EXPECT_EQ(be32(bytes, xing + 8), frames);
    EXPECT_EQ(be32(bytes, xing + 12), std::uint32_t(at - start));
    EXPECT_EQ(be32(bytes, lame + 28), std::uint32_t(at - start));
    const std::uint32_t delayPadding = be32(bytes, lame + 20) & 0xFFFFFF;
    const int delay = int(delayPadding >> 12);
    const int padding = int(delayPadding & 0xFFF);
    EXPECT_EQ(delay, 576);
    EXPECT_EQ(qint64(frames) * frameSamples - delay - padding, samples);
    const auto crcAt = [&](qsizetype offset) {
        return std::uint16_t(std::uint8_t(bytes[offset]) << 8 | std::uint8_t(bytes[offset + 1]));
    };
    EXPECT_EQ(crcAt(lame + 32), crc16(bytes.constData() + start + infoSize, at - start - infoSize))
        << "the music CRC";
    EXPECT_EQ(crcAt(lame + 34), crc16(bytes.constData() + start, lame + 34 - start))
        << "the Info frame's CRC";
}

// Samples per channel a decoder gives.
qint64 mpg123Samples(const QString& mp3, int channels) {
    const auto r = testsupport::run("mpg123", {"-q", "-s", mp3});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.err.isEmpty()) << "mpg123 found damage: " << r.err.constData();
    return r.out.size() / (2 * channels);
}

qint64 ffmpegSamples(const QString& file, int channels) {
    return testsupport::ffmpegDecodeS16(file).size() / (2 * channels);
}

// The samples of the input at `rate`, counted in quenby-cli's own WAV of it.
qint64 wavSamples(const ScratchDir& dir, const QString& input, int rate) {
    const QString out = dir.file("wav-" + QFileInfo(input).completeBaseName());
    EXPECT_TRUE(QDir().mkpath(out));
    const auto r = cli({"--quiet", "--format", "wav", "--output-dir", out, input});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    const QString wav = out + "/" + QFileInfo(input).completeBaseName() + ".wav";
    const auto probe =
        testsupport::run("ffprobe", {"-v", "error", "-show_entries", "stream=sample_rate,channels",
                                     "-of", "csv=p=0", wav});
    const QList<QByteArray> fields = probe.out.trimmed().split(',');
    EXPECT_EQ(fields.size(), 2);
    const int sourceRate = fields.value(0).toInt();
    const qint64 samples = ffmpegSamples(wav, fields.value(1).toInt());
    // The resampler gives the exact share of the samples for these rates' ratios.
    EXPECT_EQ(samples * rate % sourceRate, 0);
    return samples * rate / sourceRate;
}

struct Case {
    const char* name;
    const char* input;
    QStringList options;
    int rate;
    int channels;
};

} // namespace

// Each input and setting: the MP3 opens with an Info frame that tells its true length, the tags
// around it in place, and both decoders give exactly the input's samples.
TEST(CliGapless, EachSettingDecodesToTheInputsSamplesWithMpg123AndFfmpeg) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    const Case cases[] = {
        {"AAC with every tag and lyrics", "aac_stereo_44100.m4a", {}, 44100, 2},
        {"Apple Lossless", "alac16.m4a", {}, 44100, 2},
        {"resampled from 48 kHz", "stereo_48000.m4a", {}, 44100, 2},
        // At these bitrates LAME's frame cannot hold the Info frame.
        {"mono at 32 kbit/s",
         "mono_22050.m4a",
         {"--mode", "mono", "--freq", "22050", "--bitrate", "32"},
         22050,
         1},
        {"mono at 8 kbit/s",
         "mono_22050.m4a",
         {"--mode", "mono", "--freq", "8000", "--bitrate", "8"},
         8000,
         1},
        // LAME takes 22050 Hz for this bitrate.
        {"a rate LAME lowers", "alac16.m4a", {"--freq", "32000", "--bitrate", "48"}, 22050, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString input = fixture(c.input);
        const qint64 expected = wavSamples(dir, input, c.rate);
        const QString out = dir.file(QString::fromUtf8(c.name).replace(' ', '_'));
        ASSERT_TRUE(QDir().mkpath(out));
        const auto r =
            cli(c.options + QStringList{"--quiet", "--gapless", "--output-dir", out, input});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        const QString mp3 = out + "/" + QFileInfo(input).completeBaseName() + ".mp3";
        expectInfoFrame(mp3, expected, c.rate >= 32000 ? 1152 : 576);
        ASSERT_FALSE(HasFailure()) << mp3.toStdString();
        EXPECT_EQ(mpg123Samples(mp3, c.channels), expected);
        EXPECT_EQ(ffmpegSamples(mp3, c.channels), expected);
    }
}

// Without the option the stream stays bare frames, as players have always had it.
TEST(CliGapless, WithoutTheOptionNoInfoFrame) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    ASSERT_EQ(cli({"--quiet", "--output-dir", dir.path(), fixture("alac16.m4a")}).exitCode, 0);
    const QByteArray bytes = readFile(dir.file("alac16.mp3"));
    const qsizetype start = audioStart(bytes);
    ASSERT_GT(frameSize(bytes, start), 0);
    const QByteArray header = bytes.mid(xingOffset(bytes, start), 4);
    EXPECT_NE(header, "Info") << "the first frame is audio";
    EXPECT_NE(header, "Xing");
    EXPECT_GT(mpg123Samples(dir.file("alac16.mp3"), 2),
              wavSamples(dir, fixture("alac16.m4a"), 44100));
}

// A long book encoded in pieces and joined; its chapters kept in the tag; and a book split by
// chapters: the joined stream's Info frame counts the whole stream, each piece of the split book
// decodes to its chapter's samples, and the kept chapters start where the chapters are heard.
TEST(CliGapless, SegmentedChapteredAndSplitBooksDecodeExactly) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    const QString book = clitest::makeBook(dir.file("book.m4b"), 75, "alac");
    ASSERT_FALSE(HasFailure());
    const qint64 total = wavSamples(dir, book, 44100);

    const QString joined = dir.file("joined");
    ASSERT_TRUE(QDir().mkpath(joined));
    auto r = cli({"--gapless", "--segments", "3", "--chapters", "--output-dir", joined, book});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.err.contains(" in 3 segments")) << r.err.constData();
    expectInfoFrame(joined + "/book.mp3", total, 1152);
    EXPECT_EQ(mpg123Samples(joined + "/book.mp3", 2), total);
    EXPECT_EQ(ffmpegSamples(joined + "/book.mp3", 2), total);
    // The chapters as ffmpeg reads them from the MP3 are those of the book: with the delay cut,
    // a chapter's time is where it is heard.
    const auto chapters = [](const QString& file) {
        return testsupport::run("ffprobe", {"-v", "error", "-show_entries",
                                            "chapter=start_time,end_time", "-of", "csv=p=0", file})
            .out;
    };
    EXPECT_EQ(chapters(joined + "/book.mp3"), chapters(book));

    const QString split = dir.file("split");
    ASSERT_TRUE(QDir().mkpath(split));
    r = cli({"--quiet", "--gapless", "--split-chapters", "--output-dir", split, book});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QStringList pieces = QDir(split + "/book").entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(pieces.size(), 3);
    qint64 sum = 0;
    for (int i = 0; i < 3; ++i) {
        const QString piece = split + "/book/" + pieces[i];
        // The chapters start at 0, 25 and 50 s.
        const qint64 expected = i < 2 ? 25 * 44100 : total - 50 * 44100;
        expectInfoFrame(piece, expected, 1152);
        EXPECT_EQ(mpg123Samples(piece, 2), expected) << i;
        EXPECT_EQ(ffmpegSamples(piece, 2), expected) << i;
        sum += expected;
    }
    EXPECT_EQ(sum, total);
}
