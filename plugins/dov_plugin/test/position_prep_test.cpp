/*
 * Checks the steps that prepare a position's camera records and turn them into preset lists:
 * noise, drift, iris choice, preset values and clipping. The tests build small record lists with
 * the two helpers, pass them to a function and compare the records afterwards, since noise, drift,
 * iris and clipping change the list they are given. No test shares state with another. Expected
 * numbers are chosen so that each rule gives a different result from its neighbour, such as a
 * value exactly on a threshold beside one just above it.
 */
#include "plugins/dov_plugin/auto/position_prep.hpp"

#include <gtest/gtest.h>

namespace {

using namespace dovgeometry;
using vorn::Drect;
using vorn::Mrcrd;

// Every row gets the iris 0.25, so a test can tell an iris that was left alone from one that was
// set. The focus stays unset until a test needs it.
Mrcrd cameras(std::initializer_list<std::pair<const char*, Drect>> rows) {
    Mrcrd list(vorn::Rcrddscr{CameraDef::SrcKey, CameraDef::CamRect, CameraDef::Iris, CameraDef::Focus});
    for (const auto& [key, rect] : rows)
        list.append().set(CameraDef::SrcKey, key).set(CameraDef::CamRect, rect).set(CameraDef::Iris, 0.25);
    return list;
}

Mrcrd flashes(std::initializer_list<std::tuple<const char*, const char*, double>> rows) {
    Mrcrd list(vorn::Rcrddscr{FlashDef::SrcKey, FlashDef::Name, FlashDef::Intensity});
    for (const auto& [key, name, intensity] : rows)
        list.append().set(FlashDef::SrcKey, key).set(FlashDef::Name, name).set(FlashDef::Intensity, intensity);
    return list;
}

TEST(PositionPrep, NoiseAboveItsThresholdMovesEachCentreWithinTheAmplitudeAndKeepsTheSize) {
    const Drect rect{10, 20, 30, 60};
    NoiseSource source(7);
    Mrcrd quiet = cameras({{"A", rect}});
    // An amplitude of exactly 0.1 still counts as no noise, so the rectangle must come back
    // unchanged to the last bit.
    addNoise(quiet, 0.1, 0.1, source);
    EXPECT_EQ(quiet.get(0, CameraDef::CamRect), rect);

    Mrcrd noisy = cameras({});
    for (int i = 0; i < 200; ++i)
        noisy.append().set(CameraDef::CamRect, rect);
    // 0.11 is just above the threshold. With 200 rows it is practically certain that one of them
    // moves, while the y amplitude of 0 must leave y exactly equal.
    addNoise(noisy, 0.11, 0.0, source);
    bool moved = false;
    for (size_t row = 0; row < noisy.size(); ++row) {
        const Drect r = noisy.get(row, CameraDef::CamRect);
        EXPECT_NEAR(r.x0, 10, 0.11);
        EXPECT_DOUBLE_EQ(r.x1 - r.x0, 20);
        EXPECT_EQ(r.y0, 20);
        EXPECT_EQ(r.y1, 60);
        moved = moved || r.x0 != 10;
    }
    EXPECT_TRUE(moved);

    Mrcrd both = cameras({{"A", rect}});
    bool movedY = false;
    // The noise adds up on the same record, so the loop stops at the first move in y. The height
    // of 40 must survive each pass.
    for (int i = 0; i < 20 && !movedY; ++i) {
        addNoise(both, 0.0, 25.0, source);
        const Drect r = both.get(0, CameraDef::CamRect);
        EXPECT_EQ(r.x0, 10);
        EXPECT_DOUBLE_EQ(r.y1 - r.y0, 40);
        movedY = r.y0 != 20;
    }
    EXPECT_TRUE(movedY);
}

TEST(PositionPrep, EachPreparedPositionDriftsOneUnitFurtherThanTheLast) {
    Mrcrd first = cameras({{"A", {10, 20, 30, 60}}, {"B", {0, 0, 4, 4}}});
    // Copied before the first drift, so both lists start from the same rectangles and differ only
    // by the offset.
    Mrcrd second = first;
    double offset = 0;
    addDrift(first, offset);
    EXPECT_EQ(first.get(0, CameraDef::CamRect), (Drect{10, 20, 30, 60}));
    EXPECT_EQ(offset, 1.0);
    // The offset is applied first and raised afterwards: the first list moved by 0 and left 1, so
    // this one moves by 1 and leaves 2. All cameras of a list move by the same amount.
    addDrift(second, offset);
    EXPECT_EQ(second.get(0, CameraDef::CamRect), (Drect{11, 21, 31, 61}));
    EXPECT_EQ(second.get(1, CameraDef::CamRect), (Drect{1, 1, 5, 5}));
    EXPECT_EQ(offset, 2.0);
}

TEST(PositionPrep, TheIrisComesFromTheKeyOfTheLitFlashesElseFromThePlainKey) {
    // A flash counts as lit only above 0.5: "top" with exactly 0.5 is left out of the key, "side"
    // with 0.51 is in it.
    const Mrcrd lights = flashes({{"A", "top", 0.5}, {"B", "uv", 1.0}, {"A", "side", 0.51}, {"A", "uv", 1.0}});
    EXPECT_EQ(irisKey(lights, "A"), "A!side!uv");
    EXPECT_EQ(irisKey(lights, "C"), "C");

    Mrcrd stored(vorn::Rcrddscr{DovCameraDef::CamId, DovCameraDef::Iris});
    stored.append().set(DovCameraDef::CamId, "A").set(DovCameraDef::Iris, 0.4);
    stored.append().set(DovCameraDef::CamId, "A!side!uv").set(DovCameraDef::Iris, 0.7);
    stored.append().set(DovCameraDef::CamId, "B").set(DovCameraDef::Iris, 0.6);
    Mrcrd list = cameras({{"A", {}}, {"B", {}}, {"C", {}}});
    // "A" takes 0.7 from its flash key although a plain "A" with 0.4 is stored too. "C" has no
    // stored iris under any key, so it reports none and keeps its 0.25.
    EXPECT_EQ(setIris(list, lights, stored),
              (std::vector<IrisChoice>{{"A", "A!side!uv", 0.7}, {"B", "B", 0.6}, {"C", std::nullopt, 0.25}}));
    EXPECT_EQ(list.get(0, CameraDef::Iris), 0.7);
    EXPECT_EQ(list.get(1, CameraDef::Iris), 0.6); // "B!uv" is not stored
    EXPECT_EQ(list.get(2, CameraDef::Iris), 0.25);
}

TEST(PositionPrep, ThePresetListsHoldTheFiveDimensionsAndTheCamerasFlashesInOrder) {
    Mrcrd list = cameras({{"B", {0, 0, 1, 1}}, {"A", {110, 20, 130, 60}}});
    list.set(1, CameraDef::Focus, 3.5);
    Mrcrd views(vorn::Rcrddscr{ViewSizeDef::Id, ViewSizeDef::ViewSize, ViewSizeDef::CamChipSize});
    views.append().set(ViewSizeDef::Id, "A").set(ViewSizeDef::ViewSize, vorn::Dpnt{40, 20});
    const PresetDims dims{"Trav", "Trig", "Zoom", "Iris", "Focus"};

    const Mrcrd positions = presetPositions(list, "A", dims, views);
    ASSERT_EQ(positions.size(), 5u);
    // The traverse and trigger are the centre of A's rectangle, (110 + 130) / 2 = 120 and (20 +
    // 60) / 2 = 40. The zoom is the view height 20 over the rectangle height 40; the width would
    // allow 40 / 20 = 2.
    const std::pair<const char*, double> expected[] = {
        {"Trav", 120}, {"Trig", 40}, {"Zoom", 0.5}, {"Iris", 0.25}, {"Focus", 3.5}};
    for (size_t row = 0; row < 5; ++row) {
        EXPECT_EQ(positions.get(row, Preset::Dim), expected[row].first);
        EXPECT_DOUBLE_EQ(positions.get(row, Preset::Pos), expected[row].second) << expected[row].first;
    }
    EXPECT_EQ(presetPositions(list, "B", dims, views).get(2, Preset::Pos), 0.0); // no field of view
    EXPECT_TRUE(presetPositions(list, "C", dims, views).empty());

    // Unlike the iris key, this list has no threshold: the flash with 0.2 is kept, and only B's
    // flash is dropped.
    const Mrcrd lit = presetFlashes(flashes({{"A", "top", 0.2}, {"B", "uv", 1.0}, {"A", "side", 0.8}}), "A");
    ASSERT_EQ(lit.size(), 2u);
    EXPECT_EQ(lit.get(0, Preset::Dim), "top");
    EXPECT_EQ(lit.get(0, Preset::Pos), 0.2);
    EXPECT_EQ(lit.get(1, Preset::Dim), "side");
    EXPECT_EQ(lit.get(1, Preset::Pos), 0.8);
}

TEST(PositionPrep, ClippedPresetsGiveTheResultRectangleAndUnrangedOnesAreKept) {
    const PresetDims dims{"Trav", "Trig", "Zoom", "Iris", "Focus"};
    Mrcrd presets(ipreset::rdfPresetDef());
    for (const auto& [dim, pos] : {std::pair{"Trav", 250.0}, {"Trig", 40.0}, {"Zoom", 0.5}, {"Focus", 7.0}})
        presets.append().set(Preset::Dim, dim).set(Preset::Pos, pos);
    Mrcrd ranges(vorn::Rcrddscr{Range::Dim, Range::Min, Range::Max});
    for (const auto& [dim, min, max] : {std::tuple{"Trav", 0.0, 200.0}, {"Trig", 50.0, 60.0}, {"Zoom", 0.0, 1.0}})
        ranges.append().set(Range::Dim, dim).set(Range::Min, min).set(Range::Max, max);

    // The result names the dimensions that have no range. Traverse 250 falls to 200, trigger 40
    // rises to 50, and the focus keeps its 7.
    EXPECT_EQ(clipToRanges(presets, ranges), (std::vector<vorn::Str>{"Focus"}));
    const double clipped[] = {200, 50, 0.5, 7};
    for (size_t row = 0; row < 4; ++row)
        EXPECT_EQ(presets.get(row, Preset::Pos), clipped[row]) << row;
    // The centre is x 200 - 100 = 100 and y 50, and the size is 40 / 0.5 by 20 / 0.5, so x runs
    // from 60 to 140 and y from 30 to 70.
    EXPECT_EQ(presetResultRect(presets, dims, {1, 1}, 100, {40, 20}, 1.0), (Drect{60, 30, 140, 70}));

    // Without a zoom the rectangle is the field of view itself, around the sheet origin without a place.
    Mrcrd none(ipreset::rdfPresetDef());
    EXPECT_EQ(presetResultRect(none, dims, {1, 1}, 0, {40, 20}, 1.0), (Drect{-20, -10, 20, 10}));
}

} // namespace
