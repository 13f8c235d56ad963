// Playing streams on a real sound server: the test scripts start PulseAudio with a null sink
// named "probe"; without a server these tests skip.

#include "core/audio/audio_service.h"
#include "playback/qt_audio_output.h"
#include "playback_test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

using playbacktest::fixture;
using playbacktest::rms;
using playbacktest::runLoop;

// Plays and seeks through the audio service with the Qt output installed. Positions and lengths
// are bytes of 16-bit stereo at 44100 Hz: 4 bytes a frame, 176400 a second. The waits run the
// event loop for a number of milliseconds.
class AudioOutputTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The output is installed before it is initialised. A failed check here keeps Qt Test from
    // running the test functions.
    void initTestCase() {
        installQtAudioOutput();
        QVERIFY2(audio::initOutput(),
                 "no sound server: CTest starts the test one (scripts/test-audio-server.sh)");
    }

    void cleanupTestCase() { audio::freeAll(); }

    void aPlayingStreamIsHeardToItsEnd() {
        // Recording starts before the stream, with 200 ms for parec to connect, so the beginning
        // of the tones is not lost.
        QProcess recorder;
        recorder.start("parec", {"-d", "probe.monitor", "--raw", "--format=s16le", "--rate=44100",
                                 "--channels=2", "--latency-msec=10"});
        QVERIFY(recorder.waitForStarted());
        runLoop(200);

        const audio::Handle stream = audio::OpenAudioStream(fixture("alac16.m4a"), false, false);
        QVERIFY(stream != 0);
        // 132300 frames are three seconds, or 529200 bytes.
        QCOMPARE(audio::channelGetLength(stream), qint64(132300) * 4);
        QVERIFY(audio::channelPlay(stream, false));
        QCOMPARE(audio::channelIsActive(stream), audio::Activity::Playing);

        // A fresh null sink takes a moment before it renders; then playback keeps real time.
        constexpr std::int64_t kSecond = 44100 * 4;
        QElapsedTimer startUp;
        startUp.start();
        while (audio::channelGetPosition(stream) < kSecond / 2 && startUp.elapsed() < 5000)
            runLoop(20);
        // One second should add about 176400 bytes; anything between 88200 and 352800 passes,
        // which leaves room for a busy machine.
        const std::int64_t before = audio::channelGetPosition(stream);
        runLoop(1000);
        const std::int64_t advance = audio::channelGetPosition(stream) - before;
        QVERIFY2(advance > kSecond / 2 && advance < 2 * kSecond,
                 qPrintable(QString::number(advance)));

        // The time limit ends the loop even if the stream keeps reporting that it plays; the check
        // after it then fails instead of hanging.
        QElapsedTimer timer;
        timer.start();
        while (audio::channelIsActive(stream) == audio::Activity::Playing && timer.elapsed() < 8000)
            runLoop(50);
        QCOMPARE(audio::channelIsActive(stream), audio::Activity::Stopped);
        QCOMPARE(audio::channelGetPosition(stream), audio::channelGetLength(stream));
        QVERIFY(audio::streamFree(stream));

        // The last samples still need to pass through the sink to the recorder before it is ended.
        runLoop(200);
        recorder.terminate();
        recorder.waitForFinished();
        const QByteArray heard = recorder.readAllStandardOutput();
        // About three seconds of tones were heard (the tones have an RMS near 4000).
        QVERIFY2(heard.size() > 2 * 44100 * 4, qPrintable(QString::number(heard.size())));
        QVERIFY2(rms(heard) > 1000, qPrintable(QString::number(rms(heard))));
    }

    void stopKeepsThePositionAndSeekingMovesIt() {
        const audio::Handle stream = audio::OpenAudioStream(fixture("alac16.m4a"), false, false);
        QVERIFY(stream != 0);
        QVERIFY(audio::channelPlay(stream, false));
        runLoop(500);
        QVERIFY(audio::channelStop(stream));
        const std::int64_t stopped = audio::channelGetPosition(stream);
        QVERIFY(stopped > 0);
        // A stream that went on in the background would show a later position after this wait.
        runLoop(200);
        QCOMPARE(audio::channelGetPosition(stream), stopped);
        QCOMPARE(audio::channelIsActive(stream), audio::Activity::Stopped);

        // Byte 352800 is exactly 2.0 seconds. Playing must go on from there: 300 ms from the start
        // would reach only about 52920.
        QVERIFY(audio::channelSetPosition(stream, 2 * 44100 * 4));
        QCOMPARE(audio::channelGetPosition(stream), qint64(2 * 44100 * 4));
        QCOMPARE(audio::channelBytes2Seconds(stream, audio::channelGetPosition(stream)), 2.0);
        QVERIFY(audio::channelPlay(stream, false));
        runLoop(300);
        QVERIFY(audio::channelGetPosition(stream) > 2 * 44100 * 4);
        QVERIFY(audio::streamFree(stream));
    }
};

// No widgets are used, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(AudioOutputTest)
#include "audio_output_test.moc"
