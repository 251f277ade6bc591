// Operators that move pixels: scaling from one area onto another and the half turn.
#pragma once

#include "platform/vorn/images/operator.hpp"
#include "platform/vorn/values/image_ops.hpp"

namespace vorn {

/// Stretches the source area over the destination area, whatever their sizes, as `scalePixels` does; smooth by
/// default. Both areas are taken as given, and what lies outside either image is left out.
template <ImageKind Kind>
class zoomop : public img2op {
public:
    explicit zoomop(ScaleQuality quality = ScaleQuality::Smooth)
        : img2op(Kind, Kind, Fit::AsGiven), quality_(quality) {}
    void config(ScaleQuality quality) { quality_ = quality; }
    int32_t exec(const image& source, const Lrect& from, image& destination, const Lrect& to) override;

private:
    ScaleQuality quality_;
};

using rgbzoomop = zoomop<ImageKind::Bgr>;
using bwzoomop = zoomop<ImageKind::Grey>;
/// The scaling of colour pictures for display, with a quality of its own choosing.
using imgfscale = zoomop<ImageKind::Bgr>;

/// Turns the source area by half a turn onto the destination area: its top left pixel lands bottom right.
template <ImageKind Kind>
class turnop : public img2op {
public:
    turnop() : img2op(Kind) {}
    int32_t exec(const image& source, const Lrect& from, image& destination, const Lrect& to) override;
};

using rgbturnop = turnop<ImageKind::Bgr>;
using bwturnop = turnop<ImageKind::Grey>;

} // namespace vorn
