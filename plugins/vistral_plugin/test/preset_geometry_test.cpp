/*
 * Checks the arithmetic that turns rectangles into camera targets and back, and that converts
 * between machine and product coordinates. The functions are free of state and take their limits
 * and directions as record lists, so the tests pass literal values and compare results.
 */
#include "plugins/vistral_plugin/presets/preset_geometry.hpp"
#include "plugins/vistral_plugin/presets/product_frame.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using vorn::Drect;

// A range list with one row, for the item "axis"; any other name is one without a range.
vorn::Mrcrd ranges(double min, double max) {
    vorn::Mrcrd rows(ipreset::rdfRangeDef());
    rows.append().set(ipreset::RangeDef::Dim, "axis").set(ipreset::RangeDef::Min, min).set(ipreset::RangeDef::Max, max);
    return rows;
}

TEST(PresetGeometry, TheZoomFitsTheRectangleIntoTheView) {
    struct Case {
        Drect rect;
        double zoom;
    };
    // The zoom is the smaller of view width over width and view height over height: for 200 x 80
    // that is min(100 / 200, 80 / 80) = 0.5, for 40 x 40 min(2.5, 2) = 2. A rectangle without
    // extent would divide by zero and gives 1.
    for (const auto [rect, zoom] : {Case{{0, 0, 200, 80}, 0.5},     // twice the view's width
                                    Case{{0, 0, 40, 40}, 2},        // the height limits
                                    Case{{10, 10, 10, 10}, 1.0},    // nothing to fit
                                    Case{{-10, 390, -50, 350}, 2}}) // corners in any order
        EXPECT_DOUBLE_EQ(fitRect(rect, {100, 80}).zoom, zoom);
    const AxisTargets centre = fitRect({-50, 350, -10, 390}, {100, 80});
    EXPECT_DOUBLE_EQ(centre.traverse, -30);
    EXPECT_DOUBLE_EQ(centre.webDirection, 370);
    // At zoom 2 the view of 100 x 80 covers 50 x 40, so around (80, 30) it runs from 55 to 105 and
    // from 10 to 50.
    const Drect shown = viewedRect(80, 30, 2, {100, 80});
    EXPECT_EQ(shown, (Drect{55, 10, 105, 50}));
}

TEST(PresetGeometry, TargetsAreClampedOrWrappedIntoTheirRange) {
    EXPECT_DOUBLE_EQ(*clipToRange(ranges(0, 500), "axis", -30), 0);
    EXPECT_DOUBLE_EQ(*clipToRange(ranges(0, 500), "axis", 600), 500);
    EXPECT_DOUBLE_EQ(*wrapIntoRange(ranges(0, 360), "axis", 370), 10);
    EXPECT_DOUBLE_EQ(*wrapIntoRange(ranges(0, 360), "axis", -10), 350);
    // An item without a range gives an empty result, so a caller must test it before
    // dereferencing.
    EXPECT_FALSE(clipToRange(ranges(0, 1), "other", 0.5));
    // A range of one value gives that value, never NaN.
    for (const double value : {-5.0, 3.0, 7.0}) {
        EXPECT_DOUBLE_EQ(*wrapIntoRange(ranges(3, 3), "axis", value), 3);
        EXPECT_DOUBLE_EQ(*clipToRange(ranges(3, 3), "axis", value), 3);
    }
}

TEST(ProductFrame, MachineAndProductRectanglesConvertBothWays) {
    const Drect machine{90, 10, 130, 30};
    // Direction -1 mirrors x about the offset: 100 - 90 = 10 and 100 - 130 = -30, put back in
    // ascending order as -30 to 10. With direction 1, y stays as it is.
    const Drect product = machineToProduct(machine, -1, 1, 100);
    EXPECT_EQ(product, (Drect{-30, 10, 10, 30}));
    EXPECT_EQ(productToMachine(product, -1, 1, 100), machine);
    EXPECT_EQ(productToMachine({10, 20, 30, 60}, -1, 1, 50), (Drect{20, 20, 40, 60}));
}

TEST(ProductFrame, ADirectionIsAPlusOrMinusOneOfItsItem) {
    vorn::Mrcrd directions({DirDef::Id, DirDef::Direction});
    directions.append().set(DirDef::Id, "cam1").set(DirDef::Direction, -1);
    directions.append().set(DirDef::Id, "cam2").set(DirDef::Direction, 2);
    EXPECT_EQ(directionOf(directions, "cam1").sign, -1);
    EXPECT_EQ(directionOf(directions, "cam2").fault, Direction::Fault::range);
    EXPECT_EQ(directionOf(directions, "cam3").fault, Direction::Fault::missing);
    // The sign is a usable 1 even for a missing item, so the fault has to be checked to tell it
    // from a real direction.
    EXPECT_EQ(directionOf(directions, "cam3").sign, 1);
}

} // namespace
