/*
 * Cuts a set of rectangles along their edges into a grid of cells, keeps the cells that one
 * rectangle covers and the others do not, and joins the kept cells into larger ones. Each step
 * returns a new list and keeps no state. Clipping tests whole cells, so it is exact only for
 * rectangles whose edges went into the grid; merging relies on the row-by-row order that the setup
 * gives and clipping keeps.
 */
#include "imgserver/tiles.hpp"

#include "imgserver/trace.hpp"

#include <algorithm>

namespace imgserver {
namespace {

std::vector<int32_t> sortedUnique(std::vector<int32_t> edges) {
    std::ranges::sort(edges);
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    return edges;
}

} // namespace

Tiles tilesSetup(std::span<const vorn::Lrect> rectangles) {
    std::vector<int32_t> xs, ys;
    for (const vorn::Lrect& r : rectangles) {
        xs.insert(xs.end(), {r.x0, r.x1});
        ys.insert(ys.end(), {r.y0, r.y1});
    }
    // Edges that coincide become one, so that no cell is empty: 0, 50, 50, 100 give the columns
    // 0-50 and 50-100.
    xs = sortedUnique(std::move(xs));
    ys = sortedUnique(std::move(ys));
    Tiles tiles;
    for (std::size_t j = 0; j + 1 < ys.size(); ++j)
        for (std::size_t i = 0; i + 1 < xs.size(); ++i)
            tiles.push_back({xs[i], ys[j], xs[i + 1], ys[j + 1]});
    return tiles;
}

Tiles tilesClip(const Tiles& source, const vorn::Lrect& outer, std::span<const vorn::Lrect> inner) {
    trace::diagn(4, "tiles_clip(): orect: {},{} {},{}\n", outer.x0, outer.y0, outer.x1, outer.y1);
    for (const vorn::Lrect& r : inner)
        trace::diagn(4, "tiles_clip(): irect: {},{} {},{}\n", r.x0, r.y0, r.x1, r.y1);
    Tiles result;
    for (const vorn::Lrect& tile : source) {
        if (!outer.contains(tile))
            continue;
        if (std::ranges::any_of(inner, [&](const vorn::Lrect& r) { return r.contains(tile); }))
            continue;
        result.push_back(tile);
    }
    return result;
}

Tiles tilesMerge(const Tiles& source) {
    trace::diagn(4, "tiles_merge()\n");
    Tiles tiles = source;
    std::vector<bool> deleted(tiles.size(), false);
    std::size_t last = 0; // the tile that a neighbour on the right joins
    for (std::size_t i = 1; i < tiles.size(); ++i) {
        vorn::Lrect& before = tiles[last];
        const vorn::Lrect& tile = tiles[i];
        // `last` stays while tiles join, so 0-10, 10-20 and 20-30 grow into one 0-30; a gap or a
        // new row starts the next run.
        if (tile.y0 == before.y0 && tile.y1 == before.y1 && tile.x0 == before.x1) {
            before.x1 = tile.x1;
            deleted[i] = true;
        } else {
            last = i;
        }
    }
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        if (deleted[i])
            continue;
        for (std::size_t j = i + 1; j < tiles.size(); ++j) {
            if (deleted[j])
                continue;
            // Tile i has already grown by the joins before, so equal tiles stacked over several
            // rows collapse in one pass.
            if (tiles[j].x0 == tiles[i].x0 && tiles[j].x1 == tiles[i].x1 && tiles[j].y0 == tiles[i].y1) {
                tiles[i].y1 = tiles[j].y1;
                deleted[j] = true;
            }
        }
    }
    Tiles result;
    for (std::size_t i = 0; i < tiles.size(); ++i)
        if (!deleted[i])
            result.push_back(tiles[i]);
    return result;
}

} // namespace imgserver
