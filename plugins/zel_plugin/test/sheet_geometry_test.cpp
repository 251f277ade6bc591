/*
 * Tests the arithmetic that turns a rectangle from the drawing sheet into the stored one and
 * repeats a stored one as a pattern. Tables of cases go through one function at a time, and the
 * case's text names the row that failed. The origin is the middle of the 200 by 100 format, so x
 * ends at -100 and 100 and y at -50 and 50. Mask and anchor results are in stored coordinates,
 * which a mirrored direction negates.
 */
#include "plugins/zel_plugin/editors/sheet_geometry.hpp"

#include "platform/vorn/values/text.hpp"

#include <gmock/gmock.h>

namespace {

using namespace sheet;
using testing::ElementsAre;

constexpr Dpnt format{200, 100};
constexpr Direction straight{1, 1};
constexpr Direction mirrored{-1, -1};

struct Case {
    const char* what;
    Drect given;
    Drect expected;
    Direction direction = straight;
};

vorn::Mstr places(const Drect& master, const Pattern& pattern) {
    vorn::Mstr texts;
    for (const Repeat& place : repeats(master, pattern, format))
        texts.push_back(fmt::format("{},{} {}", place.column, place.row, vorn::toText(place.rect)));
    return texts;
}

// 40 is the side aimed at. A shorter side grows by half of the shortfall before and a quarter
// after: 0 to 24 lacks 16 and becomes -8 to 28. Only x is cut at the edges.
TEST(SheetGeometry, ADrawnMaskIsWidenedAndCutAtTheWebsEdges) {
    const Case cases[] = {
        {"corners in any order", {60, 45, 10, -5}, {10, -5, 60, 45}},
        {"gains three quarters of the shortfall", {0, 0, 24, 8}, {-8, -16, 28, 16}},
        {"a click comes out inverted", {0, 0, 0, 0}, {20, 20, -10, -10}},
        {"only x is cut", {-120, -80, 130, 80}, {-100, -80, 100, 80}},
        {"mirrored last", {70, 0, 130, 40}, {-70, 0, -100, -40}, mirrored},
    };
    for (const Case& c : cases)
        EXPECT_EQ(drawMask(c.given, c.direction, format, 40), c.expected) << c.what;
    for (const char* text : {"", "1:2:3", "0:0:inf:5", "nan:0:1:1"})
        EXPECT_EQ(parseRect(text), Drect{}) << text;
}

// A drag that keeps the stored size is a move and is pushed back whole, 90 to 120 becoming 70 to
// 100; with another size it is cut. In y a mask wholly past an end wraps by 100, so 60 to 80
// becomes -40 to -20.
TEST(SheetGeometry, ADraggedMaskStaysOnTheWebAndWrapsAlongIt) {
    const Drect stored{0, 0, 30, 20};
    const Case cases[] = {
        {"moved over the right edge", {90, 0, 120, 20}, {70, 0, 100, 20}},
        {"moved over the left edge", {-110, 0, -80, 20}, {-100, 0, -70, 20}},
        {"moved wholly off", {110, 0, 140, 20}, {100, 0, 70, 20}},
        {"moved off, mirrored", {90, 0, 120, 20}, {-70, 0, -100, -20}, mirrored},
        {"resized over the edge", {90, 0, 130, 20}, {90, 0, 100, 20}},
        {"sides below 4 stay", {10, 5, 13.9, 8.9}, stored},
        {"sides of 4 do not", {10, 5, 14, 9}, {10, 5, 14, 9}},
        {"across the format's end", {0, 40, 30, 60}, {0, 40, 30, 60}},
        {"past its end", {0, 60, 30, 80}, {0, -40, 30, -20}},
        {"before its start", {0, -80, 30, -60}, {0, 20, 30, 40}},
        {"longer than the format", {0, -60, 30, 60}, {0, -50, 30, 50}},
        {"the same, mirrored", {-30, -60, 0, 60}, {30, 50, 0, -50}, mirrored},
        {"not a number", {0, 0, NAN, 20}, stored},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dragMask(stored, c.given, c.direction, format), c.expected) << c.what;
}

// Truncation follows each step: 0.9 to 10.9 gives 0 to 10, which lacks 10 of the minimum 20, so
// the end becomes 12.5 and then 12. A side of 61 shrinks to the maximum of 40 around 30, its
// truncated centre.
TEST(SheetGeometry, AnAnchorIsDrawnInWholeUnitsWithinItsLimits) {
    const Case cases[] = {
        {"truncated after each step", {0.9, 0, 10.9, 30}, {-5, 0, 12, 30}},
        {"pushed onto the web", {90, -30.7, 120, 0}, {70, -30, 100, 0}},
        {"too large shrinks around its centre", {0, -30, 61, 40}, {10, -20, 50, 30}},
        {"the same, mirrored", {0, -30, 61, 40}, {-10, 20, -50, -30}, mirrored},
    };
    for (const Case& c : cases)
        EXPECT_EQ(drawAnchor(c.given, c.direction, format, {20, 20}, {40, 50}), c.expected) << c.what;

    // A move takes only the centre from the drag and keeps the stored size: 20 to 41 has the
    // centre 30.5, truncated to 30, which gives 15 to 45.
    const Drect stored{0, 0, 30, 10};
    EXPECT_EQ(moveAnchor(stored, {20, -41, 41, -20}, straight, format, {1, 1}), (Drect{15, -35, 45, -25}));
    EXPECT_EQ(moveAnchor(stored, {-100, 0, -96, 4}, mirrored, format, {1, 1}), (Drect{70, -7, 100, 3}));
}

TEST(SheetGeometry, ADraggedAnchorKeepsItsFractionsAndItsMaximum) {
    const Drect stored{0, 0, 30, 20};
    const Case cases[] = {
        {"sides of 2", {0.5, 0.5, 2.5, 2.5}, {0.5, 0.5, 2.5, 2.5}},
        {"sides below 2 stay", {5, 5, 6.9, 6.9}, stored},
        {"too wide", {0, 5, 41, 10}, stored},
        {"too long", {5, 0, 10, 51}, stored},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dragAnchor(stored, c.given, c.direction, format, {40, 50}), c.expected) << c.what;

    // A stored anchor beyond the maximum is cut down even where the drag leaves it alone.
    EXPECT_EQ(dragAnchor({0, 0, 60, 60}, {}, straight, format, {40, 50}), (Drect{20, 0, 60, 50}));
    // In x the side nearer the middle gives way: -70 stays and -10 moves to -30, as 60 stayed and
    // 0 moved to 20 above.
    EXPECT_EQ(dragAnchor({-70, 60, -10, 0}, {}, straight, format, {40, 50}).x1, -30);
}

// The pitch runs from start to start. With 60 the second copy to the left would begin at -130, so
// it goes to 50 on the right; columns that fit on neither side are left out.
TEST(SheetGeometry, PatternColumnsGoLeftWhileTheyFitAndThenRight) {
    const Drect master{-10, 0, 10, 20};
    EXPECT_THAT(places(master, {{1, 1}, {40, 40}}), ElementsAre());
    EXPECT_THAT(places(master, {{3, 1}, {40, 0}}), ElementsAre("1,0 -50:0:-30:20", "2,0 -90:0:-70:20"));
    EXPECT_THAT(places(master, {{9, 1}, {60, 0}}), ElementsAre("1,0 -70:0:-50:20", "2,0 50:0:70:20"));
    EXPECT_THAT(places(master, {{3, 1}, {0, 0}}), ElementsAre());
}

// Rows step towards smaller y and wrap by 100: -20 less 40 is -60, which becomes 40. Three rows of
// 40 would need 120, so the third has no room.
TEST(SheetGeometry, PatternRowsWrapAroundTheFormat) {
    const Drect master{0, -20, 10, -10};
    EXPECT_THAT(places(master, {{2, 2}, {50, 50}}),
                ElementsAre("0,1 0:30:10:40", "1,0 -50:-20:-40:-10", "1,1 -50:30:-40:40"));
    EXPECT_THAT(places(master, {{1, 3}, {0, 40}}), ElementsAre("0,1 0:40:10:50", "0,2 0:40:10:50"))
        << "a row without room repeats the one before";

    // 11 times 100 / 11 is a little more than 100.
    const auto rows = repeats(master, {{1, 11}, {0, format.y / 11}}, format);
    // The last row must get its own place in spite of the rounding, at about -10.9. Repeating the
    // row before would put it at about -1.8.
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_NEAR(rows.back().rect.y0, master.y0 + format.y / 11, 1e-9);
}

} // namespace
