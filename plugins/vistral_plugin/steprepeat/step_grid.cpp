/*
 * Computes where the repeats of a camera rectangle fall on a sheet. gridCells() lays out the cells
 * in one of three ways (plain, odd rows shifted, columns shifted with wrapping) and converts them
 * to the camera's conventions. impressions() then finds the cell under the user's rectangle and
 * puts the same rectangle, at the same offset, into the others. Both must be given the same grid,
 * since the cell numbering is derived from numX and numY in each.
 */
#include "plugins/vistral_plugin/steprepeat/step_grid.hpp"

#include "plugins/vistral_plugin/presets/product_frame.hpp"

#include <cmath>
#include <functional>
#include <limits>

bool nearlyEqual(double a, double b) {
    // The first test is needed for two zeros, where the tolerance itself is 0. Near 500 the
    // tolerance is about 1.1e-13; against 0, nothing but 0 is equal.
    return a == b || std::abs(a - b) < std::numeric_limits<double>::epsilon() * std::max(std::abs(a), std::abs(b));
}

bool StepGrid::sameAs(const StepGrid& other) const {
    // `reversed` is not compared: a changed numbering has to be detected separately, as steprepeat
    // does with orderChanged.
    return numX == other.numX && numY == other.numY && nearlyEqual(offsetX, other.offsetX) &&
           nearlyEqual(offsetY, other.offsetY) && nearlyEqual(boundLeft, other.boundLeft) &&
           nearlyEqual(boundRight, other.boundRight) && nearlyEqual(sheetW, other.sheetW) &&
           nearlyEqual(sheetH, other.sheetH) && nearlyEqual(chaWidth, other.chaWidth);
}

CellStep cellStep(const StepGrid& grid) {
    // A width of 500 with bounds of 10 and 10 and numX 4 gives 480 / 4 = 120. A count of 0 or 1
    // leaves the full length, so nothing is divided by 0.
    double dx = grid.sheetW - grid.boundLeft - grid.boundRight;
    if (grid.numX > 1)
        dx /= grid.numX;
    double dy = grid.sheetH - grid.chaWidth;
    if (grid.numY > 1)
        dy /= grid.numY;
    return {dx, dy};
}

namespace {

constexpr double half = 0.5;

/// The top of a column-staggered cell, wrapped into the sheet's height.
double wrappedTop(const StepGrid& grid, double top, std::int32_t column, double dy) {
    // t counts from the sheet's top edge instead of its centre. For sheetH 800, top -400, column 3
    // and offsetY 300, t is 900; one sheet height comes off, leaving 100, and y becomes -300.
    double t = half * grid.sheetH + top + column * grid.offsetY;
    // A sheet of no height has nothing to wrap over.
    if (grid.sheetH <= 0)
        return t - half * grid.sheetH;
    if (t - grid.sheetH > 0)
        t -= std::ceil((t - grid.sheetH) / grid.sheetH) * grid.sheetH;
    double y = t - half * grid.sheetH;
    // A cell whose centre lies past the end moves back a whole sheet: with dy 400, a top of 300
    // puts the centre at 500, so the top becomes -500.
    if (y + half * dy > half * grid.sheetH)
        y -= grid.sheetH;
    return y;
}

vorn::Drect sheetCell(const StepGrid& grid, CellStep step, std::int32_t i, std::int32_t j) {
    const double x = -half * grid.sheetW + grid.boundLeft + i * step.dx;
    const double y = -half * grid.sheetH + half * grid.chaWidth + j * step.dy;
    if (grid.offsetX != 0) {
        const double left = x + (j % 2 == 1 ? grid.offsetX : 0);
        return {left, y, left + step.dx, y + step.dy + grid.offsetY};
    }
    if (grid.offsetY == 0)
        return {x, y, x + step.dx, y + step.dy};
    const double top = wrappedTop(grid, y, i, step.dy);
    return {x, top, x + step.dx, top + step.dy};
}

/// The divisor of a centre coordinate: the row's direction unless it is missing or 0.
double divisorOf(const vorn::Mrcrd& directions, const vorn::Str& source) {
    const std::size_t row = directions.find(DirDef::Id, source);
    const std::int16_t direction = row < directions.size() ? directions.get(row, DirDef::Direction) : 0;
    return direction != 0 ? direction : 1;
}

/// The first cell, in index order, that holds the point.
std::optional<std::size_t> holder(const std::vector<GridCell>& cells, double cx, double cy) {
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const vorn::Drect& r = cells[k].rect;
        // Half-open on both axes, so a point on the edge shared by two neighbours falls into just
        // one of them.
        if (r.x0 <= cx && cx < r.x1 && r.y0 <= cy && cy < r.y1)
            return k;
    }
    return std::nullopt;
}

} // namespace

std::vector<GridCell> gridCells(const StepGrid& grid, const CellTransform& transform,
                                const std::function<void(const char*)>& fault) {
    const CellStep step = cellStep(grid);
    const Direction kx = directionOf(transform.kx, transform.source);
    const Direction ky = directionOf(transform.ky, transform.source);
    const auto report = [&](Direction::Fault which, const char* missing, const char* range) {
        if (fault && which != Direction::Fault::none)
            fault(which == Direction::Fault::missing ? missing : range);
    };
    report(kx.fault, ".tool_to_store FAULT - parameter KX missing\n", ".tool_to_store FAULT - parameter KX range\n");
    report(ky.fault, ".tool_to_store FAULT - parameter KY missing\n", ".tool_to_store FAULT - parameter KY range\n");
    // One bad factor leaves both axes untransformed, so a cell is not converted by half.
    const bool transformed = kx.fault == Direction::Fault::none && ky.fault == Direction::Fault::none;
    const double xDiv = divisorOf(transform.xDir, transform.source);
    const double yDiv = divisorOf(transform.yDir, transform.source);

    const std::size_t count = std::size_t(grid.numX) * std::size_t(grid.numY);
    std::vector<GridCell> cells(count);
    for (std::int32_t i = 0; i < grid.numX; ++i) {
        for (std::int32_t j = 0; j < grid.numY; ++j) {
            const std::size_t k = std::size_t(i) * std::size_t(grid.numY) + std::size_t(j);
            vorn::Drect rect = sheetCell(grid, step, i, j);
            if (transformed) {
                const double w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
                // Only the centre is converted; width and height are kept, so a sign of -1 cannot
                // swap the edges: 0 to 120 becomes -120 to 0.
                const double cx = (rect.x0 + rect.x1) * half / xDiv * kx.sign;
                const double cy = (rect.y0 + rect.y1) * half / yDiv * ky.sign;
                rect = {cx - half * w, cy - half * h, cx + half * w, cy + half * h};
            }
            // With 4 by 3 cells, column 1, row 2 is k = 5, or 12 - 1 - 5 = 6 when reversed.
            cells[grid.reversed ? count - 1 - k : k] = {rect, -1};
        }
    }
    return cells;
}

std::vector<GridCell> impressions(const StepGrid& grid, const std::vector<GridCell>& cells, vorn::Drect user,
                                  std::int32_t userId) {
    const auto centre = [](vorn::Drect r) { return std::pair{(r.x0 + r.x1) * half, (r.y0 + r.y1) * half}; };
    auto [cx, cy] = centre(user);
    // A centre on the top or bottom edge belongs to the sheet.
    if (nearlyEqual(cy, half * grid.sheetH))
        cy -= 0.1;
    else if (nearlyEqual(cy, -half * grid.sheetH))
        cy += 0.1;
    std::optional<std::size_t> found = holder(cells, cx, cy);
    vorn::Drect placed = user;
    if (!found && grid.offsetY != 0) {
        // A column-staggered cell may have wrapped past the sheet's end.
        placed.y0 += grid.sheetH;
        placed.y1 += grid.sheetH;
        const auto [mx, my] = centre(placed);
        found = holder(cells, mx, my);
    }
    // The count is checked because the loops below index `cells` by numX and numY.
    if (!found || cells.size() != std::size_t(grid.numX) * std::size_t(grid.numY))
        return {{user, userId}};

    const vorn::Drect& own = cells[*found].rect;
    // A rectangle at 10, 20 in a cell at 0, 0 gives ox 10 and oy 20, so the cell at 120, 0 gets
    // its copy at 130, 20. After a wrap, `placed` is the shifted rectangle, and the user's own row
    // carries that one.
    const double ox = placed.x0 - own.x0, oy = placed.y0 - own.y0;
    const double w = placed.x1 - placed.x0, h = placed.y1 - placed.y0;
    std::vector<GridCell> rows(cells.size());
    for (std::int32_t j = 0; j < grid.numY; ++j) {
        for (std::int32_t i = 0; i < grid.numX; ++i) {
            const std::size_t k = std::size_t(i) * std::size_t(grid.numY) + std::size_t(j);
            const double left = cells[k].rect.x0 + ox, top = cells[k].rect.y0 + oy;
            // Cells are numbered by column, copies by row: with 4 by 3, column 1, row 2 is read at
            // 5 and written at 2 * 4 + 1 = 9.
            rows[std::size_t(j) * std::size_t(grid.numX) + std::size_t(i)] = {{left, top, left + w, top + h},
                                                                              k == *found ? userId : -1};
        }
    }
    return rows;
}
