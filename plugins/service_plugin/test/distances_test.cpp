// The sensor camera distance page in a machine edit: distances to the reference camera, the others derived from them.
#include "plugins/service_plugin/test/edit.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;

// Seeds distance and trigger rows, edits cells through the two lists and compares what OK leaves
// in the database. A list key is the row's name, a dot and the column; selecting it points the one
// edit field at that cell, so each entry depends on the selection before it. In this setup camTop
// is the reference camera, and only distances to it are listed for editing.
class Distances : public testing::Test {
protected:
    test::PageEdit edit{R"(
        [serviceamrcamdist.dist]
        SysArch = "System"
        DataPort = "database"
        spCtrl = "dist.ctrl"
        SensCamList = ["S1", "camTop", "camB"]
        TrigList = ["camTop"]
        ServSelectSensCam = "dist.list"
        SensCamEditIf = "dist.edit"
        ServSelectTrigCtrl = "dist.trig"
        TrigCtrlEditIf = "dist.trigedit"
    )",
                        {{"dist", "dist.ctrl"}},
                        R"(
        [System.AMRCamDist]
        rows = [
            {AMRId = "S1", CamId = "camTop", SensCamDist = 100.0, SensCamDistRevers = 100.0},
            {AMRId = "camB", CamId = "camTop", SensCamDist = 30.0, SensCamDistRevers = 30.0},
            {AMRId = "S1", CamId = "camB"},
            {AMRId = "camTop", CamId = "camB"},
            {AMRId = "S2", CamId = "camB", SensCamDist = 5.0},
        ]
        [System.TriggerCtrl]
        rows = [{CamId = "camX", Factor = 2.5}]
    )"};
    test::Operator& panel = edit.panel;

    /// The rows of this test's sensors and cameras, beside those of the sample press.
    vorn::Str distances() {
        // The last argument keeps only rows whose AMRId is one of the names after the column name.
        // A sensor added to the seed rows has to be added here too, or its row drops out of the
        // comparison.
        return edit.db.text({"System", "AMRCamDist"},
                            "AMRId:string,CamId:string,SensCamDist:double,SensCamDistRevers:double",
                            "[]\nAMRId\nS1\nS2\ncamB\ncamTop");
    }
};

TEST_F(Distances, DeriveEveryOtherDistanceFromThoseToTheReferenceCamera) {
    auto& list = panel.listBrowser("dist.list");
    auto& cell = panel.fillin("dist.edit");
    EXPECT_THAT(list.items(), ElementsAre("S1 / camTop", "camB / camTop"));
    ASSERT_EQ(edit.begin(), 0);
    EXPECT_EQ(list.select("S1 / camTop.DirNorm"), 0);
    EXPECT_EQ(cell.value(), "ACTIVE");
    EXPECT_EQ(cell.type("active"), 0); // anything but "ACTIVE" is off, for both directions
    EXPECT_EQ(list.select("camB / camTop.DistNormal"), 0);
    // An entry in DistNormal overwrites DistReverse as well, so a differing reverse distance has
    // to be typed after the normal one, as the 30 and then 20 below.
    EXPECT_EQ(cell.type("12.5"), 0); // both distances
    EXPECT_EQ(list.values({"camB / camTop"}, "", "DistNormal:double,DistReverse:double"),
              test::rows("{DistNormal:double,DistReverse:double}{12.5,12.5}"));
    EXPECT_EQ(cell.type("30"), 0);
    EXPECT_EQ(list.select("camB / camTop.DistReverse"), 0);
    EXPECT_EQ(cell.type("20"), 0);
    test::settle();
    EXPECT_EQ(edit.ok(), 0);
    // A distance to camB is the sensor's distance to camTop minus camB's: for S1, -100 - 30 = -130
    // normal and -100 - 20 = -120 reverse. camTop itself counts as 0, which gives -30 and -20. S2
    // is not in SensCamList, so its row stays as seeded.
    EXPECT_EQ(distances(), "{S1,camTop,-100,-100}{camB,camTop,30,20}{S1,camB,-130,-120}{camTop,camB,-30,-20}"
                           "{S2,camB,5,0}");
    // The stored sign is the direction: switched on again, the sensor lies behind the reference camera once more.
    ASSERT_EQ(edit.begin(), 0);
    EXPECT_EQ(list.select("S1 / camTop.DirNorm"), 0);
    EXPECT_EQ(cell.type("ACTIVE"), 0);
    test::settle();
    EXPECT_EQ(edit.ok(), 0);
    // Only the sign of S1 changed, so its derived row becomes 100 - 30 = 70 and 100 - 20 = 80,
    // while the rows of camB and camTop keep their values.
    EXPECT_EQ(distances(), "{S1,camTop,100,100}{camB,camTop,30,20}{S1,camB,70,80}{camTop,camB,-30,-20}{S2,camB,5,0}");
}

TEST_F(Distances, WriteTheTriggerDirectionAsASignOfEveryCamera) {
    auto& list = panel.listBrowser("dist.trig");
    EXPECT_THAT(list.items(), ElementsAre("camTop"));
    ASSERT_EQ(edit.begin(), 0);
    EXPECT_EQ(list.select("camTop.Direction"), 0);
    EXPECT_EQ(panel.fillin("dist.trigedit").type("INACTIVE"), 0);
    EXPECT_EQ(list.select("camTop.Factor"), 0);
    // The factor cell can be selected but refuses entries; the factor follows from the direction
    // alone.
    EXPECT_EQ(panel.fillin("dist.trigedit").type("2"), -1);
    test::settle();
    EXPECT_EQ(edit.ok(), 0);
    // Every row is rewritten as 1 or -1, also for cameras outside TrigList: camX was seeded with
    // 2.5 and keeps only its positive sign.
    EXPECT_EQ(edit.db.text({"System", "TriggerCtrl"}, "CamId:string,Factor:double"),
              "{camTop,-1}{camBot,1}{cam1,1}{cam2,1}{camX,1}");
}

} // namespace
