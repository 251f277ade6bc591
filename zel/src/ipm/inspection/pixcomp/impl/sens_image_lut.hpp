// The colours of the sensitivity picture: blue where the learned formats agree, red where they differ by 50 gray
// levels, and paler beyond.
#pragma once

#include <array>
#include <cstdint>

namespace zel::ipm::inspection::pixcomp::impl::lut {

struct SensImageLut {
    constexpr SensImageLut() {
        constexpr int pureRed = 50;
        const auto rounded = [](int numerator, int denominator) { return (numerator + denominator / 2) / denominator; };
        for (int spread = 0; spread <= pureRed; ++spread) {
            mRedLut[spread] = rounded(255 * spread, pureRed);
            mBlueLut[spread] = rounded(255 * (pureRed - spread), pureRed);
        }
        for (int spread = pureRed + 1; spread < 256; ++spread) {
            mRedLut[spread] = 255;
            mGreenLut[spread] = mBlueLut[spread] = rounded(220 * (spread - pureRed), 256 - pureRed);
        }
    }

    std::array<uint8_t, 256> mRedLut{};
    std::array<uint8_t, 256> mGreenLut{};
    std::array<uint8_t, 256> mBlueLut{};
};

} // namespace zel::ipm::inspection::pixcomp::impl::lut
