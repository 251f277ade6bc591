#include "platform/vorn/values/calendar.hpp"

#include "platform/os/clock.hpp"

#include <fmt/chrono.h>

#include <atomic>
#include <cstdlib>
#include <string_view>

namespace vorn {

namespace {

/// Seconds that this process's wall clock is ahead of the system's.
std::atomic<std::time_t> processOffset = 0;

bool movesOnlyThisProcess() {
    const char* choice = std::getenv("VORN_WALL_CLOCK");
    return choice && std::string_view(choice) == "process";
}

} // namespace

std::time_t wallNow() {
    return std::time(nullptr) + processOffset.load();
}

LocalTime localNow() {
    return localTimeOf(wallNow());
}

LocalTime localTimeOf(std::time_t seconds) {
    const std::tm local = fmt::localtime(seconds);
    return {{int16_t(local.tm_year + 1900), uint8_t(local.tm_mon + 1), uint8_t(local.tm_mday)},
            {uint8_t(local.tm_hour), uint8_t(local.tm_min), uint8_t(local.tm_sec)}};
}

int setLocalTime(const LocalTime& time) {
    std::tm local{};
    local.tm_year = time.date.year - 1900;
    local.tm_mon = time.date.month - 1;
    local.tm_mday = time.date.day;
    local.tm_hour = time.time.hour;
    local.tm_min = time.time.minute;
    local.tm_sec = time.time.second;
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    // mktime carries what is out of range over into the next field; such a time is not one of the calendar.
    if (seconds == -1 || localTimeOf(seconds).date != time.date || localTimeOf(seconds).time != time.time)
        return -1;
    if (movesOnlyThisProcess()) {
        processOffset = seconds - std::time(nullptr);
        return 0;
    }
    return os::setSystemClock(seconds) ? 0 : -1;
}

} // namespace vorn
