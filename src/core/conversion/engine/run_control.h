#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

// Stop and pause of a run, for any thread. Workers ask before each block of audio: a paused run
// holds them on a condition variable until it is resumed or stopped, so a pause costs no CPU.
class RunControl {
public:
    RunControl() = default;
    RunControl(const RunControl&) = delete;
    RunControl& operator=(const RunControl&) = delete;

    // Every worker ends its file at the next block and no further file starts. Wakes paused
    // workers.
    void stop();
    void pause();
    void resume();

    bool stopRequested() const;
    bool paused() const { return paused_.load(); }

    // Also stop once `flag` is set: a signal handler can set an atomic flag but cannot wake a
    // condition variable, so a paused run does not see it until it is resumed or stopped. Set
    // before the run starts.
    void alsoStopWhen(const std::atomic<bool>* flag) { externalStop_ = flag; }

    // Returns at once unless the run is paused; then blocks until it is resumed or stopped.
    void waitWhilePaused();

private:
    std::atomic<bool> stopped_{false};
    std::atomic<bool> paused_{false};
    const std::atomic<bool>* externalStop_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
};
