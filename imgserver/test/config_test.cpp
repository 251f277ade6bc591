// The configuration store, pair by pair, as the client fills it.
#include "imgserver/config.hpp"

#include <gtest/gtest.h>

namespace imgserver {
namespace {

// The rows fill one store in table order, so the checks below read the sum of what the rows left
// behind.
TEST(Config, StoresOrRefusesEachPair) {
    const struct {
        const char* entry;
        const char* value;
        int result;
    } pairs[] = {
        {"Cam_1.Offs", "10:20", 0},
        {"Cam_01.Offs", "1:2", 0},
        {"Cam_.Offs", "1:2", -1},
        {"Cam_x.Size", "640:480", 0},
        {"Cam_2.ImageId", "0", 0},
        {"Cam_2.Bogus", "1", -1},
        {"Imgfilt.SharpenLevel", "250", 0},
        {"Icu.FrameColor", "017", 0},
        {"Icu.IdPosition", "7:9", 0},
        {"Debug", "3", -1},
        {"Verbose", "3", -1},
        {"Debug.Verbose", "0x1F", 0},
        {"Pmon_3.VmonAssign", "Vmon", -1},
        {"Pmon_4.Dim", "641:480", 0},
        {".Dim", "1:1", -1},
    };
    SvrCfg config;
    for (const auto& p : pairs)
        EXPECT_EQ(config.setConfigLine(p.entry, p.value), p.result) << p.entry << " = " << p.value;

    ASSERT_TRUE(config.findCamCfg(1));
    // Cam_1 and Cam_01 both read as id 1 and both are accepted. The lookup still gives 10 from the
    // first of them, not 1 from the second.
    EXPECT_EQ(config.findCamCfg(1)->offsetX, 10) << "the first section of the id";
    EXPECT_EQ(config.findCamCfg(0)->width, 640) << "Cam_x has id 0";
    // 250 is accepted but reads back as 100, so a level above the range is cut to it instead of
    // being refused.
    EXPECT_EQ(config.sharpenLevel(), 100);
    // The prefix of a number picks its base: 017 is octal, 1 * 8 + 7 = 15, and 0x1F below is 31.
    EXPECT_EQ(config.icu().frameColor, 15);
    EXPECT_EQ(config.icu().idX, 7);
    EXPECT_EQ(config.verbose(), 31);
    EXPECT_EQ(config.findVirtualMon(3), -1) << "stored without an id";
    EXPECT_EQ(config.findMonCfg(4)->width, 641);
    EXPECT_EQ(config.getCamCnt(), 0) << "no section has an address";
}

TEST(Config, CountsCamerasByAddressAndForgetsSectionsButNotSettings) {
    SvrCfg config;
    ASSERT_EQ(config.setConfigLine("Cam_0.MacAddr", "02:00:00:00:00:0a"), 0);
    // This makes camera 3 findable, but it has no address, so the count below stays at 1.
    ASSERT_EQ(config.setMirRot(3, 1, 180), 0);
    ASSERT_EQ(config.setConfigLine("Icu.PipRepeat", "4"), 0);
    EXPECT_EQ(config.getCamCnt(), 1);
    // Stored with a small a and looked up with a capital one: letter case does not matter in an
    // address.
    ASSERT_TRUE(config.findCamCfgMac("02:00:00:00:00:0A"));
    EXPECT_EQ(config.findCamCfg(3)->rotation, 180);
    config.resetConfig();
    EXPECT_EQ(config.getCamCnt(), 0);
    EXPECT_EQ(config.getPhysMon(0), -1);
    EXPECT_EQ(config.icu().pipRepeat, 4);
}

} // namespace
} // namespace imgserver
