#pragma once

// The small always-on-top window of a long job: a status line, a bar, and Pause, Stop and
// Minimize. Made and freed through the progress manager (progress_bar_manager.h).

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class TfmProgressForm : public QWidget {
    Q_OBJECT
public:
    explicit TfmProgressForm(QWidget* parent = nullptr);
    ~TfmProgressForm() override;

    QLabel* lblStatus = nullptr;
    QProgressBar* pbrProgress = nullptr;
    QPushButton* btnPause = nullptr;
    QPushButton* btnStop = nullptr;
    QPushButton* btnMinimize = nullptr;
    QTimer* TimerWindowsZOrderRestore = nullptr;

    bool MarqueeWasRunning = false;
    bool MinimizedByButton = false;

    void btnPauseClick();
    void btnStopClick();
    void btnMinimizeClick();

Q_SIGNALS:
    // The user's requests, for the run that drives the work on other threads. The flags Paused
    // and StopRequested are set as well; they keep the window's own state (the Pause button's
    // caption follows Paused), nothing polls them.
    void pauseToggled(bool paused);
    void stopClicked();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void TimerWindowsZOrderRestoreTimer();
};

// Minimizes or restores every top-level window of the program, as one application.
void minimizeApplication();
void restoreApplication();
