// Row walks over the prepared areas that the operators receive.
#pragma once

#include "platform/vorn/values/image_ops.hpp"

namespace vorn::images {

/// Calls `step(source bytes, destination bytes, byte count)` for each row of two areas of the same size.
template <class Step>
void forEachRow(const image& source, const Lrect& from, image& destination, const Lrect& to, Step step) {
    for (int32_t y = 0; y < from.height(); ++y) {
        const auto in = areaRow(source, from, y);
        step(in.data(), writableAreaRow(destination, to, y).data(), in.size());
    }
}

} // namespace vorn::images
