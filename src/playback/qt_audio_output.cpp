/*
 * Plays 16-bit PCM on the default output device through Qt Multimedia. The installed factory makes
 * a device object; its open() picks the output and makeVoice() wraps a pull callback in a voice
 * with a sink of its own, so open() comes first. While a voice runs, a timer moves bytes from the
 * callback through a buffer into the sink, and position and end are judged from the sink's state
 * and clock.
 */
#include "playback/qt_audio_output.h"

#include "core/audio/audio_service.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>

#include <memory>

namespace {

// Feeds the sink from the stream on a short timer (push mode): the sink's own pulling
// stalls for long stretches on some servers when nobody polls it.
class QtVoice : public audio::OutputVoice {
public:
    QtVoice(const QAudioDevice& device, const QAudioFormat& format, audio::OutputDevice::Pull pull)
        : format_(format), pull_(std::move(pull)), sink_(device, format) {
        feeder_.setInterval(10);
        QObject::connect(&feeder_, &QTimer::timeout, [this] { feed(); });
    }

    ~QtVoice() override { stop(); }

    bool start() override {
        ended_ = false;
        delivered_ = 0;
        // Called without a source, start() puts the sink in push mode and returns the device to
        // write to. The sink owns that device, so stop() just forgets the pointer.
        target_ = sink_.start();
        if (!target_ || sink_.error() != QAudio::NoError)
            return false;
        // Fill the sink at once; the first timer tick comes 10 ms later.
        feed();
        feeder_.start();
        return true;
    }

    void stop() override {
        feeder_.stop();
        sink_.stop();
        target_ = nullptr;
    }

    // Derived from the time the sink has processed since start(), not from what was written: at
    // 48000 Hz stereo, one second is 192000 bytes.
    std::int64_t playedBytes() const override {
        return format_.bytesForDuration(sink_.processedUSecs());
    }

    // Up to 20 ms may be missing from the played count: at 48000 Hz stereo that is 3840 bytes, so
    // with 192000 delivered an idle sink counts as finished from 188160.
    bool finished() const override {
        if (!target_ || sink_.state() == QAudio::StoppedState)
            return true;
        // The sink goes idle before its last buffer is heard; wait for what was handed over.
        return ended_ && sink_.state() == QAudio::IdleState &&
               playedBytes() >= delivered_ - format_.bytesForDuration(20000);
    }

private:
    // A negative count from the callback ends the stream for good; zero means nothing is ready
    // now, and the next tick asks again.
    void feed() {
        if (!target_ || ended_)
            return;
        qint64 room = sink_.bytesFree();
        while (room > 0) {
            buffer_.resize(static_cast<qsizetype>(room));
            const qint64 count = pull_(buffer_.data(), room);
            if (count < 0) {
                ended_ = true;
                break;
            }
            if (count == 0)
                break;
            const qint64 written = target_->write(buffer_.constData(), count);
            if (written <= 0)
                break;
            delivered_ += written;
            room -= written;
        }
    }

    QAudioFormat format_;
    audio::OutputDevice::Pull pull_;
    QAudioSink sink_;
    QIODevice* target_ = nullptr;
    QTimer feeder_;
    QByteArray buffer_;
    qint64 delivered_ = 0;
    bool ended_ = false;
};

class QtOutputDevice : public audio::OutputDevice {
public:
    bool open(int) override {
        // Without any output a sink may wait forever for a server; ask first.
        if (QMediaDevices::audioOutputs().isEmpty())
            return false;
        device_ = QMediaDevices::defaultAudioOutput();
        return !device_.isNull();
    }

    std::unique_ptr<audio::OutputVoice> makeVoice(int rate, int channels, Pull pull) override {
        QAudioFormat format;
        format.setSampleRate(rate);
        format.setChannelCount(channels);
        format.setSampleFormat(QAudioFormat::Int16);
        // The format is taken as asked or refused: an unsupported rate or channel count gives a
        // null voice, with no conversion here.
        if (!device_.isFormatSupported(format))
            return nullptr;
        return std::make_unique<QtVoice>(device_, format, std::move(pull));
    }

private:
    QAudioDevice device_;
};

} // namespace

void installQtAudioOutput() {
    audio::setOutputDeviceFactory([] { return std::make_unique<QtOutputDevice>(); });
}
