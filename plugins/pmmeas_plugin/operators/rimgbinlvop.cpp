/*
 * Picks the grey level that best parts a histogram into two classes. Running sums of count, value
 * and square let each split be judged in constant time, and the split with the greatest ratio of
 * scatter between the classes to scatter within them wins. Its quality is taken from the worse
 * class. Level and quality are reset first, so an empty or single-valued picture leaves both at 0.
 */
#include "plugins/pmmeas_plugin/operators/rimgbinlvop.hpp"

#include "platform/vorn/images/statistics.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pmmeas {
namespace {

// The sums of large windows overflow 64 bits, and the zero test of the ratio's denominator must be exact.
__extension__ typedef __int128 Wide;

/// How far a class keeps from the split, in its own standard deviations beyond the bound, mapped onto 0 ... 1.
double classQuality(double split, Wide count, Wide sum, Wide squares, double bound) {
    const Wide spread = count * squares - sum * sum; // count² times the variance
    if (spread == 0)
        return 1.0;
    const double mean = double(sum) / double(count);
    const double deviation = std::sqrt(double(spread)) / double(count);
    // A mean 2.75 deviations from the split with a bound of 2 gives a z of 0.75 and a result of
    // 0.6; nearer than the bound, the result turns negative.
    const double z = std::abs(split - mean) / deviation - bound;
    return z / std::sqrt(z * z + 1);
}

} // namespace

int32_t rimgbinlvop::exec(const vorn::image& picture, const vorn::Lrect& area) {
    level_ = 0;
    quality_ = 0;
    vorn::bwhistop histogram;
    if (vorn::image_analyze(histogram, picture, area) < 0)
        return -1;
    const vorn::Histogram& h = histogram.histogram();
    const auto first = std::find_if(h.begin(), h.end(), [](uint32_t n) { return n != 0; });
    if (first == h.end())
        return 0;
    const int32_t low = int32_t(first - h.begin());
    const int32_t high =
        int32_t(std::find_if(h.rbegin(), h.rend(), [](uint32_t n) { return n != 0; }).base() - h.begin()) - 1;
    if (low == high)
        return 0;
    if (high == low + 1) {
        // Only one split exists, and the quality stays 0.
        level_ = high;
        return 0;
    }

    Wide total = 0, totalSum = 0, totalSquares = 0;
    for (int32_t v = low; v <= high; ++v) {
        total += h[v];
        totalSum += Wide(h[v]) * v;
        totalSquares += Wide(h[v]) * v * v;
    }

    Wide n = 0, s1 = 0, s2 = 0;
    double best = -std::numeric_limits<double>::infinity();
    int32_t bestLevel = low;
    for (int32_t t = low; t < high; ++t) {
        n += h[t];
        s1 += Wide(h[t]) * t;
        s2 += Wide(h[t]) * t * t;
        const Wide between = total * s1 - totalSum * n;
        const Wide num = between * between;
        const Wide den = n * (total - n) * (total * totalSquares - totalSum * totalSum) - num;
        // No scatter is left inside either class: just two grey levels are occupied.
        if (den == 0) {
            level_ = vorn::roundHalfUp(double(totalSum) / double(total)) + 1;
            quality_ = 1.0;
            return 0;
        }
        const double ratio = double(num) / double(den);
        // Over empty levels the sums stand still and the ratio repeats, so the lowest split of a
        // gap is kept.
        if (ratio <= best)
            continue;
        best = ratio;
        bestLevel = t;
        const double split = t + 0.5;
        quality_ = std::min(classQuality(split, n, s1, s2, bound_),
                            classQuality(split, total - n, totalSum - s1, totalSquares - s2, bound_));
    }
    // The split t is the last value of the lower class, so the level is the first of the upper.
    level_ = bestLevel + 1;
    return 0;
}

} // namespace pmmeas
