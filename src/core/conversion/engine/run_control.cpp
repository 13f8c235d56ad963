/*
 * The flags are atomic, so workers can poll them without the lock; the mutex and condition
 * variable serve to put paused workers to sleep and wake them.
 */
#include "core/conversion/engine/run_control.h"

void RunControl::stop() {
    {
        // Set under the lock, so a worker that has just tested the flags and is about to sleep
        // cannot miss the wake-up.
        std::lock_guard lock(mutex_);
        stopped_.store(true);
    }
    changed_.notify_all();
}

void RunControl::pause() {
    std::lock_guard lock(mutex_);
    paused_.store(true);
}

void RunControl::resume() {
    {
        std::lock_guard lock(mutex_);
        paused_.store(false);
    }
    changed_.notify_all();
}

bool RunControl::stopRequested() const {
    return stopped_.load() || (externalStop_ && externalStop_->load());
}

void RunControl::waitWhilePaused() {
    if (!paused_.load())
        return;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !paused_.load() || stopped_.load(); });
}
