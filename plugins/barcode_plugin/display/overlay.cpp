/*
 * Maps picture coordinates to display pixels and keeps the overlay lines within the barcode's
 * rectangle. DisplayScale fixes its factors on construction, and rect builds on point; the two
 * free functions then work on points already scaled, inside first and clipFromInside after it.
 */
#include "plugins/barcode_plugin/display/overlay.hpp"

#include <algorithm>

namespace barcode {

// A size of 0 or less leaves its factor at 1, so that no division by zero arises.
DisplayScale::DisplayScale(vorn::Lpnt picture, vorn::Lpnt display)
    : toFrameX(picture.x > 0 ? 1280.0 / picture.x : 1.0),
      toFrameY(picture.y > 0 ? 1024.0 / picture.y : 1.0),
      factorX(display.x > 0 ? 1280.0 / display.x : 1.0),
      factorY(display.y > 0 ? 1024.0 / display.y : 1.0) {}

vorn::Lpnt DisplayScale::point(vorn::Lpnt p) const {
    // For a picture 640 wide on a display 100 wide, x = 320 becomes 320 * 2 / 12.8 = 50.
    return {int32_t(p.x * toFrameX / factorX + 0.5), int32_t(p.y * toFrameY / factorY + 0.5)};
}

vorn::Lrect DisplayScale::rect(const vorn::Lrect& r, vorn::Lpnt display) const {
    const vorn::Lpnt a = point({r.x0, r.y0}), b = point({r.x1, r.y1});
    return {a.x, a.y, std::min(b.x, display.x - 1), std::min(b.y, display.y - 1)};
}

vorn::Lpnt inside(vorn::Lpnt p, const vorn::Lrect& r) {
    // Strictly inside needs two pixels or more between opposite edges.
    if (p.x <= r.x0)
        p.x = r.x0 + 1;
    if (p.x >= r.x1)
        p.x = r.x1 - 1;
    if (p.y <= r.y0)
        p.y = r.y0 + 1;
    if (p.y >= r.y1)
        p.y = r.y1 - 1;
    return p;
}

void clipFromInside(vorn::Lpnt& start, vorn::Lpnt& end, const vorn::Lrect& r) {
    // Expects the start on the left or upper side and the end opposite. With x0 = 20, a start at
    // 27 moves to 21, and one at 30 stays.
    if (start.y == end.y) {
        if (start.x - r.x0 < 10)
            start.x = r.x0 + 1;
        if (r.x1 - end.x < 10)
            end.x = r.x1 - 1;
    } else {
        if (start.y - r.y0 < 10)
            start.y = r.y0 + 1;
        if (r.y1 - end.y < 10)
            end.y = r.y1 - 1;
    }
}

} // namespace barcode
