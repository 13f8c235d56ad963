// quenby-cli's ReplayGain values, against FFmpeg's own loudness meter on the same inputs and read
// back with mutagen.

#include "cli_run.h"
#include "scoped_env.h"
#include "test_support.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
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

// Several inputs are measured as heard one after another.
Measure ffmpegMeasure(const QStringList& inputs, QString filter = {}) {
    QStringList args{"-nostdin", "-hide_banner", "-nostats"};
    for (const QString& input : inputs)
        args << "-i" << input;
    if (inputs.size() > 1) {
        QString joined;
        for (int i = 0; i < inputs.size(); ++i)
            joined += QStringLiteral("[%1:a]").arg(i);
        filter = joined + QStringLiteral("concat=n=%1:v=0:a=1,").arg(inputs.size()) + filter;
    }
    args << (inputs.size() > 1 ? "-filter_complex" : "-af")
         << filter + "ebur128=peak=sample+true:metadata=1,ametadata=mode=print:key=lavfi.r128.I:"
                     "file=-"
         << "-f"
         << "null"
         << "-";
    const auto r = testsupport::run("ffmpeg", args);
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

double gainOf(const QJsonObject& tags, const char* key = "REPLAYGAIN_TRACK_GAIN") {
    const QString text = tags[key].toString();
    EXPECT_TRUE(QRegularExpression(R"(^[+-]\d+\.\d\d dB$)").match(text).hasMatch())
        << text.toStdString();
    return text.chopped(3).toDouble();
}

// The values of one MP3 against FFmpeg's measure of its input; with `album`, its album values
// are not looked at, else it has none.
void expectTrackValues(const QString& mp3, const Measure& m, bool album = false) {
    const QJsonObject tags = txxx(mp3);
    EXPECT_NEAR(gainOf(tags), -18 - m.integrated, 0.1) << mp3.toStdString();
    const QString peak = tags["REPLAYGAIN_TRACK_PEAK"].toString();
    EXPECT_TRUE(QRegularExpression(R"(^\d\.\d{6}$)").match(peak).hasMatch()) << peak.toStdString();
    // FFmpeg prints its peaks to a tenth of a dB.
    EXPECT_GE(peak.toDouble(), m.samplePeak * 0.99);
    EXPECT_LE(peak.toDouble(), m.truePeak * 1.01);
    EXPECT_EQ(tags["REPLAYGAIN_REFERENCE_LOUDNESS"].toString(), "-18.00 LUFS");
    for (const char* key : {"REPLAYGAIN_ALBUM_GAIN", "REPLAYGAIN_ALBUM_PEAK"})
        EXPECT_TRUE(album || !tags.contains(key)) << key;
}

// The album values every one of `mp3s` has, the same in each, against FFmpeg's measure of
// their inputs played one after another; the album peak is the highest track peak.
void expectAlbumValues(const QStringList& mp3s, const Measure& together) {
    ASSERT_FALSE(mp3s.isEmpty());
    const QJsonObject first = txxx(mp3s[0]);
    EXPECT_NEAR(gainOf(first, "REPLAYGAIN_ALBUM_GAIN"), -18 - together.integrated, 0.1);
    double highest = 0;
    for (const QString& mp3 : mp3s) {
        const QJsonObject tags = txxx(mp3);
        highest = std::max(highest, tags["REPLAYGAIN_TRACK_PEAK"].toString().toDouble());
        for (const char* key : {"REPLAYGAIN_ALBUM_GAIN", "REPLAYGAIN_ALBUM_PEAK"})
            EXPECT_EQ(tags[key].toString(), first[key].toString()) << key << mp3.toStdString();
    }
    EXPECT_EQ(first["REPLAYGAIN_ALBUM_PEAK"].toString(), QString::asprintf("%.6f", highest));
}

void expectNoAlbumValues(const QString& mp3) {
    const QJsonObject tags = txxx(mp3);
    EXPECT_TRUE(tags.contains("REPLAYGAIN_TRACK_GAIN")) << mp3.toStdString();
    for (const char* key : {"REPLAYGAIN_ALBUM_GAIN", "REPLAYGAIN_ALBUM_PEAK"})
        EXPECT_FALSE(tags.contains(key)) << key << mp3.toStdString();
}

// A tagged 44.1 kHz stereo song of `seconds`, its index in front (so its tags stay readable
// when its audio is cut off).
QString makeSong(const QString& path, const QString& expression, const QString& album,
                 const QString& artist, int seconds = 5) {
    EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    const auto made = testsupport::run(
        "ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                   QStringLiteral("aevalsrc=%1:s=44100:d=%2").arg(expression).arg(seconds),
                   "-metadata", "album=" + album, "-metadata", "artist=" + artist, "-c:a", "aac",
                   "-movflags", "+faststart", path});
    EXPECT_EQ(made.exitCode, 0) << made.err.constData();
    return path;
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
                          ffmpegMeasure({input}));

    auto r = cli({"--replaygain", "track", "--segments", "3", "--output-dir", out, book});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.err.contains(" in 3 segments")) << r.err.constData();
    expectTrackValues(out + "/book.mp3", ffmpegMeasure({book}));

    const QString off = dir.file("off");
    ASSERT_TRUE(QDir().mkpath(off));
    ASSERT_EQ(cli({"--quiet", "--output-dir", off, inputs[0]}).exitCode, 0);
    for (const QString& key : txxx(off + "/aac_stereo_44100.mp3").keys())
        EXPECT_FALSE(key.startsWith("REPLAYGAIN")) << key.toStdString();
}

// A book split by chapters: each piece gets the values of its chapter's audio, and with Album
// the book's values over all its pieces.
TEST(CliReplayGain, EachPieceOfASplitBookGetsItsChaptersValues) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    const QString book = clitest::makeBook(dir.file("book.m4b"), 30, "aac");
    ASSERT_FALSE(HasFailure());
    for (const QString mode : {"track", "album"}) {
        SCOPED_TRACE(mode.toStdString());
        const QString out = dir.file(mode);
        ASSERT_TRUE(QDir().mkpath(out));
        ASSERT_EQ(
            cli({"--quiet", "--replaygain", mode, "--split-chapters", "--output-dir", out, book})
                .exitCode,
            0);
        QStringList pieces = QDir(out + "/book").entryList(QDir::Files, QDir::Name);
        ASSERT_EQ(pieces.size(), 3);
        for (int i = 0; i < 3; ++i) {
            pieces[i] = out + "/book/" + pieces[i];
            // The chapters start every 10 s.
            const QString trim = QStringLiteral("atrim=start_sample=%1:end_sample=%2,")
                                     .arg(i * 441000)
                                     .arg((i + 1) * 441000);
            expectTrackValues(pieces[i], ffmpegMeasure({book}, trim), mode == "album");
        }
        if (mode == "album")
            expectAlbumValues(pieces, ffmpegMeasure({book}));
    }
}

// The songs of one album in one folder get its values, measured as if played one after
// another; a song of another album beside them, and the same album in another folder, are
// albums of their own. The track values stay each song's own.
TEST(CliReplayGain, AlbumValuesAreThoseOfItsSongsPlayedTogether) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    const QString in = dir.file("in");
    const QStringList album{
        makeSong(in + "/a.m4a", "0.03*sin(2*PI*220*t)|0.03*sin(2*PI*330*t)", "Same", "Band"),
        makeSong(in + "/b.m4a", "0.5*sin(2*PI*440*t)*(1+sin(2*PI*0.5*t))/2|0.4*sin(2*PI*550*t)",
                 "Same", "Band", 7),
        makeSong(in + "/c.m4a", "0.15*sin(2*PI*660*t)|0.1*sin(2*PI*770*t)", "Same", "Band", 3)};
    const QString other =
        makeSong(in + "/d.m4a", "0.2*sin(2*PI*880*t)|0.2*sin(2*PI*990*t)", "Other", "Band");
    const QString elsewhere =
        makeSong(dir.file("in2/e.m4a"), "0.3*sin(2*PI*500*t)|0.3*sin(2*PI*600*t)", "Same", "Band");
    ASSERT_FALSE(HasFailure());
    const QString out = dir.file("out");
    ASSERT_TRUE(QDir().mkpath(out));
    QStringList args{"--replaygain", "album", "--jobs", "2", "--output-dir", out};
    const auto r = cli(args + album + QStringList{other, elsewhere});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_FALSE(r.err.contains("warning")) << r.err.constData();

    QStringList mp3s;
    for (const QString& song : album) {
        mp3s << out + "/" + QFileInfo(song).completeBaseName() + ".mp3";
        expectTrackValues(mp3s.back(), ffmpegMeasure({song}), true);
    }
    expectAlbumValues(mp3s, ffmpegMeasure(album));
    for (const QString& single : {other, elsewhere}) {
        const QString mp3 = out + "/" + QFileInfo(single).completeBaseName() + ".mp3";
        expectTrackValues(mp3, ffmpegMeasure({single}), true);
        expectAlbumValues({mp3}, ffmpegMeasure({single}));
    }
}

// An album of which a song failed, or was skipped for its output from before, gets no album
// values; its converted songs keep their track values and are named in a warning.
TEST(CliReplayGain, AnAlbumWithASongNotConvertedGetsNoAlbumValues) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    const QString in = dir.file("in");
    const QString a =
        makeSong(in + "/a.m4a", "0.1*sin(2*PI*220*t)|0.1*sin(2*PI*330*t)", "Same", "");
    const QString b =
        makeSong(in + "/b.m4a", "0.3*sin(2*PI*440*t)|0.2*sin(2*PI*550*t)", "Same", "");
    const QString bad =
        makeSong(in + "/bad.m4a", "0.2*sin(2*PI*660*t)|0.2*sin(2*PI*770*t)", "Same", "");
    ASSERT_FALSE(HasFailure());
    // The audio cut off at half: the tags in front are whole, the file cannot be decoded whole.
    ASSERT_TRUE(QFile::resize(bad, QFileInfo(bad).size() / 2));
    const QString out = dir.file("out");
    ASSERT_TRUE(QDir().mkpath(out));

    auto r = cli({"--replaygain", "album", "--output-dir", out, a, b, bad});
    EXPECT_EQ(r.exitCode, 1) << r.err.constData();
    for (const char* name : {"a.mp3", "b.mp3"}) {
        expectNoAlbumValues(out + "/" + name);
        const QString warning = QStringLiteral("warning: \"%1/%2\": no album ReplayGain: \"%3\" "
                                               "of its album was not converted")
                                    .arg(out, name, bad);
        EXPECT_TRUE(r.err.contains(warning.toUtf8())) << r.err.constData();
    }

    // A run that skips the album's songs converted before leaves the new one without them.
    const QString c =
        makeSong(in + "/c.m4a", "0.2*sin(2*PI*880*t)|0.2*sin(2*PI*990*t)", "Same", "");
    ASSERT_FALSE(HasFailure());
    r = cli({"--replaygain", "album", "--existing", "skip", "--output-dir", out, a, b, c});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    expectNoAlbumValues(out + "/c.mp3");
    EXPECT_TRUE(r.err.contains(QStringLiteral("\"%1/c.mp3\": no album ReplayGain: \"%2\" of its "
                                              "album was not converted")
                                   .arg(out, a)
                                   .toUtf8()))
        << r.err.constData();
}
