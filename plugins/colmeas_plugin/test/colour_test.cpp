/*
 * Checks the colour arithmetic against fixed numbers: RGB through XYZ to Lab, Lab back to RGB, the
 * colour difference formulas and the hue angle. The functions take plain values and the tests
 * share no state, so they can run in any order. Tables of cases are walked in a loop, and the
 * input is streamed into the failure message because the assertion line is the same for each row.
 */
#include "plugins/colmeas_plugin/colour/colour_math.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using colmeas::DeltaEFactors;
using colmeas::DeltaEMethod;
using colmeas::Lab;

TEST(ColourMath, WhiteIsLightnessHundredWithoutColour) {
    const Lab white = colmeas::xyzToLab(colmeas::rgbToXyz(255, 255, 255));
    EXPECT_NEAR(white.L, 100.0, 0.01);
    EXPECT_NEAR(white.a, 0.0, 0.02);
    EXPECT_NEAR(white.b, 0.0, 0.02);
    EXPECT_NEAR(colmeas::xyzToLab(colmeas::rgbToXyz(0, 0, 0)).L, 0.0, 1e-9);
}

// The conversion cuts the fraction off instead of rounding, so 118.85 becomes 118 and white ends
// with blue at 254. Channels beyond 0..255 stop at the nearer end and do not wrap.
TEST(ColourMath, LabToRgbTruncatesAndLimitsEachChannel) {
    struct Case {
        Lab lab;
        vorn::rgb24 rgb;
    };
    const Case cases[] = {
        {{50, 0, 0}, vorn::rgb(118, 118, 118)}, // exactly about 118.85
        {{100, 0, 0}, vorn::rgb(255, 255, 254)},  {{0, 0, 0}, vorn::rgb(0, 0, 0)},
        {{50, 120, 0}, vorn::rgb(255, 0, 124)},   // red beyond the gamut, green below it
        {{100, 0, -120}, vorn::rgb(0, 255, 255)}, // far blue: red below 0, blue above 255
    };
    for (const Case& c : cases) {
        const vorn::rgb24 rgb = colmeas::labToRgb(c.lab);
        EXPECT_EQ(rgb.red, c.rgb.red) << c.lab.L << " " << c.lab.a << " " << c.lab.b;
        EXPECT_EQ(rgb.green, c.rgb.green) << c.lab.L << " " << c.lab.a << " " << c.lab.b;
        EXPECT_EQ(rgb.blue, c.rgb.blue) << c.lab.L << " " << c.lab.a << " " << c.lab.b;
    }
}

TEST(ColourMath, DifferencesOfReferencePairs) {
    struct Case {
        DeltaEMethod method;
        Lab actual, nominal;
        DeltaEFactors factors;
        double expected, tolerance;
    };
    // CIE 1976 is the plain distance: 3, -4 and 0 give 5. In CMC the nominal colour is the
    // standard: against {12, 0, 0} the lightness part 2 / 0.511 = 3.914 and the chroma part 1.414
    // / 0.638 = 2.217 combine to 4.498, so swapping the colours would change the result. The greys
    // 55 and 45 have the mean 50, where SL is 1, and the factor 2 halves their difference of 10 to
    // 5.
    const Case cases[] = {
        {DeltaEMethod::Cie1976, {50, 3, 4}, {50, 0, 0}, {}, 5.0, 1e-12},
        {DeltaEMethod::Cie1976, {60, -2, 1}, {57, 2, 1}, {}, 5.0, 1e-12},
        // published CIEDE2000 pairs
        {DeltaEMethod::Ciede2000, {50, 2.6772, -79.7751}, {50, 0, -82.7485}, {}, 2.0425, 0.0002},
        {DeltaEMethod::Ciede2000, {50, 3.1571, -77.2803}, {50, 0, -82.7485}, {}, 2.8615, 0.0002},
        {DeltaEMethod::Ciede2000, {50, 2.5, 0}, {50, 0, -2.5}, {}, 4.3065, 0.0005},
        // hues at about 350 and 10 degrees: the 2 pi corrections
        {DeltaEMethod::Ciede2000, {60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, {}, 1.2644, 0.0005},
        {DeltaEMethod::Ciede2000, {22.7233, 20.0904, -46.694}, {23.0331, 14.973, -42.5619}, {}, 2.0373, 0.0005},
        // achromatic: only the lightness, weighted by SL
        {DeltaEMethod::Ciede2000, {70, 0, 0}, {50, 0, 0}, {}, 20.0 / (1 + 0.015 * 100 / std::sqrt(120.0)), 1e-6},
        {DeltaEMethod::Ciede2000, {55, 0, 0}, {45, 0, 0}, {2, 1, 1}, 5.0, 1e-6},
        // CMC(2:1) and CMC(1:1), hue of the standard in the blue range (164..345 degrees) and outside it
        {DeltaEMethod::Cmc, {50, -5, -25}, {50, -4, -28}, {2, 1, 1}, 1.8717, 0.0005},
        {DeltaEMethod::Cmc, {50, 30, 10}, {52, 25, 12}, {1, 1, 1}, 4.3825, 0.0005},
        {DeltaEMethod::Cmc, {10, 1, 1}, {12, 0, 0}, {1, 1, 1}, 4.4980, 0.0005},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(colmeas::deltaE(c.method, c.actual, c.nominal, c.factors), c.expected, c.tolerance)
            << int(c.method) << " " << c.actual.L << " " << c.actual.a << " " << c.actual.b;
}

// The angle stays within 0..360, so a negative b counts on past 180: (0, -2) gives 270, not -90. A
// colour without chroma has no hue and gives 0.
TEST(ColourMath, HueInDegreesAroundTheWholeCircle) {
    struct Case {
        double a, b, h;
    };
    const Case cases[] = {{0, 0, 0},    {-3, 0, 180},  {0, -2, 270}, {0, 20, 90},  {1, 1, 45},
                          {-1, 1, 135}, {-1, -1, 225}, {1, -1, 315}, {0, -20, 270}};
    for (const Case& c : cases)
        EXPECT_NEAR(colmeas::hueDegrees(c.a, c.b), c.h, 1e-3) << c.a << " " << c.b;
}

TEST(ColourMath, EqualColoursAndAnUnknownMethodGiveZero) {
    // The grey is included because its chroma is zero: a division by it would give NaN, which
    // EXPECT_NEAR reports as a failure.
    const Lab colours[] = {{50, 10, -20}, {70, 0, 0}, {20, 0, 30}};
    for (const Lab& c : colours) {
        for (auto method : {DeltaEMethod::Cie1976, DeltaEMethod::Cmc, DeltaEMethod::Ciede2000})
            EXPECT_NEAR(colmeas::deltaE(method, c, c, {}), 0.0, 1e-9) << int(method);
        // The second colour differs from all the listed ones, so the zero comes from the method
        // and not from equal inputs.
        EXPECT_EQ(colmeas::deltaE(DeltaEMethod::None, c, {0, 50, 50}, {}), 0.0);
    }
}

} // namespace
