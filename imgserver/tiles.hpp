// Rectangle tiles: the layout of a virtual monitor splits its views and the uncovered background into tiles that do
// not overlap, so that every pixel of the canvas is drawn once. Rectangles are x0, y0, x1, y1 with x1, y1 exclusive.
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <span>
#include <vector>

namespace imgserver {

using Tiles = std::vector<vorn::Lrect>;

/// The grid of all edges of the rectangles, row by row from the top, each row from the left. Empty for none.
Tiles tilesSetup(std::span<const vorn::Lrect> rectangles);
/// The tiles wholly inside `outer` and wholly inside none of `inner`, in order.
Tiles tilesClip(const Tiles& source, const vorn::Lrect& outer, std::span<const vorn::Lrect> inner);
/// Joins each tile to its left neighbour of the same rows, then each to the one below it of the same columns.
Tiles tilesMerge(const Tiles& source);

} // namespace imgserver
