/*
 * Computes the camera rectangle that frames a found symbol. frameSymbol shifts the rectangle's
 * centre by symbolOffset, sizes one side from the symbol and its margin, and derives the other
 * from the view's aspect ratio.
 */
#include "plugins/barcode_plugin/positions/zoom_frame.hpp"

#include <cmath>

namespace barcode {

double zoomMargin(std::string_view id) {
    if (id == "ean13" || id == "upca")
        return 0.28;
    if (id == "ean8")
        return 0.38;
    return 0.5;
}

// The area under one pixel shrinks with the square of the zoom, hence the root. A 64 x 48 mm view
// on 640 x 480 pixels has 0.01 mm² per pixel, which gives zoom 2.22 and a view of about 28.8 x
// 21.6 mm.
BestView bestView(vorn::Dpnt view, vorn::Dpnt chip) {
    const double zoom = std::sqrt((view.x / chip.x) * (view.y / chip.y) / bestPixelArea);
    return {zoom, view.x / zoom, view.y / zoom};
}

namespace {

/// The centre's distance from the middle of `pixels`, in mm; the symbol's half is taken in whole pixels.
double offsetAlong(double pixels, int32_t start, int32_t end, double resolution) {
    // Positive when the symbol lies before the middle: 640 pixels with a symbol from 100 to 201
    // give 320 - 150 = 170, or 17 mm at 10 pixels per mm.
    const double d = 0.5 * pixels - (start + (end - start) / 2);
    return resolution != 0 ? d / resolution : 0.0;
}

double millimetres(int32_t pixels, double resolution) {
    return resolution != 0 ? pixels / resolution : 4.0;
}

} // namespace

vorn::Dpnt symbolOffset(const SymbolFrame& f) {
    if (!f.chip)
        return {1.0, 1.0};
    return {offsetAlong(f.chip->x, f.area.x0, f.area.x1, f.resolution.x),
            offsetAlong(f.chip->y, f.area.y0, f.area.y1, f.resolution.y)};
}

vorn::Drect frameSymbol(const vorn::Drect& camera, const SymbolFrame& f) {
    const vorn::Dpnt d = symbolOffset(f);
    // The offset runs from the symbol to the middle, so it is subtracted unless the axis is
    // switched.
    const double dx = f.xSwitch ? d.x : -d.x, dy = f.ySwitch ? d.y : -d.y;
    const double cx = (camera.x0 + camera.x1) / 2 + dx;
    const double cy = (camera.y0 + camera.y1) / 2 + dy;
    if (!f.lying) {
        const double symbol = millimetres(f.area.x1 - f.area.x0, f.resolution.x);
        // A 20 mm symbol with margin 0.28 grows to 31.2 mm, which wins over a best width of 28.8
        // mm.
        const double grown = symbol + 2 * symbol * f.margin;
        const double w = f.best.width > grown ? f.best.width : grown;
        const double l = cx - w / 2 - f.zoomOffsX, r = cx + w / 2 - f.zoomOffsX;
        if (f.view.x <= 0)
            return {l, cy, r, cy};
        const double half = (r - l) / 2 * (f.view.y / f.view.x);
        return {l, cy - half, r, cy + half};
    }
    const double symbol = millimetres(f.area.y1 - f.area.y0, f.resolution.y);
    const double grown = symbol + 2 * symbol * f.margin;
    const double h = f.best.height > grown ? f.best.height : grown;
    const double t = cy - h / 2, b = cy + h / 2;
    if (f.view.y <= 0)
        return {cx, t, cx, b};
    const double half = (b - t) * f.view.x / f.view.y / 2;
    return {cx - half, t, cx + half, b};
}

} // namespace barcode
