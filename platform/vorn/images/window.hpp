// Filters over a rectangular window around each pixel, colour and grey. The window sees the whole source image,
// also beyond the area that is filtered; what it finds beyond the image's edges is said by each filter.
#pragma once

#include "platform/vorn/images/operator.hpp"

namespace vorn {

/// The smallest or largest value of each channel over (2 x + 1) x (2 y + 1) pixels, the window cut off at the
/// image's edges: half sizes (1, 1) are a 3 x 3 window, (0, 0) copies.
template <ImageKind Kind, bool Largest>
class rankop : public img2op {
public:
    rankop() : img2op(Kind) {}
    /// -1, and no change, for a negative half size.
    int32_t config(int32_t halfWidth, int32_t halfHeight);
    int32_t exec(const image& source, const Lrect& from, image& destination, const Lrect& to) override;

private:
    Lpnt reach_{1, 1};
};

/// The mean of each channel over a window of the configured size, rounded half up, with the image's edge pixels
/// repeated outward: (3, 3) is 3 x 3 around the pixel.
template <ImageKind Kind>
class boxop : public img2op {
public:
    boxop() : img2op(Kind) {}
    /// -1, and no change, unless both sizes are odd and positive, since only those windows have a centre, and the
    /// window holds at most 2^24 pixels, so that its sums stay exact.
    int32_t config(int32_t width, int32_t height);
    int32_t exec(const image& source, const Lrect& from, image& destination, const Lrect& to) override;

private:
    Lpnt reach_{1, 1};
};

using rgbminop = rankop<ImageKind::Bgr, false>;
using rgbmaxop = rankop<ImageKind::Bgr, true>;
using bwminop = rankop<ImageKind::Grey, false>;
using bwmaxop = rankop<ImageKind::Grey, true>;
using rgbboxop = boxop<ImageKind::Bgr>;
using bwboxop = boxop<ImageKind::Grey>;

} // namespace vorn
