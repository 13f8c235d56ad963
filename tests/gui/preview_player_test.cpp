// The preview player on a real sound server: the test scripts start PulseAudio with a null sink
// named "probe", whose monitor records what was played. Without a server the playing tests skip;
// the test of a missing server runs this program again pointed at no server.

#include "core/audio/audio_service.h"
#include "core/i18n/language_file.h"
#include "core/i18n/text_keys.h"
#include "gui/preview/preview_player.h"
#include "playback/qt_audio_output.h"
#include "playback_test_support.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <memory>

using i18n::TextKey;

namespace {

// 44100 frames of 4 bytes make 176400. Positions are compared in bytes, so the middle of the 20 s
// ramp is 1764000.
constexpr std::int64_t kSecond = 44100 * 4; // bytes of the fixtures' 16-bit stereo PCM
// Set in a child's environment to make the test function take its child branch. Without such a
// mark the function would start another child of itself, and so on without end.
constexpr char kNoServerChild[] = "QUENBY_PREVIEW_NO_SERVER_CHILD";
constexpr char kServerGoesChild[] = "QUENBY_PREVIEW_SERVER_GOES_CHILD";

// Runs this test program again with `env` added, for tests that need their own sound server.
bool runChild(const char* testName, const QMap<QString, QString>& env, QByteArray* output) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = env.begin(); it != env.end(); ++it)
        environment.insert(it.key(), it.value());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The name as argument limits the run to that one test function, though initTestCase and
    // cleanupTestCase still run, so the child tries to open a sound output of its own.
    child.start(QCoreApplication::applicationFilePath(), {testName});
    const bool finished = child.waitForFinished(60000);
    *output = child.readAll();
    if (!finished)
        child.kill();
    // The exit code means nothing after a crash, hence the check of the exit status. Qt Test
    // returns the number of failures, so 0 is a pass.
    return finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

using playbacktest::fixture;
using playbacktest::rms;
using playbacktest::runLoop;

// The panel, the list and the message boxes the player works with.
struct Stage {
    Stage() {
        panel.setVisible(false);
        tbPlay = new QSlider(Qt::Horizontal, &panel);
        labTime = new QLabel(&panel);
        actStop.setEnabled(false);
        PreviewServices services;
        // The callbacks read the fields at call time, so a test can change `files` or `focused`
        // between clicks. They capture `this`, so a Stage has to stay where it was built.
        services.entryCount = [this] { return int(files.size()); };
        services.focusedEntry = [this] { return focused; };
        services.fileName = [this](int row) { return files.value(row); };
        // Messages are collected instead of shown: a modal box would wait for a click that no one
        // makes.
        services.message = [this](QMessageBox::Icon icon, const QString& text) {
            messages.append({icon, text});
        };
        player = std::make_unique<PreviewPlayer>(PreviewControls{&panel, tbPlay, labTime, &actStop},
                                                 services);
    }

    // Waits until playback has passed `bytes`: a null sink that was just started (on Play and
    // on every seek) may take a second or two before it renders, on a busy machine.
    bool waitUntilPlayedPast(std::int64_t bytes) {
        // Between two looks at the position the event loop runs for 20 ms, so timers keep working;
        // after 8 s the wait gives up.
        QElapsedTimer timer;
        timer.start();
        while (audio::channelGetPosition(player->playStream()) < bytes && timer.elapsed() < 8000)
            runLoop(20);
        return audio::channelGetPosition(player->playStream()) >= bytes;
    }

    QWidget panel;
    QSlider* tbPlay;
    QLabel* labTime;
    QAction actStop{"Stop"};
    QStringList files;
    int focused = -1;
    QList<QPair<QMessageBox::Icon, QString>> messages;
    // Declared last and so destroyed first, while the widgets, the action and the lists its
    // callbacks read still exist.
    std::unique_ptr<PreviewPlayer> player;
};

} // namespace

constexpr const char* kNoSoundServer =
    "no sound server: CTest starts the test one (scripts/test-audio-server.sh)";

// The sound output is opened once for the process and shared, while the tests build their own
// Stages, so no player state passes from one to the next. Two tests need a different server and
// therefore run themselves in a child process.
class PreviewPlayerTest : public QObject {
    Q_OBJECT

    bool soundServer_ = false;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(i18n::loadLanguageFile(qEnvironmentVariable("QUENBY_SOURCE_DIR") + "/lang/",
                                       "English", i18n::langTexts()));
        QVERIFY(!i18n::text(TextKey::CannotPlay).isEmpty() &&
                !i18n::text(TextKey::NothingToPlay).isEmpty());
        // The Qt output is installed before initOutput is called. The result is kept, not verified
        // here, because a failing initTestCase would stop the run, and the child without a server
        // must get through to its own test.
        installQtAudioOutput();
        soundServer_ = audio::initOutput();
    }

    void cleanupTestCase() { audio::freeAll(); }

    void nothingFocusedAmongManyOrNoneShowsTheHint() {
        // With zero or two entries, no focus leaves nothing to choose. One entry is not among the
        // cases: it plays without focus, as a later test shows.
        for (const int count : {0, 2}) {
            Stage stage;
            for (int i = 0; i < count; ++i)
                stage.files << fixture("alac16.m4a");
            stage.player->btnPlayClick();
            QCOMPARE(stage.messages.size(), 1);
            QCOMPARE(stage.messages[0].first, QMessageBox::Information);
            QCOMPARE(stage.messages[0].second, i18n::text(TextKey::NothingToPlay));
            QCOMPARE(stage.player->playStream(), audio::Handle(0));
            QVERIFY(!stage.panel.isHidden());
            QVERIFY(!stage.actStop.isEnabled());
        }
    }

    void aFileThatCannotBeOpenedShowsTheError() {
        QVERIFY2(soundServer_, kNoSoundServer);
        Stage stage;
        stage.files << fixture("alac16.m4a") << fixture("not_audio.m4a")
                    << fixture("no_such_file.m4a") << fixture("empty.m4a");
        // A good file plays first, so the first failing Play has a live stream to drop and a
        // handle that must go back to 0.
        stage.focused = 0;
        stage.player->btnPlayClick();
        QVERIFY(stage.player->playStream() != 0);
        for (const int row : {1, 2, 3}) {
            stage.focused = row;
            stage.player->btnPlayClick();
            QCOMPARE(stage.player->playStream(), audio::Handle(0));
            QCOMPARE(stage.tbPlay->value(), 0);
            QCOMPARE(stage.labTime->text(), QString("00:00"));
        }
        QCOMPARE(stage.messages.size(), 3);
        for (const auto& [icon, text] : stage.messages) {
            QCOMPARE(icon, QMessageBox::Critical);
            QCOMPARE(text, i18n::text(TextKey::CannotPlay));
        }
        QVERIFY(!stage.panel.isHidden());
    }

    void theSliderAndTimeFollowPlaybackAndStopHidesThePanel() {
        QVERIFY2(soundServer_, kNoSoundServer);
        Stage stage;
        stage.files << fixture("ramp_20s.m4a"); // the only entry: played though none is focused
        stage.player->btnPlayClick();
        QVERIFY(stage.messages.isEmpty());
        QVERIFY(stage.player->playStream() != 0);
        // The slider counts tenths of a second: 20 s give 200 steps, and a tick interval of 600
        // steps is one minute.
        QCOMPARE(stage.tbPlay->maximum(), 200);
        QCOMPARE(stage.tbPlay->tickInterval(), 600);
        QVERIFY(stage.actStop.isEnabled());
        QVERIFY(!stage.panel.isHidden());
        QVERIFY(stage.waitUntilPlayedPast(kSecond / 2));

        const int before = stage.tbPlay->value();
        runLoop(1500);
        const int advance = stage.tbPlay->value() - before;
        QVERIFY2(advance >= 5 && advance <= 25, qPrintable(QString::number(advance)));
        // The label may round or cut the fraction. At slider value 17, (17 + 5) / 10 is 2, so
        // 00:02 and 00:01 both pass.
        const int seconds = (stage.tbPlay->value() + 5) / 10;
        QVERIFY2(stage.labTime->text() == QString("00:%1").arg(seconds, 2, 10, QChar('0')) ||
                     stage.labTime->text() == QString("00:%1").arg(seconds - 1, 2, 10, QChar('0')),
                 qPrintable(stage.labTime->text()));

        const audio::Handle stream = stage.player->playStream();
        stage.player->btnStopClick();
        QVERIFY(stage.panel.isHidden());
        QVERIFY(!stage.actStop.isEnabled());
        QCOMPARE(stage.labTime->text(), QString("00:00"));
        QCOMPARE(audio::channelIsActive(stream), audio::Activity::Stopped);
        QCOMPARE(stage.player->playStream(), stream); // kept until the next Play

        // Play again opens the file anew and starts from the beginning.
        stage.player->btnPlayClick();
        QVERIFY(stage.player->playStream() != 0);
        QVERIFY(stage.player->playStream() != stream);
        QVERIFY(audio::channelGetPosition(stage.player->playStream()) < 44100 * 4);
        QCOMPARE(audio::channelGetLength(stream), qint64(-1)); // the old one is freed
        stage.player->btnStopClick();
    }

    void movingTheSliderSeeksAndPlaybackGoesOnFromThere() {
        QVERIFY2(soundServer_, kNoSoundServer);
        QProcess recorder;
        recorder.start("parec", {"-d", "probe.monitor", "--raw", "--format=s16le", "--rate=44100",
                                 "--channels=2", "--latency-msec=10"});
        QVERIFY(recorder.waitForStarted());
        runLoop(200);

        Stage stage;
        stage.files << fixture("alac16.m4a") << fixture("ramp_20s.m4a");
        stage.focused = 1;
        stage.player->btnPlayClick();
        QVERIFY(stage.waitUntilPlayedPast(kSecond / 2));

        // The user drags the slider to the middle: 00:10 of 00:20.
        stage.tbPlay->setValue(100);
        const std::int64_t target = 10 * kSecond;
        // Read without running the event loop in between, so setValue itself must have done the
        // seek. The window is a tenth of a second: from 1764000 up to, but not including, 1781640.
        const std::int64_t landed = audio::channelGetPosition(stage.player->playStream());
        QVERIFY2(landed >= target && landed < target + kSecond / 10,
                 qPrintable(QString::number(landed)));
        // A position inside a 4-byte frame would shift the samples, swapping the channels or
        // splitting a sample's bytes.
        QCOMPARE(landed % 4, 0);
        QVERIFY(stage.player->timer().isActive());
        // Marks how much had been recorded around the moment of the seek; the early check below
        // counts back from it.
        const qint64 recordedBeforeSeek = recorder.bytesAvailable();

        QVERIFY(stage.waitUntilPlayedPast(target + kSecond * 3 / 4));
        runLoop(250);
        QVERIFY2(stage.tbPlay->value() >= 105 && stage.tbPlay->value() <= 125,
                 qPrintable(QString::number(stage.tbPlay->value())));
        QVERIFY2(QStringList({"00:10", "00:11", "00:12"}).contains(stage.labTime->text()),
                 qPrintable(stage.labTime->text()));
        stage.player->btnStopClick();
        runLoop(100);
        recorder.terminate();
        recorder.waitForFinished();
        const QByteArray heard = recorder.readAllStandardOutput();

        // The tone's loudness is 0.8 × t / 20 of full scale: near 0 at the start, about 0.4 at
        // 00:10. The last half second heard must be the loud middle, not the quiet start.
        const qsizetype tail = 44100 * 4 / 2;
        // Makes sure the last half second lies wholly after the mark; otherwise sound from before
        // the seek could be mixed in.
        QVERIFY(heard.size() > recordedBeforeSeek + tail);
        // For a sine, rms times √2 is the peak. The ramp gives 0.8 × 10 / 20 = 0.4 at 00:10, and
        // the limits 0.35 and 0.5 match 8.75 s and 12.5 s.
        const double level = rms(heard.right(tail)) / 32767 * std::sqrt(2.0);
        QVERIFY2(level > 0.35 && level < 0.5, qPrintable(QString::number(level)));
        // Takes an eighth of a second that starts a quarter of a second before the mark. A level
        // under 0.1 means the ramp was less than 2.5 s in.
        const double early =
            rms(heard.mid(recordedBeforeSeek - tail / 2, tail / 4)) / 32767 * std::sqrt(2.0);
        QVERIFY2(early < 0.1, qPrintable(QString::number(early)));
    }

    void seeksToTheEdgesAndIntoAReplacedFileStayWithinTheStream() {
        QVERIFY2(soundServer_, kNoSoundServer);
        QTemporaryDir folder;
        const QString file = folder.filePath("song.m4a");
        QVERIFY(QFile::copy(fixture("ramp_20s.m4a"), file));
        Stage stage;
        stage.files << file;
        stage.player->btnPlayClick();
        const audio::Handle stream = stage.player->playStream();
        QVERIFY(stream != 0);
        const std::int64_t length = audio::channelGetLength(stream);

        stage.tbPlay->setValue(stage.tbPlay->maximum());
        QVERIFY(audio::channelGetPosition(stream) <= length);
        stage.tbPlay->setValue(0);
        QVERIFY(audio::channelGetPosition(stream) < kSecond / 10);

        // The file turns into something else while it plays.
        QFile replaced(file);
        // Truncating rewrites the same file in place, so a handle already open on it meets the
        // new, shorter content.
        QVERIFY(replaced.open(QIODevice::WriteOnly | QIODevice::Truncate));
        replaced.write(QByteArray(4096, 'x'));
        replaced.close();
        // Forward, back and to the end. Where a seek lands is left open; the position just has to
        // stay between 0 and the length read before the change.
        for (const int position : {150, 50, 200}) {
            stage.tbPlay->setValue(position);
            runLoop(150);
            const std::int64_t now = audio::channelGetPosition(stream);
            QVERIFY2(now >= 0 && now <= length, qPrintable(QString::number(now)));
        }
        stage.player->btnStopClick();
    }

    void withoutASoundServerPlayShowsTheError() {
        if (qEnvironmentVariableIsSet(kNoServerChild)) {
            QVERIFY(!soundServer_);
            Stage stage;
            stage.files << fixture("alac16.m4a");
            stage.player->btnPlayClick();
            QCOMPARE(stage.messages.size(), 1);
            QCOMPARE(stage.messages[0].first, QMessageBox::Critical);
            QCOMPARE(stage.player->playStream(), audio::Handle(0));
            return;
        }
        QByteArray output;
        // The socket path does not exist, so initOutput has to fail in the child. The child's
        // output becomes the failure text here.
        QVERIFY2(runChild("withoutASoundServerPlayShowsTheError",
                          {{kNoServerChild, "1"},
                           {"PULSE_SERVER", "unix:/nonexistent/quenby-test/pa.sock"}},
                          &output),
                 output.constData());
    }

    void theSoundServerGoingAwayEndsThePreviewCleanly() {
        if (qEnvironmentVariableIsSet(kServerGoesChild)) {
            QVERIFY(soundServer_);
            Stage stage;
            stage.files << fixture("ramp_20s.m4a");
            stage.player->btnPlayClick();
            QVERIFY(stage.player->playStream() != 0);
            QVERIFY(stage.waitUntilPlayedPast(kSecond / 4));
            // pactl inherits PULSE_SERVER, so it stops the server the parent started for this
            // child, in the middle of playback.
            QCOMPARE(QProcess::execute("pactl", {"exit"}), 0);
            runLoop(1500);
            // After 1.5 s for the loss to be noticed, two readings half a second apart must agree:
            // the position has stopped moving.
            const std::int64_t ended = audio::channelGetPosition(stage.player->playStream());
            runLoop(500);
            QCOMPARE(audio::channelGetPosition(stage.player->playStream()), ended);
            QCOMPARE(audio::channelIsActive(stage.player->playStream()), audio::Activity::Stopped);
            // Seeking and stopping are tried on the ended stream too; a crash here would reach the
            // parent through runChild's exit status.
            stage.tbPlay->setValue(50);
            stage.player->btnStopClick();
            QVERIFY(stage.panel.isHidden());
            return;
        }
        QVERIFY2(!QStandardPaths::findExecutable("pulseaudio").isEmpty(),
                 "no pulseaudio: scripts/setup.sh installs it");
        // A server of this test's own, which the child stops while it plays.
        QTemporaryDir folder;
        const QString socket = folder.filePath("pa.sock");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PULSE_RUNTIME_PATH", folder.path());
        env.insert("PULSE_STATE_PATH", folder.path());
        QProcess server;
        server.setProcessEnvironment(env);
        // With -n the default script is left out and just these modules load. Staying in the
        // foreground keeps the server a direct child that can be waited for, and the idle time of
        // -1 keeps it up without clients.
        server.start("pulseaudio",
                     {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                      "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket,
                      "--load=module-null-sink sink_name=probe rate=44100",
                      "--load=module-always-sink"});
        QVERIFY(server.waitForStarted());
        QElapsedTimer started;
        started.start();
        // waitForStarted tells just that the process runs. The child can connect once the socket
        // exists, so its file is polled for up to 10 s.
        while (!QFile::exists(socket) && started.elapsed() < 10000)
            runLoop(50);
        QVERIFY(QFile::exists(socket));

        QByteArray output;
        const bool passed = runChild("theSoundServerGoingAwayEndsThePreviewCleanly",
                                     {{kServerGoesChild, "1"},
                                      {"PULSE_SERVER", "unix:" + socket},
                                      {"PULSE_RUNTIME_PATH", folder.path()},
                                      {"PULSE_STATE_PATH", folder.path()}},
                                     &output);
        // The server should end by itself after the child's pactl call. If it does not, it is
        // stopped before the checks, since a failed check leaves the function at once.
        const bool serverEnded = server.waitForFinished(5000);
        if (!serverEnded) {
            server.terminate();
            server.waitForFinished(5000);
        }
        QVERIFY2(passed, output.constData());
        QVERIFY(serverEnded);
    }
};

QTEST_MAIN(PreviewPlayerTest)
#include "preview_player_test.moc"
