// Sums over a sliding window, at a cost per pixel that does not depend on the window's size.
#pragma once

#include "platform/vorn/values/image.hpp"

/// Gives, row by row, the sum of the window around each pixel of an area of a grey image. The window reaches `radius`
/// pixels to each side; outside the image its border is repeated.
class BoxSums {
public:
    /// The area must lie inside the image and not be empty, and the radius not be negative.
    BoxSums(vorn::image source, const vorn::Lrect& area, vorn::Lpnt radius);

    /// The sums of the area's next row, valid until the next call.
    std::span<const int64_t> nextRow();

private:
    void addRow(int64_t y, int64_t times);

    vorn::image source_;
    vorn::Lrect area_;
    vorn::Lpnt radius_;
    int32_t y_;                       ///< the row that `columnSums_` is centred on
    int32_t firstColumn_;             ///< the first that any window reaches
    std::vector<int64_t> columnSums_; ///< over the window's height, from `firstColumn_` on
    std::vector<int64_t> sums_;
};
