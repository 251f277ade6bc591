/*
 * Runs the window filters by handing planes of the images to pixkit. config turns sizes into a
 * reach on each side of the pixel, and exec applies it to the area from, writing to the area to.
 * The minimum and maximum need a detour through a temporary image when neighbours outside the area
 * count; the box mean is given the whole source instead.
 */
#include "platform/vorn/images/window.hpp"

#include "platform/pixkit/box_sums.hpp"
#include "platform/pixkit/operations.hpp"
#include "platform/vorn/images/rows.hpp"

namespace vorn {

using images::planeOf;
using images::writablePlaneOf;

template <ImageKind Kind, bool Largest>
int32_t rankop<Kind, Largest>::config(int32_t halfWidth, int32_t halfHeight) {
    if (halfWidth < 0 || halfHeight < 0)
        return -1;
    reach_ = {halfWidth, halfHeight};
    return 0;
}

template <ImageKind Kind, bool Largest>
int32_t rankop<Kind, Largest>::exec(const image& source, const Lrect& from, image& destination, const Lrect& to) {
    using Mode = pixkit::ImgMinMaxRectTP_bgr8::Mode;
    const pixkit::ImgMinMaxRectTP_bgr8 filter(Largest ? "maximum" : "minimum");
    // A reach beyond the image's size adds no pixels, so it is limited to that, which also keeps
    // the window and the inflated area in range.
    const auto reach = std::min<int64_t>(reach_.x, source.width());
    const auto reachY = std::min<int64_t>(reach_.y, source.height());
    const boost::gil::point_t window(2 * reach + 1, 2 * reachY + 1);
    // The window takes in the pixels around the area; the filter itself stops at the edges of what it is given.
    const Lrect seen = clip(inflate(from, Lpnt{int32_t(reach), int32_t(reachY)}), source.rect());
    const Mode mode = Largest ? Mode::Maximum : Mode::Minimum;
    // Nothing lies around the area that the window could reach, so the filter can write straight
    // to the destination.
    if (seen == from) {
        filter.run(planeOf(source, from), writablePlaneOf(destination, to), window, mode);
        return 0;
    }
    image around(Kind, seen.width(), seen.height());
    filter.run(planeOf(source, seen), writablePlaneOf(around, around.rect()), window, mode);
    // For from {5, 5, 8, 8} and reach 1 in a 10 x 10 image, seen is {4, 4, 9, 9} and the wanted
    // part of around is {1, 1, 4, 4}.
    copyPixels(around, translate(from, seen.origin() * -1), destination, to);
    return 0;
}

template <ImageKind Kind>
int32_t boxop<Kind>::config(int32_t width, int32_t height) {
    // The product is taken in 64 bits, since two large sizes would overflow 32.
    if (width < 1 || height < 1 || width % 2 == 0 || height % 2 == 0 || int64_t(width) * height > pixkit::maxBoxPixels)
        return -1;
    reach_ = {width / 2, height / 2};
    return 0;
}

template <ImageKind Kind>
int32_t boxop<Kind>::exec(const image& source, const Lrect& from, image& destination, const Lrect& to) {
    pixkit::box_mean(planeOf(source, source.rect()), {from.x0, from.y0, from.x1, from.y1}, {reach_.x, reach_.y},
                     writablePlaneOf(destination, to));
    return 0;
}

// The member functions are defined only in this file, so each combination in use has to be
// instantiated here to link.
template class rankop<ImageKind::Bgr, false>;
template class rankop<ImageKind::Bgr, true>;
template class rankop<ImageKind::Grey, false>;
template class rankop<ImageKind::Grey, true>;
template class boxop<ImageKind::Bgr>;
template class boxop<ImageKind::Grey>;

} // namespace vorn
