// A candidate register mark found in a camera image: the pixels that the ring filter collected, and after its
// measurement the mark's precise centre.
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <array>
#include <cstdint>

namespace pmmeas {

struct rmarkimg {
    int32_t pixels = 0;
    double sumX = 0;
    double sumY = 0;
    std::array<double, 3> sumBytes{}; ///< of the pixel bytes b0, b1, b2
    bool measured = false;
    bool valid = false;
    std::array<double, 3> colour{}; ///< the mean of the bytes b2, b1, b0
    vorn::Dpnt imagePos;            ///< pixels: the mean pixel position, until measured the precise centre
    vorn::Dpnt patternPos;

    /// Takes one more pixel of the image, whose bytes are b0, b1, b2.
    void add_pixpos(int32_t x, int32_t y, const uint8_t* bytes) {
        ++pixels;
        sumX += x;
        sumY += y;
        for (size_t i = 0; i < 3; ++i)
            sumBytes[i] += bytes[i];
        imagePos = {sumX / pixels, sumY / pixels};
        colour = {sumBytes[2] / pixels, sumBytes[1] / pixels, sumBytes[0] / pixels};
    }
};

} // namespace pmmeas
