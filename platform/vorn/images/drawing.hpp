// Operators that copy the source area onto the destination area and draw on top of it, in the destination's
// coordinates and only inside its area. A grey destination takes the colour's `luminance`. With the destination
// as its own source they draw on what it holds.
#pragma once

#include "platform/vorn/images/operator.hpp"
#include "platform/vorn/values/record.hpp"

#include <vector>

namespace vorn {

/// One straight line between two pixels, both ends included.
struct Line {
    Lpnt start;
    Lpnt end;
    rgb24 colour;
};

/// Calls `visit(pixel)` for the pixels of a line by Bresenham's method, from `start` to `end`, both included.
template <class Visit>
void forEachLinePixel(Lpnt start, Lpnt end, Visit visit) {
    const int64_t dx = std::abs(int64_t(end.x) - start.x), dy = -std::abs(int64_t(end.y) - start.y);
    const int32_t sx = start.x < end.x ? 1 : -1, sy = start.y < end.y ? 1 : -1;
    int64_t error = dx + dy;
    for (Lpnt at = start;;) {
        visit(at);
        if (at == end)
            return;
        const int64_t twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            at.x += sx;
        }
        if (twice <= dx) {
            error += dx;
            at.y += sy;
        }
    }
}

/// Draws lines.
template <ImageKind Kind>
class lineop : public img2op {
public:
    lineop() : img2op(Kind) {}
    void config(Lpnt start, Lpnt end, rgb24 colour) { lines_ = {{start, end, colour}}; }
    /// One line per row of a list with the columns `Start` (Lpnt), `End` (Lpnt) and `Color` (rgb24), in row order.
    /// -1, and no change, when one is missing or of another type.
    int32_t config(const Mrcrd& lines);
    int32_t exec(const image& source, const Lrect& from, image& destination, const Lrect& to) override;

protected:
    std::vector<Line> lines_;
};

/// Draws the outline of a rectangle: its outermost pixels, the right and bottom edges lying at x1 - 1 and y1 - 1.
template <ImageKind Kind>
class rectop : public img2op {
public:
    rectop() : img2op(Kind) {}
    void config(const Lrect& rect, rgb24 colour) {
        rect_ = rect;
        colour_ = colour;
    }
    int32_t exec(const image& source, const Lrect& from, image& destination, const Lrect& to) override;

private:
    Lrect rect_{};
    rgb24 colour_{};
};

using rgblineop = lineop<ImageKind::Bgr>;
using bwlineop = lineop<ImageKind::Grey>;
using rgbrectop = rectop<ImageKind::Bgr>;
using bwrectop = rectop<ImageKind::Grey>;

} // namespace vorn
