// The machine's local date and time, as values.
#pragma once

#include "platform/vorn/values/basic.hpp"

namespace vorn {

struct LocalTime {
    ymddate date;
    hmstime time;
};

LocalTime localNow();

} // namespace vorn
