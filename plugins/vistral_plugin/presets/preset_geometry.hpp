// How a rectangle of the printed web becomes the axis targets of a camera, and back: the rectangle's centre gives the
// traverse and web-direction targets, and the zoom fits the rectangle into the camera's view.
#pragma once

#include "ifaces/vistral_ifc/ipreset.hpp"
#include "platform/vorn/values/basic.hpp"

#include <optional>

/// The axis targets of one camera rectangle.
struct AxisTargets {
    double traverse = 0;
    double webDirection = 0;
    double zoom = 1;
};

/// The rectangle may be given in any corner order. `view` is the camera's view at zoom 1; the zoom makes the rectangle
/// fit inside it, and is 1 for an empty rectangle.
AxisTargets fitRect(vorn::Drect rect, vorn::Dpnt view);

/// The rectangle that a camera at these targets shows.
vorn::Drect viewedRect(double traverse, double webDirection, double zoom, vorn::Dpnt view);

/// Within the range of the `RangeDef` row named `dim`: clamped, or for an endless axis wrapped. A range whose maximum
/// equals its minimum gives the minimum. Nothing without such a row.
std::optional<double> clipToRange(const vorn::Mrcrd& ranges, const vorn::Str& dim, double value);
std::optional<double> wrapIntoRange(const vorn::Mrcrd& ranges, const vorn::Str& dim, double value);
