// What the tools of one stored position share: the live view of the area that the position covers, and how they tell
// one area from another.
#pragma once

#include "ifaces/vistral_ifc/iimgview.hpp"
#include "plugins/vistral_plugin/steprepeat/step_grid.hpp"

namespace vistral::stored_position {

/// The live view `name` of the area `rect`: pictures of `size` pixels at pixel quality, at the repeat rate `rate`.
inline vorn::Mrcrd liveViewOf(const vorn::Str& name, vorn::Drect rect, vorn::Lpnt size, std::int16_t rate) {
    vorn::Mrcrd view{iimgview::rdfView()};
    view.append()
        .set(iimgview::View::Id, name)
        .set(iimgview::View::ViewRect, rect)
        .set(iimgview::View::ImgSize, size)
        .set(iimgview::View::Quality, iimgview::Quality::Pixel)
        .set(iimgview::View::Repeat, rate);
    return view;
}

/// The same area but for the last digit of each corner.
inline bool sameRect(vorn::Drect a, vorn::Drect b) {
    return nearlyEqual(a.x0, b.x0) && nearlyEqual(a.y0, b.y0) && nearlyEqual(a.x1, b.x1) && nearlyEqual(a.y1, b.y1);
}

} // namespace vistral::stored_position
