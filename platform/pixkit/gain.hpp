// A brightness factor in the fixed-point form that all multiplying operations share, so that they agree exactly.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pixkit {

class Gain {
public:
    /// A negative factor, or NaN, counts as 0.
    explicit Gain(double factor) : mFixed(factor > 0 ? std::lround(std::min(factor, 255.0) * 65536) : 0) {}

    /// The product, rounded half up and limited to 255.
    std::uint8_t operator()(std::uint8_t value) const { return std::min((value * mFixed + 32768) >> 16, 255u); }

    std::uint16_t whole() const { return mFixed >> 16; }
    /// In units of 1/65536.
    std::uint16_t fraction() const { return mFixed & 0xFFFF; }

private:
    std::uint32_t mFixed;
};

} // namespace pixkit
