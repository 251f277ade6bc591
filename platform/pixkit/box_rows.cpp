#include "platform/pixkit/box_rows.hpp"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/pixkit/box_rows.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace pixkit::box_rows::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

uint16_t divide(uint32_t x, uint16_t magic, int shift) {
    if (shift == 0)
        return uint16_t(x);
    const uint32_t t = (x * magic) >> 16;
    return uint16_t((t + ((x - t) >> 1)) >> (shift - 1));
}

void add(uint16_t* sums, const uint8_t* row, std::size_t count) {
    const hn::ScalableTag<uint16_t> words;
    const hn::Rebind<uint8_t, decltype(words)> bytes;
    std::size_t i = 0;
    for (; i + Lanes(words) <= count; i += Lanes(words))
        StoreU(Add(LoadU(words, sums + i), PromoteTo(words, LoadU(bytes, row + i))), words, sums + i);
    for (; i < count; ++i)
        sums[i] = uint16_t(sums[i] + row[i]);
}

void slide(uint16_t* sums, const uint8_t* entering, const uint8_t* leaving, std::size_t count) {
    const hn::ScalableTag<uint16_t> words;
    const hn::Rebind<uint8_t, decltype(words)> bytes;
    std::size_t i = 0;
    for (; i + Lanes(words) <= count; i += Lanes(words)) {
        const auto change =
            Sub(PromoteTo(words, LoadU(bytes, entering + i)), PromoteTo(words, LoadU(bytes, leaving + i)));
        StoreU(Add(LoadU(words, sums + i), change), words, sums + i);
    }
    for (; i < count; ++i)
        sums[i] = uint16_t(sums[i] + entering[i] - leaving[i]);
}

void mean(const uint16_t* sums, std::size_t count, std::size_t stride, int taps, uint16_t half, uint16_t magic,
          int shift, uint8_t* out) {
    const hn::ScalableTag<uint16_t> words;
    const hn::Rebind<int16_t, decltype(words)> signedWords;
    const hn::Rebind<uint8_t, decltype(words)> bytes;
    const auto rounding = Set(words, half);
    const auto multiplier = Set(words, magic);
    std::size_t i = 0;
    for (; i + Lanes(words) <= count; i += Lanes(words)) {
        auto sum = Add(LoadU(words, sums + i), rounding);
        for (int k = 1; k < taps; ++k)
            sum = Add(sum, LoadU(words, sums + i + k * stride));
        if (shift > 0) {
            const auto high = MulHigh(sum, multiplier);
            sum = ShiftRightSame(Add(high, ShiftRight<1>(Sub(sum, high))), shift - 1);
        }
        StoreU(DemoteTo(bytes, BitCast(signedWords, sum)), bytes, out + i);
    }
    for (; i < count; ++i) {
        uint32_t sum = half;
        for (int k = 0; k < taps; ++k)
            sum += sums[i + k * stride];
        out[i] = uint8_t(divide(sum, magic, shift));
    }
}

} // namespace pixkit::box_rows::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pixkit::box_rows {

HWY_EXPORT(add);
HWY_EXPORT(slide);
HWY_EXPORT(mean);

void add(uint16_t* sums, const uint8_t* row, std::size_t count) {
    HWY_DYNAMIC_DISPATCH(add)(sums, row, count);
}

void slide(uint16_t* sums, const uint8_t* entering, const uint8_t* leaving, std::size_t count) {
    HWY_DYNAMIC_DISPATCH(slide)(sums, entering, leaving, count);
}

void mean(const uint16_t* sums, std::size_t count, std::size_t stride, int taps, uint16_t half, uint16_t magic,
          int shift, uint8_t* out) {
    HWY_DYNAMIC_DISPATCH(mean)(sums, count, stride, taps, half, magic, shift, out);
}

} // namespace pixkit::box_rows
#endif
