#pragma once

// Measures a job run inside the event loop: its wall time, and the longest time the loop went
// without a turn, which bounds how long the windows could go without a repaint.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

class EventLoopWatch {
public:
    EventLoopWatch() {
        turns_.setInterval(5);
        QObject::connect(&turns_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            longestGap_ = std::max(longestGap_, now - lastTurn_);
            lastTurn_ = now;
        });
    }

    void start() {
        clock_.start();
        lastTurn_ = 0;
        longestGap_ = 0;
        turns_.start();
    }
    // Ends the watch; returns the nanoseconds since start().
    qint64 stop() {
        const qint64 elapsed = clock_.nsecsElapsed();
        turns_.stop();
        return elapsed;
    }
    // The nanoseconds since start(), the watch going on.
    qint64 elapsedNs() const { return clock_.nsecsElapsed(); }
    qint64 longestGapMs() const { return longestGap_; }

private:
    QElapsedTimer clock_;
    QTimer turns_;
    qint64 lastTurn_ = 0;
    qint64 longestGap_ = 0;
};
