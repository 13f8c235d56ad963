#pragma once

// Turns SIGTERM and SIGINT into a close of the main window, as if the user had closed it, so a
// stopped program still stops its run and writes its settings.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <csignal>

class QSocketNotifier;

class SignalCloser : public QObject {
    Q_OBJECT
public:
    // One at a time: the handlers are process-wide.
    explicit SignalCloser(QWidget* window);
    ~SignalCloser() override;
    SignalCloser(const SignalCloser&) = delete;
    SignalCloser& operator=(const SignalCloser&) = delete;

    bool isActive() const { return notifier_ != nullptr; }

private:
    static void onSignal(int signalNumber);
    void drainAndClose();

    QPointer<QWidget> window_;
    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
    struct sigaction oldTerm_ {};
    struct sigaction oldInt_ {};
};
