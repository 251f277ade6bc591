// The arithmetic of a touch frame, apart from its messages: which interrupted beams form a touch, where it lies,
// and which key or enable field it falls on. Coordinates are in sixths of an axis's beam pitch: beam i covers 6i to
// 6i + 6, so its centre is 6i + 3.
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace canbus::touch {

/// Beam bytes in one beam segment message.
inline constexpr std::size_t bytesPerSegment = 7;

/// The number of segments that carry the beams of an axis of `leds` beams.
constexpr std::uint32_t segmentCount(std::uint16_t leds) {
    return leds / 8 / bytesPerSegment + 1;
}

/// The centres of the runs of interrupted beams: bit k of byte m is beam 8m + k, and a beam counts when its bit is
/// set in `beams` and in `mask`. Only the whole bytes of `leds` beams are walked; an axis whose bytes are not all
/// there yields nothing.
std::vector<std::int32_t> runCentres(std::span<const std::uint8_t> beams, std::span<const std::uint8_t> mask,
                                     std::uint16_t leds);

/// Where a field of keys lies along one axis: against its start, against its far end, or where its own corners say.
enum class Anchor { Start, End, None };

/// The offset that a field with corners `lo` and `hi` on an axis of `leds` beams gives its keys; `current` is kept
/// for `Anchor::None`. A field at the far end keeps its width.
constexpr double fieldOffset(Anchor anchor, double lo, double hi, std::uint16_t leds, double current) {
    switch (anchor) {
    case Anchor::Start: return lo;
    case Anchor::End: return 6.0 * leds - (hi - lo);
    case Anchor::None: break;
    }
    return current;
}

struct Key {
    std::int16_t id;
    vorn::Drect rect; // x0 < x < x1 and y0 < y < y1 lie inside
};

/// Strictly inside: a touch on the border is outside.
constexpr bool inside(const vorn::Drect& r, double x, double y) {
    return r.x0 < x && x < r.x1 && r.y0 < y && y < r.y1;
}

/// The key that every pair of an x and a y of the touch lies in, none when a pair lies in no key or in two keys.
std::optional<std::int16_t> keyUnder(std::span<const Key> keys, std::span<const std::int32_t> xs,
                                     std::span<const std::int32_t> ys);

/// Whether some x lies within the x range of some rectangle and some y within the y range of some rectangle, not
/// necessarily the same one.
bool touchesAny(std::span<const vorn::Drect> rects, std::span<const std::int32_t> xs, std::span<const std::int32_t> ys);

/// The mean of each list, truncated toward zero; both lists hold at least one value.
vorn::Dpnt meanPosition(std::span<const std::int32_t> xs, std::span<const std::int32_t> ys);

/// The smallest rectangle that holds `area` and `p`.
constexpr vorn::Drect extended(vorn::Drect area, vorn::Dpnt p) {
    return {area.x0 < p.x ? area.x0 : p.x, area.y0 < p.y ? area.y0 : p.y, area.x1 > p.x ? area.x1 : p.x,
            area.y1 > p.y ? area.y1 : p.y};
}

/// The same rectangle with x0 <= x1 and y0 <= y1.
constexpr vorn::Drect normalised(vorn::Drect r) {
    if (r.x0 > r.x1)
        std::swap(r.x0, r.x1);
    if (r.y0 > r.y1)
        std::swap(r.y0, r.y1);
    return r;
}

} // namespace canbus::touch
