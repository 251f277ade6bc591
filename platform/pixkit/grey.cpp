/*
 * Turns blue, green, red byte triples into weighted grey bytes, in a loop that is compiled once
 * per vector target and chosen at run time for the processor. Each block of pixels is split by
 * channel, widened to 16 bits in two halves, weighted and divided there, and narrowed again. The
 * pixels left over take a scalar formula that gives the same values.
 */
#include "platform/pixkit/grey.hpp"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/pixkit/grey.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace pixkit::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// With x the weighted sum, x / 1000 = (x / 4) / 250 in whole numbers, and x / 4 fits 16 bits when the weights are
// split into four times a quarter and a rest: 114 = 4 * 28 + 2, 587 = 4 * 146 + 3, 299 = 4 * 74 + 3, 500 = 4 * 125.
// The division by 250 is a high multiplication by 1573 and shifts.

template <class D16>
hn::Vec<D16> quarterSum(D16 words, hn::Vec<D16> b, hn::Vec<D16> g, hn::Vec<D16> r) {
    // Since 4 * quarters + rests = x, adding rests / 4 rounded down gives x / 4 exactly. White has
    // 63365 and 2040, which make 63365 + 510 = 63875, still within 16 bits.
    const auto quarters =
        Add(Add(Mul(b, Set(words, 28)), Mul(g, Set(words, 146))), Add(Mul(r, Set(words, 74)), Set(words, 125)));
    const auto rests = Add(Add(b, b), Mul(Add(g, r), Set(words, 3)));
    return Add(quarters, ShiftRight<2>(rests));
}

template <class D16>
hn::Vec<D16> divideBy250(D16 words, hn::Vec<D16> y) {
    // The full factor, 65536 + 1573 = 67109 over 2^24, exceeds 16 bits, so averaging y with high
    // supplies the 65536. For y = 63875, high is 1533, the average 32704 and the result 255.
    const auto high = MulHigh(y, Set(words, 1573));
    return ShiftRight<7>(Add(high, ShiftRight<1>(Sub(y, high))));
}

uint8_t greyOf(unsigned b, unsigned g, unsigned r) {
    return uint8_t((114 * b + 587 * g + 299 * r + 500) / 1000);
}

void bgr_to_grey(const uint8_t* bgr, uint8_t* grey, std::size_t pixels) {
    std::size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint8_t> bytes;
    const hn::Half<decltype(bytes)> halfBytes;
    const hn::RepartitionToWide<decltype(bytes)> words;
    const hn::Rebind<int16_t, decltype(words)> signedWords;
    const std::size_t half = Lanes(halfBytes);
    const auto convert = [&](auto b, auto g, auto r, uint8_t* out) {
        const auto y =
            divideBy250(words, quarterSum(words, PromoteTo(words, b), PromoteTo(words, g), PromoteTo(words, r)));
        StoreU(DemoteTo(halfBytes, BitCast(signedWords, y)), halfBytes, out);
    };
    for (; i + Lanes(bytes) <= pixels; i += Lanes(bytes)) {
        hn::Vec<decltype(bytes)> b, g, r;
        LoadInterleaved3(bytes, bgr + 3 * i, b, g, r);
        convert(LowerHalf(halfBytes, b), LowerHalf(halfBytes, g), LowerHalf(halfBytes, r), grey + i);
        convert(UpperHalf(halfBytes, b), UpperHalf(halfBytes, g), UpperHalf(halfBytes, r), grey + i + half);
    }
#endif
    for (; i < pixels; ++i)
        grey[i] = greyOf(bgr[3 * i], bgr[3 * i + 1], bgr[3 * i + 2]);
}

} // namespace pixkit::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pixkit {

HWY_EXPORT(bgr_to_grey);

void bgr_to_grey(const uint8_t* bgr, uint8_t* grey, std::size_t pixels) {
    HWY_DYNAMIC_DISPATCH(bgr_to_grey)(bgr, grey, pixels);
}

} // namespace pixkit
#endif
