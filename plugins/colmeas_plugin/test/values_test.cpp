/*
 * Checks the steps from pictures to colour values with figures small enough to work out by hand.
 * The ActualValues tests cover correction by a stored nominal, the dead band and smoothing over
 * successive measurements; the Alignment tests cover placing the evaluation window and merging
 * shifted pictures. FilterHistory is the only one here that keeps state between calls.
 */
#include "plugins/colmeas_plugin/alignment/aligned_pictures.hpp"
#include "plugins/colmeas_plugin/measure/actual_values.hpp"

#include <gtest/gtest.h>

namespace {

using colmeas::FilterHistory;
using colmeas::FilterSettings;
using colmeas::Lab;
using colmeas::StoredNominal;

// The tolerance only absorbs rounding in the arithmetic, so it has to stay far below the steps in
// the cases.
void expectNear(const Lab& actual, const Lab& expected) {
    EXPECT_NEAR(actual.L, expected.L, 1e-12);
    EXPECT_NEAR(actual.a, expected.a, 1e-12);
    EXPECT_NEAR(actual.b, expected.b, 1e-12);
}

TEST(ActualValues, StoredNominalsMoveOnlyTheirComponentsByTheirDistanceFromTheReference) {
    const StoredNominal stored = StoredNominal::fromText("52.5", "", "");
    ASSERT_TRUE(stored.L);
    EXPECT_FALSE(stored.a || stored.b);
    // Only L has a stored nominal: 50 + (52.5 - 51) = 51.5. The components with empty texts pass
    // through unchanged.
    expectNear(colmeas::offsetCorrected({50, 3, -4}, stored, {51, 2, -5}), {51.5, 3, -4});
    const StoredNominal texts = StoredNominal::fromText("12abc", "x", "-3.5");
    // Leading digits count and the rest is dropped. A text without a number gives 0.0, which is a
    // set value, unlike the empty text above.
    EXPECT_EQ(texts.L, 12.0);
    EXPECT_EQ(texts.a, 0.0) << "a text that does not begin with a number";
    EXPECT_EQ(texts.b, -3.5);
}

TEST(ActualValues, TheDeadBandPullsTheActualColourTowardTheNominal) {
    const Lab nominal{50, 10, -10};
    struct Case {
        Lab actual, expected;
    };
    // With one component beyond the band, all are scaled alike: L* is off by 0.5, the factor is
    // (0.5 - 0.125) / 0.5 = 0.75, and a* keeps 0.075 of its 0.1. With two beyond it, each loses
    // 0.125. The width is exact in binary, so the case on the edge is a true equality.
    const Case cases[] = {
        {{50.1, 9.95, -9.98}, nominal},             // all within the band
        {{50.5, 10.1, -10}, {50.375, 10.075, -10}}, // L* by the width, a* in proportion
        {{49.5, 9.9, -10}, {49.625, 9.925, -10}},   // the same below the nominal
        {{50.125, 10, -10}, nominal},               // on the edge is inside
        {{51, 10, -8}, {50.875, 10, -8.125}},       // two components beyond it
    };
    for (const Case& c : cases)
        expectNear(colmeas::deadBand(c.actual, nominal, 0.125), c.expected);
}

TEST(ActualValues, FiltersSmoothOverSuccessiveMeasurements) {
    // Past inputs that do not exist yet count as equal to the first one: "butterworth" of order 1
    // starts with 0.5 * 10 + 0.25 * 10 = 7.5. The terms use earlier inputs, not earlier results:
    // "ir" of order 1 ends with 0.5 * 40 + 0.5 * 20 = 30.
    struct Case {
        FilterSettings settings;
        double first, second, third;
    };
    // Inputs 10, 20, 40 in every component.
    const Case cases[] = {
        {{"ir", 1, 0.5}, 10, 15, 30},                          // the mean of the last two inputs
        {{"ir", 2, 0.5, 0.5}, 10, 12.5, 20},                   // 0.5 (0.5 x + 0.5 x1) + 0.5 x2
        {{"butterworth", 1, 0.5, 0.25}, 7.5, 12.5, 25},        // K1 x + K2 x1
        {{"butterworth", 2, 0.5, 0.5, 0.25}, 7.5, 12.5, 27.5}, // K1 x + K2 x1 - K3 x2
        {{"ir", 3, 0.5}, 10, 20, 40},                          // unknown order: no smoothing
        {{"median", 1, 0.5}, 10, 20, 40},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh history, or the inputs of the case before would enter its first
        // results.
        FilterHistory history;
        EXPECT_EQ(history.filter({10, 10, 10}, c.settings).L, c.first) << c.settings.type << c.settings.order;
        EXPECT_EQ(history.filter({20, 20, 20}, c.settings).a, c.second) << c.settings.type << c.settings.order;
        EXPECT_EQ(history.filter({40, 40, 40}, c.settings).b, c.third) << c.settings.type << c.settings.order;
    }
}

TEST(Alignment, TheWindowIsTheCentreOfTheGrabMovedByTheRoundedOffset) {
    // The margin is (752 - 608) / 2 = 72 on each side, and likewise (572 - 428) / 2 = 72 in
    // height.
    const vorn::Lrect window = colmeas::evaluationWindow({752, 572}, {608, 428}, {752, 572});
    EXPECT_EQ(window, (vorn::Lrect{72, 72, 680, 500}));
    // The margin comes from the first two sizes, 145 / 2 cut to 72, and is then taken off the
    // third: 760 - 72 = 688 and 580 - 72 = 508.
    EXPECT_EQ(colmeas::evaluationWindow({752, 572}, {607, 427}, {760, 580}), (vorn::Lrect{72, 72, 688, 508}));
    // Halves round upward: 2.5 becomes 3 and -1.5 becomes -1. Both edges move by the same amount,
    // so the size is kept.
    EXPECT_EQ(colmeas::shiftedWindow(window, {2.5, -1.5}), (vorn::Lrect{75, 71, 683, 499}));
    EXPECT_EQ(colmeas::shiftedWindow(window, {-0.49, 0.49}), window);
}

TEST(Alignment, AlignedWindowsCombineByTheirMedian) {
    // Red rises by one per column and is shifted by dx, so a window shifted by the same dx sees
    // the same values.
    const auto picture = [](uint8_t level, int32_t dx) {
        vorn::image p(vorn::ImageKind::Bgr, 20, 10);
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 20; ++x)
                p.setPixel(x, y, vorn::rgb(uint8_t(level + x - dx), level, 0));
        return p;
    };
    // Three pictures of a ramp, two of them moved; one of them much brighter.
    const std::vector<colmeas::AlignedPicture> pictures = {
        {picture(10, 0), {2, 2, 12, 8}}, {picture(10, 3), {5, 2, 15, 8}}, {picture(200, 1), {3, 2, 13, 8}}};
    vorn::image combined;
    ASSERT_GE(colmeas::combineAligned(pictures, pictures[0].picture, {2, 2, 12, 8}, combined), 0);
    ASSERT_EQ(combined.size(), (vorn::Lpnt{10, 6}));
    // In column 0 the reds are 10 + 2 = 12, 10 + 5 - 3 = 12 and 200 + 3 - 1 = 202. The median is
    // 12, where a mean would let the bright picture through.
    for (int32_t x = 0; x < 10; ++x)
        EXPECT_EQ(combined.pixel(x, 0), vorn::rgb(uint8_t(12 + x), 10, 0)) << x;
}

} // namespace
