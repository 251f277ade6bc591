/*
 * Pins the figures shown for measured fields: colours and the alarm number from ΔE and tolerance,
 * the differences from the nominal colour, and the history behind the trend. The first three tests
 * call free functions that get all their input as arguments, so they need no set-up. The last two
 * fill a FieldHistory of their own through add() and read it back by window, by row, by age and as
 * text.
 */
#include "plugins/colmeas_plugin/results/field_history.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using colmeas::FieldHistory;
using colmeas::SheetColour;

// A limit itself belongs to the lower colour. With a tolerance of 2.0, 1.5 is exactly three
// quarters and stays Non, and 2.0 equals the tolerance and is still Yellow.
TEST(ResultFigures, FieldsTurnYellowAboveThreeQuartersAndRedAboveTheirTolerance) {
    struct Case {
        double dE;
        SheetColour colour;
    };
    for (const Case& c :
         {Case{1.5, SheetColour::Non}, {1.6, SheetColour::Yellow}, {2.0, SheetColour::Yellow}, {2.1, SheetColour::Red}})
        EXPECT_EQ(colmeas::fieldColour(true, c.dE, 2.0), c.colour) << c.dE;
    // With false as the first argument the colour is Non, even for a ΔE of 5.0 against a tolerance
    // of 2.0.
    EXPECT_EQ(colmeas::fieldColour(false, 5.0, 2.0), SheetColour::Non);
    EXPECT_STREQ(colmeas::sheetColourText(SheetColour::Yellow), "YELLOW");

    using V = std::vector<SheetColour>;
    EXPECT_EQ(colmeas::referenceColour(V{SheetColour::Non, SheetColour::Yellow, SheetColour::Red}, false),
              SheetColour::Red);
    EXPECT_EQ(colmeas::referenceColour(V{SheetColour::Non, SheetColour::Yellow}, false), SheetColour::Yellow);
    // Green exists only for a reference whose fields are all Non; true as the last argument
    // overrides even a Red field.
    EXPECT_EQ(colmeas::referenceColour(V{SheetColour::Non}, false), SheetColour::Green);
    EXPECT_EQ(colmeas::referenceColour(V{SheetColour::Red}, true), SheetColour::Non);
}

TEST(ResultFigures, TheAlarmNumberIsTheWorstFieldAndMarksAChangedInspectValue) {
    EXPECT_EQ(colmeas::alarmNumber({{1.5, 2.0}}, false), 1.0);
    EXPECT_EQ(colmeas::alarmNumber({{1.5, 2.0}, {1.6, 2.0}}, false), 2.0);
    EXPECT_EQ(colmeas::alarmNumber({{1.6, 2.0}, {2.1, 2.0}, {0.1, 2.0}}, false), 3.0);
    // The changed value adds 0.1 to the number of the worst field, 3 + 0.1 here. Without any field
    // the result stays 0.0, with no 0.1 added.
    EXPECT_DOUBLE_EQ(colmeas::alarmNumber({{2.1, 2.0}}, true), 3.1);
    EXPECT_DOUBLE_EQ(colmeas::alarmNumber({{0.0, 2.0}}, true), 1.1);
    EXPECT_EQ(colmeas::alarmNumber({}, true), 0.0);
}

TEST(ResultFigures, DifferencesFromTheNominalColourWithASignedHue) {
    // The actual colour turned counter-clockwise from the nominal one: ΔH positive; the other way negative.
    colmeas::ResultValues v{.actL = 51, .actA = 0, .actB = 20, .nomL = 50, .nomA = 20, .nomB = 0, .nomAOrg = 20};
    // ΔE is an input to fieldDeltas. ΔH² is what remains of it: 801 - 1 (ΔL²) - 0 (ΔC², both
    // chromas being 20) = 800.
    v.dE = std::sqrt(1 + 400 + 400.0);
    colmeas::FieldDeltas d = colmeas::fieldDeltas(v);
    EXPECT_DOUBLE_EQ(d.dL, 1);
    EXPECT_DOUBLE_EQ(d.da, -20);
    EXPECT_DOUBLE_EQ(d.db, 20);
    EXPECT_NEAR(d.dC, 0, 1e-12);
    EXPECT_NEAR(d.dH, std::sqrt(800.0), 1e-9);
    v.actB = -20;
    EXPECT_NEAR(colmeas::fieldDeltas(v).dH, -std::sqrt(800.0), 1e-9);
    // A stored a* of 25 for a reference of a* 20: the chromas are taken about the reference's own colour.
    v = {.actL = 50, .actA = 26, .actB = 0, .nomL = 50, .nomA = 25, .nomB = 0, .nomAOrg = 20, .nomBOrg = 0, .dE = 1.0};
    d = colmeas::fieldDeltas(v);
    // The difference from the stored a* is put on the reference's own: 20 + (26 - 25) = 21.
    EXPECT_NEAR(d.actualC, 21, 1e-12);
    EXPECT_NEAR(d.nominalC, 20, 1e-12);
    EXPECT_NEAR(d.dH, 0, 1e-6) << "ΔE² at ΔL² + ΔC²";
    // 0.81 - 1 = -0.19 has no real root, so the root of its absolute value is expected; the sign
    // is left open.
    v.dE = 0.9; // rounding: ΔE² below ΔC²
    EXPECT_NEAR(std::abs(colmeas::fieldDeltas(v).dH), std::sqrt(0.19), 1e-9);
}

TEST(ResultFigures, TheHistoryKeepsFiveHundredAndTheTrendShowsTheNewestLast) {
    FieldHistory history;
    // An empty history still gives the count and the point passed in. Values are in thousandths
    // and cut off, not rounded: 12.3456 becomes 12345.
    EXPECT_EQ(history.historyData(12.3456, -1.5), "0,12345,-1500");
    for (int i = 1; i <= 250; ++i)
        history.add({.dE = double(i), .da = 0.001 * i, .meter = double(10 * i)});
    // The window is half open: indices 150 to 249 are the newest hundred, and index 150 holds 151
    // because the values start at 1.
    EXPECT_EQ(history.window(100), (std::pair<int32_t, int32_t>{150, 250}));
    const auto rows = history.rows(150, 250);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 100u);
    EXPECT_EQ(rows->front().dE, 151);
    EXPECT_EQ(rows->back().dE, 250);
    EXPECT_EQ(rows->back().meter, 2500);
    EXPECT_FALSE(history.rows(250, 250));
    EXPECT_FALSE(history.rows(0, 1001));

    for (int i = 251; i <= 501; ++i)
        history.add({.dE = double(i)});
    // The count goes on past the 500 kept values. at() counts back from the newest, so at(0) would
    // be 501 and at(499) is 2.
    EXPECT_EQ(history.count(), 501);
    EXPECT_EQ(history.at(499).dE, 2) << "the oldest dropped";
    EXPECT_EQ(history.at(500).dE, 0);
    const auto beyond = history.rows(0, 600);
    ASSERT_TRUE(beyond);
    EXPECT_EQ(beyond->front().dE, 0) << "rows beyond the kept values are zeros";
    EXPECT_EQ(beyond->back().dE, 501);
}

TEST(ResultFigures, HistoryDataHoldsTheCountAndTheNewestHundredPoints) {
    FieldHistory history;
    for (int i = 0; i < 120; ++i)
        history.add({.da = 0.5, .db = -0.25});
    const vorn::Str text = history.historyData(10, 20);
    // The arguments are added to each deviation: 10 + 0.5 gives 10500 and 20 - 0.25 gives 19750.
    EXPECT_EQ(text.substr(0, 16), "120,10500,19750,");
    // The count and 100 pairs are 201 numbers, hence 200 commas, although 120 points were added.
    EXPECT_EQ(std::count(text.begin(), text.end(), ','), 200);
}

} // namespace
