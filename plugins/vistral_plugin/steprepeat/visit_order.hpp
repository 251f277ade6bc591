// The orders in which the automatic mode visits the cells of a step-and-repeat grid. A cell is numbered row by row,
// row j and column i at j * numX + i, as the impression list keeps them.
#pragma once

#include <cstddef>
#include <vector>

enum class VisitOrder {
    off,    ///< the user's cell alone
    x,      ///< row by row, every other row backwards
    y,      ///< column by column, every other column backwards
    border, ///< one lap along the border: down the first column, along the last row, up the last column, back
    row,    ///< the user's row, forwards
    column, ///< the user's column, downwards
};

/// The cells to visit, each at most once; `user` is the user's cell. Empty for an empty grid; an `off`, `row` or
/// `column` order of a user cell outside the grid is empty too.
std::vector<std::size_t> visitOrder(VisitOrder order, std::size_t numX, std::size_t numY, std::size_t user);
