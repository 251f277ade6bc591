#include "plugins/pmmeas_plugin/operators/rimgbinlvop.hpp"
#include "plugins/pmmeas_plugin/operators/rimgnormop.hpp"
#include "plugins/pmmeas_plugin/operators/rimgwinop.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace pmmeas {
namespace {

using vorn::image;
using vorn::ImageKind;
using vorn::Lrect;

image grey(int32_t width, int32_t height, uint8_t value) {
    image picture(ImageKind::Grey, width, height);
    for (uint8_t& b : picture.writableBytes())
        b = value;
    return picture;
}

void fill(image& picture, const Lrect& r, uint8_t value) {
    for (int32_t y = r.y0; y < r.y1; ++y)
        for (int32_t x = r.x0; x < r.x1; ++x)
            picture.writableRow(y)[size_t(x)] = value;
}

TEST(BinarisationLevel, SplitsAsTheSumsSayEvenWhereDoublesLoseTheZero) {
    struct Case {
        const char* name;
        image picture;
        int32_t level;
        double quality;
    };
    image halves = grey(400, 400, 0);
    fill(halves, {0, 200, 400, 400}, 255);
    image adjacent = grey(20, 20, 40);
    fill(adjacent, {0, 0, 20, 7}, 41);
    image apart = grey(20, 20, 40);
    fill(apart, {0, 0, 20, 7}, 90);
    image flat = grey(20, 20, 77);
    // Three values: 40 % at 10, 40 % at 200 and 20 % at 220 split between 10 and 200.
    image three = grey(10, 10, 10);
    fill(three, {0, 4, 10, 8}, 200);
    fill(three, {0, 8, 10, 10}, 220);

    std::vector<Case> cases;
    // The denominator is exactly 0 at the first split, from two terms of about 2.7e24.
    cases.push_back({"halves", halves, 129, 1.0});
    cases.push_back({"adjacent values", adjacent, 41, 0});
    cases.push_back({"two values apart", apart, 59, 1.0}); // round(57.5) + 1
    cases.push_back({"one value", flat, 0, 0});
    for (const Case& c : cases) {
        rimgbinlvop op;
        ASSERT_EQ(vorn::image_analyze(op, c.picture), 0) << c.name;
        EXPECT_EQ(op.level(), c.level) << c.name;
        EXPECT_DOUBLE_EQ(op.quality(), c.quality) << c.name;
    }

    rimgbinlvop op;
    ASSERT_EQ(vorn::image_analyze(op, three), 0);
    EXPECT_EQ(op.level(), 11);
    // The lower class has no spread (q = 1); the upper one, mean 206.67 and deviation 9.43, lies 20.3 deviations off.
    const double z = (206.66666666666666 - 10.5) / 9.428090415820634 - 1.3;
    EXPECT_NEAR(op.quality(), z / std::sqrt(z * z + 1), 1e-12);

    rimgbinlvop window;
    ASSERT_EQ(vorn::image_analyze(window, halves, Lrect{0, 0, 400, 200}), 0);
    EXPECT_EQ(window.level(), 0) << "an area of one value";
}

TEST(BlobWindow, KeepsTheBlobClearOfTheBorderAndFramesIt) {
    // A 0-valued mark in a bright window, with a 0-valued stripe along the left border that must be cleared.
    image binary = grey(20, 20, 255);
    fill(binary, {8, 8, 12, 12}, 0);
    fill(binary, {0, 3, 1, 17}, 0);
    fill(binary, {1, 5, 3, 6}, 0); // a spur of the stripe, reached through 4-connectivity

    rimgwinop op;
    op.config({-2, -2, 3, 3}, true);
    ASSERT_EQ(vorn::image_analyze(op, binary), 0);
    EXPECT_EQ(op.pixels(), 16);
    EXPECT_EQ(op.boundary(), 16);
    // The centroid (10, 10) places the start window at (8, 8, 13, 13); its top and left edges grow by one.
    EXPECT_EQ(op.segment(), (Lrect{6, 6, 14, 14}));

    // In an area of the image, the segment is in image coordinates.
    image larger = grey(40, 40, 255);
    fill(larger, {18, 18, 22, 22}, 0);
    ASSERT_EQ(vorn::image_analyze(op, larger, Lrect{10, 10, 30, 30}), 0);
    EXPECT_EQ(op.segment(), (Lrect{16, 16, 24, 24}));

    // A mark touching the border is cleared with it: nothing is left to weigh.
    image touching = grey(20, 20, 255);
    fill(touching, {0, 8, 5, 12}, 0);
    ASSERT_EQ(vorn::image_analyze(op, touching), 0);
    EXPECT_EQ(op.pixels(), 0);
    EXPECT_EQ(op.boundary(), 0);

    // A blob that fills the window inside its border row grows the segment to the whole window.
    image wide = grey(20, 20, 255);
    fill(wide, {1, 1, 19, 19}, 0);
    ASSERT_EQ(vorn::image_analyze(op, wide), 0);
    EXPECT_EQ(op.pixels(), 18 * 18);
    EXPECT_EQ(op.segment(), (Lrect{0, 0, 20, 20}));

    op.clear();
    EXPECT_EQ(op.pixels(), 0);
}

TEST(DistanceWeighting, TurnsTheAreaOverAgainstItsLargestValue) {
    image source = grey(4, 1, 0);
    source.writableRow(0)[0] = 10;
    source.writableRow(0)[1] = 200;
    source.writableRow(0)[2] = 60;
    source.writableRow(0)[3] = 250; // outside the area
    rimgnormop op;
    image out;
    ASSERT_EQ(vorn::image_filter(op, source, Lrect{0, 0, 3, 1}, out), 0);
    ASSERT_EQ(out.width(), 3);
    EXPECT_EQ(std::vector<uint8_t>(out.bytes().begin(), out.bytes().end()), (std::vector<uint8_t>{190, 0, 140}));
}

} // namespace
} // namespace pmmeas
