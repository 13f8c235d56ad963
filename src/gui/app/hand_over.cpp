#include "gui/app/hand_over.h"

#include "gui/app/main_window.h"

#include <QTimer>

namespace {

// How often a waiting conversion looks whether the window has become idle.
constexpr int kIdlePollMs = 250;

} // namespace

WindowHandOver::WindowHandOver(MainWindow& window, QObject* parent)
    : QObject(parent), window_(window), poll_(new QTimer(this)) {
    poll_->setInterval(kIdlePollMs);
    connect(poll_, &QTimer::timeout, this, &WindowHandOver::startWaitingConversion);
}

void WindowHandOver::take(const QStringList& arguments) {
    window_.bringToFront();
    if (arguments.size() >= 3 && arguments.first() == QLatin1String("/convert")) {
        // Started from the timer, never from here: a run pumps events until it ends, and the
        // files of other starts are to be taken meanwhile.
        waiting_.append(arguments);
        if (!poll_->isActive())
            poll_->start();
        return;
    }
    if (!arguments.isEmpty() && arguments.first() != QLatin1String("/convert"))
        window_.addDroppedFiles(arguments);
}

void WindowHandOver::startWaitingConversion() {
    if (waiting_.isEmpty()) {
        poll_->stop();
        return;
    }
    // The run pumps events, so this timer fires inside it too; one run at a time.
    if (converting_ || !window_.idleForHandedOverConversion())
        return;
    converting_ = true;
    window_.convertHandedOverFiles(waiting_.takeFirst());
    converting_ = false;
}
