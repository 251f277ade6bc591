// Operators that map each pixel on its own: scaling by a constant, grey conversion, distance to a colour and
// binarisation.
#pragma once

#include "platform/vorn/images/operator.hpp"

namespace vorn {

/// Each channel times a constant factor, rounded half up and limited to 255; a negative factor gives 0.
template <ImageKind Kind>
class multop : public img2op {
public:
    multop() : img2op(Kind) {}
    void config(double factor) { factor_ = factor; }
    int32_t exec(const image& source, const Lrect& from, image& destination, const Lrect& to) override;

private:
    double factor_ = 1.0;
};

/// A colour image to grey, each pixel becoming its `luminance`.
class rgbtobwop : public img2op {
public:
    rgbtobwop() : img2op(ImageKind::Bgr, ImageKind::Grey) {}
    int32_t exec(const image& source, const Lrect& from, image& destination, const Lrect& to) override;
};

/// The Euclidean distance of each pixel from a colour over the three channels, rounded and limited to 255.
class rgbdistop : public img2op {
public:
    rgbdistop() : img2op(ImageKind::Bgr, ImageKind::Grey) {}
    void config(rgb24 colour) { colour_ = colour; }
    int32_t exec(const image& source, const Lrect& from, image& destination, const Lrect& to) override;

private:
    rgb24 colour_{};
};

/// 0 where a grey pixel lies below the level, else 255.
class bwbinop : public img2op {
public:
    bwbinop() : img2op(ImageKind::Grey) {}
    void config(uint8_t level) { level_ = level; }
    int32_t exec(const image& source, const Lrect& from, image& destination, const Lrect& to) override;

private:
    uint8_t level_ = 128;
};

using rgbmultop = multop<ImageKind::Bgr>;
using bwmultpop = multop<ImageKind::Grey>;

} // namespace vorn
