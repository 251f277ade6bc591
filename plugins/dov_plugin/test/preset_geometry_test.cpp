/*
 * Checks the arithmetic between stored camera rectangles and tool positions, and the lookups that
 * feed it. A rectangle is converted by the direction of each axis and a traverse offset, and a
 * preset is converted back into the rectangle that it shows. The lookups find directions, view
 * sizes and the position data server in records or names, and the tests also pin down what they
 * give when nothing matches.
 */
#include "plugins/dov_plugin/auto/preset_geometry.hpp"

#include <gtest/gtest.h>

namespace {

using namespace dovgeometry;
using vorn::Dpnt;
using vorn::Drect;

TEST(PresetGeometry, ACameraRectangleBecomesTheToolRectangleAroundItsConvertedCentre) {
    struct Case {
        Directions directions;
        Drect tool;
    };
    const Drect store{10, 20, 30, 60};
    // The centre is (20, 40). Direction 1 gives x 100 + 20 = 120, direction -1 gives 100 - 20 =
    // 80, and the offset does not touch y. Direction 0 counts as plus, so a camera without a
    // direction record still converts.
    for (const Case c : {Case{{1, 1}, {110, 20, 130, 60}}, Case{{-1, 1}, {70, 20, 90, 60}},
                         Case{{0, 0}, {110, 20, 130, 60}}, Case{{1, -1}, {110, -60, 130, -20}}}) {
        EXPECT_EQ(storeToTool(store, c.directions, 100), c.tool) << c.directions.x << " " << c.directions.y;
        const Dpnt centre{(c.tool.x0 + c.tool.x1) / 2, (c.tool.y0 + c.tool.y1) / 2};
        EXPECT_EQ(toolToStore(centre, c.directions, 100), (Dpnt{20, 40}));
    }
    EXPECT_DOUBLE_EQ(zoomFor({40, 20}, {110, 20, 130, 60}), 0.5);
}

TEST(PresetGeometry, ThePresetShowsTheSheetAroundItsClippedPlace) {
    const Directions plus{1, 1};
    EXPECT_EQ(resultRect({120, 40}, 0.5, plus, 100, {40, 20}, 1.0), (Drect{-20, 20, 60, 60}));
    // Centred at x 150 the traverse is 250, which a range of 0 to 200 clips.
    const double traverse = clipToRange(storeToTool(Dpnt{150, 40}, plus, 100).x, 0, 200);
    EXPECT_DOUBLE_EQ(traverse, 200);
    EXPECT_EQ(resultRect({traverse, 40}, 0.5, plus, 100, {40, 20}, 1.0), (Drect{60, 20, 140, 60}));
    // A zoom clipped to 0 counts as 0.1; a half of the field of view makes a rectangle half as large.
    EXPECT_EQ(resultRect({100, 0}, 0, plus, 100, {4, 2}, 1.0), (Drect{-20, -10, 20, 10}));
    EXPECT_EQ(resultRect({100, 0}, 1, plus, 100, {40, 20}, 0.5), (Drect{-10, -5, 10, 5}));
    // When the limits are the wrong way round, the upper one wins.
    EXPECT_DOUBLE_EQ(clipToRange(5, 10, 3), 3);
    EXPECT_DOUBLE_EQ(clipToRange(-1, 0, 200), 0);
}

TEST(PresetGeometry, ThePositionDataComeFromTheFirstServerNumberedAboveTheKey) {
    const vorn::Str names[] = {"100", "0xc8", "x"};
    // "0xc8" is read as hexadecimal 200, the first number above 150. For 250 no server is numbered
    // higher, and the first one is taken.
    EXPECT_EQ(positionDataChannel(names, 150), 1u);
    EXPECT_EQ(positionDataChannel(names, 250), 0u);
    EXPECT_EQ(positionDataChannel(names, 50), 0u);
    // A leading zero makes the number octal, and text that is no number counts as 0.
    EXPECT_EQ(channelNumber("010"), 8);
    EXPECT_EQ(channelNumber("x"), 0);
    EXPECT_FALSE(positionDataChannel({}, 1));
}

TEST(PresetGeometry, DirectionsAndViewSizesComeFromTheCamerasRecords) {
    vorn::Mrcrd kx(vorn::Rcrddscr{DirDef::Id, DirDef::Direction});
    kx.append().set(DirDef::Id, "cam1").set(DirDef::Direction, int16_t(-1));
    vorn::Mrcrd ky(vorn::Rcrddscr{DirDef::Id, DirDef::Direction});
    // There is no y record, so that direction is 0.
    const Directions found = directionsOf(kx, ky, "cam1");
    EXPECT_EQ(std::make_pair(found.x, found.y), std::make_pair(int16_t(-1), int16_t(0)));
    EXPECT_EQ(directionOf(kx, "cam2"), 0);
    vorn::Mrcrd views(vorn::Rcrddscr{ViewSizeDef::Id, ViewSizeDef::ViewSize, ViewSizeDef::CamChipSize});
    views.append().set(ViewSizeDef::Id, "cam1").set(ViewSizeDef::ViewSize, Dpnt{40, 20});
    EXPECT_EQ(viewSizeOf(views, "cam1"), (Dpnt{40, 20}));
    EXPECT_FALSE(viewSizeOf(views, "cam2"));
}

} // namespace
