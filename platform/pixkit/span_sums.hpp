// What the features of a region gather from its spans, a vector of words at a time and in one pass over them.
#pragma once

#include "platform/pixkit/labeling.hpp"
#include "platform/pixkit/value_words.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace pixkit {

/// Over the set pixels of a region's spans: their number, the sums of their columns and rows, and the windows of
/// 2 x 2 pixels that count towards the contour. Those are the windows that hold one pixel, two side by side or two one
/// above the other; pixels in one window touch, so they are of one region, and each window is counted at its first
/// pixel. Besides, the pixels that hold the value asked for in one gray image, and the pixels of each value of another.
struct SpanSums {
    std::uint64_t pixels = 0;
    std::uint64_t columns = 0;
    std::uint64_t rows = 0;
    std::uint32_t horizontal = 0;
    std::uint32_t vertical = 0;
    std::uint32_t diagonal = 0;
    std::uint64_t marked = 0;
    /// The value of the other image that the choice's pixels met last, and how many of them hold it, before they go
    /// into the list: a region mostly keeps one value over many spans. Both are clear when addSpanSums() returns.
    std::uint8_t lastValue = 0;
    std::uint32_t lastValuePixels = 0;
};

/// Pixels of one choice that hold one value. A choice and value may come more than once: their pixels add up.
struct ValuePixels {
    std::uint32_t choice;
    std::uint8_t value;
    std::uint32_t pixels;
};

/// Adds the sums over the pixels of `image` in each of the `spans` to the entry of its choice in `sums`: in `marked`
/// those whose value in `marks` is `markedValue`, and to `values` how many hold each value of `classes`. The spans lie
/// in the image, those of one choice do not overlap, both gray images have its size, and `sums` has an entry for each
/// choice. `columns` is room to work
/// in, which a caller keeps so that it is taken once.
void addSpanSums(const BitImage& image, std::span<const RunLabeling::Span> spans, const ValueWords& marks,
                 std::uint8_t markedValue, const ValueWords& classes, std::span<SpanSums> sums,
                 std::vector<ValuePixels>& values, std::vector<BitImage::Word>& columns);

} // namespace pixkit
