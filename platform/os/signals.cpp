/*
 * A signal handler stores the signal's number and raises a process-wide wakeup, whose descriptor
 * lets ordinary code wait and then take the number.
 */
#include "platform/os/signals.hpp"

#include "platform/os/poller.hpp"

#include <atomic>

namespace os {

namespace {

std::atomic<int> latest = 0;

/// Never closed, because a handler may still be running on another thread.
const Wakeup& arrived() {
    static const Wakeup& wakeup = *new Wakeup;
    return wakeup;
}

void onSignal(int number) {
    // Stored before the raise, so that whoever the wakeup rouses finds the number.
    latest = number;
    arrived().raise();
}

} // namespace

TerminationSignals::TerminationSignals() {
    // Creates the wakeup before any handler is installed, since a handler must not allocate
    // memory.
    arrived().clear();
    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaction(number, nullptr, &previous_[number]);
        if (number != SIGHUP || previous_[number].sa_handler != SIG_IGN)
            ::sigaction(number, &action, nullptr);
    }
}

TerminationSignals::~TerminationSignals() {
    for (const auto& [number, action] : previous_)
        ::sigaction(number, &action, nullptr);
}

int TerminationSignals::descriptor() const {
    return arrived().descriptor();
}

int TerminationSignals::take() {
    // Cleared before the read: a signal landing in between leaves the descriptor readable again.
    arrived().clear();
    return latest;
}

int TerminationSignals::wait() {
    while (!waitReadable(descriptor(), std::chrono::hours(1))) {
    }
    return take();
}

} // namespace os
