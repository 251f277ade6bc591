/*
 * Finds regions in two ways, both of which merge sets in a union-find forest held as an array of
 * parents. The graph segmentation sorts the edges between neighbouring pixels by colour distance,
 * merges components in that order, absorbs the small ones in a second pass and numbers what is
 * left; paint then reads those labels. collectRegions merges whole runs of equal pixels from one
 * row to the next, which needs a node per run instead of one per pixel.
 */
#include "platform/pixkit/segmentation.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace pixkit {
namespace {

// Black against white, 195075: the squared weights are small enough to index a table directly.
constexpr int maxSquaredWeight = 3 * 255 * 255;
// Marks a root without a label; labels stay below 2^30, so none can equal it.
constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

int squaredDistance(const std::uint8_t* a, const std::uint8_t* b) {
    const int blue = a[0] - b[0], green = a[1] - b[1], red = a[2] - b[2];
    return blue * blue + green * green + red * red;
}

/// Calls `edge(squared weight, pixel index * 4 + direction)` for every edge of the 8-neighbour grid: to the right,
/// down, down to the right and up to the right.
template <class Edge>
void forEachEdge(ConstPlane colour, Edge edge) {
    const int width = colour.width;
    for (int y = 0; y < colour.height; ++y) {
        const std::uint8_t* row = colour.row(y);
        const std::uint8_t* below = y + 1 < colour.height ? colour.row(y + 1) : nullptr;
        const std::uint8_t* above = y > 0 ? colour.row(y - 1) : nullptr;
        const std::uint32_t first = std::uint32_t(y) * width;
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* pixel = row + 3 * x;
            // In a picture 10 wide, pixel (3, 2) has index 23 and its edges have the codes 92 to
            // 95. The four directions reach half of the neighbours; the other half report their
            // edge to this pixel themselves, so that no edge comes twice.
            const std::uint32_t code = (first + x) * 4;
            if (x + 1 < width)
                edge(squaredDistance(pixel, pixel + 3), code);
            if (below)
                edge(squaredDistance(pixel, below + 3 * x), code + 1);
            if (below && x + 1 < width)
                edge(squaredDistance(pixel, below + 3 * x + 3), code + 2);
            if (above && x + 1 < width)
                edge(squaredDistance(pixel, above + 3 * x + 3), code + 3);
        }
    }
}

struct RunOfValue {
    Run run;
    std::uint32_t value;
};

// Packs the channels into one number, so that pixels compare in one step: (1, 2, 3) becomes
// 0x010203. With SetPixels every non-black pixel becomes 1.
std::uint32_t valueAt(const std::uint8_t* pixel, int channels, Selection selection) {
    std::uint32_t value = 0;
    for (int c = 0; c < channels; ++c)
        value = value << 8 | pixel[c];
    return selection == Selection::SetPixels ? std::uint32_t(value != 0) : value;
}

// A root is its own parent. On the way up each visited node is hung onto its grandparent, which
// keeps later walks short.
std::uint32_t rootAmong(std::vector<std::uint32_t>& parents, std::uint32_t node) {
    while (parents[node] != node)
        node = parents[node] = parents[parents[node]];
    return node;
}

} // namespace

void GraphSegmentation::sortEdges(ConstPlane colour) {
    // A counting sort by squared weight, which orders as the weight does; equal ones keep the order of the grid.
    mBucketEnds.assign(maxSquaredWeight + 1, 0);
    forEachEdge(colour, [&](int weight, std::uint32_t) { ++mBucketEnds[weight]; });
    std::uint32_t start = 0;
    // Turns counts into starts: 3, 0, 2 become 0, 3, 3, and the total 5 is left in `start`.
    // Placing the edges then moves these to the ends 3, 3, 5.
    for (std::uint32_t& bucket : mBucketEnds)
        start += std::exchange(bucket, start);
    mEdges.resize(start);
    // Each bucket's start moves on to its end as its edges are placed.
    forEachEdge(colour, [&](int weight, std::uint32_t code) { mEdges[mBucketEnds[weight]++] = code; });
}

std::uint32_t GraphSegmentation::rootOf(std::uint32_t node) {
    return rootAmong(mParents, node);
}

// Both must be roots, and different ones, or the size would be counted twice. The larger stays the
// root, which keeps the trees flat; its threshold is left for the caller to update.
std::uint32_t GraphSegmentation::join(std::uint32_t a, std::uint32_t b) {
    if (mSizes[a] < mSizes[b])
        std::swap(a, b);
    mParents[b] = a;
    mSizes[a] += mSizes[b];
    return a;
}

std::size_t GraphSegmentation::run(ConstPlane colour, double k, int minSize) {
    const std::size_t pixels = std::size_t(colour.width) * colour.height;
    if (colour.channels != 3 && pixels > 0)
        throw std::invalid_argument("graph segmentation: the picture is not a colour picture");
    // An edge is a pixel's index and one of 4 directions in 32 bits.
    if (pixels > std::numeric_limits<std::uint32_t>::max() / 4)
        throw std::length_error("graph segmentation: the picture is too large");
    mWidth = colour.width;
    mHeight = colour.height;
    sortEdges(colour);
    mParents.resize(pixels);
    for (std::uint32_t i = 0; i < pixels; ++i)
        mParents[i] = i;
    mSizes.assign(pixels, 1);
    // A single pixel has no inner edge, so its threshold is k / 1.
    mThresholds.assign(pixels, float(k));

    // Index offsets by direction. At width 10, code 95 is pixel 23 with direction 3, whose step of
    // -9 leads to pixel 14, one up and one to the right.
    const std::int64_t steps[4] = {1, mWidth, mWidth + 1, 1 - std::int64_t(mWidth)};
    const auto ends = [&](std::uint32_t code) {
        const std::uint32_t pixel = code / 4;
        return std::pair(pixel, std::uint32_t(pixel + steps[code % 4]));
    };
    // The end of one bucket is the beginning of the next.
    for (std::uint32_t weight = 0, begin = 0; weight <= maxSquaredWeight; begin = mBucketEnds[weight++]) {
        const float distance = std::sqrt(float(weight));
        for (std::uint32_t i = begin; i < mBucketEnds[weight]; ++i) {
            const auto [p, q] = ends(mEdges[i]);
            const std::uint32_t a = rootOf(p), b = rootOf(q);
            if (a == b || distance > mThresholds[a] || distance > mThresholds[b])
                continue;
            const std::uint32_t joined = join(a, b);
            // Edges come in rising order, so this one is the largest inside the joined component.
            // With k = 300, two pixels at distance 5 get the threshold 5 + 150 = 155.
            mThresholds[joined] = distance + float(k / mSizes[joined]);
        }
    }
    // With 0 or 1 the pass below joins nothing, as every component has at least one pixel.
    const std::uint32_t smallest = std::max(minSize, 0);
    // The edges are still sorted, so a small component meets its lightest way out first. Sizes
    // grow during the pass, and joining stops once both sides are large enough.
    for (const std::uint32_t code : mEdges) {
        const auto [p, q] = ends(code);
        const std::uint32_t a = rootOf(p), b = rootOf(q);
        if (a != b && (mSizes[a] < smallest || mSizes[b] < smallest))
            join(a, b);
    }

    // The sizes are no longer needed: they become the label of each root.
    mLabels.resize(pixels);
    std::ranges::fill(mSizes, none);
    std::uint32_t count = 0;
    for (std::uint32_t i = 0; i < pixels; ++i) {
        // The first pixel to reach a root names it, which gives the raster order.
        std::uint32_t& label = mSizes[rootOf(i)];
        if (label == none)
            label = count++;
        mLabels[i] = label;
    }
    return count;
}

bgr8_pixel_t GraphSegmentation::colourOf(std::uint32_t label) {
    // An odd factor permutes the numbers modulo 2^24, and spreads neighbouring labels over the colours.
    const std::uint32_t value = (label * 0x9E3779u + 0x3C6EF3u) & 0xFFFFFFu;
    return {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16)};
}

void GraphSegmentation::paint(Plane destination) const {
    // Only the area common to both is painted; the labels keep their own row length, mWidth.
    for (int y = 0; y < std::min(mHeight, destination.height); ++y) {
        std::uint8_t* pixel = destination.row(y);
        const std::uint32_t* label = mLabels.data() + std::size_t(y) * mWidth;
        for (int x = 0; x < std::min(mWidth, destination.width); ++x, pixel += destination.channels) {
            const bgr8_pixel_t colour = colourOf(label[x]);
            // A plane of one channel gets just the first colour value, and a fourth channel is
            // left as it was.
            std::copy_n(&colour[0], std::min(destination.channels, 3), pixel);
        }
    }
}

RegionSet collectRegions(ConstPlane image, Connectivity connectivity, Selection selection) {
    // With eight neighbours, runs also touch across a corner, one column beyond their ends.
    const int reach = connectivity == Connectivity::Eight ? 1 : 0;
    std::vector<RunOfValue> runs;
    std::vector<std::uint32_t> parents;
    std::size_t above = 0; // the first run of the row above
    for (int y = 0; y < image.height; ++y) {
        const std::size_t first = runs.size();
        const std::uint8_t* row = image.row(y);
        for (int x = 0; x < image.width;) {
            const int start = x;
            const std::uint32_t value = valueAt(row + x * image.channels, image.channels, selection);
            while (++x < image.width && valueAt(row + x * image.channels, image.channels, selection) == value) {
            }
            if (selection == Selection::EveryValue || value != 0) {
                runs.push_back({{y, start, x - 1}, value});
                parents.push_back(std::uint32_t(parents.size()));
            }
        }
        // Joins each run with the runs of the row above that touch it and hold the same value.
        for (std::size_t i = first, j = above; i < runs.size(); ++i) {
            const Run& run = runs[i].run;
            // These end too far left for this run and for all later ones, so j never goes back.
            // For a run from column 5 and a reach of 1, a run above that ends at 4 touches and one
            // that ends at 3 is passed.
            while (j < first && (runs[j].run.row < y - 1 || runs[j].run.end < run.start - reach))
                ++j;
            // Walks on a separate index, because a wide run above may also touch the next run of
            // this row.
            for (std::size_t touch = j; touch < first && runs[touch].run.start <= run.end + reach; ++touch) {
                if (runs[touch].run.row != y - 1 || runs[touch].value != runs[i].value)
                    continue;
                const std::uint32_t a = rootAmong(parents, std::uint32_t(i)), b = rootAmong(parents, touch);
                // The earlier run stays the root, so that roots come in the order of the regions' first pixels.
                parents[std::max(a, b)] = std::min(a, b);
            }
        }
        above = first;
    }

    std::vector<std::uint32_t> keys(runs.size());
    std::vector<Region::Segments> segments;
    for (std::uint32_t i = 0; i < runs.size(); ++i) {
        const std::uint32_t root = rootAmong(parents, i);
        // A root is the earliest run of its region, so its key is set before any other run asks
        // for it.
        if (root == i) {
            keys[i] = std::uint32_t(segments.size());
            segments.emplace_back();
        }
        keys[i] = keys[root];
        segments[keys[i]].push_back(runs[i].run);
    }
    RegionSet set(image.width, image.height);
    for (std::size_t key = 0; key < segments.size(); ++key)
        set.insert(int32_t(key), Region(std::move(segments[key])));
    return set;
}

} // namespace pixkit
