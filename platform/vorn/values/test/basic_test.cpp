/*
 * Checks rectangles, rounding and string lists against worked cases, with each test building its
 * own values and sharing nothing. The clipping table is run through both the integer and the
 * floating-point functions, so the two must agree. Results are whole values, which makes edge and
 * order mistakes visible.
 */
#include "platform/vorn/values/basic.hpp"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(Rectangle, ClippingNeverGivesAnInvertedRectangle) {
    const Lrect bounds{0, 0, 10, 10};
    // The second case lies wholly to the right, so both x edges clamp to 10 and the width becomes
    // 0; the fourth is inverted on input and collapses onto its left top corner.
    const std::pair<Lrect, Lrect> cases[] = {{{-5, 2, 5, 20}, {0, 2, 5, 10}},
                                             {{20, 2, 30, 4}, {10, 2, 10, 4}},
                                             {{-9, -9, -1, -1}, {0, 0, 0, 0}},
                                             {{8, 8, 2, 2}, {8, 8, 8, 8}},
                                             {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, bounds}};
    for (const auto& [rect, expected] : cases) {
        EXPECT_EQ(clip(rect, bounds), expected);
        EXPECT_EQ(intersect(toDrect(rect), toDrect(bounds)), toDrect(expected));
    }
    EXPECT_EQ(clip(bounds, Lrect{5, 5, 1, 1}).size(), Lpnt());
}

TEST(Rectangle, ExcludesItsRightAndBottomEdges) {
    const Lrect rect{1, 1, 3, 3};
    EXPECT_TRUE(rect.contains(Lpnt{1, 2}));
    EXPECT_FALSE(rect.contains(Lpnt{3, 2}));
    EXPECT_FALSE(overlaps(rect, {1, 3, 3, 5}));
    EXPECT_EQ(unite(rect, {1, 3, 4, 5}), (Lrect{1, 1, 4, 5}));
    EXPECT_EQ(unite({}, rect), rect);
}

TEST(Numbers, NearlyEqualAllowsLessThanOneEpsilon) {
    // 2^-52 is the step from 1.0 to the next double: neighbours pass, two steps apart fail.
    EXPECT_TRUE(nearlyEqual(1.0, 1.0 + 0x1p-52));
    EXPECT_FALSE(nearlyEqual(1.0, 1.0 + 0x1p-51));
    EXPECT_TRUE(nearlyEqual(0.0, -0.0));
    EXPECT_FALSE(nearlyEqual(0.0, 1e-300));
    EXPECT_FALSE(nearlyEqual(HUGE_VAL, 1.0));
}

TEST(Numbers, HalvesRoundUpwardAndHugeValuesSaturate) {
    EXPECT_EQ(roundHalfUp(Drect{2.5, -2.5, -2.51, 1e30}), (Lrect{3, -2, -3, INT32_MAX}));
    EXPECT_EQ(roundHalfUp(std::nan("")), 0);
}

TEST(TextList, SetOperationsKeepTheOrderOfTheFirstList) {
    const Mstr list{"c", "a", "b", "a"};
    EXPECT_EQ(mstr_diff(list, {"a"}), (Mstr{"c", "b"}));
    EXPECT_EQ(mstr_intersect(list, {"b", "c", "z"}), (Mstr{"c", "b"}));
    // Starting at 2 skips the "a" at index 1; a start past the end gives the list size, 4.
    EXPECT_EQ(mstr_find(list, "a", 2), 3);
    EXPECT_EQ(mstr_find(list, "a", 9), 4);
}

} // namespace
} // namespace vorn
