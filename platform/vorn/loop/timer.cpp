/*
 * Keeps an armed timer as one entry in the loop's `timers_` and remembers its iterator, so that
 * rearming, disarming and firing can remove exactly that entry.
 */
#include "platform/vorn/loop/timer.hpp"

#include <algorithm>

namespace vorn {

Timer::Timer(Loop::Task handler) : handler_(std::make_shared<Loop::Task>(std::move(handler))) {}

void Timer::arm(std::chrono::milliseconds delay) {
    constexpr std::chrono::milliseconds longest = std::chrono::years(100); // more would overflow the clock
    disarm();
    // A negative delay counts as zero.
    entry_ = loop().timers_.emplace(loop().now() + std::clamp(delay, {}, longest), this);
    loop().updateAlarm();
}

void Timer::disarm() {
    if (entry_)
        loop().timers_.erase(*entry_);
    entry_.reset();
}

void Timer::fire() {
    disarm();
    const auto handler = handler_; // it may destroy the timer
    (*handler)();
}

} // namespace vorn
