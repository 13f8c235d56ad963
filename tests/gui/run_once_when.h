#pragma once

// Runs an action once from inside a long job on the GUI thread (a conversion run keeps the
// event loop going), as soon as a condition holds.

#include <QObject>
#include <QTimer>

#include <functional>

inline void runOnceWhen(QObject* owner, std::function<bool()> when, std::function<void()> action) {
    auto* timer = new QTimer(owner);
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, when, action] {
        if (!when())
            return;
        timer->stop();
        action();
        timer->deleteLater();
    });
    timer->start();
}
