#include "cli/stop_signal.h"

#include <atomic>
#include <csignal>
#include <pthread.h>

namespace stopsignal {
namespace {

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set inside a signal handler");

struct sigaction previousInt {};
struct sigaction previousTerm {};
struct sigaction previousHup {};

extern "C" void onStopSignal(int) {
    stopRequested.store(true);
}

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

Scope::Scope() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previousInt);
    sigaction(SIGTERM, &action, &previousTerm);
    // A closed terminal must not cut a WAV off before its sizes are written.
    sigaction(SIGHUP, &action, &previousHup);
    // Workers inherit this mask; a signal then never interrupts their file writes.
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void Scope::acceptSignals() {
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

Scope::~Scope() {
    acceptSignals();
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
    sigaction(SIGHUP, &previousHup, nullptr);
}

bool requested() {
    return stopRequested.load();
}

const std::atomic<bool>& flag() {
    return stopRequested;
}

} // namespace stopsignal
