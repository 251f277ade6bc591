// The image filter's kernels against a plain evaluation of their formulas, and its colour tables.
#include "imgserver/filter.hpp"
#include "imgserver/tiles.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace imgserver {
namespace {

// Packed rows of three bytes a pixel, without padding. Coordinates outside the picture are moved
// to the nearest edge, so at(-2, 0, c) reads column 0. This is how the reference gets its repeated
// borders.
struct Picture {
    int w, h;
    std::vector<uint8_t> bytes;
    int at(int x, int y, int c) const {
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        return bytes[(y * w + x) * 3 + c];
    }
};

// The generator's sequence depends on the seed alone, so a failing picture comes back the same on
// the next run.
Picture randomPicture(int w, int h, unsigned seed) {
    std::mt19937 random(seed);
    Picture p{w, h, std::vector<uint8_t>(std::size_t(w) * h * 3)};
    for (auto& b : p.bytes)
        b = uint8_t(random());
    return p;
}

/// The sum of `f` over the offsets of the square of radius r whose largest coordinate distance is exactly `ring`.
template <class F>
int64_t ringSum(int ring, F f) {
    // Ring 1 has 8 offsets and ring 2 has 16, the 25 of its square less the inner 9. The centre
    // belongs to neither, so callers add its term themselves.
    int64_t s = 0;
    for (int dy = -ring; dy <= ring; ++dy)
        for (int dx = -ring; dx <= ring; ++dx)
            if (std::max(std::abs(dx), std::abs(dy)) == ring)
                s += f(dx, dy);
    return s;
}

// Sharpening overshoots at both ends, so the sum is cut to the byte's range; a plain cast would
// wrap 256 to 0.
uint8_t clampByte(int64_t v) {
    return uint8_t(std::clamp<int64_t>(v, 0, 255));
}

/// Each kernel's formulas, evaluated pixel by pixel with the borders repeated.
uint8_t reference(int mode, int level, const Picture& p, int x, int y, int c) {
    // The divisor shrinks as the level grows and stops at 1. Levels 99 and 120 therefore give the
    // same result, and no level divides by zero.
    const int d = std::max(100 - level, 1);
    const auto v = [&](int dx, int dy) { return p.at(x + dx, y + dy, c); };
    switch (mode) {
    // At level 50, d is 50, so t1(u) is 16u and t0(u) is u. A centre of 100 among eight neighbours
    // of 90 gives (1600 - 720 + 4) >> 3 = 110, while a flat area keeps its value.
    case 1: {
        const auto t1 = [&](int u) { return 800 * u / d; };
        const auto t0 = [&](int u) { return (t1(u) + 4 - 8 * u) >> 3; };
        return clampByte((t1(v(0, 0)) - ringSum(1, [&](int dx, int dy) { return t0(v(dx, dy)); }) + 4) >> 3);
    }
    case 2: {
        const auto u = [&](int a) { return 800 * a / d; };
        const auto t1 = [&](int a) { return (2 * u(a) + 4 - 16 * a) >> 3; };
        const auto t0 = [&](int a) { return (u(a) + 4 - 8 * a) >> 3; };
        // The divisor is the kernel's own response to an all-white picture: 8 offsets in ring 1
        // and 16 in ring 2, each at 255. Scaling by 255 / den brings flat white back to 255
        // whatever the table's rounding did.
        const int64_t den = u(255) + 8 * (int64_t(t1(255)) - 2 * t0(255));
        const int64_t s = u(v(0, 0)) + ringSum(1, [&](int dx, int dy) { return t1(v(dx, dy)); }) -
                          ringSum(2, [&](int dx, int dy) { return t0(v(dx, dy)); });
        return clampByte(s * 255 / den);
    }
    // Ring 1 is split here: the four straight neighbours take t2 and the four diagonal ones t1.
    // That is why den counts each of them four times and t0 sixteen times for ring 2.
    case 3: {
        const auto u = [&](int a) { return 1300 * a / d; };
        const auto t2 = [&](int a) { return (4 * (u(a) - 13 * a) + 6) / 13; };
        const auto t1 = [&](int a) { return (3 * (u(a) - 13 * a) + 6) / 13; };
        const auto t0 = [&](int a) { return (u(a) - 13 * a + 6) / 13; };
        const int64_t den = 4 * (int64_t(t2(255)) + t1(255) - 4 * t0(255)) + u(255);
        int64_t s = u(v(0, 0)) - ringSum(2, [&](int dx, int dy) { return t0(v(dx, dy)); });
        s += ringSum(1, [&](int dx, int dy) { return dx == 0 || dy == 0 ? t2(v(dx, dy)) : t1(v(dx, dy)); });
        return clampByte(s * 255 / den);
    }
    case 4: {
        const auto t1 = [&](int a) { return a == 0 ? 0 : 4900 * a / d; };
        const auto t0 = [&](int a) { return a == 0 ? 0 : (t1(a) - 49 * a + 24) / 49; };
        const float scale = float(255.0 / (double(t1(255)) - 25.0 * t0(255)));
        // The box runs over all 25 offsets, the centre included, which is why the scale subtracts
        // 25 * t0(255) and ringSum does not serve here.
        int64_t box = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                box += t0(v(dx, dy));
        // This mode multiplies by a float and rounds to nearest, where the integer modes drop the
        // fraction. The scale is worked out in double and narrowed once; changing the precision or
        // the order of these steps can move a result by one. The limits come before the cast
        // because converting a float outside the byte's range is undefined.
        const float value = std::min(std::max(float(t1(v(0, 0)) - box) * scale, 0.0f), 255.0f);
        return uint8_t(std::nearbyint(value));
    }
    case 5: {
        const auto u = [&](int a) { return 1600 * a / d; };
        const auto t1 = [&](int a) { return (u(a) - 16 * a + 4) / 8; };
        const auto t0 = [&](int a) { return (u(a) - 16 * a + 8) / 16; };
        const int64_t den = u(255) - 4 * int64_t(t1(255)) - 8 * int64_t(t0(255));
        int64_t s = u(v(0, 0));
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                // Distance counts steps along the axes, so the shape is a diamond: 4 offsets at
                // distance 1 and 8 at distance 2, as weighted in den. The centre and the square's
                // other offsets add nothing.
                const int distance = std::abs(dx) + std::abs(dy);
                s -= distance == 1 ? t1(v(dx, dy)) : distance == 2 ? t0(v(dx, dy)) : 0;
            }
        return clampByte(s * 255 / den);
    }
    // Mode 0 has no kernel and passes the pixel through at whatever level.
    default: return uint8_t(v(0, 0));
    }
}

TEST(Filter, EveryKernelEvaluatesItsFormulasBordersIncluded) {
    const Picture picture = randomPicture(13, 9, 5);
    for (int mode = 0; mode <= 5; ++mode)
        for (const int level : {0, 30, 50, 99, 120}) {
            Filter filter;
            ASSERT_EQ(filter.init(mode), 0);
            ASSERT_EQ(filter.setLevel(level), 0);
            std::vector<uint8_t> out(picture.bytes.size());
            ASSERT_EQ(filter.calc(picture.bytes.data(), out.data(), picture.w, picture.h), 0);
            // Mismatches are counted so that a broken kernel gives one line for its mode and
            // level, not up to 13 * 9 * 3 = 351.
            int wrong = 0;
            for (int y = 0; y < picture.h; ++y)
                for (int x = 0; x < picture.w; ++x)
                    for (int c = 0; c < 3; ++c)
                        wrong += out[(y * picture.w + x) * 3 + c] != reference(mode, level, picture, x, y, c);
            EXPECT_EQ(wrong, 0) << "mode " << mode << " level " << level;
            // At level 0 the divisor is 100 and the neighbour tables come out as zero, leaving the
            // centre alone. Comparing with the input checks this without relying on the reference.
            if (level == 0) {
                EXPECT_EQ(out, picture.bytes) << "mode " << mode << " at level 0";
            }
        }
}

// Width and height are held to the minimum separately: 2x100 fails mode 1 although it has plenty
// of pixels, and 100x4 fails mode 3 on height alone.
TEST(Filter, RefusesPicturesBelowAKernelsMinimumAndModesOutsideTheFamily) {
    const struct {
        int mode, w, h, result;
    } cases[] = {{1, 3, 3, 0},    {1, 2, 100, -1}, {2, 5, 5, 0}, {2, 4, 100, -1},
                 {3, 100, 4, -1}, {4, 4, 5, -1},   {5, 5, 5, 0}, {0, 1, 1, 0}};
    for (const auto& c : cases) {
        Filter filter;
        ASSERT_EQ(filter.init(c.mode), 0);
        // Input and output start with different bytes, 9 and 1, so even a plain copy made before a
        // refusal would show.
        std::vector<uint8_t> in(std::size_t(c.w) * c.h * 3, 9), out(in.size(), 1);
        EXPECT_EQ(filter.calc(in.data(), out.data(), c.w, c.h), c.result) << c.mode << " " << c.w << "x" << c.h;
        if (c.result != 0) {
            EXPECT_EQ(out, std::vector<uint8_t>(in.size(), 1)) << "nothing written";
        }
    }
    Filter filter;
    // A refused mode leaves the filter without one, so setting a level and filtering fail as well,
    // and the output keeps its 7s.
    EXPECT_EQ(filter.init(6), -1);
    EXPECT_EQ(filter.setLevel(10), -1);
    uint8_t pixel[3] = {1, 2, 3}, out[3] = {7, 7, 7};
    EXPECT_EQ(filter.calc(pixel, out, 1, 1), -1);
    EXPECT_EQ(out[0], 7);
}

TEST(Filter, TheInverseOfATableWithGapsIsFilledInLinearly) {
    std::array<uint8_t, 256> even;
    for (int v = 0; v < 256; ++v)
        even[v] = uint8_t(2 * (v / 2));
    // Inputs 0 and 1 both map to 0, and 2 and 3 both map to 2. Where several inputs share an
    // output the inverse takes the largest, hence 1 and 3. Output 1 is never produced and gets the
    // value halfway. Nothing is known above 254, so 255 repeats the last entry.
    const auto inverse = invertTable(even);
    EXPECT_EQ(inverse[0], 1);
    EXPECT_EQ(inverse[2], 3);
    EXPECT_EQ(inverse[1], 2) << "between 1 and 3";
    EXPECT_EQ(inverse[254], 255);
    EXPECT_EQ(inverse[255], 255);
}

TEST(Filter, TheOutputPassIsUndoneOnRowsReadBackBlueFirst) {
    Filter filter;
    zurovo::zurovo_lut lut;
    for (int v = 0; v < 256; ++v) {
        lut.table[0][v] = uint8_t(255 - v);
        lut.table[1][v] = uint8_t(v);
        lut.table[2][v] = uint8_t(v / 2 * 2 + 1 > 255 ? 255 : v);
    }
    // The round trip gives exact bytes only because each table is one to one: table 0 sends 200 to
    // 55, and its inverse sends 55 back to 200.
    filter.setLut(lut);
    // A half turn keeps the picture at 5x3, so the same width, height and row length serve on both
    // sides.
    filter.setRotation(180);
    // Five pixels take 15 bytes, so a row of 16 has one byte of padding.
    const int w = 5, h = 3, bpl = 16;
    std::vector<uint8_t> packed(w * h * 3);
    for (std::size_t i = 0; i < packed.size(); ++i)
        packed[i] = uint8_t(i * 11);
    std::vector<uint8_t> shown = packed;
    filter.rotateImg(shown.data(), w, h);
    // the screen's rows, blue first and padded
    std::vector<uint8_t> screen(h * bpl, 0xAA), back(h * bpl, 0xCC);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                screen[y * bpl + x * 3 + c] = shown[(y * w + x) * 3 + 2 - c];
    filter.removeGamma(screen.data(), back.data(), w, h, bpl);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(back[y * bpl + x * 3 + c], packed[(y * w + x) * 3 + 2 - c]) << x << "," << y << "," << c;
        // The source's padding holds 0xAA and the target was filled with 0xCC, so a copied or
        // cleared byte would show here.
        EXPECT_EQ(back[y * bpl + 15], 0xCC) << "padding not written";
    }
}

TEST(Filter, ConvertsPaddedBlueFirstRowsIntoPackedRedFirstOnes) {
    std::vector<uint8_t> rows = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    // The rows are packed in place: the second moves from byte 8 to byte 6 and their order stays.
    // The vector keeps its 16 bytes, so only the first 12 count.
    convFromBmp(rows.data(), 2, 2, 8);
    EXPECT_EQ(std::vector<uint8_t>(rows.begin(), rows.begin() + 12),
              (std::vector<uint8_t>{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}));
}

TEST(Filter, TheZoomLabelIsClippedToThePicture) {
    std::vector<uint8_t> picture(20 * 10 * 3, 0x55);
    // The box is 60x24 from column 15 and row 5, of which the 20x10 picture can hold only columns
    // 15 to 19 and rows 5 to 9.
    imageidDraw(picture.data(), " X 3 ", 15, 5, 20, 10, 60, 24, 0xFFFFFF, 0xFF0000);
    EXPECT_EQ(picture[(5 * 20 + 15) * 3], 0xFF) << "red, red first";
    EXPECT_EQ(picture[(5 * 20 + 15) * 3 + 1], 0x00);
    EXPECT_EQ(picture[(4 * 20 + 15) * 3], 0x55) << "above the label";
    EXPECT_EQ(picture.size(), 600u);
    imageidDraw(picture.data(), "88", -3, -20, 20, 10, 60, 24, 0xFFFFFF, 0xFF0000); // wholly outside: no write
}

TEST(Tiles, SplitsOverlappingRectanglesAndMergesTheRest) {
    const vorn::Lrect a{0, 0, 10, 10}, b{5, 5, 15, 15};
    const vorn::Lrect both[] = {a, b};
    const Tiles grid = tilesSetup(both);
    // The edges 0, 5, 10 and 15 cut each axis into three, so the grid has 3 * 3 cells, including
    // two corner cells that neither rectangle covers.
    EXPECT_EQ(grid.size(), 9u);
    // Four cells lie in a, and the one from 5,5 to 10,10 also lies in b and drops out. Of the
    // three left, the upper two join along the row and the lower one stays alone.
    const Tiles rest = tilesClip(grid, a, std::span(&b, 1));
    EXPECT_EQ(rest.size(), 3u);
    EXPECT_EQ(tilesMerge(rest), (Tiles{{0, 0, 10, 5}, {0, 5, 5, 10}}));
    EXPECT_EQ(tilesSetup(std::span(&a, 1)), Tiles{a});
    const vorn::Lrect touching[] = {{0, 0, 5, 5}, {5, 0, 10, 5}};
    EXPECT_EQ(tilesMerge(tilesSetup(touching)), (Tiles{{0, 0, 10, 5}}));
    EXPECT_TRUE(tilesSetup({}).empty());
}

} // namespace
} // namespace imgserver
