// Positions in the endless stream of camera lines, which is counted from 0 at every start.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zel::alignment {

/// Signed, so that a position before the start of the stream is simply one that is not held.
using Line = int64_t;

/// The line that holds a position. Defined for any value, since positions also come from peers.
inline Line lineAt(double position) {
    constexpr double limit = 0x1p53;
    return std::isnan(position) ? 0 : static_cast<Line>(std::floor(std::clamp(position, -limit, limit)));
}

inline Line nearestLine(double position) {
    return lineAt(position + 0.5);
}

} // namespace zel::alignment
