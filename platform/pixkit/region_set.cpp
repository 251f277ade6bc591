/*
 * Keeps regions under integer keys, measures and paints them on image planes, and combines them as
 * pixel sets. The set operations walk two raster-ordered run lists side by side, so their cost
 * grows with the number of runs and not with the area. Results are built in raster order with gaps
 * kept, as the Region constructor demands. Painting and measuring clip every run to the plane, so
 * regions may reach beyond it.
 */
#include "platform/pixkit/region_set.hpp"

#include <fmt/ostream.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pixkit {
namespace {

/// The runs of one row, taken from the front of a raster-ordered list.
Runs takeRow(Runs& runs) {
    // The list must not be empty, since its first run names the row. The caller's span is moved
    // past the runs returned.
    const auto end = std::ranges::find_if(runs, [row = runs.front().row](const Run& run) { return run.row != row; });
    const Runs row(runs.begin(), end);
    runs = runs.subspan(row.size());
    return row;
}

/// The columns that lie in exactly one of two rows of non-touching runs, appended to `out`.
void exclusiveOrRow(int32_t y, Runs a, Runs b, Region::Segments& out) {
    // For 2 to 5 and 4 to 8 the edges are +1 at 2, +1 at 4, -1 at 6 and -1 at 9. Cover is 1 from 2
    // and from 6, which gives the runs 2 to 3 and 6 to 8.
    std::vector<std::pair<int32_t, int>> edges; // column, change of cover
    for (const Runs row : {a, b}) {
        for (const Run& run : row) {
            edges.emplace_back(run.start, 1);
            edges.emplace_back(run.end + 1, -1);
        }
    }
    std::ranges::sort(edges);
    int cover = 0;
    int32_t start = 0;
    for (std::size_t i = 0; i < edges.size();) {
        const int32_t x = edges[i].first;
        const bool wasInside = cover == 1;
        // All edges of one column are applied before the cover is judged. Where one row's run ends
        // at 3 and the other's starts at 4, the cover stays 1 and a single run comes out instead
        // of two that touch.
        for (; i < edges.size() && edges[i].first == x; ++i)
            cover += edges[i].second;
        if (!wasInside && cover == 1)
            start = x;
        else if (wasInside && cover != 1)
            out.push_back({y, start, x - 1});
    }
}

// Rounds half up in integers: sum 5 over 2 pixels gives (10 + 2) / 4 = 3. `count` must not be 0.
std::uint8_t meanOf(std::uint64_t sum, std::uint64_t count) {
    return std::uint8_t((2 * sum + count) / (2 * count));
}

void describe(std::ostream& out, int32_t key, const KeyedRegion& entry) {
    const Region& region = entry.region;
    const Box box = region.getBbox();
    // The colour is stored blue first and printed red first.
    fmt::print(out, "region {}: area {}, centre ({:.2f}, {:.2f}), box ({}, {}, {}, {}), colour ({}, {}, {})\n", key,
               region.getArea(), region.getCenter().x, region.getCenter().y, box.x1, box.y1, box.x2, box.y2,
               int(entry.colour[2]), int(entry.colour[1]), int(entry.colour[0]));
}

} // namespace

// The pointer stays good while other keys come and go, as map nodes do not move; erasing this key
// or clearing the set ends it.
const KeyedRegion* RegionSet::find(int32_t key) const {
    const auto found = mRegions.find(key);
    return found == mRegions.end() ? nullptr : &found->second;
}

KeyedRegion* RegionSet::find(int32_t key) {
    const auto found = mRegions.find(key);
    return found == mRegions.end() ? nullptr : &found->second;
}

KeyedRegion& RegionSet::insert(int32_t key, Region region, bgr8_pixel_t colour) {
    // A key already present keeps its node, so pointers from find then see the new region and
    // colour.
    return mRegions.insert_or_assign(key, KeyedRegion{std::move(region), colour}).first->second;
}

void RegionSet::measureColours(ConstPlane image) {
    for (auto& [key, entry] : mRegions) {
        std::uint64_t sums[3] = {}, count = 0;
        for (const Run& run : entry.region.getSegments()) {
            if (run.row < 0 || run.row >= image.height)
                continue;
            // Clips to the plane's columns. A run entirely outside ends with `first` beyond
            // `last`, and the pixel loop does not run.
            const int first = std::max(run.start, 0), last = std::min(run.end, image.width - 1);
            const std::uint8_t* pixel = image.row(run.row) + std::ptrdiff_t(first) * image.channels;
            for (int x = first; x <= last; ++x, pixel += image.channels) {
                for (int c = 0; c < 3; ++c)
                    sums[c] += pixel[std::min(c, image.channels - 1)];
            }
            // For a run 10 to 12 on a plane 8 wide this is 7 + 1 - 10 = -2, which must not be
            // taken off the count.
            count += std::max(last + 1 - first, 0);
        }
        entry.colour = count == 0
                           ? bgr8_pixel_t(0, 0, 0)
                           : bgr8_pixel_t(meanOf(sums[0], count), meanOf(sums[1], count), meanOf(sums[2], count));
    }
}

void RegionSet::fill(Plane image, std::uint8_t value) const {
    fill(image, bgr8_pixel_t(value, value, value));
}

void RegionSet::fill(Plane image, bgr8_pixel_t colour) const {
    for (const auto& [key, entry] : mRegions)
        paint(entry.region, image, colour);
}

bool RegionSet::operator==(const RegionSet& other) const {
    // Both maps are in key order, so comparing them entry by entry is enough.
    return mWidth == other.mWidth && mHeight == other.mHeight &&
           std::ranges::equal(mRegions, other.mRegions, [](const auto& a, const auto& b) {
               return a.first == b.first && a.second.colour == b.second.colour &&
                      a.second.region.samePixels(b.second.region);
           });
}

Region shifted(const Region& region, int dx, int dy) {
    // Moving all runs alike keeps their order and gaps, so the copy can go to the constructor as
    // it is. The new region starts with an empty cache.
    Region::Segments runs = region.getSegments();
    for (Run& run : runs)
        run = {run.row + dy, run.start + dx, run.end + dx};
    return Region(std::move(runs));
}

Region exclusiveOr(const Region& a, const Region& b) {
    Region::Segments out;
    Runs restA = a.getSegments(), restB = b.getSegments();
    while (!restA.empty() || !restB.empty()) {
        // The lower of the two front rows, or the front row of the list that is left. A list
        // without runs in that row takes part as an empty row, so the other's runs pass unchanged.
        const int32_t y = restB.empty() || (!restA.empty() && restA.front().row < restB.front().row)
                              ? restA.front().row
                              : restB.front().row;
        const Runs rowA = !restA.empty() && restA.front().row == y ? takeRow(restA) : Runs();
        const Runs rowB = !restB.empty() && restB.front().row == y ? takeRow(restB) : Runs();
        exclusiveOrRow(y, rowA, rowB, out);
    }
    return Region(std::move(out));
}

std::uint32_t overlapArea(const Region& a, const Region& b, int dx, int dy) {
    const Region::Segments& runsA = a.getSegments();
    const Region::Segments& runsB = b.getSegments();
    std::uint32_t shared = 0;
    // Both lists advance like a merge: in different rows the one that lags behind moves on, in the
    // same row the one whose run ends first, since that run can meet nothing further.
    for (std::size_t i = 0, j = 0; i < runsA.size() && j < runsB.size();) {
        const Run& p = runsA[i];
        const Run q{runsB[j].row + dy, runsB[j].start + dx, runsB[j].end + dx};
        if (p.row != q.row) {
            (p.row < q.row ? i : j) += 1;
            continue;
        }
        // Runs 2 to 6 and 5 to 9 share 6 + 1 - 5 = 2 columns; disjoint runs give a value of 0 or
        // less and add nothing.
        shared += std::max(std::min(p.end, q.end) + 1 - std::max(p.start, q.start), 0);
        (p.end < q.end ? i : j) += 1;
    }
    return shared;
}

Ellipse ellipseOf(const Region& region) {
    const EllipseFeature& ellipse = region.calcEllipse();
    // The region's angle counts with rows going up; here they go down, as in the image.
    return {ellipse.center, ellipse.ra, ellipse.rb, -ellipse.phi};
}

void paint(const Region& region, Plane image, bgr8_pixel_t colour) {
    for (const Run& run : region.getSegments()) {
        if (run.row < 0 || run.row >= image.height)
            continue;
        // Same clipping as in measureColours, so the pixels painted are the ones that would be
        // measured.
        const int first = std::max(run.start, 0), last = std::min(run.end, image.width - 1);
        std::uint8_t* pixel = image.row(run.row) + std::ptrdiff_t(first) * image.channels;
        for (int x = first; x <= last; ++x, pixel += image.channels)
            std::copy_n(&colour[0], std::min(image.channels, 3), pixel);
    }
}

void output(std::ostream& out, const RegionSet& set) {
    fmt::print(out, "region set {} x {}, regions {}\n", set.width(), set.height(), set.size());
    for (const auto& [key, entry] : set.regions())
        describe(out, key, entry);
}

// Repeats the heading of output, then follows each region's line with its runs, columns inclusive.
void list_output(std::ostream& out, const RegionSet& set) {
    fmt::print(out, "region set {} x {}, regions {}\n", set.width(), set.height(), set.size());
    for (const auto& [key, entry] : set.regions()) {
        describe(out, key, entry);
        for (const Run& run : entry.region.getSegments())
            fmt::print(out, "  row {}: {} to {}\n", run.row, run.start, run.end);
    }
}

} // namespace pixkit
