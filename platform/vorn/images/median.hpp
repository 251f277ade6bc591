// Combining several aligned pictures into one, pixel by pixel.
#pragma once

#include "platform/vorn/images/operator.hpp"

namespace vorn {

/// Per pixel and channel the median of the inputs that cover the pixel, the lower of the two middle values for an
/// even count; a pixel that no input covers takes the reference's. Not the mean: one stray picture does not move it.
template <ImageKind Kind>
class midop : public imgmop {
public:
    midop() : imgmop(Kind) {}
    int32_t exec(std::span<const ImageArea> inputs, const image& reference, const Lrect& referenceArea,
                 image& destination, Lpnt origin, const Lrect& to) override;
};

using rgbmidop = midop<ImageKind::Bgr>;
using bwmidop = midop<ImageKind::Grey>;

} // namespace vorn
