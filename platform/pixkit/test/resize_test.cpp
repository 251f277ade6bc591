/*
 * Compares bilinear resizing with a plain floating-point formula and, at scale one, with exact
 * copies. The fixture supplies a random source of 151 x 91 pixels, the formula and a worker pool.
 * Separate output pictures start from other seeds than the source, so pixels that were never
 * written show up as errors. Two of the tests repeat their checks through forEachInstructionSet.
 */
#include "platform/pixkit/resize.hpp"
#include "platform/pixkit/testing/images.hpp"
#include "platform/pixkit/testing/targets.hpp"

namespace pixkit::testing {
namespace {

class Resize : public ::testing::Test {
protected:
    /// The exact value at (x, y) of `rect` drawn into `size`.
    auto bilinear(SourceRect rect, boost::gil::point_t size) const {
        return [=, this](int x, int y, int c) {
            // Maps the centre of an output pixel, x + 0.5, into rect and back to an index. With
            // columns 0 to 151 drawn 7 wide, x = 0 gives 0.5 * 151 / 7 - 0.5, about 10.29, so
            // column 11 gets a weight of 0.29.
            const double u = rect.left + (x + 0.5) * (rect.right - rect.left) / size.x - 0.5;
            const double v = rect.top + (y + 0.5) * (rect.bottom - rect.top) / size.y - 0.5;
            const auto at = [&](int dx, int dy) {
                return double(source.view(std::clamp<int>(std::floor(u) + dx, 0, 150),
                                          std::clamp<int>(std::floor(v) + dy, 0, 90))[c]);
            };
            const double right = u - std::floor(u);
            return std::lerp(std::lerp(at(0, 0), at(1, 0), right), std::lerp(at(0, 1), at(1, 1), right),
                             v - std::floor(v));
        };
    }

    static constexpr double rounding = 1.5; // half a level for each weight and for the result
    RandomBgr source{151, 91, 1};
    ResizeTP_wrap pool{3, "test", -1};
};

TEST_F(Resize, ScaleOneWithWholeOffsetsCopies) {
    forEachInstructionSet([&] {
        RandomBgr out(140, 80, 2);
        pool.run(source.view, {11, 5, 151, 85}, upside_down(out.view));
        EXPECT_TRUE(samePixels(upside_down(out.view), subimage_view(source.view, 11, 5, 140, 80)));
    });
}

TEST_F(Resize, SamplesAtPixelCentresAndClampsAtTheEdges) {
    // Negative edges sample past the border, 200 to 210 lies wholly outside and repeats the last
    // corner pixel, and swapped edges turn the picture round: column x comes from 150 - x.
    const std::pair<SourceRect, boost::gil::point_t> cases[] = {
        {{3.3, 0.75, 143.3, 88.1}, {140, 85}},
        {{-6.6, -4, 163.4, 99}, {170, 100}},
        {{10, 10, 20, 17}, {133, 70}},
        {{0, 0, 151, 91}, {7, 3}},
        {{200, 100, 210, 110}, {5, 5}},
        {{151, 91, 0, 0}, {151, 91}},
        {{40, 40, 41, 41}, {1, 1}},
    };
    forEachInstructionSet([&] {
        for (const auto& [rect, size] : cases) {
            RandomBgr out(size.x, size.y, 2);
            pool.run(source.view, rect, out.view);
            EXPECT_TRUE(hasValues(out.view, bilinear(rect, size), rounding)) << "from left " << rect.left;
        }
    });
}

TEST_F(Resize, TheDestinationMayBePartOfTheSource) {
    RandomBgr shared(151, 91, 1);
    // Expected values come from source, which has the same size and seed as shared and is not
    // overwritten.
    const auto part = subimage_view(shared.view, 30, 40, 100, 50);
    resize_view_bilinear_wrap(shared.view, part);
    EXPECT_TRUE(hasValues(part, bilinear({0, 0, 151, 91}, part.dimensions()), rounding));
}

TEST_F(Resize, BadInputThrowsAndLeavesThePoolUsable) {
    ResizeTP_wrap single(0, "test");
    RandomBgr out(151, 91, 2);
    EXPECT_THROW(single.run(bgr8_view_t(), out.view), std::invalid_argument);
    EXPECT_THROW(single.run(source.view, {0, NAN, 5, 5}, out.view), std::invalid_argument);
    // An empty destination is no error, unlike an empty source.
    single.run(source.view, bgr8_view_t());
    single.run(source.view, out.view);
    EXPECT_TRUE(samePixels(out.view, source.view));
}

TEST_F(Resize, CallersOnSeveralThreadsTakeTurns) {
    const auto copyOften = [&](int width) {
        for (unsigned round = 0; round < 20; ++round) {
            RandomBgr out(width, 91, round + 2);
            pool.run(source.view, {0, 0, double(width), 91}, out.view);
            EXPECT_TRUE(samePixels(out.view, subimage_view(source.view, 0, 0, width, 91)));
        }
    };
    const std::jthread other(copyOften, 9);
    copyOften(40);
}

} // namespace
} // namespace pixkit::testing
