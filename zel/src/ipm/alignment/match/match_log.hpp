// The log statement of the format-match thread, which writes positions with three decimals.
#pragma once

#include "zel/src/tools/log.hpp"

#include <iomanip>

#define MATCH_LOG(level)                                                                                               \
    ZEL_LOG_TO(::zel::tools::zelLogMan, ::zel::tools::log##level) << std::fixed << std::setprecision(3)
