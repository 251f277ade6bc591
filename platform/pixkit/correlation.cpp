#include "platform/pixkit/correlation.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

// Highway compiles this file once for each instruction set, and picks one at the first call.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/pixkit/correlation.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#ifndef PIXKIT_CORRELATION_CONSTANTS
#define PIXKIT_CORRELATION_CONSTANTS
namespace pixkit::correlation_detail {

/// Template rows are padded with zeros to a multiple of this many words, a whole number of vectors on every
/// instruction set.
constexpr std::size_t rowWords = 32;
/// Positions taken at once, so that each template vector loaded serves this many of them.
constexpr int positionsAtOnce = 4;
/// How many pairwise products of bytes a 32-bit lane may add before it is moved into 64 bits.
constexpr std::size_t pairsPerLane = INT32_MAX / (2 * 255 * 255);

} // namespace pixkit::correlation_detail
#endif

HWY_BEFORE_NAMESPACE();
namespace pixkit::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;
using namespace correlation_detail;

/// For each of `count` positions x, the sum over `rows` rows of template[v][k] * image[v][channels * x + k]: the
/// products of the template laid on the picture, exact. `image` holds the template's whole width beyond the last
/// position (rounded up to `positionsAtOnce`), and both rows are a multiple of `rowWords` long.
void cross_sums(const int16_t* image, std::ptrdiff_t imageStep, const int16_t* templ, std::size_t templStep, int rows,
                int count, int channels, int64_t* sums) {
    const hn::ScalableTag<int16_t> words;
    const hn::Repartition<int32_t, decltype(words)> totals;
    const std::size_t lanes = Lanes(words);
    // Rows of the template taken between two moves of the 32-bit sums into 64 bits. A single row fills a lane only
    // beyond 16,512 vectors, a colour template over 5,500 pixels wide where a vector is one word.
    const int rowsPerFlush = int(std::max<std::size_t>(pairsPerLane / (templStep / lanes), 1));
    for (int x = 0; x < count; x += positionsAtOnce) {
        int64_t wide[positionsAtOnce] = {};
        const int16_t* in = image + std::ptrdiff_t(x) * channels;
        for (int first = 0; first < rows; first += rowsPerFlush) {
            auto a0 = Zero(totals), a1 = a0, a2 = a0, a3 = a0, b0 = a0, b1 = a0, b2 = a0, b3 = a0;
            for (int v = first; v < std::min(rows, first + rowsPerFlush); ++v) {
                const int16_t* row = in + v * imageStep;
                const int16_t* t = templ + std::size_t(v) * templStep;
                for (std::size_t k = 0; k < templStep; k += lanes) {
                    const auto w = LoadU(words, t + k);
                    a0 = ReorderWidenMulAccumulate(totals, w, LoadU(words, row + k), a0, b0);
                    a1 = ReorderWidenMulAccumulate(totals, w, LoadU(words, row + channels + k), a1, b1);
                    a2 = ReorderWidenMulAccumulate(totals, w, LoadU(words, row + 2 * channels + k), a2, b2);
                    a3 = ReorderWidenMulAccumulate(totals, w, LoadU(words, row + 3 * channels + k), a3, b3);
                }
            }
            // The lanes together may pass 32 bits: they are added in 64.
            HWY_ALIGN int32_t parts[positionsAtOnce][HWY_MAX_BYTES / sizeof(int32_t)];
            Store(Add(a0, b0), totals, parts[0]);
            Store(Add(a1, b1), totals, parts[1]);
            Store(Add(a2, b2), totals, parts[2]);
            Store(Add(a3, b3), totals, parts[3]);
            for (int i = 0; i < positionsAtOnce; ++i)
                for (std::size_t lane = 0; lane < Lanes(totals); ++lane)
                    wide[i] += parts[i][lane];
        }
        for (int i = 0; i < positionsAtOnce && x + i < count; ++i)
            sums[x + i] = wide[i];
    }
}

} // namespace pixkit::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pixkit {
namespace {

using namespace correlation_detail;

HWY_EXPORT(cross_sums);

/// Sums of each channel's values and of their squares over rectangles of a plane, from tables of prefix sums.
class Prefix {
public:
    Prefix(const int16_t* data, std::ptrdiff_t step, int width, int height, int channels)
        : width_(width + 1), channels_(channels) {
        for (int c = 0; c < channels; ++c) {
            std::vector<int64_t>& sums = sums_[c];
            std::vector<int64_t>& squares = squares_[c];
            sums.assign(std::size_t(width_) * (height + 1), 0);
            squares.assign(sums.size(), 0);
            for (int y = 0; y < height; ++y) {
                const int16_t* row = data + y * step + c;
                int64_t rowSum = 0, rowSquares = 0;
                const std::size_t above = std::size_t(y) * width_ + 1, at = above + width_;
                for (int x = 0; x < width; ++x) {
                    const int64_t value = row[x * channels];
                    rowSum += value;
                    rowSquares += value * value;
                    sums[at + x] = sums[above + x] + rowSum;
                    squares[at + x] = squares[above + x] + rowSquares;
                }
            }
        }
    }

    struct Totals {
        int64_t sum, squares;
    };
    /// Over columns [x0, x1) and rows [y0, y1) of channel c.
    Totals over(int x0, int y0, int x1, int y1, int c) const {
        const std::size_t a = std::size_t(y0) * width_ + x0, b = std::size_t(y0) * width_ + x1,
                          d = std::size_t(y1) * width_ + x0, e = std::size_t(y1) * width_ + x1;
        const std::vector<int64_t>& s = sums_[c];
        const std::vector<int64_t>& q = squares_[c];
        return {s[e] - s[d] - s[b] + s[a], q[e] - q[d] - q[b] + q[a]};
    }

private:
    int width_;
    int channels_;
    std::vector<int64_t> sums_[3], squares_[3];
};

using Words = std::vector<int16_t>;
/// Wide enough for n times a sum of products over n pixels, however large the template.
__extension__ using Wide = __int128;
/// Up to this many template pixels, n times a sum of products over n pixels of three channels fits 64 bits.
constexpr int64_t narrowPixels = int64_t(1) << 22;
static_assert(3 * narrowPixels * narrowPixels * 255 * 255 < INT64_MAX);

std::size_t paddedWords(int width, int channels) {
    return (std::size_t(width) * channels + rowWords - 1) / rowWords * rowWords;
}

bool isFlat(ConstPlane templ) {
    for (int y = 0; y < templ.height; ++y)
        for (int i = 0; i < templ.width * templ.channels; ++i)
            if (templ.row(y)[i] != templ.row(0)[i % templ.channels])
                return false;
    return true;
}

/// The correlation from the sums over the n pixels where template and picture meet: each channel less its mean,
/// times n, in exact integers, and one division at the end.
template <class Integer>
float coefficient(int64_t n, int64_t products, const Prefix::Totals* templ, const Prefix::Totals* image, int channels) {
    Integer cross = Integer(n) * products, spreadT = 0, spreadI = 0;
    for (int c = 0; c < channels; ++c) {
        cross -= Integer(templ[c].sum) * image[c].sum;
        spreadT += Integer(n) * templ[c].squares - Integer(templ[c].sum) * templ[c].sum;
        spreadI += Integer(n) * image[c].squares - Integer(image[c].sum) * image[c].sum;
    }
    if (spreadT == 0 || spreadI == 0)
        return 0;
    return float(std::clamp(double(cross) / std::sqrt(double(spreadT) * double(spreadI)), -1.0, 1.0));
}

} // namespace

std::vector<float> correlate(ConstPlane image, ConstPlane templ, Area positions) {
    if (image.channels != templ.channels || image.channels > 3)
        throw std::invalid_argument("correlate: the image and the template differ in their channels");
    if (image.step < 0 || templ.step < 0)
        throw std::invalid_argument("correlate: a bottom-up plane");
    const int width = positions.right - positions.left, height = positions.bottom - positions.top;
    std::vector<float> map(std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0)), 0.0f);
    if (map.empty() || templ.empty() || image.empty() || isFlat(templ))
        return map;
    const int c = image.channels, tw = templ.width, th = templ.height;
    const int cx = tw / 2, cy = th / 2;

    // The template laid on the picture at every position covers these pixels; those outside the picture are zero,
    // so that the sums of products, values and squares over them are the sums over the part inside, and a position
    // over the edge costs what one inside costs.
    const int left = positions.left - cx, top = positions.top - cy;
    const int roundedWidth = (width + positionsAtOnce - 1) / positionsAtOnce * positionsAtOnce;
    const int coverWidth = roundedWidth + tw - 1, coverHeight = height + th - 1;
    const std::size_t templStep = paddedWords(tw, c);
    const std::ptrdiff_t coverStep = std::ptrdiff_t(coverWidth) * c + std::ptrdiff_t(templStep) - tw * c;
    Words cover(std::size_t(coverStep) * coverHeight, 0);
    const int firstX = std::max(0, -left), endX = std::min(coverWidth, image.width - left);
    for (int y = std::max(0, -top); y < coverHeight && top + y < image.height; ++y)
        if (firstX < endX)
            std::copy_n(image.row(top + y) + (left + firstX) * c, (endX - firstX) * c,
                        cover.begin() + y * coverStep + firstX * c);
    Words pattern(templStep * th, 0);
    for (int y = 0; y < th; ++y)
        std::copy_n(templ.row(y), tw * c, pattern.begin() + std::ptrdiff_t(y * templStep));

    const Prefix coverSums(cover.data(), coverStep, coverWidth, coverHeight, c);
    const Prefix patternSums(pattern.data(), std::ptrdiff_t(templStep), tw, th, c);
    Prefix::Totals whole[3];
    for (int k = 0; k < c; ++k)
        whole[k] = patternSums.over(0, 0, tw, th, k);
    const auto at = int64_t(tw) * th <= narrowPixels ? coefficient<int64_t> : coefficient<Wide>;
    std::vector<int64_t> products(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        HWY_DYNAMIC_DISPATCH(cross_sums)
        (cover.data() + y * coverStep, coverStep, pattern.data(), templStep, th, width, c, products.data());
        const int y0 = top + y;
        const int v0 = std::max(0, -y0), v1 = std::min(th, image.height - y0);
        if (v0 >= v1)
            continue;
        for (int x = 0; x < width; ++x) {
            const int x0 = left + x;
            const int u0 = std::max(0, -x0), u1 = std::min(tw, image.width - x0);
            if (u0 >= u1)
                continue;
            Prefix::Totals part[3], under[3];
            const bool inside = u0 == 0 && v0 == 0 && u1 == tw && v1 == th;
            for (int k = 0; k < c; ++k) {
                part[k] = inside ? whole[k] : patternSums.over(u0, v0, u1, v1, k);
                under[k] = coverSums.over(x + u0, y + v0, x + u1, y + v1, k);
            }
            map[std::size_t(y) * width + x] =
                at(int64_t(u1 - u0) * (v1 - v0), products[std::size_t(x)], part, under, c);
        }
    }
    return map;
}

} // namespace pixkit
#endif
