#include "platform/pixkit/band_distance.hpp"

#include <algorithm>
#include <cmath>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/pixkit/band_distance.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace pixkit::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

uint8_t distanceOf(const uint8_t* x, const uint8_t* low, const uint8_t* high) {
    int32_t squares = 0;
    for (int c = 0; c < 3; ++c) {
        const int32_t d = std::min(std::max(x[c] - high[c], 0) + std::max(low[c] - x[c], 0), 255);
        squares += d * d;
    }
    // A square root of a whole number is never halfway between two: adding a half and cutting rounds it.
    return uint8_t(std::min(std::sqrt(float(squares)) + 0.5f, 255.0f));
}

void band_distance(const uint8_t* bgr, const uint8_t* low, const uint8_t* high, uint8_t* out, std::size_t pixels) {
    std::size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<float> floats;
    const hn::Rebind<int32_t, decltype(floats)> ints;
    const hn::Rebind<uint8_t, decltype(floats)> bytes;
    const std::size_t lanes = Lanes(floats);
    const auto zero = Zero(ints);
    const auto full = Set(ints, 255);
    const auto deviation = [&](auto x, auto l, auto h) {
        const auto xi = PromoteTo(ints, x);
        const auto sum = Add(Max(Sub(xi, PromoteTo(ints, h)), zero), Max(Sub(PromoteTo(ints, l), xi), zero));
        const auto d = Min(sum, full);
        return Mul(d, d);
    };
    for (; i + lanes <= pixels; i += lanes) {
        hn::Vec<decltype(bytes)> xb, xg, xr, lb, lg, lr, hb, hg, hr;
        LoadInterleaved3(bytes, bgr + 3 * i, xb, xg, xr);
        LoadInterleaved3(bytes, low + 3 * i, lb, lg, lr);
        LoadInterleaved3(bytes, high + 3 * i, hb, hg, hr);
        const auto squares = Add(Add(deviation(xb, lb, hb), deviation(xg, lg, hg)), deviation(xr, lr, hr));
        const auto root = Min(Add(Sqrt(ConvertTo(floats, squares)), Set(floats, 0.5f)), Set(floats, 255.0f));
        StoreU(DemoteTo(bytes, ConvertTo(ints, root)), bytes, out + i);
    }
#endif
    for (; i < pixels; ++i)
        out[i] = distanceOf(bgr + 3 * i, low + 3 * i, high + 3 * i);
}

} // namespace pixkit::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pixkit {

HWY_EXPORT(band_distance);

void band_distance(const uint8_t* bgr, const uint8_t* low, const uint8_t* high, uint8_t* out, std::size_t pixels) {
    HWY_DYNAMIC_DISPATCH(band_distance)(bgr, low, high, out, pixels);
}

} // namespace pixkit
#endif
