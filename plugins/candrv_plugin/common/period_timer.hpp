// A one-shot timer with a period of its own: the period may be set only while the timer is idle, and arming an
// armed timer starts the period again. Main thread only.
#pragma once

#include "platform/vorn/loop/timer.hpp"

#include <cstdint>

namespace canbus {

class PeriodTimer {
public:
    explicit PeriodTimer(vorn::Loop::Task handler, std::int32_t periodMs = 0)
        : timer_(std::move(handler)), period_(periodMs) {}

    /// Ignored while the timer runs.
    void setPeriod(std::int32_t periodMs) {
        if (!timer_.armed())
            period_ = periodMs;
    }
    std::int32_t period() const { return period_; }

    void arm() { timer_.arm(period_); }
    void disarm() { timer_.disarm(); }
    bool armed() const { return timer_.armed(); }

private:
    vorn::Timer timer_;
    std::int32_t period_; // ms
};

} // namespace canbus
