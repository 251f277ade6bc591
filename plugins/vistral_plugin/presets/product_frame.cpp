/*
 * Moves the centre of a camera rectangle from one frame to the other and rebuilds the rectangle
 * around it. The two conversions undo each other for the signs 1 and -1, the only ones that
 * directionOf returns.
 */
#include "plugins/vistral_plugin/presets/product_frame.hpp"

namespace {

constexpr float half = 0.5F;

vorn::Drect around(double cx, double cy, double width, double height) {
    return {cx - half * width, cy - half * height, cx + half * width, cy + half * height};
}

} // namespace

Direction directionOf(const vorn::Mrcrd& directions, const vorn::Str& id) {
    const auto row = directions[directions.find(DirDef::Id, id)];
    if (!row)
        return {1, Direction::Fault::missing};
    const auto sign = row.tryGet(DirDef::Direction);
    if (!sign || (*sign != 1 && *sign != -1))
        return {1, Direction::Fault::range};
    return {*sign, Direction::Fault::none};
}

vorn::Drect machineToProduct(vorn::Drect rect, double kx, double ky, double sheetOffsX) {
    const double cx = (rect.x0 + rect.x1) * half, cy = (rect.y0 + rect.y1) * half;
    // Mirroring only the centre keeps the corner order: x from 10 to 30 with offset 5 and kx -1
    // has its centre moved from 20 to -15 and becomes -25 to -5.
    return around((cx - sheetOffsX) * kx, cy * ky, rect.x1 - rect.x0, rect.y1 - rect.y0);
}

vorn::Drect productToMachine(vorn::Drect rect, double kx, double ky, double sheetOffsX) {
    const double cx = (rect.x0 + rect.x1) * half, cy = (rect.y0 + rect.y1) * half;
    return around(cx / kx + sheetOffsX, cy / ky, rect.x1 - rect.x0, rect.y1 - rect.y0);
}
