// Operators that find the high places of a grey map, such as a correlation map or a texture measure.
#pragma once

#include "platform/vorn/images/operator.hpp"

#include <vector>

namespace vorn {

/// A place of a grey image and its value.
struct ValuePos {
    Lpnt position;
    uint8_t value;

    bool operator==(const ValuePos&) const = default;
};

/// Lists the strongest places at or above a threshold, at most `limit` of them, strongest first and those of one
/// value in raster order, in image coordinates. With
/// `localOnly`, only the local maxima count: places that no pixel of their (2 x + 1) x (2 y + 1) window exceeds,
/// the window cut off at the image's edges.
class bwmaxlistop : public img1op {
public:
    bwmaxlistop() : img1op(ImageKind::Grey) {}
    /// -1, and no change, for a negative half size or limit.
    int32_t config(uint8_t threshold, Lpnt halfSizes, int32_t limit, bool localOnly);
    int32_t exec(const image& picture, const Lrect& area) override;

    const std::vector<ValuePos>& list() const { return list_; }
    /// Hands the list over and leaves an empty one.
    std::vector<ValuePos> take() { return std::exchange(list_, {}); }

private:
    uint8_t threshold_ = 255;
    Lpnt halfSizes_{};
    int32_t limit_ = 0;
    bool localOnly_ = true;
    std::vector<ValuePos> list_;
};

/// The largest value of an area and its first place in raster order, in image coordinates.
class bwmaxcorrop : public img1op {
public:
    bwmaxcorrop() : img1op(ImageKind::Grey) {}
    /// -1 for an empty area, leaving value 0 at (0, 0).
    int32_t exec(const image& picture, const Lrect& area) override;

    uint8_t value() const { return best_.value; }
    Lpnt position() const { return best_.position; }

private:
    ValuePos best_{};
};

} // namespace vorn
