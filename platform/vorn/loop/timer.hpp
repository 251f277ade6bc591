// A one-shot timer of the main loop. Main thread only.
#pragma once

#include "platform/vorn/loop/loop.hpp"

namespace vorn {

class Timer {
public:
    /// The handler finds the timer disarmed; it may arm it again, or destroy it.
    explicit Timer(Loop::Task handler);
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    ~Timer() { disarm(); }

    /// Starts the timer, or restarts it if it is armed. Timers due at the same time fire in the order armed.
    void arm(std::chrono::milliseconds delay);
    void arm(std::int64_t milliseconds) { arm(std::chrono::milliseconds(milliseconds)); }
    /// No expiry follows, even if the time is already up.
    void disarm();
    bool armed() const { return entry_.has_value(); }

private:
    friend class Loop;

    void fire();

    std::shared_ptr<Loop::Task> handler_;
    std::optional<Loop::Timers::iterator> entry_;
};

} // namespace vorn
