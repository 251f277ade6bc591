/*
 * Adds up bytes in lanes just wide enough to be fast, and empties them into wider totals before
 * they can overflow. The kernels in HWY_NAMESPACE are built per instruction set, and the functions
 * at the end, built once, call the chosen kernel through HWY_DYNAMIC_DISPATCH. Those callers cut
 * long inputs into blocks that the kernels' narrow sums can hold, so a kernel relies on its caller
 * for its limits. Vector loops take whole vectors only, and plain loops finish the rest.
 */
#include "platform/pixkit/sums.hpp"

#include <algorithm>
#include <vector>

// Highway compiles this file once for each instruction set, and picks one at the first call.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/pixkit/sums.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace pixkit::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// `sums` must be zero on entry: the vector path overwrites the three entries, but the scalar
// target goes straight to the last loop, which adds to what is there.
void sum_channels(const uint8_t* data, std::size_t pixels, uint32_t* sums) {
    std::size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint8_t> bytes;
    const hn::ScalableTag<uint64_t> totals;
    // SumsOf8 adds each eight neighbouring bytes into one 64-bit lane, so these totals need no
    // emptying on the way.
    auto total0 = Zero(totals), total1 = total0, total2 = total0;
    for (; i + Lanes(bytes) <= pixels; i += Lanes(bytes)) {
        hn::Vec<decltype(bytes)> channel0, channel1, channel2;
        LoadInterleaved3(bytes, data + 3 * i, channel0, channel1, channel2);
        total0 = Add(total0, SumsOf8(channel0));
        total1 = Add(total1, SumsOf8(channel1));
        total2 = Add(total2, SumsOf8(channel2));
    }
    // Narrowing to 32 bits loses nothing up to 2^24 pixels: 2^24 * 255 is 4278190080, just below
    // 2^32.
    sums[0] = static_cast<uint32_t>(GetLane(SumOfLanes(totals, total0)));
    sums[1] = static_cast<uint32_t>(GetLane(SumOfLanes(totals, total1)));
    sums[2] = static_cast<uint32_t>(GetLane(SumOfLanes(totals, total2)));
#endif
    for (; i < pixels; ++i)
        for (int channel = 0; channel < 3; ++channel)
            sums[channel] += data[3 * i + channel];
}

/// Adds to each of `count` sums its bytes in `Rows` rows, `step` apart.
template <std::size_t Rows>
HWY_INLINE void addRowGroup(const uint8_t* row, std::ptrdiff_t step, std::size_t count, uint16_t* sums) {
    const hn::ScalableTag<uint16_t> words;
    // As many lanes as `words` but of bytes, so a load reads half a vector and PromoteTo fills a
    // whole one.
    const hn::Rebind<uint8_t, decltype(words)> bytes;
    std::size_t i = 0;
    for (; i + Lanes(words) <= count; i += Lanes(words)) {
        auto sum = LoadU(words, sums + i);
        for (std::size_t r = 0; r < Rows; ++r)
            sum = Add(sum, PromoteTo(words, LoadU(bytes, row + static_cast<std::ptrdiff_t>(r) * step + i)));
        StoreU(sum, words, sums + i);
    }
    for (; i < count; ++i)
        for (std::size_t r = 0; r < Rows; ++r)
            sums[i] += row[static_cast<std::ptrdiff_t>(r) * step + i];
}

// The 16-bit sums wrap beyond 65535, so the caller must pass few enough rows. The casts to a
// signed type keep the offsets right for a negative `step` too.
void add_rows(const uint8_t* data, std::ptrdiff_t step, std::size_t rows, std::size_t count, uint16_t* sums) {
    // Rows taken four at once load and store the sums a quarter as often; more would be too many streams to prefetch.
    constexpr std::size_t rowsAtOnce = 4;
    std::size_t y = 0;
    for (; y + rowsAtOnce <= rows; y += rowsAtOnce)
        addRowGroup<rowsAtOnce>(data + static_cast<std::ptrdiff_t>(y) * step, step, count, sums);
    for (; y < rows; ++y)
        addRowGroup<1>(data + static_cast<std::ptrdiff_t>(y) * step, step, count, sums);
}

/// The sum must fit 31 bits.
uint32_t sum_products(const uint8_t* a, const uint8_t* b, std::size_t count) {
    std::size_t i = 0;
    uint32_t sum = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<int16_t> words;
    const hn::ScalableTag<int32_t> totals;
    const hn::Rebind<uint8_t, decltype(words)> bytes;
    // ReorderWidenMulAccumulate spreads the products over both totals in an order that differs
    // between targets, so only the sum of the two, taken after the loop, has a meaning.
    auto total0 = Zero(totals), total1 = total0;
    for (; i + Lanes(words) <= count; i += Lanes(words))
        total0 = ReorderWidenMulAccumulate(totals, PromoteTo(words, LoadU(bytes, a + i)),
                                           PromoteTo(words, LoadU(bytes, b + i)), total0, total1);
    sum = static_cast<uint32_t>(GetLane(SumOfLanes(totals, Add(total0, total1))));
#endif
    for (; i < count; ++i)
        sum += a[i] * b[i];
    return sum;
}

} // namespace pixkit::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pixkit {

HWY_EXPORT(sum_channels);
HWY_EXPORT(add_rows);
HWY_EXPORT(sum_products);

std::array<uint32_t, 3> sum_channels(const uint8_t* data, std::size_t pixels) {
    std::array<uint32_t, 3> sums{};
    HWY_DYNAMIC_DISPATCH(sum_channels)(data, pixels, sums.data());
    return sums;
}

// 65535 / 255 is exactly 257, the most rows of bytes that a 16-bit sum holds. 600 rows are thus
// taken as 257, 257 and 86, and each block's partial sums are added to what `sums` already holds.
void sum_columns(const uint8_t* data, std::ptrdiff_t step, std::size_t rows, std::span<uint32_t> sums) {
    // Half-width partial sums double the lanes, and those of a whole camera line stay in the first cache.
    constexpr std::size_t rowsPerWord = UINT16_MAX / UINT8_MAX;
    std::vector<uint16_t> partial;
    for (std::size_t first = 0; first < rows; first += rowsPerWord) {
        // Clears the sums of the block before; the vector's memory is reused, since the size stays
        // the same.
        partial.assign(sums.size(), 0);
        HWY_DYNAMIC_DISPATCH(add_rows)
        (data + static_cast<std::ptrdiff_t>(first) * step, step, std::min(rows - first, rowsPerWord), sums.size(),
         partial.data());
        for (std::size_t i = 0; i < sums.size(); ++i)
            sums[i] += partial[i];
    }
}

uint64_t sum_products(const uint8_t* a, const uint8_t* b, std::size_t count) {
    // A full block of the largest bytes gives 32768 * 255 * 255 = 2130739200, which still fits the
    // kernel's signed 32-bit lanes even if added up in one. 70000 bytes are taken as 32768, 32768
    // and 4464.
    constexpr std::size_t block = 32768;
    static_assert(block * UINT8_MAX * UINT8_MAX <= INT32_MAX);
    uint64_t sum = 0;
    for (std::size_t i = 0; i < count; i += block)
        sum += HWY_DYNAMIC_DISPATCH(sum_products)(a + i, b + i, std::min(block, count - i));
    return sum;
}

} // namespace pixkit
#endif
