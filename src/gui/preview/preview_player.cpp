#include "gui/preview/preview_player.h"

#include "core/i18n/lang_texts.h"
#include "core/i18n/text_keys.h"
#include "core/util/string_utils.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

using i18n::TextKey;

namespace {

constexpr int kTimerInterval = 100;  // ms
constexpr int kTicksPerMinute = 600; // slider units are tenths of a second

// Rounds halves to even, as the position has always been rounded.
int roundedInt(double value) {
    const double rounded = std::nearbyint(value);
    if (!(rounded >= 0))
        return 0;
    constexpr int kMax = std::numeric_limits<int>::max();
    return rounded >= kMax ? kMax : static_cast<int>(rounded);
}

} // namespace

PreviewPlayer::PreviewPlayer(PreviewControls controls, PreviewServices services, QObject* parent)
    : QObject(parent), FControls(controls), FServices(std::move(services)) {
    if (!FServices.message) {
        FServices.message = [panel = FControls.PanelToolbar](QMessageBox::Icon icon,
                                                             const QString& text) {
            QMessageBox box(icon, QCoreApplication::applicationName(), text, QMessageBox::Ok,
                            panel->window());
            box.exec();
        };
    }
    TimerPlay.setInterval(kTimerInterval);
    connect(&TimerPlay, &QTimer::timeout, this, &PreviewPlayer::TimerPlayTimer);

    FControls.tbPlay->setRange(0, 0);
    FControls.tbPlay->setTickInterval(kTicksPerMinute);
    FControls.tbPlay->setTickPosition(QSlider::TicksBelow);
    // Only the user's moves seek; the player's own updates are made with the signal blocked.
    connect(FControls.tbPlay, &QSlider::valueChanged, this, &PreviewPlayer::tbPlayChange);
    FControls.labTime->setText(SecondsToTimeText(0));
}

PreviewPlayer::~PreviewPlayer() {
    freeStream();
}

void PreviewPlayer::freeStream() {
    // Cleared first, so no path ever sees a freed stream.
    const audio::Handle stream = std::exchange(FPlayStream, 0);
    if (stream)
        audio::streamFree(stream);
}

void PreviewPlayer::btnPlayClick() {
    FControls.PanelToolbar->show();

    int row = FServices.focusedEntry();
    if (row < 0) {
        if (FServices.entryCount() != 1) {
            FServices.message(QMessageBox::Information, i18n::text(TextKey::NothingToPlay));
            return;
        }
        row = 0;
    }
    FControls.tbPlay->show();
    FControls.labTime->show();
    FControls.labTime->setText(SecondsToTimeText(0));

    freeStream();
    FPlayStream = audio::OpenAudioStream(FServices.fileName(row), false, false);
    if (FPlayStream) {
        setSlider(sliderUnits(audio::channelGetLength(FPlayStream)), 0);
        // A device that went away since it was found refuses to start: nothing is heard, so
        // the user is told, as for a file that cannot be opened.
        if (!audio::channelPlay(FPlayStream, false))
            freeStream();
    }
    if (!FPlayStream) {
        setSlider(0, 0);
        FServices.message(QMessageBox::Critical, i18n::text(TextKey::CannotPlay));
        return;
    }
    TimerPlay.start();
    FControls.actStop->setEnabled(true);
}

void PreviewPlayer::btnStopClick() {
    // The time shows 00:00 from now on: no tick of the play timer may put the stopped stream's
    // position back.
    TimerPlay.stop();
    if (FPlayStream)
        audio::channelStop(FPlayStream);
    FControls.actStop->setEnabled(false);
    FControls.labTime->setText(SecondsToTimeText(0));
    FControls.PanelToolbar->hide();
}

void PreviewPlayer::TimerPlayTimer() {
    if (!FPlayStream)
        return;
    // Lets the stream notice its end, so the slider rests there.
    audio::channelIsActive(FPlayStream);
    // While the user holds the slider, it stays where the hand put it.
    if (!FControls.tbPlay->isSliderDown())
        setSlider(FControls.tbPlay->maximum(), sliderUnits(audio::channelGetPosition(FPlayStream)));
    ShowPlayTime(FPlayStream);
}

void PreviewPlayer::tbPlayChange(int position) {
    TimerPlay.stop();
    if (FPlayStream) {
        ShowPlayTime(FPlayStream);
        const std::int64_t length = audio::channelGetLength(FPlayStream);
        const int maximum = FControls.tbPlay->maximum();
        audio::ChannelInfo info;
        bool moved = false;
        if (maximum > 0 && length > 0 && audio::channelGetInfo(FPlayStream, &info) &&
            info.chans > 0) {
            const auto target = static_cast<std::int64_t>(
                std::nearbyint(double(length) / maximum * std::clamp(position, 0, maximum)));
            // On a whole sample frame, never inside a sample.
            const std::int64_t frame = std::int64_t(info.chans) * 2;
            const std::int64_t bytes = std::min(target - target % frame, length);
            moved = audio::channelSetPosition(FPlayStream, static_cast<std::uint64_t>(bytes));
        }
        if (!moved)
            FControls.labTime->setText(SecondsToTimeText(0));
    }
    TimerPlay.start();
}

void PreviewPlayer::ShowPlayTime(audio::Handle stream) {
    if (!FPlayStream)
        return;
    const std::int64_t position = audio::channelGetPosition(stream);
    const double seconds = position < 0 ? 0 : audio::channelBytes2Seconds(stream, position);
    FControls.labTime->setText(SecondsToTimeText(roundedInt(seconds)));
}

int PreviewPlayer::sliderUnits(std::int64_t bytes) const {
    if (bytes <= 0)
        return 0;
    return roundedInt(audio::channelBytes2Seconds(FPlayStream, bytes) * 10);
}

void PreviewPlayer::setSlider(int maximum, int value) {
    const QSignalBlocker block(FControls.tbPlay);
    FControls.tbPlay->setMaximum(maximum);
    FControls.tbPlay->setValue(value);
}
