// Row walks over the prepared areas that the operators receive.
#pragma once

#include "platform/pixkit/plane.hpp"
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

/// The pixels of `area`, which lies inside `picture`, as the kernels see them.
inline pixkit::ConstPlane planeOf(const image& picture, const Lrect& area) {
    const auto* first = picture.bytes().data() + area.y0 * picture.bytesPerRow() + area.x0 * picture.bytesPerPixel();
    if (picture.kind() == ImageKind::Grey)
        return boost::gil::interleaved_view(area.width(), area.height(),
                                            reinterpret_cast<const boost::gil::gray8_pixel_t*>(first),
                                            picture.bytesPerRow());
    return boost::gil::interleaved_view(
        area.width(), area.height(), reinterpret_cast<const boost::gil::bgr8_pixel_t*>(first), picture.bytesPerRow());
}

inline pixkit::Plane writablePlaneOf(image& picture, const Lrect& area) {
    auto* first = picture.writableBytes().data() + area.y0 * picture.bytesPerRow() + area.x0 * picture.bytesPerPixel();
    if (picture.kind() == ImageKind::Grey)
        return boost::gil::interleaved_view(area.width(), area.height(),
                                            reinterpret_cast<boost::gil::gray8_pixel_t*>(first), picture.bytesPerRow());
    return boost::gil::interleaved_view(area.width(), area.height(), reinterpret_cast<boost::gil::bgr8_pixel_t*>(first),
                                        picture.bytesPerRow());
}

} // namespace vorn::images
