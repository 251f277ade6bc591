/*
 * Checks band_distance() against a plain version for one pixel, first on random pixels and bands
 * in runs of several lengths, then on three pixels worked out by hand.
 */
#include "platform/pixkit/band_distance.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

uint8_t plainDistance(const uint8_t* x, const uint8_t* low, const uint8_t* high) {
    int squares = 0;
    for (int c = 0; c < 3; ++c) {
        // In an inverted band both can be positive: 100 with low 200 and high 50 is 50 over and
        // 100 under, together 150.
        const int over = std::max(x[c] - high[c], 0), under = std::max(low[c] - x[c], 0);
        const int d = std::min(over + under, 255);
        squares += d * d;
    }
    // Three channels can reach 255 * sqrt(3), about 442, hence the cap. The root of a whole number
    // never lies exactly between two integers, so ties need no rule.
    return uint8_t(std::min(std::lround(std::sqrt(double(squares))), 255l));
}

TEST(BandDistance, IsTheRoundedDistanceFromBlackOfTheDeviationsOutsideTheBand) {
    // Lengths on both sides of every vector width, and bands that are crossed, empty and inverted.
    std::mt19937 random(3);
    for (const size_t pixels : {1, 7, 16, 33, 64, 100, 257}) {
        std::vector<uint8_t> x(3 * pixels), low(3 * pixels), high(3 * pixels), out(pixels);
        for (size_t i = 0; i < x.size(); ++i) {
            x[i] = uint8_t(random());
            low[i] = uint8_t(random());
            // Three times in four the band reaches 0 to 79 above its low end, cut at 255; else its
            // high end is random and may lie below the low one.
            high[i] =
                random() % 4 ? uint8_t(std::min<unsigned>(255u, low[i] + unsigned(random() % 80))) : uint8_t(random());
        }
        pixkit::band_distance(x.data(), low.data(), high.data(), out.data(), pixels);
        for (size_t p = 0; p < pixels; ++p)
            ASSERT_EQ(out[p], plainDistance(&x[3 * p], &low[3 * p], &high[3 * p])) << pixels << " at " << p;
    }
    const uint8_t black[3] = {0, 0, 0}, white[3] = {255, 255, 255}, corner[3] = {3, 4, 0};
    uint8_t out = 0;
    pixkit::band_distance(white, black, black, &out, 1);
    EXPECT_EQ(out, 255);
    pixkit::band_distance(corner, black, black, &out, 1);
    EXPECT_EQ(out, 5);
    pixkit::band_distance(corner, black, white, &out, 1);
    EXPECT_EQ(out, 0);
}

} // namespace
