/*
 * Turns a visiting order and a grid size into a list of cell indices. visitOrder refuses an empty
 * grid before anything else, so the helpers may subtract one from either dimension. The two
 * serpentine orders share one loop and differ only in how a line and a place on it become a cell.
 */
#include "plugins/vistral_plugin/steprepeat/visit_order.hpp"

#include <algorithm>

namespace {

std::vector<std::size_t> serpentine(std::size_t lines, std::size_t length,
                                    std::size_t (*cell)(std::size_t line, std::size_t at, std::size_t numX),
                                    std::size_t numX) {
    std::vector<std::size_t> cells;
    cells.reserve(lines * length);
    // Odd lines run backwards, so neighbouring visits stay adjacent: a 3 by 2 grid gives 0 1 2 5 4
    // 3 by rows and 0 3 4 1 2 5 by columns.
    for (std::size_t line = 0; line < lines; ++line)
        for (std::size_t step = 0; step < length; ++step)
            cells.push_back(cell(line, line % 2 == 0 ? step : length - 1 - step, numX));
    return cells;
}

std::vector<std::size_t> border(std::size_t numX, std::size_t numY) {
    std::vector<std::size_t> cells;
    const auto visit = [&](std::size_t column, std::size_t row) {
        const std::size_t cell = row * numX + column;
        // A grid of one row or one column meets its cells twice: each is visited once, when first met.
        if (std::ranges::find(cells, cell) == cells.end())
            cells.push_back(cell);
    };
    for (std::size_t row = 0; row < numY; ++row)
        visit(0, row);
    for (std::size_t column = 1; column < numX; ++column)
        visit(column, numY - 1);
    // The test reads the row before the decrement, so the body starts at numY - 2 and ends at 0;
    // with one row it never runs.
    for (std::size_t row = numY - 1; row-- > 0;)
        visit(numX - 1, row);
    // Stops at column 1, since column 0 of this row was the start.
    for (std::size_t column = numX - 1; column-- > 1;)
        visit(column, 0);
    return cells;
}

} // namespace

std::vector<std::size_t> visitOrder(VisitOrder order, std::size_t numX, std::size_t numY, std::size_t user) {
    if (numX == 0 || numY == 0)
        return {};
    const bool inside = user < numX * numY;
    switch (order) {
    case VisitOrder::x:
        return serpentine(
            numY, numX, [](std::size_t row, std::size_t at, std::size_t nx) { return row * nx + at; }, numX);
    case VisitOrder::y:
        return serpentine(
            numX, numY, [](std::size_t column, std::size_t at, std::size_t nx) { return at * nx + column; }, numX);
    case VisitOrder::border: return border(numX, numY);
    case VisitOrder::row: {
        if (!inside)
            return {};
        std::vector<std::size_t> cells;
        // Integer division finds the first cell of the row: user 7 with numX 3 gives 6, 7, 8.
        for (std::size_t column = 0; column < numX; ++column)
            cells.push_back(user / numX * numX + column);
        return cells;
    }
    case VisitOrder::column: {
        if (!inside)
            return {};
        std::vector<std::size_t> cells;
        for (std::size_t row = 0; row < numY; ++row)
            cells.push_back(row * numX + user % numX);
        return cells;
    }
    case VisitOrder::off: break;
    }
    return inside ? std::vector<std::size_t>{user} : std::vector<std::size_t>{};
}
