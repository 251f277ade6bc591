/*
 * Resizes a rectangle of a BGR image by blending two source rows and then two source columns for
 * each destination pixel. The constructor works out which source pixels and weights every row and
 * column needs; writeRows then only applies them, through a scratch row of 16-bit values. Columns
 * that amount to a plain shift of the source take a faster path over contiguous values. Weights
 * count in 256ths, and rounding waits until the second blend.
 */
#include "platform/pixkit/resampler.hpp"

#include "platform/pixkit/plane.hpp"

#include <cmath>
#include <stdexcept>

// Highway compiles this file once for each instruction set and picks the best at run time. The compiler vectorises
// the loops over contiguous values by itself.
#undef HWY_TARGET_INCLUDE
// Highway includes the file again by this path, so it has to follow when the file is moved or
// renamed.
#define HWY_TARGET_INCLUDE "platform/pixkit/resampler.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace pixkit::HWY_NAMESPACE {

// The result keeps the factor 256. Its largest value, 255 * 256 = 65280, still fits 16 bits,
// provided `weight` stays below 256.
void blendRows(const std::uint8_t* HWY_RESTRICT first, const std::uint8_t* HWY_RESTRICT second, std::uint16_t weight,
               int count, std::uint16_t* HWY_RESTRICT out) {
    const std::uint16_t rest = 256 - weight;
    for (int i = 0; i < count; ++i)
        out[i] = first[i] * rest + second[i] * weight;
}

HWY_INLINE std::uint8_t blend(std::uint16_t first, std::uint16_t second, std::uint16_t weight) {
    // Both blends carry a factor 256, removed here together with half a unit added for rounding.
    // Rows giving 100 * 256 and 200 * 256 at weight 128 come out as 150.
    return (first * std::uint16_t(256 - weight) + second * weight + 32768) >> 16;
}

void blendShifted(const std::uint16_t* HWY_RESTRICT row, std::uint16_t weight, int columns,
                  std::uint8_t* HWY_RESTRICT out) {
    // Three values on is the same channel of the next pixel, so this reads one pixel more than it
    // writes.
    for (int i = 0; i < 3 * columns; ++i)
        out[i] = blend(row[i], row[i + 3], weight);
}

void blendColumns(const std::uint16_t* HWY_RESTRICT row, const Resampler::Tap* taps, int columns,
                  std::uint8_t* HWY_RESTRICT out) {
    int x = 0;
#if HWY_TARGET != HWY_SCALAR
    // A pixel takes four lanes. The next pixel overwrites the fourth, so the last one is left to the plain loop.
    namespace hn = hwy::HWY_NAMESPACE;
    const hn::FixedTag<std::int32_t, 4> sums;
    const hn::Rebind<std::uint16_t, decltype(sums)> values;
    const hn::Rebind<std::uint8_t, decltype(sums)> bytes;
    for (; x + 1 < columns; ++x, out += 3) {
        // Loads four values for three channels. At the last source pixel the fourth lies one past
        // the row's values, so the buffer must extend at least that far.
        const auto first = hn::PromoteTo(sums, hn::LoadU(values, row + 3 * taps[x].first));
        const auto second = hn::PromoteTo(sums, hn::LoadU(values, row + 3 * taps[x].second));
        // Equals first * (256 - weight) + second * weight, as in blend, with one multiplication.
        // The difference can be negative, hence the signed lanes.
        const auto sum =
            hn::Add(hn::ShiftLeft<8>(first), hn::Mul(hn::Sub(second, first), hn::Set(sums, taps[x].weight)));
        hn::StoreU(hn::DemoteTo(bytes, hn::ShiftRight<16>(hn::Add(sum, hn::Set(sums, 32768)))), bytes, out);
    }
#endif
    for (; x < columns; ++x, out += 3) {
        const std::uint16_t* first = row + 3 * taps[x].first;
        const std::uint16_t* second = row + 3 * taps[x].second;
        const std::uint16_t weight = taps[x].weight;
        out[0] = blend(first[0], second[0], weight);
        out[1] = blend(first[1], second[1], weight);
        out[2] = blend(first[2], second[2], weight);
    }
}

} // namespace pixkit::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pixkit {

HWY_EXPORT(blendRows);
HWY_EXPORT(blendShifted);
HWY_EXPORT(blendColumns);

namespace {

/// Taps for `count` pixels that cover the edges `from` to `to` of a source axis of `size` pixels.
std::vector<Resampler::Tap> makeTaps(double from, double to, int count, int size) {
    // Negative when `from` exceeds `to`; the taps then run backwards and mirror the image.
    const double scale = (to - from) / count;
    if (!std::isfinite(scale))
        throw std::invalid_argument("resize: the source rectangle is not finite");
    std::vector<Resampler::Tap> taps(count);
    for (int i = 0; i < count; ++i) {
        // Edges become pixel indices by taking off the half. Edges 0 to 4 onto 2 pixels give 0.5
        // and 2.5, that is pixels 0 and 1, then 2 and 3, each at weight 128. Clamping repeats the
        // border pixel for anything outside.
        const double centre = std::clamp(from + (i + 0.5) * scale - 0.5, 0.0, size - 1.0);
        const std::int64_t position = std::llround(centre * 256);
        const int first = position / 256;
        taps[i] = {first, std::min(first + 1, size - 1), std::uint16_t(position % 256)};
    }
    return taps;
}

} // namespace

Resampler::Resampler(const bgr8c_view_t& source, const SourceRect& rect, const bgr8_view_t& destination)
    : mSource(source), mDestination(destination) {
    if (is_empty(destination))
        return;
    if (is_empty(source))
        throw std::invalid_argument("resize: the source is empty");
    // Rows written early could otherwise destroy source rows that later ones still read.
    if (may_overlap(source, destination)) {
        mSourceCopy.recreate(source.dimensions());
        copy_pixels(source, view(mSourceCopy));
        mSource = const_view(mSourceCopy);
    }

    mRows = makeTaps(rect.top, rect.bottom, destination.height(), source.height());
    mColumns = makeTaps(rect.left, rect.right, destination.width(), source.width());
    // Taps rise or fall steadily along the axis, so the extremes sit at the two ends, whichever
    // way the rectangle runs.
    mFirstSourceColumn = std::min(mColumns.front().first, mColumns.back().first);
    mSourceColumns = std::max(mColumns.front().second, mColumns.back().second) + 1 - mFirstSourceColumn;
    // The scratch row holds only the source columns in use, so the taps count from the first of
    // these.
    for (Tap& tap : mColumns) {
        tap.first -= mFirstSourceColumn;
        tap.second -= mFirstSourceColumn;
    }
    findShiftedColumns();
}

void Resampler::findShiftedColumns() {
    const int count = mColumns.size();
    const int middle = count / 2;
    // A column belongs to the run if it has the middle one's weight and distance to the source,
    // and its second pixel truly follows the first, which fails at the clamped right border.
    const auto isShifted = [&](int x) {
        const Tap& tap = mColumns[x];
        return tap.first - x == mColumns[middle].first - middle && tap.second == tap.first + 1 &&
               tap.weight == mColumns[middle].weight;
    };
    mShiftedBegin = mShiftedEnd = middle;
    while (mShiftedEnd < count && isShifted(mShiftedEnd))
        ++mShiftedEnd;
    while (mShiftedBegin > 0 && isShifted(mShiftedBegin - 1))
        --mShiftedBegin;
}

// Changes no member, so separate row ranges can be written independently if each has its own
// scratch.
void Resampler::writeRows(int top, int bottom, std::uint16_t* scratch) const {
    const auto sourceRow = [&](int y) { return row_data(mSource, y) + 3 * mFirstSourceColumn; };
    for (int y = top; y < bottom; ++y) {
        const auto rows = HWY_DYNAMIC_DISPATCH(blendRows);
        const auto shifted = HWY_DYNAMIC_DISPATCH(blendShifted);
        const auto columns = HWY_DYNAMIC_DISPATCH(blendColumns);
        // The search starts at the middle and only goes down from there, so this index is valid
        // even when the shifted run is empty.
        const Tap& shift = mColumns[mShiftedBegin];
        std::uint8_t* out = row_data(mDestination, y);

        rows(sourceRow(mRows[y].first), sourceRow(mRows[y].second), mRows[y].weight, 3 * mSourceColumns, scratch);
        // Left of the shifted run, the run itself, then the rest to the right. Each call stays
        // within its own columns of the output.
        columns(scratch, mColumns.data(), mShiftedBegin, out);
        shifted(scratch + 3 * shift.first, shift.weight, mShiftedEnd - mShiftedBegin, out + 3 * mShiftedBegin);
        columns(scratch, mColumns.data() + mShiftedEnd, mColumns.size() - mShiftedEnd, out + 3 * mShiftedEnd);
    }
}

} // namespace pixkit
#endif
