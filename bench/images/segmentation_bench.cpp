// Graph segmentation of a smoothed picture through the operator against the plain method: every edge with its
// weight in one list, sorted, and joined by union-find.

#include "bench/images/images_bench.hpp"
#include "platform/vorn/images/window.hpp"
#include "platform/vorn/regions/region_ops.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace bench::images {
namespace {

constexpr double k = 300;
constexpr int minSize = 20;

/// Segments as the method's description does, and paints each component in a colour of its own.
class PlainSegmentation {
public:
    void run(const vorn::image& picture, vorn::image& painted) {
        const int32_t w = picture.width(), h = picture.height();
        const auto colour = [&](int32_t x, int32_t y) { return picture.colourRow(y)[x]; };
        const auto weight = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
            const vorn::rgb24 a = colour(x0, y0), b = colour(x1, y1);
            return std::sqrt(
                float(std::pow(a.red - b.red, 2) + std::pow(a.green - b.green, 2) + std::pow(a.blue - b.blue, 2)));
        };
        // Clearing keeps the capacity, so later rounds need not grow the list again.
        edges.clear();
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                // Pixels are numbered row by row. Each adds only its right, lower, lower right and
                // upper right neighbours, so that each pair of the eight-neighbourhood is listed
                // once.
                const uint32_t p = y * w + x;
                if (x + 1 < w)
                    edges.push_back({weight(x, y, x + 1, y), p, p + 1});
                if (y + 1 < h)
                    edges.push_back({weight(x, y, x, y + 1), p, p + w});
                if (x + 1 < w && y + 1 < h)
                    edges.push_back({weight(x, y, x + 1, y + 1), p, p + w + 1});
                if (x + 1 < w && y > 0)
                    edges.push_back({weight(x, y, x + 1, y - 1), p, p - w + 1});
            }
        }
        // Ascending order makes the edge that joins two components the heaviest used in them so
        // far, which the threshold update below relies on.
        std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.weight < b.weight; });

        const size_t n = size_t(w) * h;
        parents.resize(n);
        std::iota(parents.begin(), parents.end(), 0u);
        sizes.assign(n, 1);
        // A single pixel starts with k / 1 = 300, so a heavier edge cannot join it in the first
        // pass.
        thresholds.assign(n, float(k));
        for (const Edge& edge : edges) {
            const uint32_t a = find(edge.a), b = find(edge.b);
            if (a == b || edge.weight > thresholds[a] || edge.weight > thresholds[b])
                continue;
            const uint32_t joined = unite(a, b);
            // The allowance shrinks as the component grows: two pixels joined over a weight of 10
            // get 10 + 300 / 2 = 160.
            thresholds[joined] = edge.weight + float(k / sizes[joined]);
        }
        // The second pass ignores the thresholds. A component of 19 pixels is joined over its
        // lightest edge to another component, while two of 20 or more stay apart.
        for (const Edge& edge : edges) {
            const uint32_t a = find(edge.a), b = find(edge.b);
            if (a != b && (sizes[a] < minSize || sizes[b] < minSize))
                unite(a, b);
        }
        for (int32_t y = 0; y < h; ++y) {
            const auto row = painted.writableColourRow(y);
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t root = find(y * w + x);
                // The root's low 24 bits become the colour. The 1280 x 1024 picture has 1310720
                // pixels, below 2^24, so different components get different colours.
                row[x] = {uint8_t(root), uint8_t(root >> 8), uint8_t(root >> 16)};
            }
        }
    }

private:
    struct Edge {
        float weight;
        uint32_t a, b;
    };

    uint32_t find(uint32_t node) {
        // Each step points the node at its grandparent, which shortens the path for later
        // searches.
        while (parents[node] != node)
            node = parents[node] = parents[parents[node]];
        return node;
    }
    // Both arguments must be different roots. The smaller component goes under the larger, which
    // keeps the paths short, and the returned root is the one whose size and threshold count from
    // then on.
    uint32_t unite(uint32_t a, uint32_t b) {
        if (sizes[a] < sizes[b])
            std::swap(a, b);
        parents[b] = a;
        sizes[a] += sizes[b];
        return a;
    }

    std::vector<Edge> edges;
    std::vector<uint32_t> parents;
    std::vector<uint32_t> sizes;
    std::vector<float> thresholds;
};

void printSegmentation() {
    // Noise smoothed as the sheet inspection smooths before it segments.
    vorn::rgbboxop box;
    box.config(3, 3);
    vorn::image smooth;
    vorn::image_filter(box, noise(), {}, smooth);

    vorn::rgbsegmop ours;
    ours.config(k, minSize);
    vorn::image oursPainted(vorn::ImageKind::Bgr, width, height), plainPainted = oursPainted;
    PlainSegmentation plain;
    const auto [segmented, plainSegmented] = shortestTimes(
        3, [&] { vorn::image_filter(ours, smooth, {}, oursPainted); }, [&] { plain.run(smooth, plainPainted); });
    printRatio("segmentation", "plain", segmented, plainSegmented);
}

const Figures figures(printSegmentation);

} // namespace
} // namespace bench::images
