// Where a mark sensor's camera goes to show a window of the web: the centre of the window across and along the web,
// the zoom at which the window and its margin fill the view, and the view size that results. Along the web the
// position wraps round, since the web repeats.
#pragma once

#include "platform/vorn/values/basic.hpp"

namespace pmmeas {

struct AxisRange {
    double min = 0;
    double max = 0;

    double clamp(double v) const { return v < min ? min : v > max ? max : v; }
    /// Brought into the range by whole range lengths; the minimum for a range without length.
    double wrap(double v) const;
};

struct CameraRanges {
    AxisRange x, y, zoom, iris;
};

struct CameraPlace {
    double x = 0;
    double y = 0;
    double zoom = 0;
    double iris = 0;
    vorn::Dpnt viewSize; ///< what the camera shows there, in the unit of the window
};

/// `window` is x0, y0, x1, y1; `viewSize` is the view at zoom 1.
CameraPlace preset_compute(const vorn::Drect& window, vorn::Dpnt margin, vorn::Dpnt viewSize,
                           const CameraRanges& ranges, double iris);

} // namespace pmmeas
