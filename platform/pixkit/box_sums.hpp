// Window sums and means of interleaved 8-bit planes, kept up to date row by row: each new row adds one source row
// to the column sums and takes one away, so that the cost per pixel hardly grows with the window. Pixels beyond
// the plane's edges take the value of the nearest edge pixel.
#pragma once

#include "platform/pixkit/plane.hpp"

#include <functional>
#include <span>

namespace pixkit {

/// Part of a plane in pixels; right and bottom do not belong to it.
struct Area {
    int left, top, right, bottom;
};

/// The most pixels a window may hold, so that 32-bit sums stay exact.
constexpr int64_t maxBoxPixels = int64_t(1) << 24;

/// For each row y of `area`, top down, calls `row(y, sums)`: the sum of each channel of each pixel of the row over
/// the (2 reach.x + 1) x (2 reach.y + 1) pixels around it, in the plane's channel order. `area` lies inside the
/// plane; the reaches are not negative and the window holds at most `maxBoxPixels`.
void box_sums(ConstPlane source, Area area, boost::gil::point_t reach,
              const std::function<void(int y, std::span<const uint32_t> sums)>& row);

/// The window sums divided by the window's pixel count, rounded half up, into a destination of the area's size and
/// the source's channels. The destination must not overlap the source.
void box_mean(ConstPlane source, Area area, boost::gil::point_t reach, Plane destination);

/// Divides by a constant below 2^16 with one high multiplication, as x / divisor rounded down for every 16-bit x.
class Divider16 {
public:
    explicit Divider16(uint16_t divisor);
    uint16_t operator()(uint16_t x) const {
        if (mShift == 0)
            return x;
        const uint16_t t = uint16_t((uint32_t(x) * mMagic) >> 16);
        return uint16_t((t + ((x - t) >> 1)) >> (mShift - 1));
    }

    uint16_t magic() const { return mMagic; }
    int shift() const { return mShift; }

private:
    uint16_t mMagic = 0;
    int mShift = 0;
};

} // namespace pixkit
