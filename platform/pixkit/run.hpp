// A horizontal run of pixels, the unit that regions are made of.
#pragma once

#include <cstdint>

namespace pixkit {

struct Run {
    int32_t row = 0;
    int32_t start = 0;
    int32_t end = 0; ///< the last column of the run

    int32_t length() const { return end + 1 - start; }

    bool operator==(const Run&) const = default;

    /// `other` lies within this run.
    bool isInside(const Run& other) const { return row == other.row && start <= other.start && end >= other.end; }
    /// One end of this run lies within `other`.
    bool isOverlap(const Run& other) const {
        return other.isInside({row, start, start}) || other.isInside({row, end, end});
    }
    /// Earlier in raster order, and not touching.
    bool isInFront(const Run& other) const { return row < other.row || (row == other.row && end < other.start - 1); }
    /// Starts at the last pixel of `other`, or later in raster order.
    bool isBeyond(const Run& other) const { return row > other.row || (row == other.row && start >= other.end); }
};

} // namespace pixkit
