// The machine's local date and time, as values, and the one call that sets them.
//
// With VORN_WALL_CLOCK=process, setting the time moves only this process's wall clock: an offset that `wallNow` and
// `localNow` add to the system's. Tests and simulated presses use it; the system clock stays as it is.
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <ctime>

namespace vorn {

struct LocalTime {
    ymddate date;
    hmstime time;
};

/// Seconds since 1970. Any thread.
std::time_t wallNow();
LocalTime localNow();
LocalTime localTimeOf(std::time_t seconds);

/// Sets the system clock, which needs CAP_SYS_TIME, or under VORN_WALL_CLOCK=process this process's clock. 0, or -1
/// without the right or for a time that the calendar does not have (February 30, or an hour skipped for summer time).
int setLocalTime(const LocalTime& time);

} // namespace vorn
