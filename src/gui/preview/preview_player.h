#pragma once

// The preview player: plays one entry of the input list on the default output device, with a
// slider for the position and a time text beside it. One preview stream exists at most; it
// stays open after Stop and is replaced by the next Play.

#include "core/audio/audio_service.h"

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QAction;
class QLabel;
class QSlider;
class QWidget;

// The controls of the main window the player drives; the window owns them.
struct PreviewControls {
    QWidget* PanelToolbar = nullptr; // holds tbPlay and labTime
    QSlider* tbPlay = nullptr;
    QLabel* labTime = nullptr;
    QAction* actStop = nullptr; // enabled while there is something to stop
};

// What the player asks of the input list and of the user.
struct PreviewServices {
    std::function<int()> entryCount;
    // Row of the focused entry; -1 when none is focused.
    std::function<int()> focusedEntry;
    std::function<QString(int row)> fileName;
    // Shows a modal message box with an OK button.
    std::function<void(QMessageBox::Icon icon, const QString& text)> message;
};

class PreviewPlayer : public QObject {
    Q_OBJECT
public:
    // Sets up the slider (tenths of a second, a tick every minute) and the time text.
    PreviewPlayer(PreviewControls controls, PreviewServices services, QObject* parent = nullptr);
    ~PreviewPlayer() override;

    void btnPlayClick();
    void btnStopClick();

    audio::Handle playStream() const { return FPlayStream; }
    const QTimer& timer() const { return TimerPlay; }

private:
    void TimerPlayTimer();
    void tbPlayChange(int position);
    void ShowPlayTime(audio::Handle stream);

    // The stream's position in tenths of a second, as the slider counts.
    int sliderUnits(std::int64_t bytes) const;
    void setSlider(int maximum, int value);
    void freeStream();

    PreviewControls FControls;
    PreviewServices FServices;
    audio::Handle FPlayStream = 0;
    QTimer TimerPlay;
};
