// The pivot and register motor pages in a machine edit: list rows keyed by print unit, flags entered as "ACTIVE".
#include "plugins/service_plugin/test/edit.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;

// Runs two pages under one manager, each with its own control address. The third argument adds two
// rows to the print units: one without a PuId, and PU3 with a direction of 0 and a side of -1.
class Motors : public testing::Test {
protected:
    test::PageEdit edit{R"(
        [servicesc.sc]
        SysArch = "System"
        DataPort = "database"
        spCtrl = "sc.ctrl"
        ServSelectScMot = "sc.list"
        ScMotEditIf = "sc.edit"
        [servicemotor.motor]
        SysArch = "System"
        DataPort = "database"
        spCtrl = "motor.ctrl"
        ServSelectMot = "motor.list"
        MotEditIf = "motor.edit"
        ServSelectWlPu = "motor.wl"
        WlPuEditIf = "motor.wledit"
    )",
                        {{"sc", "sc.ctrl"}, {"motor", "motor.ctrl"}},
                        R"(
        [System.PrintUnitDscr]
        rows = [{UnitLength = 1.0, DistPiMC = 2.0, DriveDir = 0, ScMotSide = 0}, {PuId = "PU3", DriveDir = 0, ScMotSide = -1}]
    )"};
    test::Operator& panel = edit.panel;

    // Counts the writes since the traces were last taken and drops the other lines with them.
    int writes() { return edit.traced(".enter_stWriteUserData"); }
};

TEST_F(Motors, PivotMotorsWriteEachEditIntoTheRowOfItsKey) {
    auto& list = panel.listBrowser("sc.list");
    auto& cell = panel.fillin("sc.edit");
    // The row without a PuId has no key to be listed under, so it is left out here; it is still in
    // the table at the end.
    EXPECT_THAT(list.items(), ElementsAre("PU1", "PU2", "PU3"));
    // A stored direction of 0 shows as ACTIVE and a side of -1 as INACTIVE.
    EXPECT_EQ(test::rows("{MotDir:string,MotSide:string}{ACTIVE,INACTIVE}"),
              list.values({"PU3"}, "", "MotDir:string,MotSide:string"));
    ASSERT_EQ(edit.begin(), 0);
    EXPECT_EQ(list.select("PU3.PivotMot"), 0);
    EXPECT_EQ(cell.info(), "0:999999");
    EXPECT_EQ(cell.type("333.5"), 0);
    // One above the upper limit that the field's info gives; the 333.5 typed before stays.
    EXPECT_EQ(cell.type("1000000"), -1);
    EXPECT_EQ(list.select("PU3.MotSide"), 0);
    EXPECT_EQ(cell.value(), "INACTIVE");
    EXPECT_EQ(cell.type("ACTIVE"), 0);
    EXPECT_EQ(list.select("PU2.MotDir"), 0);
    EXPECT_EQ(cell.type("active"), 0); // only the exact text is on
    EXPECT_EQ(list.select("PU2.MotDir"), 0);
    EXPECT_EQ(cell.value(), ""); // deselected
    EXPECT_EQ(cell.type("ACTIVE"), -1);
    test::settle();
    EXPECT_EQ(edit.ok(), 0);
    // PU3 got 333.5 and, for ACTIVE, a side of 1; its direction went from 0 to 1 though only other
    // cells were typed into. The lower-case entry for PU2 was taken as off and stored as -1. PU1
    // and the row without a key are unchanged.
    EXPECT_EQ(edit.db.text({"System", "PrintUnitDscr"},
                           "PuId:string,UnitLength:double,DistPiMC:double,DriveDir:int16,ScMotSide:int16"),
              "{PU1,400,150,1,1}{PU2,420,160,-1,1}{,1,2,0,0}{PU3,333.5,0,1,1}");
}

TEST_F(Motors, RegisterMotorsMergeTheTwoRowsOfAPrintUnit) {
    auto& list = panel.listBrowser("motor.list");
    auto& cell = panel.fillin("motor.edit");
    // PU1 is stored as two rows, l with 120 and 1, s with 80 and -1; the list shows them as one.
    EXPECT_EQ(list.values({"PU1"}, "", "SpeedLong:double,DirLong:string,SpeedSide:double,DirSide:string"),
              test::rows("{SpeedLong:double,DirLong:string,SpeedSide:double,DirSide:string}{120,ACTIVE,80,INACTIVE}"));
    ASSERT_EQ(edit.begin(), 0);
    // Drops earlier writes, so that the count below covers the refused entry alone.
    writes();
    EXPECT_EQ(list.select("PU1.SpeedLong"), 0);
    EXPECT_EQ(cell.type("0.5"), -1); // below the lowest speed, and written all the same
    test::settle();
    EXPECT_EQ(writes(), 1);
    EXPECT_EQ(list.select("PU2.DirSide"), 0);
    EXPECT_EQ(cell.type("INACTIVE"), 0);
    // The web lengths are a second list of the same page, with an entry field of their own.
    EXPECT_EQ(panel.listBrowser("motor.wl").select("PU2.DelayDist"), 0);
    EXPECT_EQ(panel.fillin("motor.wledit").type("2700"), 0);
    test::settle();
    EXPECT_EQ(edit.apply(), 0);
    EXPECT_EQ(list.states().at("PU2"), 1); // an apply keeps the selection
    EXPECT_EQ(edit.ok(), 0);
    EXPECT_EQ(list.states().at("PU2"), 0); // an OK clears it
    // The refused 0.5 did not reach the table: PU1 still has 120. INACTIVE is stored as -1 in the
    // s row of PU2, and its l row is untouched.
    EXPECT_EQ(edit.db.text({"System", "RegMotor"}, "PuId:string,Dim:string,Dir:int16,Speed:double"),
              "{PU1,l,1,120}{PU1,s,-1,80}{PU2,l,1,110}{PU2,s,-1,75}");
    EXPECT_EQ(edit.db.text({"System", "WebLengthPu"}, "PuId:string,Length:double"), "{PU1,2500}{PU2,2700}");
}

} // namespace
