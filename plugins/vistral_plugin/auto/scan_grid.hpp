// The grid of camera views that covers the usable part of a sheet, and the orders in which the automatic mode
// visits it. Sheet coordinates in mm, origin at the sheet's centre; a view is numbered row by row, row j and column
// i at j * nx + i.
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <cstddef>
#include <optional>
#include <vector>

namespace scan {

/// As many columns or rows as a step-and-repeat grid may have.
inline constexpr int maxLines = 100;

struct Sheet {
    double width = 0, height = 0;
    double boundLeft = 0, boundRight = 0;
    double chaWidth = 0; ///< half of it at the top and half at the bottom is not scanned
};

struct Grid {
    double usableW = 0, usableH = 0;
    double camW = 0, camH = 0; ///< one view
    int nx = 1, ny = 1;
    double dx = 0, dy = 0;
    std::vector<double> lefts; ///< of the columns
    std::vector<double> tops;  ///< of the rows
};

/// The views of `resolution` mm width (at most the camera's field), keeping the camera's aspect ratio and overlapping
/// by `overlap` of a view. None when the numbers are not finite or the grid has more than `maxLines` columns or rows.
std::optional<Grid> grid(const Sheet& sheet, double resolution, double overlap, vorn::Dpnt camViewSize);

/// The view rectangle (left, top, right, bottom) of column i and row j.
inline vorn::Drect view(const Grid& grid, int i, int j) {
    return {grid.lefts[i], grid.tops[j], grid.lefts[i] + grid.camW, grid.tops[j] + grid.camH};
}

/// The list of view numbers that `mode` ("autox", "autoy", "autob" or "autor"; any other is "autox") visits. The
/// border and the first row are walked there and back; for a single column the border walk has one step more than
/// its list holds, and the last is left out.
std::vector<std::size_t> visitingOrder(const vorn::Str& mode, int nx, int ny);

} // namespace scan
