// The arithmetic of the live-view register adjustment: the camera's zoom factor, the point onto which the marks are
// moved, and the register correction of one mark. Corrections are in the units of the register drive (µm when
// `ViewSize` is in mm).
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <optional>
#include <span>

namespace cicontrol {

/// The zoom motor's raw position is the zoom factor. The lens's correction table holds a percentage for each whole
/// raw position 0 to 16, interpolated between them; a raw position outside that range is taken at its nearest end.
double zoomFactor(double raw, bool corrected);

struct LiveMark {
    vorn::Dpnt position; ///< in image pixels
    bool key = false;
};

/// The key mark's position (the last key mark's, should there be several), or else the centre of the box round all
/// marks.
vorn::Dpnt targetPoint(std::span<const LiveMark> marks);

/// The correction that moves a mark at `mark` onto `target`: the pixel distance scaled by the field of view at zoom
/// 1 (`viewSize` × 1000 per image width and height) over the zoom factor. None while the zoom or a component of the
/// image size is not positive.
std::optional<vorn::Dpnt> liveCorrection(vorn::Dpnt target, vorn::Dpnt mark, vorn::Dpnt viewSize, double zoom,
                                         vorn::Lpnt imgSize);

} // namespace cicontrol
