/*
 * Pins down rounding, corner order and text output.
 */
#include "zel/src/tools/rectangle.hpp"

#include <gtest/gtest.h>

using zel::pixkit::rectangle;

TEST(Rectangle, ScalingRoundsHalfUpAndOrdersTheCorners) {
    // -2.5 becomes -2, while 0.5 becomes 1.
    EXPECT_EQ((rectangle<int>{1, -5, 3, 3} *= 0.5), (rectangle<int>{1, -2, 2, 2}));
    // Plain negation would put -10 before -30, so the corners swap.
    EXPECT_EQ((rectangle<int>{10, 20, 30, 40} *= -1), (rectangle<int>{-30, -40, -10, -20}));
}

TEST(Rectangle, HasAListFormAndACornerForm) {
    const rectangle<double> rect{0.5, 1, 2.25, 1234567};
    EXPECT_EQ((std::ostringstream() << rect).str(), "(0.5, 1, 2.25, 1.23457e+06)");
    EXPECT_EQ(rect.toString(), "(0.5;1)(2.25;1.23457e+06)");
}
