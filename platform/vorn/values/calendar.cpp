#include "platform/vorn/values/calendar.hpp"

#include <fmt/chrono.h>

namespace vorn {

LocalTime localNow() {
    const std::tm now = fmt::localtime(std::time(nullptr));
    return {{int16_t(now.tm_year + 1900), uint8_t(now.tm_mon + 1), uint8_t(now.tm_mday)},
            {uint8_t(now.tm_hour), uint8_t(now.tm_min), uint8_t(now.tm_sec)}};
}

} // namespace vorn
