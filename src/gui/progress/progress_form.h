#pragma once

// The small always-on-top window of a long job: a status line, a bar, and Pause, Stop and
// Minimize. It knows nothing of the progress manager (progress_bar_manager.h), which makes it,
// frees it and listens to its signals, nor of the job whose owner listens to them too.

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

    bool MinimizedByButton = false;

    void btnPauseClick();
    void btnStopClick();
    void btnMinimizeClick();

    // The user's requests since the window was shown; a close clears them. The Pause button's
    // caption follows paused().
    bool paused() const { return paused_; }
    bool stopRequested() const { return stopRequested_; }
    // The buttons' captions in the current language.
    void applyLanguage();

Q_SIGNALS:
    // The user's requests, for the run that drives the work on other threads.
    void pauseToggled(bool paused);
    void stopClicked();
    // The program is to go to the task bar, or to come back on top.
    void minimizeClicked();
    void restoreWanted();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void TimerWindowsZOrderRestoreTimer();

    bool paused_ = false;
    bool stopRequested_ = false;
};

// Minimizes or restores every top-level window of the program, as one application.
void minimizeApplication();
void restoreApplication();
