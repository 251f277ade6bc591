/*
 * Derives from the marks and groups of a pattern what a search in the image needs. update chooses
 * the synchronisation group, splits the marks into lists, puts the farthest pair of
 * synchronisation marks in front, and computes the boxes and the search window of each register
 * mark. The lists hold plain pointers into the maps of marks and groups, so they are valid only
 * while those entries exist, and clear empties both together. The steps build on each other:
 * searchWindows reads the `regBox` that update has just computed.
 */
#include "plugins/pmmeas_plugin/pattern/pmevalpttn.hpp"

#include <algorithm>
#include <limits>

namespace pmmeas {
namespace {

double squaredDistance(vorn::Dpnt a, vorn::Dpnt b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

} // namespace

void pmevalpttn::clear() {
    syncMarks.clear();
    otherRegMarks.clear();
    substrateMarks.clear();
    groupedImpMarks.clear();
    regMarks.clear();
    impMarks.clear();
    regGroups.clear();
    regGroupsByName.clear();
    impGroups.clear();
    types.clear();
    searchPolygon = {};
    regBox = extent = {};
    groupCount = 0;
    syncGroup = nullptr;
}

vorn::Dpnt pmevalpttn::get_regmrksize() const {
    // The first register mark speaks for all of them; without one, or without its type, the size
    // is zero.
    const auto first = regMarks.begin();
    if (first == regMarks.end() || !first->second.type)
        return {};
    return first->second.type->extension;
}

// The single group with the largest spread; a tie for the largest chooses none.
void pmevalpttn::chooseSyncGroup() {
    rmarkgrp* candidate = nullptr;
    double best = 0;
    for (rmarkgrp* group : regGroups) {
        const double spread = group->syncpttrn_test();
        // With spreads 4, 9, 9 the second 9 withdraws the candidate but `best` stays 9, so only a
        // later, larger spread can win. As `best` starts at 0, a group without spread is never
        // chosen.
        if (vorn::nearlyEqual(spread, best)) {
            candidate = nullptr;
        } else if (spread > best) {
            candidate = group;
            best = spread;
        }
    }
    if (!candidate)
        return;
    std::erase(regGroups, candidate);
    // The chosen group moves to the front while the others keep their order.
    regGroups.insert(regGroups.begin(), candidate);
    syncGroup = candidate;
}

void pmevalpttn::searchWindows(double xClip, double yClip) {
    const vorn::Dpnt size = get_regmrksize();
    for (auto& [id, mark] : regMarks) {
        const double xi = mark.position.x, yi = mark.position.y;
        double lowX = regBox.minX - xClip, highX = regBox.maxX + xClip;
        double lowY = regBox.minY - yClip, highY = regBox.maxY + yClip;
        bool lowXMoved = false, highXMoved = false, lowYMoved = false, highYMoved = false;
        for (const auto& [otherId, other] : regMarks) {
            if (&other == &mark)
                continue;
            const double dx = other.position.x - xi, dy = other.position.y - yi;
            auto narrow = [](double d, double mid, double& low, double& high, bool& lowMoved, bool& highMoved) {
                // Moves one side to the midline between the two marks, but only inwards, so the
                // nearest neighbour decides. A distance of 0 moves neither side.
                if (d < 0 && mid > low) {
                    low = mid;
                    lowMoved = true;
                } else if (d > 0 && mid < high) {
                    high = mid;
                    highMoved = true;
                }
            };
            // A neighbour limits the window only along the axis on which it lies farther away; on
            // an exact diagonal it limits both.
            if (std::abs(dx) >= std::abs(dy))
                narrow(dx, (xi + other.position.x) / 2, lowX, highX, lowXMoved, highXMoved);
            if (std::abs(dy) >= std::abs(dx))
                narrow(dy, (yi + other.position.y) / 2, lowY, highY, lowYMoved, highYMoved);
        }
        // Sides set by a neighbour retreat by another half mark size, while outer sides keep the
        // clip distance. For marks at x = 0 and 100 with a width of 10, the left one's high side
        // goes from 50 to 45. The min and max keep the mark's own position within its window when
        // marks stand closer than their size.
        if (lowXMoved)
            lowX = std::min(lowX + 0.5 * size.x, xi);
        if (highXMoved)
            highX = std::max(highX - 0.5 * size.x, xi);
        if (lowYMoved)
            lowY = std::min(lowY + 0.5 * size.y, yi);
        if (highYMoved)
            highY = std::max(highY - 0.5 * size.y, yi);
        // Stored relative to the mark's position, not in pattern coordinates.
        mark.searchWin = {lowX - xi, lowY - yi, highX - xi, highY - yi};
    }
}

int pmevalpttn::update(double xClip, double yClip, const vorn::Str& roleAlignment) {
    if (regMarks.empty())
        return 0;
    chooseSyncGroup();
    if (!syncGroup)
        return -1;

    syncMarks = syncGroup->marks();
    otherRegMarks.clear();
    for (auto& [id, mark] : regMarks)
        if (mark.group != syncGroup)
            otherRegMarks.push_back(&mark);
    double farthest = 0;
    size_t first = 0, second = 0;
    for (size_t j = 1; j < syncMarks.size(); ++j) {
        for (size_t k = 0; k < j; ++k) {
            // Squared distances order the pairs just as the distances would, without a root.
            const double d = squaredDistance(syncMarks[j]->position, syncMarks[k]->position);
            if (d > farthest) {
                farthest = d;
                first = k;
                second = j;
            }
        }
    }
    // `second` is still 0 when all marks share one place or there is only one. Otherwise `first`
    // is smaller than `second`, so the first swap leaves the element at `second` alone: with the
    // pair 1 and 2 of three marks the order becomes 1, 2, 0.
    if (second != 0) {
        std::swap(syncMarks[0], syncMarks[first]);
        std::swap(syncMarks[1], syncMarks[second]);
    }

    substrateMarks.clear();
    groupedImpMarks.clear();
    for (auto& [id, mark] : impMarks)
        (mark.group ? groupedImpMarks : substrateMarks).push_back(&mark);

    constexpr double huge = std::numeric_limits<double>::max();
    // Starts inside out, so that the first mark sets all four sides.
    regBox = {huge, huge, -huge, -huge};
    for (const auto& [id, mark] : regMarks) {
        regBox.minX = std::min(regBox.minX, mark.position.x);
        regBox.minY = std::min(regBox.minY, mark.position.y);
        regBox.maxX = std::max(regBox.maxX, mark.position.x);
        regBox.maxY = std::max(regBox.maxY, mark.position.y);
    }
    // The corners follow one another round the rectangle, as a polygon needs them.
    searchPolygon = {vorn::Dpnt{regBox.minX - xClip, regBox.minY - yClip},
                     {regBox.minX - xClip, regBox.maxY + yClip},
                     {regBox.maxX + xClip, regBox.maxY + yClip},
                     {regBox.maxX + xClip, regBox.minY - yClip}};
    searchWindows(xClip, yClip);

    extent = {huge, huge, -huge, -huge};
    auto extend = [this](vorn::Dpnt p, const printmrktyp* type) {
        // Unlike `regBox`, which holds only mark positions, the extent includes the marks' size: a
        // mark at 10 with a width of 4 reaches from 8 to 12. A mark without a type counts as a
        // point.
        const vorn::Dpnt half = type ? type->extension * 0.5 : vorn::Dpnt{};
        extent.minX = std::min(extent.minX, p.x - half.x);
        extent.minY = std::min(extent.minY, p.y - half.y);
        extent.maxX = std::max(extent.maxX, p.x + half.x);
        extent.maxY = std::max(extent.maxY, p.y + half.y);
    };
    for (const auto& [id, mark] : regMarks)
        extend(mark.position, mark.type);
    for (const auto& [id, mark] : impMarks)
        extend(mark.position, mark.type);

    // The group named after the alignment role is left out of the count.
    groupCount = int(
        std::count_if(regGroups.begin(), regGroups.end(), [&](const rmarkgrp* g) { return g->name != roleAlignment; }));
    return 0;
}

} // namespace pmmeas
