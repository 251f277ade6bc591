/*
 * Fits a window into a camera's reach: the position across, the zoom and the iris stop at their
 * limits, and the view size is worked out last, from the zoom as limited.
 */
#include "plugins/pmmeas_plugin/sensor/preset_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace pmmeas {

double AxisRange::wrap(double v) const {
    const double length = max - min;
    if (!(length > 0))
        return min;
    if (v > max)
        return min + std::fmod(v - min, length);
    // fmod keeps the sign of its first operand, so this counts back from max: in 0 to 100, -30
    // gives 100 + fmod(-130, 100) = 70.
    if (v < min)
        return max + std::fmod(v - max, length);
    return v;
}

CameraPlace preset_compute(const vorn::Drect& window, vorn::Dpnt margin, vorn::Dpnt viewSize,
                           const CameraRanges& ranges, double iris) {
    CameraPlace place;
    place.x = ranges.x.clamp((window.x0 + window.x1) / 2);
    place.y = ranges.y.wrap((window.y0 + window.y1) / 2);
    const double wide = window.x1 - window.x0 + 2 * margin.x;
    const double high = window.y1 - window.y0 + 2 * margin.y;
    const double zx = wide == 0 ? ranges.zoom.max : viewSize.x / wide;
    const double zy = high == 0 ? ranges.zoom.max : viewSize.y / high;
    place.zoom = ranges.zoom.clamp(std::min(zx, zy));
    place.viewSize = place.zoom == 0 ? viewSize : vorn::Dpnt{viewSize.x / place.zoom, viewSize.y / place.zoom};
    place.iris = ranges.iris.clamp(iris);
    return place;
}

} // namespace pmmeas
