/*
 * Looks up a camera's view size and print side by its id and converts between a camera's axes and
 * the sheet, with helpers that keep a value in a range.
 */
#include "plugins/vistral_plugin/display/sheet_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace sheet {

bool validViewSizes(const vorn::Mrcrd& sizes) {
    return !sizes.empty() && std::ranges::all_of(sizes, [](auto row) {
        const vorn::Dpnt size = row[ViewSizeDef::ViewSize];
        return size.x > 0 && size.y > 0;
    });
}

std::optional<vorn::Dpnt> viewSizeOf(const vorn::Mrcrd& sizes, const vorn::Str& camera) {
    const auto row = sizes[sizes.find(ViewSizeDef::Id, camera)];
    if (!row)
        return std::nullopt;
    return row.tryGet(ViewSizeDef::ViewSize);
}

vorn::Str printSideOf(const vorn::Mrcrd& sides, const vorn::Str& camera) {
    const auto row = sides[sides.find(PSDef::Id, camera)];
    return row ? row.tryGet(PSDef::PrintSide).value_or("") : vorn::Str();
}

vorn::Drect sheetRect(vorn::Dpnt axes, double zoom, vorn::Dpnt view, double dx, double dy, double sheetOffsX) {
    // Both signs must be nonzero. With dx -1 and offset 100, traverse 30 lies at (30 - 100) / -1 +
    // 100 = 170.
    const double x = (axes.x - sheetOffsX) / dx + sheetOffsX, y = axes.y / dy;
    const double w = view.x / zoom, h = view.y / zoom;
    return {x - 0.5 * w, y - 0.5 * h, x + 0.5 * w, y + 0.5 * h};
}

vorn::Dpnt axesOf(vorn::Dpnt point, double dx, double dy, double sheetOffsX) {
    return {(point.x - sheetOffsX) * dx + sheetOffsX, dy * point.y};
}

double clampInto(double lo, double hi, double value) {
    // std::clamp needs its bounds in order.
    return std::clamp(value, std::min(lo, hi), std::max(lo, hi));
}

double wrapInto(double lo, double hi, double value) {
    if (lo > hi)
        std::swap(lo, hi);
    const double width = hi - lo;
    if (!(width > 0))
        return lo;
    // In 0 to 10, 23 gives 23 - 10 * 2 = 3 and -4 gives -4 + 10 = 6, as floor rounds down.
    return lo + (value - lo) - width * std::floor((value - lo) / width);
}

} // namespace sheet
