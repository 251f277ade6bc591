// What the centre and the contour of a region gather from its spans, a vector of words at a time.
#pragma once

#include "platform/pixkit/labeling.hpp"

#include <cstdint>
#include <span>

namespace pixkit {

/// Over the set pixels of a region's spans: their number, the sums of their columns and rows, and the windows of
/// 2 x 2 pixels that count towards the contour. Those are the windows that hold one pixel, two side by side or two one
/// above the other; pixels in one window touch, so they are of one region, and each window is counted at its first
/// pixel.
struct ShapeSums {
    std::uint64_t pixels = 0;
    std::uint64_t columns = 0;
    std::uint64_t rows = 0;
    std::uint32_t horizontal = 0;
    std::uint32_t vertical = 0;
    std::uint32_t diagonal = 0;
};

/// Adds the sums over the pixels of `image` in each of the `spans` to the entry of its choice in `sums`. The spans lie
/// in the image, and `sums` has an entry for each choice.
void addSpanShapes(const BitImage& image, std::span<const RunLabeling::Span> spans, std::span<ShapeSums> sums);

} // namespace pixkit
