// Operators that combine or change pixels channel by channel. Each is one template for colour and grey images; the
// names are those that configurations and plug-ins use.
#pragma once

#include "platform/vorn/images/operator.hpp"

namespace vorn {

/// Copies the source area onto the destination area.
template <ImageKind Kind>
class cpyop : public img2op {
public:
    cpyop() : img2op(Kind) {}
    int32_t exec(const image& source, const Lrect& from, image& destination, const Lrect& to) override;
};

/// destination = min(destination + source, 255) in each channel.
template <ImageKind Kind>
class addop : public img2op {
public:
    addop() : img2op(Kind) {}
    int32_t exec(const image& source, const Lrect& from, image& destination, const Lrect& to) override;
};

/// destination = max(destination - source, 0) in each channel.
template <ImageKind Kind>
class subop : public img2op {
public:
    subop() : img2op(Kind) {}
    int32_t exec(const image& source, const Lrect& from, image& destination, const Lrect& to) override;
};

/// destination = destination ^ source, bit by bit: on binary images of 0 and 255, set where exactly one is set.
template <ImageKind Kind>
class xorop : public img2op {
public:
    xorop() : img2op(Kind) {}
    int32_t exec(const image& source, const Lrect& from, image& destination, const Lrect& to) override;
};

using rgbcpyop = cpyop<ImageKind::Bgr>;
using bwcpyop = cpyop<ImageKind::Grey>;
using rgbaddop = addop<ImageKind::Bgr>;
using bwaddop = addop<ImageKind::Grey>;
using rgbsubop = subop<ImageKind::Bgr>;
using bwsubop = subop<ImageKind::Grey>;
using bwxorop = xorop<ImageKind::Grey>;

} // namespace vorn
