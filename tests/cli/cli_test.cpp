// quenby-cli as scripts meet it: the built program run on real files.

#include "cli_run.h"
#include "scoped_env.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <QtEndian>

#include <csignal>
#include <gtest/gtest.h>

using clitest::cli;
using clitest::kCli;
using testsupport::fixture;
using testsupport::readFile;
using testsupport::ScopedEnv;
using testsupport::ScratchDir;

namespace {

// Names come back without their folder and sorted, so a test can compare the result with a literal
// list and catch an extra file as well as a missing one. Subfolders and hidden files are left out,
// and a folder that does not exist gives an empty list.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

// Copies a fixture into the folder under a new name; returns the new path.
QString copyFixture(const QString& name, const QString& folder, const QString& newName = {}) {
    // An empty newName keeps the fixture's own name. With newName "song.m4a", alac16.m4a becomes
    // song.m4a in the folder, which lets several fixtures compete for one output name.
    const QString path = QDir(folder).filePath(newName.isEmpty() ? name : newName);
    // QFile::copy() does not overwrite, so the target name must still be free in the folder. The
    // path is returned even when the copy fails, because a gtest ASSERT cannot be used in a
    // function that returns a value.
    EXPECT_TRUE(QFile::copy(fixture(name), path)) << path.toStdString();
    return path;
}

// Both RIFF sizes agree with the file, and the data is whole sample frames.
void expectConsistentWav(const QString& path) {
    // Assumes the plain 44-byte header, with the data directly behind it. A file with 1000 frames
    // of 16-bit stereo has 4000 data bytes and 4044 in all, so the size at offset 4 must be 4036
    // and the one at offset 40 must be 4000.
    const QByteArray wav = readFile(path);
    // The reads below reach up to offset 43, so a shorter file has to end the check here. The
    // ASSERT leaves this helper but not the test that called it, so a caller's loop goes on with
    // the next file.
    ASSERT_GE(wav.size(), 44) << path.toStdString();
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 4), quint32(wav.size() - 8));
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 40), quint32(wav.size() - 44));
    // The block align field is the number of bytes in one frame over all channels, 4 for 16-bit
    // stereo. A remainder below would mean that the data ends inside a frame.
    const quint16 blockAlign = qFromLittleEndian<quint16>(wav.constData() + 32);
    // A zero here would make the modulo below divide by zero.
    ASSERT_GT(blockAlign, 0);
    EXPECT_EQ((wav.size() - 44) % blockAlign, 0);
}

// ID3v2 stands at the front of an MP3 and ID3v1 fills its last 128 bytes, so both ends are looked
// at. The size check is needed because right(128) returns the whole array when it is shorter, and
// a short file starting with "TAG" would then count as tagged.
bool hasId3Tags(const QByteArray& mp3) {
    return mp3.startsWith("ID3") || (mp3.size() >= 128 && mp3.right(128).startsWith("TAG"));
}

// A long stereo input made for the test: Apple Lossless encodes fast and decodes slower than
// nothing, so the conversion is still running when the test interrupts it.
QString makeLongInput(const QString& path, int seconds) {
    // The sine source is mono and "-ac 2" makes it stereo, so one second decodes to 44100 * 4
    // bytes of 16-bit audio. The tests that stop a conversion use that figure as the upper bound
    // for what was written.
    const auto made = testsupport::run(
        "ffmpeg", {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                   QStringLiteral("sine=frequency=500:sample_rate=44100:duration=%1").arg(seconds),
                   "-ac", "2", "-c:a", "alac", "-metadata", "title=Long", path});
    EXPECT_EQ(made.exitCode, 0) << made.err.constData();
    return path;
}

} // namespace

// Each case adds its bad option to a command line that names a real input and an existing, empty
// output folder, so the usage error is what remains to be reported. It must give exit status 2, a
// message with the expected words and no output.
TEST(CliUsage, BadUsageExitsWithTwoBeforeWritingAnything) {
    ScratchDir dir;
    const QString input = copyFixture("alac16.m4a", dir.path());
    const QString out = dir.file("out");
    ASSERT_TRUE(QDir().mkdir(out));
    // `says` is a part of the message, not the whole of it. The case "--bitrate 144" gives no
    // --freq and is still judged at 44100 Hz, the rate taken when none is named. The segment cases
    // 0 and 65 lie just outside the range of 1 to 64.
    const struct {
        QStringList args;
        const char* says;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"-x"}, "unknown option -x"},
        {{"--format", "ogg"}, "format ogg"},
        {{"--format"}, "needs a value"},
        {{"--mode", "joint"}, "mode joint"},
        {{"--freq", "44000"}, "44000 Hz is not offered"},
        {{"--freq", "22050", "--bitrate", "320"}, "320 kbit/s is not offered at 22050"},
        {{"--bitrate", "144"}, "144 kbit/s is not offered at 44100"},
        {{"--bitrate=fast"}, "not a number"},
        {{"--jobs", "0"}, "jobs must be"},
        {{"--quiet=yes"}, "takes no value"},
        {{"--output-dir", input}, "is not a folder"},
        {{"--output-dir", input + "/sub"}, "is not a folder"},
        // Bad usage makes no output folder either.
        {{"--output-dir", dir.file("new/folder"), "--bogus"}, "unknown option --bogus"},
        {{"--portable-names", "fat"}, "--portable-names fat is not offered"},
        {{"--chapters", "--split-chapters"}, "cannot be combined"},
        {{"--split-chapters", "--segments", "2"}, "cannot be combined"},
        {{"--split-chapters", "--segments=auto"}, "cannot be combined"},
        {{"--format", "wav", "--segments", "2"}, "--segments needs --format mp3"},
        {{"--segments", "0"}, "segments must be auto or a number"},
        {{"--segments", "65"}, "segments must be auto or a number"},
        {{"--split-chapters=yes"}, "takes no value"},
        {{"--format", "wav", "--chapters"}, "--chapters needs --format mp3"},
        {{"--chapters=yes"}, "takes no value"},
        {{"--existing", "overwrite"}, "--existing overwrite is not offered"},
        {{"--tags", "some"}, "tags some is not offered"},
        {{"--tags"}, "needs a value"},
        {{"--flat=yes"}, "takes no value"},
        // A pattern is refused with its reason before any folder of it is made.
        {{"--name-pattern", "{artist}/../{title}"}, "name pattern \"{artist}/../{title}\""},
        {{"--name-pattern={artst}/{title}"}, "{artst}"},
        {{"--name-pattern", ""}, "name pattern \"\""},
    };
    for (const auto& c : cases) {
        // Options may follow the files; the case's own --output-dir comes last and wins.
        const auto r = cli(QStringList{"--output-dir", out, input} + c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.constData();
        // Checked after each case rather than once at the end, so that a failure names the options
        // that wrote something. It also covers the cases that name another folder last, since the
        // first --output-dir must not be used either.
        EXPECT_TRUE(QDir(out).isEmpty()) << c.args.join(' ').toStdString();
    }
    // Looks beside the input: the cases that pass the input itself, or a path below it, as the
    // output folder must not have replaced it or added a file next to it.
    EXPECT_EQ(filesIn(dir.path()), QStringList{"alac16.m4a"});
    // The parent is checked, not "new/folder", so a half-made path would be noticed too.
    EXPECT_FALSE(QFileInfo::exists(dir.file("new")));

    // Valid options without a file are a usage error as well and share exit status 2 with the bad
    // options above.
    const auto none = cli({"--format", "wav"});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_TRUE(none.err.contains("no input files")) << none.err.constData();

    // The help text is asked for, so it goes to standard output with exit status 0, while the
    // usage errors above are looked for on standard error.
    const auto help = cli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("--output-dir")) << help.out.constData();
    EXPECT_EQ(cli({"--version"}).exitCode, 0);
}

// As the window does, the command line makes the output folder and its parents.
TEST(CliUsage, AMissingOutputFolderIsMadeWithItsParents) {
    ScratchDir dir;
    const QString input = copyFixture("alac16.m4a", dir.path());
    // Neither "new" nor "output folder" exists, so two levels have to be made, and the space
    // checks that the path is used in one piece.
    const QString out = dir.file("new/output folder");
    const auto r = cli({"--quiet", "--format", "wav", "--output-dir", out, input});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(QFileInfo(out + "/alac16.wav").isFile());
}

// The rows come in the order of the arguments, and a file that cannot be read still gets its row,
// marked as not valid. That keeps line i of the output paired with argument i, on which the
// indexes below rely.
TEST(CliInfo, PrintsTheListRowOfEveryFileAsOneJsonLine) {
    ScratchDir dir;
    // The quote has to be escaped in JSON and the ü takes two bytes in UTF-8, so this row tests
    // the encoding of the name and not the audio.
    const QString odd = copyFixture("aac_stereo_44100.m4a", dir.path(), "quote \" and ü.m4a");
    const auto r = cli({"--info", fixture("aac_stereo_44100.m4a"), fixture("raw_stereo_44100.aac"),
                        fixture("not_audio.m4a"), odd});
    // One unusable file out of four is enough for exit status 1, although the three other rows are
    // complete. The run at the end of this test shows the 0 for usable files.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("not_audio.m4a")) << r.err.constData();
    // Without trimmed() the newline after the last row would make split() return a fifth, empty
    // entry.
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4) << r.out.constData();

    QJsonObject rows[4];
    for (int i = 0; i < 4; ++i) {
        QJsonParseError error;
        rows[i] = QJsonDocument::fromJson(lines[i], &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << lines[i].constData();
        // The twelve keys are the ones compared for the first row below, so a field that is added
        // or dropped shows up here. The types are checked next because toInt() on a number written
        // as a string would quietly give 0.
        EXPECT_EQ(rows[i].keys().size(), 12) << lines[i].constData();
        EXPECT_TRUE(rows[i]["track"].isDouble() && rows[i]["duration"].isDouble() &&
                    rows[i]["valid"].isBool() && rows[i]["trackText"].isString())
            << lines[i].constData();
    }
    const QJsonObject& tagged = rows[0];
    EXPECT_EQ(tagged["file"].toString(), fixture("aac_stereo_44100.m4a"));
    EXPECT_EQ(tagged["track"].toInt(), 3);
    EXPECT_EQ(tagged["trackText"].toString(), "3/12");
    EXPECT_EQ(tagged["title"].toString(), "Test Title");
    EXPECT_EQ(tagged["artist"].toString(), "Test Artist");
    EXPECT_EQ(tagged["album"].toString(), "Test Album");
    EXPECT_EQ(tagged["year"].toString(), "2010");
    EXPECT_EQ(tagged["genre"].toString(), "Rock");
    // The text is longer than the 30 bytes an ID3v1 comment can hold, and the list must show it
    // uncut.
    EXPECT_EQ(tagged["comment"].toString(), "A comment that is longer than thirty characters");
    // toInt() returns 0 for a JSON number with a fraction, so this also requires the duration to
    // be in whole seconds.
    EXPECT_EQ(tagged["duration"].toInt(), 10);
    EXPECT_EQ(tagged["durationText"].toString(), "00:10");
    EXPECT_TRUE(tagged["valid"].toBool());

    const QJsonObject& aac = rows[1];
    EXPECT_TRUE(aac["valid"].toBool());
    EXPECT_EQ(aac["track"].toInt(), 0);
    EXPECT_EQ(aac["trackText"].toString(), "");
    // The text must be made from the same number as the duration field: 6 gives "00:06". The fixed
    // "00:" holds because the recording is shorter than a minute.
    EXPECT_EQ(aac["durationText"].toString(),
              QString::asprintf("00:%02d", aac["duration"].toInt()));
    EXPECT_NEAR(aac["duration"].toInt(), 6, 1);

    const QJsonObject& invalid = rows[2];
    EXPECT_FALSE(invalid["valid"].toBool());
    EXPECT_EQ(invalid["file"].toString(), fixture("not_audio.m4a"));
    EXPECT_EQ(invalid["title"].toString(), "");
    EXPECT_EQ(invalid["duration"].toInt(), 0);
    // A row without a known length shows no text at all, not "00:00", so a list can tell it from a
    // very short recording.
    EXPECT_EQ(invalid["durationText"].toString(), "");

    // Quotes and non-ASCII letters in a name survive the JSON round trip.
    EXPECT_EQ(rows[3]["file"].toString(), odd);

    const auto allValid = cli({"--info", fixture("alac16.m4a"), fixture("raw_stereo_44100.aac")});
    EXPECT_EQ(allValid.exitCode, 0) << allValid.err.constData();
}

TEST(CliBatch, OneBadFileFailsAloneAndTheOthersAreConverted) {
    ScratchDir dir;
    // The settings file has to be in place before cli() runs, since the child process finds it
    // through XDG_CONFIG_HOME in the environment it inherits. The address written here is looked
    // for in the finished MP3 below.
    const QString config = dir.file("config");
    ASSERT_TRUE(QDir().mkpath(config + "/Velmora"));
    ASSERT_TRUE(testsupport::writeFile(config + "/Velmora/QuenbyApp.ini",
                                       "[General]\nServerURL=http://127.0.0.1:8123\n"));
    ScopedEnv env("XDG_CONFIG_HOME", config.toUtf8());

    const QString in = dir.file("in");
    ASSERT_TRUE(QDir().mkdir(in));
    // The damaged and the missing file stand between good ones, so a run that gave up at the first
    // failure would leave mono_22050 or raw_stereo_44100 unconverted.
    const QStringList inputs{copyFixture("aac_stereo_44100.m4a", in),
                             copyFixture("damaged.m4a", in), copyFixture("mono_22050.m4a", in),
                             in + "/missing.m4a", copyFixture("raw_stereo_44100.aac", in)};
    const QByteArray damagedBefore = readFile(inputs[1]);

    for (const char* format : {"wav", "mp3"}) {
        const QString out = dir.file(QStringLiteral("out-%1").arg(format));
        ASSERT_TRUE(QDir().mkdir(out));
        const auto r =
            cli(QStringList{"--format", format, "--jobs", "2", "--output-dir", out} + inputs);
        EXPECT_EQ(r.exitCode, 1) << format << r.err.constData();
        const QString ext = QString::fromLatin1(format);
        // The exact list also shows that the damaged input left no partial output behind.
        // filesIn() sorts by name, so the order in which the two jobs finish does not matter.
        EXPECT_EQ(filesIn(out), QStringList({"aac_stereo_44100." + ext, "mono_22050." + ext,
                                             "raw_stereo_44100." + ext}))
            << format;
        // Each failure names its file and a reason; the summary counts them.
        EXPECT_TRUE(r.err.contains("damaged.m4a: cannot be decoded")) << r.err.constData();
        EXPECT_TRUE(r.err.contains("missing.m4a: no such file")) << r.err.constData();
        EXPECT_TRUE(r.err.contains("3 of 5 converted, 2 failed")) << r.err.constData();
        if (ext == "wav") {
            for (const QString& name : filesIn(out))
                expectConsistentWav(out + "/" + name);
        } else {
            // The address is searched for byte by byte, so it is found when the tag stores it as
            // single-byte text. Finding it shows that the converter read the settings file made
            // above.
            const QByteArray mp3 = readFile(out + "/aac_stereo_44100.mp3");
            EXPECT_TRUE(hasId3Tags(mp3));
            EXPECT_TRUE(mp3.contains("http://127.0.0.1:8123")) << "the maker's address setting";
        }
    }
    EXPECT_EQ(readFile(inputs[1]), damagedBefore) << "a bad source is never changed";
}

// Runs each group of settings with one job and with three and compares the files byte for byte, so
// anything in an output that depends on timing or on the neighbouring job makes it fail.
TEST(CliJobs, ParallelJobsWriteExactlyWhatASerialRunWrites) {
    ScratchDir dir;
    // The test makes no "config" folder, so no settings file is found there and the settings of
    // the user who runs the tests cannot change the result.
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    const QStringList inputs{fixture("aac_stereo_44100.m4a"), fixture("alac16.m4a"),
                             fixture("mono_22050.m4a"), fixture("stereo_48000.m4a"),
                             fixture("raw_stereo_44100.aac")};
    const struct {
        QStringList options;
        const char* name;
    } settings[] = {
        {{"--format", "mp3"}, "mp3 defaults"},
        {{"--format", "mp3", "--freq", "22050", "--mode", "mono", "--bitrate", "64", "--ansi-tags"},
         "mp3 mono 22050 64 kbit/s, single-byte tags"},
        {{"--format", "wav"}, "wav"},
    };
    // Counts on across the settings, from run1 to run6. With a fresh folder for each run, no
    // output name is taken and none has to be numbered.
    int run = 0;
    for (const auto& s : settings) {
        QStringList outputs;
        for (const char* jobs : {"1", "3"}) {
            const QString out = dir.file(QStringLiteral("run%1").arg(++run));
            ASSERT_TRUE(QDir().mkdir(out));
            const auto r = cli(
                s.options + QStringList{"--quiet", "--jobs", jobs, "--output-dir", out} + inputs);
            ASSERT_EQ(r.exitCode, 0) << s.name << r.err.constData();
            EXPECT_TRUE(r.err.isEmpty()) << "--quiet prints nothing: " << r.err.constData();
            outputs << out;
        }
        // outputs[0] is the serial run and outputs[1] the one with three jobs. The count comes
        // first because two folders that lack the same file would pass the comparisons below.
        ASSERT_EQ(filesIn(outputs[0]).size(), inputs.size()) << s.name;
        EXPECT_EQ(filesIn(outputs[0]), filesIn(outputs[1])) << s.name;
        // The files are compared inside EXPECT_TRUE so that a difference prints the name and not
        // the content of both files.
        for (const QString& name : filesIn(outputs[0]))
            EXPECT_TRUE(readFile(outputs[0] + "/" + name) == readFile(outputs[1] + "/" + name))
                << s.name << ": " << name.toStdString();
    }
}

// Inputs that would write one output name each get their own: song, song (2), song (3), each
// exactly what converting that input alone writes, and the warning names the input that took
// the name first.
TEST(CliJobs, InputsWithOneOutputNameAreNumberedAndEachKeepsItsOwnOutput) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    for (const char* sub : {"a", "b", "c", "out", "alone"})
        ASSERT_TRUE(QDir().mkdir(dir.file(sub)));
    // Three different recordings that all want song.wav / song.mp3 in one folder, and one
    // other file to keep a second job busy.
    const QStringList inputs{copyFixture("stereo_48000.m4a", dir.file("a"), "song.m4a"),
                             copyFixture("alac16.m4a", dir.file("b"), "song.m4a"),
                             fixture("raw_stereo_44100.aac"),
                             copyFixture("mono_22050.m4a", dir.file("c"), "song.m4a")};
    // Runs parallel to the inputs: entry i is the base name that input i must get. The empty entry
    // marks the input that competes for no name and is skipped below. Numbers follow the order of
    // the arguments, so they must not change with the job that happens to finish first.
    const QStringList numbered{"song", "song (2)", "", "song (3)"};
    for (const char* format : {"wav", "mp3"}) {
        const QString ext = QString::fromLatin1(format);
        // Both formats write into the same folder. Their extensions differ, so the MP3 run starts
        // at "song" again and not at "song (4)".
        const auto r =
            cli(QStringList{"--format", format, "--jobs", "4", "--output-dir", dir.file("out")} +
                inputs);
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        // The warning names the second input, the path it wanted and the first input, which holds
        // that path. For WAV the path ends in "/song.wav", the name before numbering.
        EXPECT_TRUE(r.err.contains(QStringLiteral("quenby-cli: warning: %1: the output name "
                                                  "\"%2/song.%3\" is already used by \"%4\"")
                                       .arg(inputs[1], dir.file("out"), ext, inputs[0])
                                       .toUtf8()))
            << r.err.constData();
        for (int i = 0; i < inputs.size(); ++i) {
            if (numbered[i].isEmpty())
                continue;
            const QString alone = dir.file(QStringLiteral("alone/%1").arg(i));
            // The folder for input i is used again by the second format. mkpath() succeeds when
            // the folder exists, where mkdir() would fail.
            ASSERT_TRUE(QDir().mkpath(alone));
            const auto single =
                cli({"--quiet", "--format", format, "--output-dir", alone, inputs[i]});
            ASSERT_EQ(single.exitCode, 0) << single.err.constData();
            const QByteArray written = readFile(dir.file("out/" + numbered[i] + "." + ext));
            // Two empty arrays would be equal in the comparison below, so the numbered file is
            // first required to hold something.
            EXPECT_FALSE(written.isEmpty()) << numbered[i].toStdString();
            EXPECT_TRUE(written == readFile(alone + "/song." + ext))
                << format << " " << numbered[i].toStdString();
        }
    }
}

// Ctrl+C while two jobs convert long files: both end their files cleanly, the third file is
// never started, and the exit status says the run was stopped.
TEST(CliStop, InterruptLeavesValidShorterFilesAndExits130) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    // Two long inputs fill the two jobs, so the short third one can only wait. That makes the
    // summary predictable: two stopped, one not started.
    const QString first = makeLongInput(dir.file("first.m4a"), 600);
    const QString second = makeLongInput(dir.file("second.m4a"), 600);
    const QString third = copyFixture("alac16.m4a", dir.path(), "third.m4a");

    for (const char* format : {"wav", "mp3"}) {
        const QString ext = QString::fromLatin1(format);
        const QString out = dir.file("out-" + ext);
        ASSERT_TRUE(QDir().mkdir(out));
        QProcess process;
        // waitForReadyRead() reacts to the current read channel, which is standard output by
        // default, while the announcements come on standard error.
        process.setReadChannel(QProcess::StandardError);
        process.start(
            kCli, {"--format", format, "--jobs", "2", "--output-dir", out, first, second, third});
        ASSERT_TRUE(process.waitForStarted());
        // Both jobs have begun once both files were announced. A WAV grows at once; the MP3
        // encoder needs a moment before it has frames to end the file with.
        QByteArray err;
        // The text is collected over the rounds because one read may end in the middle of a line.
        // The loop also ends when the process does, which the ASSERT on its state tells apart from
        // success.
        while (!(err.contains("Converting first.m4a") && err.contains("Converting second.m4a")) &&
               process.state() == QProcess::Running) {
            // The 5000 ms limit one wait, not the whole loop: after a timeout the condition is
            // tested again.
            process.waitForReadyRead(5000);
            err += process.readAllStandardError();
        }
        if (ext == "mp3")
            QThread::msleep(300);
        // Must stay before kill(). For a process that has ended processId() is 0, and kill() with
        // 0 signals the caller's whole process group, the test program included.
        ASSERT_EQ(process.state(), QProcess::Running)
            << "the inputs are too short to stop: " << err.constData();
        ::kill(pid_t(process.processId()), SIGINT);
        ASSERT_TRUE(process.waitForFinished(60000));
        // The summary is printed while the run winds down, after the last read of the loop, so the
        // rest has to be fetched once the process has ended.
        err += process.readAllStandardError();
        // NormalExit means that the program handled the signal and returned by itself. Its status
        // 130 follows the shell convention of 128 plus the signal number, 2 for SIGINT.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 130) << err.constData();
        EXPECT_TRUE(err.contains("0 of 3 converted, 2 stopped, 1 not started")) << err.constData();

        // The third input must leave no file, and no temporary file may remain beside the two that
        // were begun.
        EXPECT_EQ(filesIn(out), QStringList({"first." + ext, "second." + ext})) << format;
        for (const QString& name : filesIn(out)) {
            const QString path = out + "/" + name;
            if (ext == "wav") {
                expectConsistentWav(path);
                // The whole input would be 600 * 44100 * 4 = 105,840,000 bytes of 16-bit stereo. A
                // file of that size or more was not cut short by the signal.
                EXPECT_LT(QFileInfo(path).size(), 600LL * 44100 * 4) << "shorter than the input";
            } else {
                EXPECT_FALSE(hasId3Tags(readFile(path))) << "a stopped MP3 gets no tags";
                // An MP3's size says little about its length, so it is decoded first and the
                // samples are measured. More than zero bytes shows that real frames were written
                // before the stop.
                const QByteArray pcm = testsupport::ffmpegDecodeS16(path);
                EXPECT_GT(pcm.size(), 0);
                EXPECT_LT(pcm.size(), 600LL * 44100 * 4) << "shorter than the input";
            }
        }
    }
}

// A closed terminal (SIGHUP) stops the run like Ctrl+C: the WAV in progress gets its sizes.
// A closed terminal stops like Ctrl+C; so does Ctrl+C while one MP3 is encoded in segments,
// which leaves the first segment as far as it got: a shorter MP3 without tags, never one that
// looks complete.
TEST(CliStop, OneFileStopsCleanlyOnHangupAndDuringSegments) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    const QString input = makeLongInput(dir.file("long.m4a"), 600);
    // Each row pairs a signal with the options and the file it must leave. The signal also selects
    // the checks below: SIGHUP goes with the WAV, SIGINT with the MP3 made in two segments.
    const struct {
        int signal;
        QStringList options;
        const char* output;
    } cases[] = {
        {SIGHUP, {"--format", "wav"}, "long.wav"},
        {SIGINT, {"--segments", "2"}, "long.mp3"},
    };
    for (const auto& c : cases) {
        QProcess process;
        process.setReadChannel(QProcess::StandardError);
        // The output goes into the folder that holds long.m4a. Only the extension differs, so the
        // input keeps its name and no number is added.
        process.start(kCli, c.options + QStringList{"--output-dir", dir.path(), input});
        ASSERT_TRUE(process.waitForStarted());
        QByteArray err;
        while (!err.contains("Converting long.m4a") && process.state() == QProcess::Running) {
            process.waitForReadyRead(5000);
            err += process.readAllStandardError();
        }
        // The segments' encoders need a moment before they have frames to end a file with.
        QThread::msleep(c.signal == SIGINT ? 500 : 0);
        ASSERT_EQ(process.state(), QProcess::Running) << err.constData();
        ::kill(pid_t(process.processId()), c.signal);
        ASSERT_TRUE(process.waitForFinished(60000));
        err += process.readAllStandardError();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        // A hangup gives 130 as well, not a status made from its own signal number, so a script
        // has one value to test for a stopped run.
        EXPECT_EQ(process.exitCode(), 130) << err.constData();
        EXPECT_TRUE(err.contains("0 of 1 converted, 1 stopped")) << err.constData();
        const QString output = dir.file(c.output);
        if (c.signal == SIGHUP) {
            expectConsistentWav(output);
            continue;
        }
        EXPECT_FALSE(hasId3Tags(readFile(output))) << "a stopped MP3 gets no tags";
        // mpg123 writes the decoded samples to standard output with -s. Since -q silences its
        // usual messages, text on standard error would mean that it met something wrong in the
        // stream, such as a broken frame where the file ends.
        const auto decoded = testsupport::run("mpg123", {"-q", "-s", output});
        EXPECT_EQ(decoded.exitCode, 0);
        EXPECT_TRUE(decoded.err.isEmpty()) << decoded.err.constData();
        EXPECT_GT(decoded.out.size(), 0);
        EXPECT_LT(decoded.out.size(), 600LL * 44100 * 4) << "shorter than the input";
    }
}

// Every character but '/' may stand in a folder name; none is dropped, nothing is trimmed.
TEST(CliBatch, OutputFoldersKeepEveryCharacterOfTheirName) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    const QString input = copyFixture("mono_22050.m4a", dir.path());
    // The second name is split in two literals because a hex escape takes in as many hex digits as
    // follow: written in one piece, "\xAB" and the "a" after it would be read as one longer
    // escape.
    for (const char* name : {"Bach: Goldberg Variations?", "\xC2\xAB"
                                                           "a|b*c\"<d>\xC2\xBB"}) {
        const QString folder = dir.file(QString::fromUtf8(name));
        ASSERT_TRUE(QDir().mkdir(folder));
        const auto r = cli({"--quiet", "--format", "wav", "--output-dir", folder, input});
        EXPECT_EQ(r.exitCode, 0) << name << r.err.constData();
        EXPECT_EQ(filesIn(folder), QStringList{"mono_22050.wav"}) << name;
    }
    // "Demo " beside "Demo" is a folder of its own; its neighbour is left alone.
    ASSERT_TRUE(QDir().mkdir(dir.file("Demo")) && QDir().mkdir(dir.file("Demo ")));
    // If the trailing space were trimmed, the file would land in "Demo". The two checks below
    // therefore look at both folders.
    const auto r = cli({"--quiet", "--format", "wav", "--output-dir", dir.file("Demo "), input});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(filesIn(dir.file("Demo ")), QStringList{"mono_22050.wav"});
    EXPECT_TRUE(filesIn(dir.file("Demo")).isEmpty());
}

// Files as other programs leave them: joined recordings, damage inside, a download cut short.
TEST(CliDecoding, DamageIsConvertedWithAWarningAndACutFileFailsWithWhereItEnds) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    for (const char* format : {"wav", "mp3"}) {
        const QString out = dir.file(format);
        ASSERT_TRUE(QDir().mkdir(out));
        // The three inputs differ in outcome: the joined recording and the one with damage inside
        // are converted, the cut one fails. That one failure decides the exit status of 1.
        const auto r = cli({"--format", format, "--output-dir", out, fixture("format_change.aac"),
                            fixture("damaged_middle.m4a"), fixture("cut_short.m4a")});
        EXPECT_EQ(r.exitCode, 1) << r.err.constData();
        EXPECT_TRUE(r.err.contains(QStringLiteral("quenby-cli: warning: %1: damaged audio from ")
                                       .arg(fixture("damaged_middle.m4a"))
                                       .toUtf8()))
            << r.err.constData();
        EXPECT_TRUE(r.err.contains("replaced by silence")) << r.err.constData();
        // The message gives both lengths, where the audio ends and how long the file claims to be,
        // so the user can see how much is missing.
        EXPECT_TRUE(r.err.contains(QStringLiteral("%1: the audio ends at 2.0 s of 3.0 s")
                                       .arg(fixture("cut_short.m4a"))
                                       .toUtf8()))
            << r.err.constData();
        EXPECT_TRUE(r.err.contains("2 of 3 converted, 1 failed")) << r.err.constData();
        const QString ext = QString::fromLatin1(format);
        // cut_short must leave no output, although two seconds of it could be read.
        EXPECT_EQ(filesIn(out), QStringList({"damaged_middle." + ext, "format_change." + ext}));

        // Every part at one rate and channel count, the damaged file at its full length.
        const QByteArray joined = testsupport::ffmpegDecodeS16(out + "/format_change." + ext,
                                                               {"-ar", "44100", "-ac", "2"});
        // One second of 16-bit stereo at 44100 Hz is 176,400 bytes, so 4.1 s is about 723,240. A
        // part played at the wrong rate, or left out, would move the length beyond the tolerance.
        EXPECT_NEAR(double(joined.size()) / (44100 * 4), 4.1, 0.15) << format;
        const QByteArray damaged = testsupport::ffmpegDecodeS16(out + "/damaged_middle." + ext);
        // 20 s is 3,528,000 bytes. If the damaged stretch were skipped and not filled with
        // silence, the file would come out shorter and the audio after it would start too early.
        EXPECT_NEAR(double(damaged.size()) / (44100 * 4), 20.0, 0.1) << format;
        if (ext == "wav") {
            const QByteArray wav = readFile(out + "/format_change.wav");
            // The decoder above was told to deliver 44100 Hz stereo, which would hide another
            // format in the file. The header itself is read here: channels at offset 22, sample
            // rate at 24.
            EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 22), 2);
            EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 24), 44100u);
            expectConsistentWav(out + "/damaged_middle.wav");
        }
    }
}

TEST(CliInfo, FragmentedFilesShowTheLengthThatIsConverted) {
    // A fragmented MP4 spreads its sample lists over the fragments, so the index at the front need
    // not tell the full length.
    const auto r = cli({"--info", fixture("fragmented.m4a"), fixture("dash.m4a")});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << r.out.constData();
    for (const QByteArray& line : lines) {
        const QJsonObject row = QJsonDocument::fromJson(line).object();
        EXPECT_EQ(row["duration"].toInt(), 3) << line.constData();
        EXPECT_EQ(row["durationText"].toString(), "00:03") << line.constData();
    }
}

// Each file that cannot be converted says why, the same way in --info and in a conversion;
// a file whose extension lies is read by the other reader.
TEST(CliReasons, EveryRefusalNamesItsReason) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    ASSERT_TRUE(QDir().mkdir(dir.file("folder.m4a")));
    // The contents and the extension disagree in both directions: an MP4 named .aac and a bare AAC
    // stream named .m4a. Both must still be converted.
    const QString mp4AsAac = copyFixture("aac_stereo_44100.m4a", dir.path(), "mp4.aac");
    const QString adtsAsM4a = copyFixture("raw_stereo_44100.aac", dir.path(), "adts.m4a");
    const struct {
        QString file;
        const char* reason;
    } refused[] = {
        {fixture("opus.m4a"), "holds Opus audio; Quenby converts AAC and Apple Lossless"},
        {fixture("video_only.mp4"), "holds no audio"},
        {fixture("empty.m4a"), "empty file"},
        {dir.file("missing.m4a"), "no such file"},
    };
    // A folder, whatever its name, is searched for inputs (library_test.cpp): this one holds
    // none, which --info says.
    QStringList inputs{mp4AsAac, adtsAsM4a, dir.file("folder.m4a")};
    // The refused files are added behind the two good ones and the folder, so one run covers them
    // all and still has to write two outputs.
    for (const auto& c : refused)
        inputs << c.file;
    const QString out = dir.file("out");
    ASSERT_TRUE(QDir().mkdir(out));
    const auto r = cli(QStringList{"--format", "wav", "--output-dir", out} + inputs);
    EXPECT_EQ(r.exitCode, 1);
    for (const auto& c : refused)
        EXPECT_TRUE(r.err.contains((c.file + ": " + c.reason).toUtf8())) << r.err.constData();
    // The outputs are named after the files as given, mp4 and adts, and not after the fixtures
    // they were copied from.
    EXPECT_EQ(filesIn(out), QStringList({"adts.wav", "mp4.wav"}));

    const auto info =
        cli({"--info", mp4AsAac, adtsAsM4a, dir.file("folder.m4a"), fixture("empty.m4a")});
    const QList<QByteArray> lines = info.out.trimmed().split('\n');
    // Four arguments give three rows: the folder holds no file that could have one, while the
    // empty file gets a row and an error as well.
    ASSERT_EQ(lines.size(), 3) << info.out.constData();
    const QJsonObject mp4Row = QJsonDocument::fromJson(lines[0]).object();
    // The title is stored in the MP4 tags, so finding it shows that the file named .aac was read
    // as an MP4.
    EXPECT_EQ(mp4Row["title"].toString(), "Test Title");
    EXPECT_EQ(mp4Row["duration"].toInt(), 10);
    EXPECT_EQ(QJsonDocument::fromJson(lines[1]).object()["duration"].toInt(), 6);
    EXPECT_TRUE(info.err.contains((dir.file("folder.m4a") + " holds no input files").toUtf8()))
        << info.err.constData();
    EXPECT_TRUE(info.err.contains((fixture("empty.m4a") + ": empty file").toUtf8()))
        << info.err.constData();
}

// A Latin-1 name from an old archive exists but cannot be opened through Unicode paths: it is
// refused for what it is, never as a missing file. The shell passes its bytes unchanged.
TEST(CliReasons, ANameThatIsNotUtf8IsRefusedForThatReason) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    // The shell makes the name because a QString argument would be encoded as UTF-8: printf turns
    // \351 into the single byte E9. With "sh -c" the words after the script become $0, $1 and $2,
    // here the program, the folder and the fixture. The exit status is echoed because the --info
    // run after it would replace it.
    const auto r = testsupport::run(
        "/bin/sh", {"-c",
                    "cd \"$1\" && cp \"$2\" \"$(printf 'Caf\\351 del Mar.m4a')\" && "
                    "\"$0\" --format wav \"$(printf 'Caf\\351 del Mar.m4a')\"; echo \"exit $?\"; "
                    "\"$0\" --info \"$(printf 'Caf\\351 del Mar.m4a')\"",
                    kCli, dir.path(), fixture("mono_22050.m4a")});
    EXPECT_TRUE(r.err.contains("quenby-cli: Caf\\xE9 del Mar.m4a: its name is not valid UTF-8"))
        << r.err.constData();
    EXPECT_FALSE(r.err.contains("no such file")) << r.err.constData();
    EXPECT_TRUE(r.out.contains("exit 1")) << r.out.constData();
    // The unreadable byte is shown as \xE9, and JSON escapes that backslash once more, so the
    // output holds two backslashes and the literal here needs four.
    EXPECT_TRUE(r.out.contains("\"file\":\"Caf\\\\xE9 del Mar.m4a\"")) << r.out.constData();
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.wav"}, QDir::Files).isEmpty()) << "nothing written";
}

// The same names found in a folder: each such file fails for that reason, the rest converts,
// and no garbled folder is made in the output.
TEST(CliReasons, FilesOfAFolderWhoseNamesAreNotUtf8FailForThatReason) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    // Of the three files one has a bad name, one lies in a folder with a bad name and one is fine.
    // The output tree is printed by find in plain byte order, so it can be compared as text. lib
    // is removed by the shell, which handles names as bytes.
    const auto r = testsupport::run(
        "/bin/sh",
        {"-c",
         "cd \"$1\" && mkdir -p lib/Good \"lib/$(printf 'Alb\\374m')\" && "
         "cp \"$2\" lib/Good/01.m4a && cp \"$2\" \"lib/$(printf 'Alb\\374m')/01.m4a\" && "
         "cp \"$2\" \"lib/$(printf 'Caf\\351.m4a')\" && "
         "\"$0\" --format wav --output-dir out lib; echo \"exit $?\"; "
         "find out | LC_ALL=C sort; rm -rf lib",
         kCli, dir.path(), fixture("mono_22050.m4a")});
    EXPECT_TRUE(r.err.contains("lib/Caf\\xE9.m4a: its name is not valid UTF-8: rename the file "
                               "to convert it"))
        << r.err.constData();
    EXPECT_TRUE(r.err.contains("lib/Alb\\xFCm/01.m4a: its name is not valid UTF-8"))
        << r.err.constData();
    EXPECT_TRUE(r.err.contains("1 of 3 converted, 2 failed")) << r.err.constData();
    EXPECT_FALSE(r.err.contains("no such file")) << r.err.constData();
    EXPECT_TRUE(r.out.contains("exit 1")) << r.out.constData();
    // The listing ends with the whole output tree. The folder given as input is rebuilt below
    // "out", and since the folder Alb\xFCm has no file that converts, it must not appear there.
    EXPECT_TRUE(r.out.endsWith("exit 1\nout\nout/lib\nout/lib/Good\nout/lib/Good/01.wav\n"))
        << r.out.constData();
}

TEST(CliTexts, TheUserIsToldOfLowerRatesNumberedOutputsAndThePace) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    const auto help = cli({"--help"});
    EXPECT_TRUE(help.out.contains("LAME may choose a lower")) << help.out.constData();

    // a.m4a and a.3gp write one a.mp3; LAME takes 32000 Hz for 96 kbit/s stereo.
    const QString first = copyFixture("aac_stereo_44100.m4a", dir.path(), "a.m4a");
    const QString second = copyFixture("mono_22050.m4a", dir.path(), "a.3gp");
    const QString out = dir.file("out");
    ASSERT_TRUE(QDir().mkdir(out));
    const auto r = cli({"--bitrate", "96", "--output-dir", out, first, second});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    // The message gives both rates because the output differs from what was asked for: --freq
    // stays at 44100, while LAME picks 32000 Hz for 96 kbit/s.
    EXPECT_TRUE(r.err.contains("at 32000 Hz (LAME's choice for 96 kbit/s; --freq was 44100)"))
        << r.err.constData();
    EXPECT_TRUE(
        r.err.contains(QStringLiteral("Converted %1 to %2/a (2).mp3").arg(second, out).toUtf8()))
        << r.err.constData();
    EXPECT_TRUE(r.err.contains(QStringLiteral("is already used by \"%1\"").arg(first).toUtf8()))
        << r.err.constData();
    // The summary must be the last line, and with nothing failed or stopped it ends right after
    // the count.
    EXPECT_TRUE(r.err.endsWith("2 of 2 converted\n")) << r.err.constData();

    // On a terminal the bar shows the speed and the time left.
    const QString input = makeLongInput(dir.file("long.m4a"), 1200);
    // `script` runs the command on a pseudo-terminal, which the progress bar needs. What the
    // program writes there comes back on the standard output of `script`, so the texts are looked
    // for in terminal.out. The paths stand in single quotes because the command is one string that
    // a shell takes apart.
    const auto terminal = testsupport::run(
        "script",
        {"-qec", QStringLiteral("'%1' --format wav --output-dir '%2' '%3'").arg(kCli, out, input),
         "/dev/null"});
    // The two bytes are the multiplication sign in UTF-8. Only the last 300 bytes go into a
    // failure message, as the bar is redrawn many times.
    EXPECT_TRUE(terminal.out.contains("\xC3\x97 real time")) << terminal.out.right(300).constData();
    EXPECT_TRUE(terminal.out.contains(" left")) << terminal.out.right(300).constData();
}

// A raw AAC file whose only tag is an ID3v1 block: its genre byte names the genre in the list
// and in both tags of the MP3, where other readers find it; a byte outside the table names none.
TEST(CliRawAac, TheId3v1GenreByteBecomesTheGenreOfTheListAndOfBothTagsOfTheMp3) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    const QByteArray stream = readFile(fixture("raw_stereo_44100.aac"));
    ASSERT_FALSE(stream.isEmpty());
    // mutagen would otherwise fill in the genre from the ID3v1 block, so load_v1=False makes sure
    // that TCON comes from the ID3v2 tag. The second line printed is the last byte of the file,
    // where an ID3v1 block keeps its genre.
    const char* kReadGenres = R"(
import sys
from mutagen.id3 import ID3
tag = ID3(sys.argv[1], load_v1=False)
print(str(tag["TCON"].text[0]) if "TCON" in tag else "")
with open(sys.argv[1], "rb") as f:
    print(f.read()[-1])
)";
    // Each row gives the genre byte of the source, the name expected in the list and in TCON, and
    // the byte expected at the end of the MP3. Zero is a real genre and must not be taken for
    // "none". For 255 and 200 the name stays empty and the MP3 gets 12, not a copy of the source's
    // byte.
    const struct {
        std::uint8_t byte;
        const char* genre;
        int v1Genre;
    } cases[] = {{17, "Rock", 17}, {0, "Blues", 0}, {255, "", 12}, {200, "", 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.byte));
        // An ID3v1 block is 128 bytes: "TAG" takes 3 and the other 125 start with the title and
        // are filled up with zeros. Index 127, set next, is therefore the genre byte.
        QByteArray tag = QByteArray("TAG") + QByteArray("Raw Title").leftJustified(125, '\0');
        tag[127] = char(c.byte);
        const QString source = dir.file(QStringLiteral("genre%1.aac").arg(c.byte));
        ASSERT_TRUE(testsupport::writeFile(source, stream + tag));
        const auto info = cli({"--info", source});
        ASSERT_EQ(info.exitCode, 0) << info.err.constData();
        EXPECT_EQ(QJsonDocument::fromJson(info.out).object()["genre"].toString(), c.genre);

        // Without --format and --output-dir the result is an MP3 beside its source, so genre17.aac
        // gives the genre17.mp3 that is read next.
        ASSERT_EQ(cli({"--quiet", source}).exitCode, 0);
        const QString mp3 = dir.file(QStringLiteral("genre%1.mp3").arg(c.byte));
        const auto read = testsupport::run("/usr/bin/python3", {"-c", kReadGenres, mp3});
        ASSERT_EQ(read.exitCode, 0) << read.err.constData();
        const QList<QByteArray> lines = read.out.split('\n');
        // The first line is empty when there is no genre, but its newline is still printed, so the
        // byte is found in the second line for each case.
        ASSERT_GE(lines.size(), 2) << read.out.constData();
        EXPECT_EQ(QString::fromUtf8(lines[0]), c.genre) << "TCON";
        EXPECT_EQ(lines[1].toInt(), c.v1Genre) << "ID3v1 genre byte";
    }
}
