/*
 * Turns the current wall-clock time into text, with length 0 where the conversion to local time
 * fails.
 */
#include "zel/src/tools/clock.hpp"

#include <ctime>

namespace zel::tools {

std::string localTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[32];
    return {text, localtime_r(&now, &local) ? std::strftime(text, sizeof text, "%FT%T", &local) : 0};
}

} // namespace zel::tools
