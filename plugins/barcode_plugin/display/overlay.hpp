// Where the barcode's rectangle, scan lines and quiet zones lie on the small display picture: picture coordinates
// are taken to a 1280 x 1024 frame and divided by frame pixels per display pixel along each axis, rounded half up.
#pragma once

#include "platform/vorn/values/basic.hpp"

namespace barcode {

struct DisplayScale {
    double toFrameX = 1, toFrameY = 1;      ///< the picture's coordinates onto the 1280 x 1024 frame
    double factorX = 12.8, factorY = 13.65; ///< frame pixels per display pixel

    DisplayScale(vorn::Lpnt picture, vorn::Lpnt display);
    vorn::Lpnt point(vorn::Lpnt p) const;
    /// With the right and bottom edge kept inside the display.
    vorn::Lrect rect(const vorn::Lrect& r, vorn::Lpnt display) const;
};

/// The point moved strictly inside the rectangle: a coordinate on or beyond an edge lies one pixel inside it.
vorn::Lpnt inside(vorn::Lpnt p, const vorn::Lrect& r);
/// A quiet-zone segment whose ends lie less than 10 pixels from the rectangle's edges along its direction ends one
/// pixel inside those edges.
void clipFromInside(vorn::Lpnt& start, vorn::Lpnt& end, const vorn::Lrect& r);

} // namespace barcode
