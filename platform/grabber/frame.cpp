#include "platform/grabber/frame.hpp"
#include "platform/simd/instruction_sets.hpp" // so that VORN_SIMD caps the copy too

#include <cstring>

// Highway compiles this file once for each instruction set and picks the best at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/grabber/frame.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace grabber::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

/// One row of `pixels` 3-byte pixels into blue, green, red. The source is red first where `swapped`, and `mirrored`
/// writes its last pixel first.
void copyRow(const uint8_t* from, uint8_t* to, int pixels, bool swapped, bool mirrored) {
    int x = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint8_t> d;
    const hn::Repartition<uint64_t, decltype(d)> d64;
    const int step = int(Lanes(d));
    // A vector's bytes backwards: its 64-bit lanes in reverse, then the bytes within each.
    alignas(16) static constexpr uint8_t backwards[16] = {7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8};
    const auto withinLanes = hn::LoadDup128(d, backwards);
    const auto reversed = [&](auto v) {
        return hn::TableLookupBytes(hn::BitCast(d, hn::Reverse(d64, hn::BitCast(d64, v))), withinLanes);
    };
    if (mirrored && swapped) {
        // Mirroring a row and swapping red with blue is the same as reversing its bytes.
        const int bytes = 3 * pixels;
        int byte = 0;
        for (; byte + step <= bytes; byte += step)
            hn::StoreU(reversed(hn::LoadU(d, from + bytes - byte - step)), d, to + byte);
        for (; byte < bytes; ++byte)
            to[byte] = from[bytes - 1 - byte];
        return;
    }
#if HWY_TARGET > HWY_AVX3
    // Below AVX-512, a mirrored row keeps its colours in order and moves five pixels at a time, their 15 bytes in a
    // block of 16 with one table lookup, where reversing each colour's vector took six more steps. Each five is read
    // with the 16 bytes that end with it, so that no load reaches outside the row, and each store's last byte is
    // written again by the next one. Swapping red with blue alone stays with whole vectors, which was faster.
    if (mirrored) {
        const hn::Full128<uint8_t> block;
        constexpr int groupPixels = 5, blockBytes = 16;
        // Output pixel i of the five takes source pixel 4 - i, in bytes 1 to 15 of the load; its last byte is any.
        alignas(16) static constexpr uint8_t mirror[blockBytes] = {13, 14, 15, 10, 11, 12, 7, 8,
                                                                   9,  4,  5,  6,  1,  2,  3, 0};
        const auto table = hn::Load(block, mirror);
        const auto copyFive = [&](int at) HWY_ATTR {
            const auto five = hn::LoadU(block, from + 3 * (pixels - at) - blockBytes);
            hn::StoreU(hn::TableLookupBytes(five, table), block, to + 3 * at);
        };
        // The store's 16th byte, and the load's first, stay within the row with one pixel more. Four fives at a
        // time keep more loads in flight.
        for (; x + 4 * groupPixels + 1 <= pixels; x += 4 * groupPixels) {
            for (int k = 0; k < 4; ++k)
                copyFive(x + k * groupPixels);
        }
        for (; x + groupPixels + 1 <= pixels; x += groupPixels)
            copyFive(x);
    }
#endif
    hn::Vec<decltype(d)> first, second, third;
    for (; x + step <= pixels; x += step) {
        if (mirrored) {
            hn::LoadInterleaved3(d, from + 3 * (pixels - x - step), first, second, third);
            hn::StoreInterleaved3(reversed(first), reversed(second), reversed(third), d, to + 3 * x);
        } else {
            hn::LoadInterleaved3(d, from + 3 * x, first, second, third);
            hn::StoreInterleaved3(third, second, first, d, to + 3 * x);
        }
    }
#endif
    for (; x < pixels; ++x) {
        const uint8_t* pixel = from + 3 * (mirrored ? pixels - 1 - x : x);
        uint8_t* out = to + 3 * x;
        out[0] = pixel[swapped ? 2 : 0];
        out[1] = pixel[1];
        out[2] = pixel[swapped ? 0 : 2];
    }
}

} // namespace grabber::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace grabber {

HWY_EXPORT(copyRow);

void copyAsBgr(const Frame& frame, uint8_t* destination, bool mirrored) {
    const std::size_t rowBytes = 3 * std::size_t(frame.width);
    const bool swapped = frame.format == PixelFormat::Rgb8;
    const uint8_t* row = frame.pixels;
    for (int32_t y = 0; y < frame.height; ++y, destination += rowBytes, row += frame.pitch) {
        if (mirrored || swapped)
            HWY_DYNAMIC_DISPATCH(copyRow)(row, destination, frame.width, swapped, mirrored);
        else
            std::memcpy(destination, row, rowBytes);
    }
}

} // namespace grabber
#endif
