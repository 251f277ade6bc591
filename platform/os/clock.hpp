// The machine's wall clock, which only a process with the right to do so may set.
#pragma once

#include <ctime>

namespace os {

/// Sets the system's real-time clock to `seconds` since 1970. False, with the clock unchanged, for a process without
/// CAP_SYS_TIME.
bool setSystemClock(std::time_t seconds);

} // namespace os
