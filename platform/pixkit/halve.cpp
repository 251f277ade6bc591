/*
 * Shrinks a plane to half its width and height by averaging 2 x 2 blocks. After the sizes and
 * channels are checked, each destination row is made from two source rows by a routine compiled
 * for several vector targets and picked at run time. That routine sums the blocks in 16-bit lanes,
 * rounds and narrows them, and leaves the last pixels to a scalar loop with the same rounding.
 */
#include "platform/pixkit/halve.hpp"

#include <stdexcept>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/pixkit/halve.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace pixkit::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

/// Sums neighbouring bytes of two rows: lane k of the result is a[2k] + a[2k + 1] + b[2k] + b[2k + 1].
template <class D8>
auto pairSums(D8 bytes, hn::Vec<D8> a, hn::Vec<D8> b) {
    const hn::RepartitionToWide<D8> words;
    const auto low = Set(words, 0xFF);
    // Each 16-bit lane holds two neighbouring bytes, which the mask and the shift separate without
    // a shuffle. Four bytes of 255 sum to 1020, so a lane cannot overflow.
    const auto wa = BitCast(words, a), wb = BitCast(words, b);
    return Add(Add(And(wa, low), ShiftRight<8>(wa)), Add(And(wb, low), ShiftRight<8>(wb)));
}

// Adding 2 before the shift rounds half up: a sum of 6, mean 1.5, gives 8 >> 2 = 2.
template <class D8>
auto rounded(D8 bytes, hn::Vec<hn::RepartitionToWide<D8>> sums) {
    const hn::RepartitionToWide<D8> words;
    const hn::Rebind<int16_t, decltype(words)> signedWords;
    const hn::Rebind<uint8_t, decltype(words)> half;
    (void)bytes;
    // At most 255 after the shift, so that the signed demotion keeps every value.
    return DemoteTo(half, BitCast(signedWords, ShiftRight<2>(Add(sums, Set(words, 2)))));
}

void halve_row(const uint8_t* top, const uint8_t* bottom, uint8_t* out, std::size_t pixels, int channels) {
    std::size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint8_t> bytes;
    const hn::RepartitionToWide<decltype(bytes)> words;
    const hn::Rebind<uint8_t, decltype(words)> half;
    // Counted in destination pixels: a full vector per channel holds twice as many source pixels.
    const std::size_t step = Lanes(bytes) / 2;
    if (channels == 3) {
        for (; i + step <= pixels; i += step) {
            hn::Vec<decltype(bytes)> t0, t1, t2, b0, b1, b2;
            LoadInterleaved3(bytes, top + 6 * i, t0, t1, t2);
            LoadInterleaved3(bytes, bottom + 6 * i, b0, b1, b2);
            StoreInterleaved3(rounded(bytes, pairSums(bytes, t0, b0)), rounded(bytes, pairSums(bytes, t1, b1)),
                              rounded(bytes, pairSums(bytes, t2, b2)), half, out + 3 * i);
        }
    } else {
        // Treats a pixel as one byte, which holds because halve() admits only 1 or 3 channels.
        for (; i + step <= pixels; i += step)
            StoreU(rounded(bytes, pairSums(bytes, LoadU(bytes, top + 2 * i), LoadU(bytes, bottom + 2 * i))), half,
                   out + i);
    }
#endif
    for (; i < pixels; ++i)
        for (int c = 0; c < channels; ++c) {
            // For i = 5, c = 1 and 3 channels, bytes 31 and 34 of both rows go into output byte
            // 16.
            const std::size_t left = 2 * i * channels + c, right = left + channels;
            out[i * channels + c] = uint8_t((top[left] + top[right] + bottom[left] + bottom[right] + 2) >> 2);
        }
}

} // namespace pixkit::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pixkit {

HWY_EXPORT(halve_row);

void halve(ConstPlane source, Plane destination) {
    // Doubling the destination also rejects odd source sizes, so row 2 * y + 1 exists for every y
    // below.
    if (destination.width * 2 != source.width || destination.height * 2 != source.height ||
        destination.channels != source.channels || (source.channels != 1 && source.channels != 3))
        throw std::invalid_argument("halve: the destination is not half the source");
    for (int y = 0; y < destination.height; ++y)
        HWY_DYNAMIC_DISPATCH(halve_row)
    (source.row(2 * y), source.row(2 * y + 1), destination.row(y), std::size_t(destination.width), source.channels);
}

} // namespace pixkit
#endif
