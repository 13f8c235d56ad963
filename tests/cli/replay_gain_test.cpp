// quenby-cli's ReplayGain values, against FFmpeg's own loudness meter on the same inputs and read
// back with mutagen.

#include "cli_run.h"
#include "scoped_env.h"
#include "test_support.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

#include <gtest/gtest.h>

using clitest::cli;
using testsupport::fixture;
using testsupport::ScopedEnv;
using testsupport::ScratchDir;

namespace {

// FFmpeg's measure of the input: the integrated loudness (LUFS), the sample and the true peak
// (linear). `filter` goes before the meter.
struct Measure {
    double integrated = 0;
    double samplePeak = 0;
    double truePeak = 0;
};

Measure ffmpegMeasure(const QString& input, const QString& filter = {}) {
    const auto r = testsupport::run(
        "ffmpeg",
        {"-nostdin", "-hide_banner", "-nostats", "-i", input, "-af",
         filter +
             "ebur128=peak=sample+true:metadata=1,ametadata=mode=print:key=lavfi.r128.I:file=-",
         "-f", "null", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    Measure m;
    // The running integrated loudness, last printed for the whole input, with three decimals.
    const QList<QByteArray> lines = r.out.split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith("lavfi.r128.I="))
            m.integrated = line.mid(13).toDouble();
    }
    const QString err = QString::fromUtf8(r.err);
    const auto peak = [&](const char* heading) {
        const QRegularExpression re(QString::fromLatin1(heading) +
                                    R"(:\s*\n\s*Peak:\s*(-?[\d.]+|-inf) dBFS)");
        const auto match = re.match(err);
        EXPECT_TRUE(match.hasMatch()) << heading;
        return std::pow(10.0, match.captured(1).toDouble() / 20);
    };
    m.samplePeak = peak("Sample peak");
    m.truePeak = peak("True peak");
    return m;
}

// The TXXX frames of an MP3, as mutagen reads them.
QJsonObject txxx(const QString& mp3) {
    static const char* kDump = R"(
import json, sys
from mutagen.id3 import ID3
print(json.dumps({f.desc: f.text[0] for f in ID3(sys.argv[1]).getall('TXXX')}))
)";
    const auto r = testsupport::run("/usr/bin/python3", {"-c", kDump, mp3});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return QJsonDocument::fromJson(r.out).object();
}

double gainOf(const QJsonObject& tags) {
    const QString text = tags["REPLAYGAIN_TRACK_GAIN"].toString();
    EXPECT_TRUE(QRegularExpression(R"(^[+-]\d+\.\d\d dB$)").match(text).hasMatch())
        << text.toStdString();
    return text.chopped(3).toDouble();
}

// The values of one MP3 against FFmpeg's measure of its input.
void expectTrackValues(const QString& mp3, const Measure& m) {
    const QJsonObject tags = txxx(mp3);
    EXPECT_NEAR(gainOf(tags), -18 - m.integrated, 0.1) << mp3.toStdString();
    const QString peak = tags["REPLAYGAIN_TRACK_PEAK"].toString();
    EXPECT_TRUE(QRegularExpression(R"(^\d\.\d{6}$)").match(peak).hasMatch()) << peak.toStdString();
    // FFmpeg prints its peaks to a tenth of a dB.
    EXPECT_GE(peak.toDouble(), m.samplePeak * 0.99);
    EXPECT_LE(peak.toDouble(), m.truePeak * 1.01);
    EXPECT_EQ(tags["REPLAYGAIN_REFERENCE_LOUDNESS"].toString(), "-18.00 LUFS");
    for (const char* album : {"REPLAYGAIN_ALBUM_GAIN", "REPLAYGAIN_ALBUM_PEAK"})
        EXPECT_FALSE(tags.contains(album)) << album;
}

} // namespace

// Files of different loudness, encoded in one piece and in segments: each gets the gain FFmpeg
// measures, its peak, and no album values; without the option no values at all.
TEST(CliReplayGain, TrackValuesAreThoseFfmpegMeasures) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    const QString quiet = dir.file("quiet.m4a");
    const auto made = testsupport::run(
        "ffmpeg",
        {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
         "aevalsrc=0.05*sin(2*PI*220*t)*(1+sin(2*PI*0.5*t))|0.02*sin(2*PI*880*t):s=44100:d=12",
         "-c:a", "aac", quiet});
    ASSERT_EQ(made.exitCode, 0) << made.err.constData();
    const QString book = clitest::makeBook(dir.file("book.m4b"), 75, "alac");
    ASSERT_FALSE(HasFailure());

    const QString inputs[] = {fixture("aac_stereo_44100.m4a"), fixture("stereo_48000.m4a"), quiet};
    const QString out = dir.file("track");
    ASSERT_TRUE(QDir().mkpath(out));
    QStringList args{"--quiet", "--replaygain", "track", "--output-dir", out};
    for (const QString& input : inputs)
        args << input;
    ASSERT_EQ(cli(args).exitCode, 0);
    for (const QString& input : inputs)
        expectTrackValues(out + "/" + QFileInfo(input).completeBaseName() + ".mp3",
                          ffmpegMeasure(input));

    auto r = cli({"--replaygain", "track", "--segments", "3", "--output-dir", out, book});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.err.contains(" in 3 segments")) << r.err.constData();
    expectTrackValues(out + "/book.mp3", ffmpegMeasure(book));

    const QString off = dir.file("off");
    ASSERT_TRUE(QDir().mkpath(off));
    ASSERT_EQ(cli({"--quiet", "--output-dir", off, inputs[0]}).exitCode, 0);
    for (const QString& key : txxx(off + "/aac_stereo_44100.mp3").keys())
        EXPECT_FALSE(key.startsWith("REPLAYGAIN")) << key.toStdString();
}

// A book split by chapters: each piece gets the values of its chapter's audio.
TEST(CliReplayGain, EachPieceOfASplitBookGetsItsChaptersValues) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    const QString book = clitest::makeBook(dir.file("book.m4b"), 30, "aac");
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(cli({"--quiet", "--replaygain", "track", "--split-chapters", "--output-dir",
                   dir.path(), book})
                  .exitCode,
              0);
    const QStringList pieces = QDir(dir.file("book")).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(pieces.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // The chapters start every 10 s.
        const QString trim = QStringLiteral("atrim=start_sample=%1:end_sample=%2,")
                                 .arg(i * 441000)
                                 .arg((i + 1) * 441000);
        expectTrackValues(dir.file("book/" + pieces[i]), ffmpegMeasure(book, trim));
    }
}
