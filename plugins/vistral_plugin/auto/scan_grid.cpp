/*
 * Works out where camera views must lie to cover the usable part of a sheet, and the order in
 * which to visit them. grid() turns the sheet and camera sizes into column and row positions;
 * visitingOrder() works from the column and row counts alone and returns view numbers.
 */
#include "plugins/vistral_plugin/auto/scan_grid.hpp"

#include "plugins/vistral_plugin/steprepeat/visit_order.hpp"

#include <cmath>

namespace scan {

namespace {

/// ⌈length / step⌉, one line when the step is not positive or longer than the length.
double lines(double length, double step) {
    // The negated test also catches a NaN step. A length of 900 and a step of 360 give 2.5 and so
    // 3 lines; a length of 720 gives exactly 2.
    if (!(step > 0) || length < step)
        return 1;
    const double quotient = length / step;
    return std::trunc(quotient) + (quotient == std::trunc(quotient) ? 0 : 1);
}

} // namespace

std::optional<Grid> grid(const Sheet& sheet, double resolution, double overlap, vorn::Dpnt camViewSize) {
    Grid g;
    g.usableW = sheet.width - sheet.boundLeft - sheet.boundRight;
    g.usableH = sheet.height - sheet.chaWidth;
    g.camW = resolution > camViewSize.x ? camViewSize.x : resolution;
    g.camH = camViewSize.y * g.camW / camViewSize.x;
    const double nx = lines(g.usableW, g.camW * (1 - overlap));
    const double ny = lines(g.usableH, g.camH * (1 - overlap));
    // Tested before the casts, since converting NaN or an oversized double to int is undefined. A
    // zero camera width ends here too, because camH is then not finite.
    if (!std::isfinite(g.camH) || !std::isfinite(nx) || !std::isfinite(ny) || nx > maxLines || ny > maxLines)
        return std::nullopt;
    g.nx = int(nx);
    g.ny = int(ny);
    // The last column ends at the right bound: usableW 900 and camW 400 in 3 columns give (900 -
    // 400) / 2 = 250 from left to left.
    g.dx = g.nx > 1 ? (g.usableW - g.camW) / (g.nx - 1) : g.usableW;
    g.dy = g.usableH / g.ny;
    for (int i = 0; i + 1 < g.nx; ++i)
        g.lefts.push_back(-sheet.width / 2 + sheet.boundLeft + i * g.dx);
    g.lefts.push_back(g.nx == 1 ? -g.camW / 2 : sheet.width / 2 - sheet.boundRight - g.camW);
    for (int j = 0; j < g.ny; ++j)
        g.tops.push_back(g.ny == 1 ? -g.camH / 2 : -sheet.height / 2 + sheet.chaWidth / 2 + j * g.dy);
    return g;
}

std::vector<std::size_t> visitingOrder(const vorn::Str& mode, int nx, int ny) {
    const auto at = [nx](int i, int j) { return std::size_t(j * nx + i); };
    std::vector<std::size_t> cells;
    if (mode == "autoy")
        return visitOrder(VisitOrder::y, std::size_t(nx), std::size_t(ny), 0);
    if (mode == "autob") {
        if (nx == 1 && ny == 1)
            return {0};
        // Length of the closed walk, 8 for 3 by 3. One column of 4 rows collects 0 1 2 3 2 1 0 and
        // is cut to 6.
        const std::size_t size = 2 * std::size_t(nx + ny - 2);
        for (int j = 0; j < ny; ++j)
            cells.push_back(at(0, j));
        for (int i = 1; i < nx; ++i)
            cells.push_back(at(i, ny - 1));
        for (int j = ny - 2; j >= 0; --j)
            cells.push_back(at(nx - 1, j));
        for (int i = nx - 2; i >= 1; --i)
            cells.push_back(at(i, 0));
        cells.resize(std::min(cells.size(), size));
        return cells;
    }
    if (mode == "autor") {
        if (nx < 2)
            return {0};
        for (int i = 0; i < nx; ++i)
            cells.push_back(at(i, 0));
        for (int i = nx - 2; i >= 1; --i)
            cells.push_back(at(i, 0));
        return cells;
    }
    return visitOrder(VisitOrder::x, std::size_t(nx), std::size_t(ny), 0);
}

} // namespace scan
