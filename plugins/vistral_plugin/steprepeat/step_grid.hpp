// The grid of repeats that a sheet carries, and the copies of one camera rectangle into each of its cells. Sheet
// coordinates have their origin at the sheet's centre; lengths are those of the stored camera rectangles.
#pragma once

#include "platform/vorn/values/record.hpp"

#include <functional>
#include <optional>
#include <vector>

/// A configuration of the grid, as it was at the last check.
struct StepGrid {
    std::int32_t numX = 1, numY = 1;
    double sheetW = 500, sheetH = 800;
    double offsetX = -1; ///< the shift of every odd row; non-zero selects the row-staggered layout
    double offsetY = 0;  ///< the shift per column, or in the row-staggered layout the extra cell height
    double boundLeft = 0, boundRight = 0;
    double chaWidth = 0;   ///< the unprinted channel, half at the top and half at the bottom
    bool reversed = false; ///< cells numbered from the last

    /// Equal within the tolerance of doubles.
    bool sameAs(const StepGrid& other) const;
};

/// The width and the height of a cell.
struct CellStep {
    double dx, dy;
};
CellStep cellStep(const StepGrid& grid);

/// Equal, or nearer than one step of the larger one's last digit.
bool nearlyEqual(double a, double b);

/// A camera's direction conventions: the rows of `XDir`, `YDir`, `KX`, `KY` for one source key.
struct CellTransform {
    const vorn::Mrcrd& xDir;
    const vorn::Mrcrd& yDir;
    const vorn::Mrcrd& kx;
    const vorn::Mrcrd& ky;
    vorn::Str source;
};

/// One cell or one copy, with its position number (-1 for none yet).
struct GridCell {
    vorn::Drect rect;
    std::int32_t posId = -1;
};

/// Every cell, numbered column by column (column i, row j at i * numY + j, or from the last when `reversed`), each
/// in the camera's conventions. A cell whose `KX` or `KY` cannot be found keeps its sheet rectangle; `fault` hears
/// of it with the trace text.
std::vector<GridCell> gridCells(const StepGrid& grid, const CellTransform& transform,
                                const std::function<void(const char*)>& fault = {});

/// The copies of `user` in every cell, row by row (row j, column i at j * numX + i); the copy in the cell that holds
/// the rectangle's centre carries `userId`, the others -1. One row, `user` itself, when no cell holds it.
std::vector<GridCell> impressions(const StepGrid& grid, const std::vector<GridCell>& cells, vorn::Drect user,
                                  std::int32_t userId);
