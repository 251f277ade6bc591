/*
 * Inverts the grey values of an area in two passes: the first finds the largest value inside
 * `from`, the second writes that value less each pixel into `to`.
 */
#include "plugins/pmmeas_plugin/operators/rimgnormop.hpp"

#include <algorithm>

namespace pmmeas {

int32_t rimgnormop::exec(const vorn::image& source, const vorn::Lrect& from, vorn::image& destination,
                         const vorn::Lrect& to) {
    uint8_t largest = 0;
    for (int32_t y = from.y0; y < from.y1; ++y) {
        const auto row = source.row(y).subspan(size_t(from.x0), size_t(from.width()));
        largest = std::max(largest, *std::max_element(row.begin(), row.end()));
    }
    for (int32_t y = 0; y < from.height(); ++y) {
        const auto in = source.row(from.y0 + y).subspan(size_t(from.x0), size_t(from.width()));
        const auto out = destination.writableRow(to.y0 + y).subspan(size_t(to.x0), size_t(to.width()));
        // No difference can wrap, since no pixel exceeds `largest`: with 200 as the largest, 50
        // becomes 150 and 200 becomes 0.
        std::transform(in.begin(), in.end(), out.begin(), [largest](uint8_t v) { return uint8_t(largest - v); });
    }
    return 0;
}

} // namespace pmmeas
