#pragma once

#include <atomic>

// Ctrl+C (SIGINT), SIGTERM and SIGHUP (the terminal was closed) ask the run to stop the way the
// progress window's Stop button does: every job ends its file cleanly and no further file starts.
namespace stopsignal {

// Installs the handlers for the calling (main) thread. Threads started while the returned guard
// lives have the signals blocked, so only the main thread is interrupted by them.
class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    // Call after the worker threads were started: lets the main thread receive the signals.
    void acceptSignals();
};

bool requested();
// The flag the handlers set, for a run to watch.
const std::atomic<bool>& flag();

} // namespace stopsignal
