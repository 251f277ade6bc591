/*
 * Checks that a membership function, built from a shape of points, answers from a table of
 * samples, and that it refuses shapes it cannot sample.
 */
#include "zel/src/tools/efuzzy.hpp"

#include <gmock/gmock.h>

namespace zel::tools::efuzzy {
namespace {

TEST(MembershipFunction, LooksUpTheNearestOf256Samples) {
    // Sample i lies at i / 255 of the range. For 15 in 10 to 20 the nearest is 128, hence 1 - 128
    // / 255; the triangle's peak falls between two samples and gives 254 / 255. NaN takes the
    // first sample's degree here.
    const std::tuple<Shape, double, double> cases[] = {
        {leftShoulder(10, 20), 5, 1},         {leftShoulder(10, 20), 15, 1 - 128 / 255.0},
        {leftShoulder(10, 20), 19.999, 0},    {leftShoulder(10, 20), std::nan(""), 1},
        {rightShoulder(10, 20), INFINITY, 1}, {triangle(0, 5, 10), 5, 254 / 255.0},
        {trapezoid(0, 1, 2, 3), 1.5, 1},      {trapezoid(0, 0, 2, 3), 0.02, 1},
    };
    for (const auto& [shape, x, degree] : cases)
        EXPECT_NEAR(MembershipFunction(shape).evaluate(x), degree, 1e-12) << x;
}

TEST(MembershipFunction, RefusesPointsThatSpanNoRisingRange) {
    const std::pair<Shape, const char*> cases[] = {{{}, "size()==0"},
                                                   {{{1, 1}}, "size()==1"},
                                                   {triangle(1, 2, 1), "mRange == 0"},
                                                   {leftShoulder(2, 1), "past-the-end"}};
    for (const auto& [shape, text] : cases)
        EXPECT_THAT([&shape = shape] { MembershipFunction{shape}; },
                    ::testing::ThrowsMessage<std::invalid_argument>(::testing::HasSubstr(text)));
}

} // namespace
} // namespace zel::tools::efuzzy
