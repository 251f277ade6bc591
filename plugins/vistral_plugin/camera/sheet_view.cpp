#include "plugins/vistral_plugin/camera/sheet_view.hpp"

#include <cmath>

namespace vistral {

double sheetX(double m, AxisSigns signs, double sheetOffsX, double sheetW) {
    return (m - sheetOffsX) / signs.motor / signs.display + sheetW / 2;
}

double sheetY(double m, AxisSigns signs, double sheetH, bool rangeEnd) {
    const double t = m / (signs.motor * signs.display) - sheetH / 2;
    if (t < 0)
        return -t;
    return rangeEnd && t == 0 ? 0 : sheetH - t;
}

std::vector<vorn::Drect> repeatRects(const StepRepeat& layout) {
    const std::int32_t nx = layout.numX, ny = layout.numY;
    if (nx < 1 || ny < 1)
        return {};
    double dx = layout.sheetW - layout.boundLeft - layout.boundRight;
    double dy = layout.sheetH - layout.chaWidth;
    if (nx > 1)
        dx /= nx;
    if (ny > 1)
        dy /= ny;
    std::vector<vorn::Drect> rects;
    rects.reserve(std::size_t(nx) * std::size_t(ny));
    for (std::int32_t i = 0; i < nx; ++i) {
        const double x = layout.boundLeft + i * dx;
        for (std::int32_t j = 0; j < ny; ++j) {
            const double y = layout.chaWidth / 2 + j * dy;
            if (layout.offsetX == 0) {
                const double top = y + i * layout.offsetY;
                rects.push_back({x, top, x + dx, top + dy});
            } else {
                const double left = j % 2 == 1 ? x + layout.offsetX : x;
                rects.push_back({left, y, left + dx, y + dy + layout.offsetY});
            }
        }
    }
    return rects;
}

namespace {

std::optional<std::size_t> find(const std::vector<vorn::Drect>& rects, double x, double y) {
    for (std::size_t k = 0; k < rects.size(); ++k)
        if (rects[k].contains(vorn::Dpnt{x, y}))
            return k;
    return std::nullopt;
}

} // namespace

std::optional<Repeat> repeatAt(const StepRepeat& layout, const std::vector<vorn::Drect>& rects, double x, double y) {
    // The layout counts its rows the other way along the sheet.
    const double up = std::fmod(layout.sheetH - y, layout.sheetH);
    auto found = find(rects, x, up);
    if (!found && layout.offsetY != 0)
        found = find(rects, x, up + layout.sheetH);
    if (!found || layout.numY < 1)
        return std::nullopt;
    const int k = int(*found);
    return Repeat{k / layout.numY + 1, k % layout.numY + 1};
}

} // namespace vistral
