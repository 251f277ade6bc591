/*
 * Applies the preset arithmetic to record rows: camera rectangles are turned with signs looked up
 * by camera, and preset positions are clamped into the ranges of their devices. Both calls change
 * the records in place and report what they could not handle, so the tests check the rows as well
 * as the result.
 */
#include "ifaces/vistral_ifc/iposdata.hpp"
#include "ifaces/vistral_ifc/ipreset.hpp"
#include "plugins/common/automatic/preset_rows.hpp"

#include <gtest/gtest.h>

namespace automatic {
namespace {

namespace Camera = iposdata::VlCamera;
namespace Preset = ipreset::PresetDef;
namespace Range = ipreset::RangeDef;

TEST(PresetRows, ACameraWithoutSignsKeepsItsRectangleAndIsNamed) {
    vorn::Mrcrd cameras(iposdata::rdfVlCamera());
    cameras.append().set(Camera::SrcKey, "top").set(Camera::CamRect, vorn::Drect{20, 0, 40, 10});
    cameras.append().set(Camera::SrcKey, "bottom").set(Camera::CamRect, vorn::Drect{20, 0, 40, 10});
    vorn::Mrcrd kx({DirDef::Id, DirDef::Direction}), ky({DirDef::Id, DirDef::Direction});
    kx.append().set(DirDef::Id, "top").set(DirDef::Direction, int16_t(-1));
    kx.append().set(DirDef::Id, "bottom").set(DirDef::Direction, int16_t(2));
    ky.append().set(DirDef::Id, "top").set(DirDef::Direction, int16_t(1));
    // For "top" the centre 30 becomes 10 - 30 = -20, and with a half width of 10 the rectangle
    // runs from -30 to -10. "bottom" has a KX of 2 and no KY row, which gives two faults, KX
    // first.
    const auto faults = camerasToTool(cameras, kx, ky, 10);
    EXPECT_EQ(cameras.get(0, Camera::CamRect), (vorn::Drect{-30, 0, -10, 10}));
    EXPECT_EQ(cameras.get(1, Camera::CamRect), (vorn::Drect{20, 0, 40, 10}));
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_EQ(faults[0].camera, "bottom");
    EXPECT_EQ(faults[0].fault, AxisFault::Range);
    EXPECT_STREQ(faults[1].axis, "KY");
    EXPECT_EQ(faults[1].fault, AxisFault::Missing);
}

TEST(PresetRows, ClampsIntoTheRangesUntilADeviceHasNone) {
    vorn::Mrcrd preset(ipreset::rdfPresetDef());
    preset.append().set(Preset::Dim, "Trav").set(Preset::Pos, -5.0);
    preset.append().set(Preset::Dim, "Zoom").set(Preset::Pos, 9.0);
    preset.append().set(Preset::Dim, "Iris").set(Preset::Pos, 0.5);
    // Iris gets no range row, so clamping ends there and returns its name. By then -5 has become 0
    // and 9 has become 4, and the callback has seen both.
    vorn::Mrcrd ranges = rangeRequest({"Trav", "Zoom"});
    ranges.set(0, Range::Min, 0.0);
    ranges.set(0, Range::Max, 100.0);
    ranges.set(1, Range::Min, 1.0);
    ranges.set(1, Range::Max, 4.0);
    std::vector<std::string> seen;
    EXPECT_EQ(clampPreset(preset, ranges, [&](const ClampedValue& v) { seen.push_back(v.dim); }), "Iris");
    EXPECT_EQ(preset.get(0, Preset::Pos), 0.0);
    EXPECT_EQ(preset.get(1, Preset::Pos), 4.0);
    EXPECT_EQ(seen, (std::vector<std::string>{"Trav", "Zoom"}));
}

} // namespace
} // namespace automatic
