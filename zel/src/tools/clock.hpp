// The one time base of log stamps and interval timers.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace zel::tools {

/// Ticks since the machine started. Never 0, so that 0 can mean "not started".
inline int64_t get_clock() {
    return std::chrono::nanoseconds(std::chrono::steady_clock::now().time_since_epoch()).count() + 1;
}

/// Ticks per second.
constexpr int64_t get_clock_frequency() {
    return 1'000'000'000;
}

/// Seconds from `start` to `end`.
constexpr double diff_clock(int64_t start, int64_t end) {
    return static_cast<double>(end - start) / static_cast<double>(get_clock_frequency());
}

/// The local calendar time as YYYY-MM-DDTHH:MM:SS; empty if it cannot be determined.
std::string localTimeText();

} // namespace zel::tools
