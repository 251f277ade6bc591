/*
 * Stateless rectangle arithmetic: each function computes its result from its arguments alone, so
 * calls need no order.
 */
#include "plugins/colmeas_plugin/reference/reference_geometry.hpp"

#include <algorithm>

namespace colmeas {

namespace {

vorn::Drect about(double cx, double cy, double w, double h) {
    return {cx - 0.5 * w, cy - 0.5 * h, cx + 0.5 * w, cy + 0.5 * h};
}

} // namespace

vorn::Drect wrapToSheet(vorn::Drect stored, double sheetH) {
    const double cy = (stored.y0 + stored.y1) * 0.5;
    // With sheetH 1000 a centre of 700 moves to -300 and one of exactly 500 to -500, while 499
    // stays.
    if (cy >= 0.5 * sheetH) {
        stored.y0 -= sheetH;
        stored.y1 -= sheetH;
    }
    return stored;
}

vorn::Drect sheetRect(const vorn::Drect& machine, double offsetX, int xDir, int yDir) {
    // Only the centre is mirrored: with xDir -1 and offsetX 100 a centre of 300 becomes -200.
    const double cx = ((machine.x0 + machine.x1) * 0.5 - offsetX) / (xDir == 0 ? 1 : xDir);
    const double cy = (machine.y0 + machine.y1) * 0.5 / (yDir == 0 ? 1 : yDir);
    return about(cx, cy, machine.width(), machine.height());
}

std::optional<vorn::Drect> widenToChip(const vorn::Drect& window, vorn::Dpnt chip, double rate) {
    const double w = window.width(), h = window.height();
    if (!(chip.x / w > rate || chip.y / h > rate))
        return std::nullopt;
    return about((window.x0 + window.x1) * 0.5, (window.y0 + window.y1) * 0.5, chip.x / rate, chip.y / rate);
}

vorn::Drect centredOnMonitor(vorn::Lpnt picture, vorn::Lpnt monitor) {
    const double a = double(picture.x) / monitor.x, b = double(picture.y) / monitor.y;
    // A picture twice as wide as the monitor gives -0.5 to 1.5, cut to 0 and 1; one half as wide
    // spans 0.25 to 0.75.
    return {std::max(0.0, (1 - a) / 2), std::max(0.0, (1 - b) / 2), std::min(1.0, (1 + a) / 2),
            std::min(1.0, (1 + b) / 2)};
}

} // namespace colmeas
