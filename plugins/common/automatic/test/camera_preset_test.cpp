/*
 * Checks the arithmetic behind a camera preset with small worked figures, from web speed and
 * server choice to turned rectangles and clamped axis positions. Two more tests follow helpers
 * that keep state, a walk over positions and a counter of repeated measurements. Inside a test the
 * calls often build on each other, so their order matters.
 */
#include "plugins/common/automatic/camera_preset.hpp"

#include <gtest/gtest.h>

namespace automatic {
namespace {

// The speed argument is a minimum and the acceleration argument a maximum, and a value equal to
// its limit passes. 3499 mm/s is 209.94 m/min and falls short; -501 mm/s² is 1803.6 m/min² in
// size, so braking counts too.
TEST(WebCondition, ConvertsTheDrivesFiguresToMetresPerMinute) {
    // 3500 mm/s is 210 m/min; 500 mm/s² is 1800 m/min².
    EXPECT_TRUE(webCondition({true, 3500, 0}, 210, 10).speedOk);
    EXPECT_FALSE(webCondition({true, 3499, 0}, 210, 10).speedOk);
    EXPECT_FALSE(webCondition({false, 3500, 0}, 210, 10).speedOk);
    EXPECT_TRUE(webCondition({true, 3500, -500}, 210, 1800).accelOk);
    EXPECT_FALSE(webCondition({true, 3500, -501}, 210, 1800).accelOk);
}

// Each name is the end of a range, read with C number prefixes and itself excluded, so 100 already
// belongs to the second server. No end lies above 600 and "junk" offers none, hence index 0.
TEST(PositionServer, TheFirstWhoseRangeEndsAboveThePositionElseTheFirst) {
    const std::vector<std::string> names{"100", "0x100", "01000", "junk"};
    EXPECT_EQ(serverFor(names, 5), 0u);
    EXPECT_EQ(serverFor(names, 100), 1u); // 0x100 is 256
    EXPECT_EQ(serverFor(names, 300), 2u); // 01000 is 512
    EXPECT_EQ(serverFor(names, 600), 0u);
    EXPECT_EQ(serverFor({}, 1), std::nullopt);
}

TEST(StoreToCamera, TurnsTheCentreAndKeepsTheSize) {
    const vorn::Drect stored{10, 20, 50, 40};
    EXPECT_EQ(storeToCamera(stored, 1, 1, 0), stored);
    // The centre x of 30 becomes 100 - 30 = 70 and the half width of 20 is laid around it again,
    // so left stays below right despite the mirroring.
    EXPECT_EQ(storeToCamera(stored, -1, 1, 100), (vorn::Drect{50, 20, 90, 40})); // x = offset - 30
    EXPECT_EQ(storeToCamera(stored, 1, -1, 0), (vorn::Drect{10, -40, 50, -20}));
    EXPECT_EQ(checkAxis(-1.0), AxisFault::None);
    EXPECT_EQ(checkAxis(0.5), AxisFault::Range);
    EXPECT_EQ(checkAxis(std::nullopt), AxisFault::Missing);
    for (int kx : {1, -1})
        for (int ky : {1, -1})
            EXPECT_EQ(cameraToStore(storeToCamera(stored, kx, ky, 100), kx, ky, 100), stored);
    EXPECT_EQ(cameraToStore({50, 20, 90, 40}, -1, 1, 100), stored); // x = offset - machine x
}

TEST(StoreToCamera, TakesEachCamerasSignsFromItsRow) {
    vorn::Mrcrd signs(vorn::Rcrddscr{DirDef::Id, DirDef::Direction});
    signs.append().set(DirDef::Id, "camTop").set(DirDef::Direction, int16_t(-1));
    // This row exists but holds neither 1 nor -1, which is Range; Missing is for a camera without
    // a row.
    signs.append().set(DirDef::Id, "camBot").set(DirDef::Direction, int16_t(2));
    EXPECT_EQ(axisOf(signs, "camTop").sign, -1);
    EXPECT_EQ(axisOf(signs, "camTop").fault, AxisFault::None);
    EXPECT_EQ(axisOf(signs, "camBot").fault, AxisFault::Range);
    EXPECT_EQ(axisOf(signs, "cam3").fault, AxisFault::Missing);
}

TEST(Preset, CentresOnTheRectangleAndZoomsItIntoTheView) {
    const PresetDims dims{"Trav", "Trig", "Zoom", "Iris"};
    // The zoom ratios are 2 and 3. The smaller one wins, since 3 would make the rectangle 150 wide
    // in a view of 100.
    auto preset = buildPreset(dims, {100, 50, 150, 75}, vorn::Dpnt{100, 75}, 405);
    ASSERT_EQ(preset.size(), 4u);
    EXPECT_EQ(preset[0].pos, 125);
    EXPECT_EQ(preset[1].pos, 62.5);
    EXPECT_EQ(preset[2].pos, 2); // min(100 / 50, 75 / 25)
    EXPECT_EQ(preset[3].pos, 405);
    EXPECT_EQ(buildPreset(dims, {0, 0, 10, 10}, std::nullopt, 1)[2].pos, 0);

    EXPECT_EQ(clampToRanges(preset, {{"Trav", 0, 120}, {"Trig", 70, 80}, {"Zoom", 1, 8}, {"Iris", 0, 999}}),
              std::nullopt);
    EXPECT_EQ(preset[0].pos, 120);
    EXPECT_EQ(preset[1].pos, 70);
    // Works on the values clamped above: Trav goes from 120 to 100 before Trig is found to have no
    // range, so a returned name does not mean an unchanged preset.
    EXPECT_EQ(clampToRanges(preset, {{"Trav", 0, 100}}), "Trig");
    EXPECT_EQ(preset[0].pos, 100);
}

TEST(PositionWalk, SkipsEmptySlotsAndWrapsAtTheEnd) {
    PositionWalk walk;
    walk.assign({-1, 7, 3, -1, 9});
    EXPECT_EQ(walk.current(), 7);
    EXPECT_TRUE(walk.next());
    EXPECT_EQ(walk.current(), 3);
    EXPECT_TRUE(walk.next());
    // Stepping past 9 returns false and has already moved back to 7. The index counts kept
    // positions, so 7 has index 0 although it stood in slot 1.
    EXPECT_FALSE(walk.next());
    EXPECT_EQ(walk.current(), 7);
    EXPECT_EQ(walk.index(), 0u);
    walk.assign({-1, -2});
    EXPECT_TRUE(walk.empty());
}

TEST(Repetitions, ABadFirstResultRaisesTheCountOnce) {
    struct Case {
        std::vector<bool> bad; ///< per result
        int measured;          ///< results until the position is done
    };
    // The first bad result leaves three more to measure: bad at once gives 1 + 3 = 4, bad at the
    // third gives 3 + 3 = 6. Later bad ones add nothing.
    const Case cases[] = {
        {{false, false, false}, 3},
        {{true, false, false, false}, 4},
        {{true, true, true, true}, 4},
        {{false, false, true, false, false, false}, 6}, // bad at the last of three: three more
    };
    for (const Case& c : cases) {
        Repetitions r;
        r.start(3, 3);
        int measured = 0;
        for (bool bad : c.bad) {
            ++measured;
            if (!r.result(bad))
                break;
        }
        EXPECT_EQ(measured, c.measured);
        EXPECT_EQ(r.remaining(), 3) << "ready for the next position";
    }

    // New counts in the middle of a position start its count again, but a bad result raises it only once.
    Repetitions r;
    r.start(3, 3);
    EXPECT_TRUE(r.result(true));
    r.update(2, 5);
    EXPECT_EQ(r.remaining(), 2);
    // The bad result before the update has used up the raise, so this one simply counts as the
    // first of two.
    EXPECT_TRUE(r.result(true));
    EXPECT_FALSE(r.result(false));
    EXPECT_EQ(r.remaining(), 2);
}

} // namespace
} // namespace automatic
