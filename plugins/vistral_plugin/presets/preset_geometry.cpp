/*
 * Turns a rectangle into axis targets and back, and brings a target into the range that an axis
 * allows. fitRect takes the centre and the tighter side, and viewedRect rebuilds a rectangle of
 * the view's shape from them. Both range functions share intoRange, which finds the row and
 * settles an empty range, and give it only their own rule.
 */
#include "plugins/vistral_plugin/presets/preset_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace Range = ipreset::RangeDef;

AxisTargets fitRect(vorn::Drect rect, vorn::Dpnt view) {
    const double x1 = std::min(rect.x0, rect.x1), x2 = std::max(rect.x0, rect.x1);
    const double y1 = std::min(rect.y0, rect.y1), y2 = std::max(rect.y0, rect.y1);
    const double width = x2 - x1, height = y2 - y1;
    AxisTargets targets{(x1 + x2) * 0.5, (y1 + y2) * 0.5, 1.0};
    // Cross-multiplied, so a zero height needs no division: 200 by 50 in a 100 by 100 view gives
    // 5000 < 20000, so the zoom is 100 / 200 = 0.5.
    if (view.x * height < width * view.y)
        targets.zoom = view.x / width; // the width limits
    else if (height != 0)
        targets.zoom = view.y / height;
    return targets;
}

vorn::Drect viewedRect(double traverse, double webDirection, double zoom, vorn::Dpnt view) {
    if (zoom != 0)
        view = {view.x / zoom, view.y / zoom};
    return {traverse - 0.5 * view.x, webDirection - 0.5 * view.y, traverse + 0.5 * view.x, webDirection + 0.5 * view.y};
}

namespace {

/// The value that `fit` gives inside the range of `dim`: nothing when the ranges have no row for it, the range's one
/// value when it is empty.
template <class Fit>
std::optional<double> intoRange(const vorn::Mrcrd& ranges, const vorn::Str& dim, double value, Fit fit) {
    const auto row = ranges[ranges.find(Range::Dim, dim)];
    if (!row)
        return std::nullopt;
    const double min = row[Range::Min], max = row[Range::Max];
    if (max == min)
        return min;
    // std::clamp needs the lower bound first, so the bounds are put in order.
    return std::clamp(fit(value, min, max), std::min(min, max), std::max(min, max));
}

} // namespace

std::optional<double> clipToRange(const vorn::Mrcrd& ranges, const vorn::Str& dim, double value) {
    return intoRange(ranges, dim, value, [](double v, double, double) { return v; });
}

std::optional<double> wrapIntoRange(const vorn::Mrcrd& ranges, const vorn::Str& dim, double value) {
    return intoRange(ranges, dim, value, [](double v, double min, double max) {
        // For a range of 0 to 360, 370 becomes 0 + fmod(370, 360) = 10, and -10 becomes 360 -
        // fmod(370, 360) = 350.
        if (v > max)
            return min + std::fmod(v - min, max - min);
        if (v < min)
            return max - std::fmod(max - v, max - min);
        return v;
    });
}
