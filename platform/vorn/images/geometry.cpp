/*
 * Moves pixels from one area to another, either scaled or turned by 180 degrees. Scaling picks
 * between a special halving kernel and the general `scalePixels`, depending on the areas and the
 * quality. The turn reads the source rows from the bottom up and their pixels from right to left.
 */
#include "platform/vorn/images/geometry.hpp"

#include "platform/pixkit/halve.hpp"
#include "platform/vorn/images/rows.hpp"

namespace vorn {

template <ImageKind Kind>
int32_t zoomop<Kind>::exec(const image& source, const Lrect& from, image& destination, const Lrect& to) {
    // Exactly half the size inside both images is the common case of previews; it has a kernel of its own.
    const bool halves = from.width() == 2 * to.width() && from.height() == 2 * to.height();
    // The planes handed to the kernel are bare views into the image memory, so both areas must lie
    // wholly inside; areas that reach out go to `scalePixels`.
    if (quality_ == ScaleQuality::Smooth && halves && source.rect().contains(from) && destination.rect().contains(to)) {
        pixkit::halve(images::planeOf(source, from), images::writablePlaneOf(destination, to));
        return 0;
    }
    return scalePixels(source, from, destination, to, quality_) ? 0 : -1;
}

template <ImageKind Kind>
int32_t turnop<Kind>::exec(const image& source, const Lrect& from, image& destination, const Lrect& to) {
    // The kind's number serves as the count of bytes per pixel.
    constexpr size_t pixel = size_t(Kind);
    for (int32_t y = 0; y < from.height(); ++y) {
        const auto in = areaRow(source, from, from.height() - 1 - y);
        auto out = writableAreaRow(destination, to, y);
        // Whole pixels are copied, so the channels keep their order. With 3 bytes per pixel and a
        // row of 12 bytes, x = 0 reads from byte 9 and x = 3 from byte 0.
        for (size_t x = 0; x < size_t(from.width()); ++x)
            std::copy_n(&in[in.size() - (x + 1) * pixel], pixel, &out[x * pixel]);
    }
    return 0;
}

template class zoomop<ImageKind::Bgr>;
template class zoomop<ImageKind::Grey>;
template class turnop<ImageKind::Bgr>;
template class turnop<ImageKind::Grey>;

} // namespace vorn
