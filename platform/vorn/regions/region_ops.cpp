/*
 * Runs the region operators by handing image areas, viewed as planes, to the pixkit algorithms.
 * Collecting and labelling replace the operator's own `regions_`, while measuring and filling work
 * through a pointer given by `config` and return -1 until there is one. The templates are
 * instantiated at the end for the Bgr and Grey kinds.
 */
#include "platform/vorn/regions/region_ops.hpp"

#include "platform/vorn/images/rows.hpp"

#include <cmath>

namespace vorn {

using images::planeOf;
using images::writablePlaneOf;

int32_t rgbsegmop::config(double k, int32_t minsize) {
    // The negated comparison also refuses NaN, which `k < 0` would let through.
    if (!(k >= 0) || minsize < 0)
        return -1;
    k_ = k;
    minsize_ = minsize;
    return 0;
}

int32_t rgbsegmop::exec(const image& source, const Lrect& from, image& destination, const Lrect& to) {
    count_ = segmentation_.run(planeOf(source, from), k_, minsize_);
    segmentation_.paint(writablePlaneOf(destination, to));
    // Capped so that a huge count cannot turn negative and look like a failure.
    return int32_t(std::min<size_t>(count_, INT32_MAX));
}

template <ImageKind Kind>
int32_t regop<Kind>::exec(const image& picture, const Lrect& area) {
    regions_ = regionset(
        pixkit::collectRegions(planeOf(picture, area), pixkit::Connectivity::Eight, pixkit::Selection::EveryValue));
    return int32_t(std::min<size_t>(regions_.size(), INT32_MAX));
}

int32_t bwlabelop::exec(const image& picture, const Lrect& area) {
    regions_ = regionset(
        pixkit::collectRegions(planeOf(picture, area), pixkit::Connectivity::Four, pixkit::Selection::SetPixels));
    return int32_t(std::min<size_t>(regions_.size(), INT32_MAX));
}

template <ImageKind Kind>
int32_t regcolop<Kind>::exec(const image& picture, const Lrect& area) {
    if (!regions_)
        return -1;
    regions_->measureColours(picture, area);
    return 0;
}

template <ImageKind Kind>
int32_t regfillop<Kind>::exec(const image& source, const Lrect& from, image& destination, const Lrect& to) {
    if (!regions_)
        return -1;
    copyPixels(source, from, destination, to);
    // For a grey picture the single value travels in the red member.
    const rgb24 colour = Kind == ImageKind::Grey ? rgb24{luminance(colour_), 0, 0} : colour_;
    const pixkit::Plane plane = writablePlaneOf(destination, to);
    // The plane starts at the corner of `to`, the regions at the destination's. With `to.x0` 2, a
    // run 0 to 7 becomes -2 to 5, and a plane 4 wide takes 0 to 3 of it, the picture's columns 2
    // to 5.
    const auto fill = [&](const Region& region) {
        pixkit::paint(pixkit::shifted(region, -to.x0, -to.y0), plane, pixelOf(colour));
    };
    if (!key_) {
        for (const auto& [key, entry] : regions_->regions())
            fill(entry.region);
    } else if (const pixkit::KeyedRegion* entry = regions_->find(*key_)) {
        fill(entry->region);
    }
    return 0;
}

template class regop<ImageKind::Bgr>;
template class regop<ImageKind::Grey>;
template class regcolop<ImageKind::Bgr>;
template class regcolop<ImageKind::Grey>;
template class regfillop<ImageKind::Bgr>;
template class regfillop<ImageKind::Grey>;

} // namespace vorn
