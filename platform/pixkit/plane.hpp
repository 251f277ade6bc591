// A view of 8-bit channels without its pixel type, so that one compiled operation serves gray and colour.
#pragma once

#include "platform/pixkit/image.hpp"

namespace pixkit {

/// Converts implicitly from any interleaved 8-bit view.
template <class Byte>
struct BasicPlane {
    template <class Locator>
    BasicPlane(const boost::gil::image_view<Locator>& view)
        : data(is_empty(view) ? nullptr : row_data(view, 0)),
          step(row_step(view)),
          width(view.width()),
          height(is_empty(view) ? 0 : view.height()),
          channels(view.num_channels()) {}

    template <class Other>
    BasicPlane(const BasicPlane<Other>& other)
        : data(other.data), step(other.step), width(other.width), height(other.height), channels(other.channels) {}

    Byte* row(int y) const { return data + y * step; }
    /// The row at the lowest address.
    Byte* lowestRow() const { return row(step < 0 ? height - 1 : 0); }
    bool empty() const { return data == nullptr; }

    Byte* data;
    std::ptrdiff_t step;
    int width;
    int height;
    int channels;
};

using Plane = BasicPlane<std::uint8_t>;
using ConstPlane = BasicPlane<const std::uint8_t>;

/// Whether writing one of the planes could change the other.
inline bool may_overlap(const ConstPlane& a, const ConstPlane& b) {
    const auto endsBefore = [](const ConstPlane& first, const ConstPlane& second) {
        const auto* end = first.lowestRow() + (first.height - 1) * std::abs(first.step) + first.width * first.channels;
        return std::less_equal<>()(end, second.lowestRow());
    };
    return !a.empty() && !b.empty() && !endsBefore(a, b) && !endsBefore(b, a);
}

} // namespace pixkit
