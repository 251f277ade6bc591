// Zooming into a picture of a section of the format.
#pragma once

#include "platform/vorn/values/basic.hpp"

/// Pushes all four sides outwards by as much as the shorter side falls short of `minSize`.
inline vorn::Drect widenZoom(const vorn::Drect& zoom, double minSize) {
    const double lack = std::max(0.0, minSize - std::min(zoom.width(), zoom.height()));
    return inflate(zoom, {lack, lack});
}

/// The part of `section` that lies within the pixels `zoom` of its picture, which must not be empty. With `konter` the
/// picture is upside down.
inline vorn::Drect zoomselection(const vorn::Drect& section, vorn::Lpnt pictureSize, const vorn::Drect& zoom,
                                 bool konter) {
    const double Mw = section.width() / pictureSize.x;
    const double Mh = section.height() / pictureSize.y;
    const double x0 = section.x0 + Mw * zoom.x0;
    const double x1 = section.x0 + Mw * zoom.x1;
    if (konter)
        return {x0, section.y1 - Mh * zoom.y1, x1, section.y1 - Mh * zoom.y0};
    return {x0, section.y0 + Mh * zoom.y0, x1, section.y0 + Mh * zoom.y1};
}
