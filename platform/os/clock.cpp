/*
 * Sets CLOCK_REALTIME to a whole second, reporting failure as false.
 */
#include "platform/os/clock.hpp"

namespace os {

bool setSystemClock(std::time_t seconds) {
    const timespec time{.tv_sec = seconds, .tv_nsec = 0};
    return clock_settime(CLOCK_REALTIME, &time) == 0;
}

} // namespace os
