// The colour-measurement page in a machine edit: its iris tables, settings, filters and the job's methods.
#include "plugins/service_plugin/test/edit.hpp"
#include "plugins/service_plugin/test/motors.hpp"

#include <gmock/gmock.h>

namespace {

// Each test begins an edit, types into fields and presses buttons by the names in the
// configuration below, confirms with OK and compares whole database rows as text. What the panel
// shows is checked straight after an entry, while write traces and stored rows are read only after
// a settle.
class Colour : public testing::Test {
protected:
    // Must stay declared before the edit: members are constructed in this order and destroyed in
    // reverse, so the motor that the IMotor entry names exists for the whole life of the page.
    test::Motor top{"mot.top", 0.125};
    test::PageEdit edit{R"(
        [servicecm.cm]
        SysArch = "System"
        SelArch = "Selection"
        DataPort = "database"
        spCtrl = "cm.ctrl"
        IMotor = [["camTop", "mot.top"]]
        VlIrisTableIf = "cm.motors"
        CmIrisTableIf = "cm.cameras"
        EditCmIrisIf = "cm.iris"
        NumRefIf = "cm.numref"
        CorrRangeIf = "cm.corr"
        CMTolABIf = "cm.tolab"
        LCMCIf = "cm.lcmc"
        BWK1If = "cm.bwk1"
        BWK2If = "cm.bwk2"
        BWK3If = "cm.bwk3"
        CMCMCIf = "cm.cmc"
        CMABDspIf = "cm.abdsp"
        CMCMCDspIf = "cm.cmcdsp"
        CMBWFilterIf = "cm.bw"
        CMBWFilterDspIf = "cm.bwdsp"
        CMIRFilterIf = "cm.ir"
        CMIRFilterDspIf = "cm.irdsp"
        CMBWOrdIf = "cm.bword"
        CMBWHeaderValIf = "cm.warning"
    )",
                        {{"cm", "cm.ctrl"}}};
    test::Operator& panel = edit.panel;

    vorn::Str filters() {
        return edit.db.text({"System", "CMFilter"}, "Name:string,K1:double,K2:double,K3:double,Ord:int16,Active:bool");
    }
};

TEST_F(Colour, WritesOnlyWhileTheButterworthCoefficientsSumToOne) {
    EXPECT_EQ(panel.fillin("cm.bwk1").value(), "");  // the filter coefficients show only during an edit
    EXPECT_EQ(panel.fillin("cm.lcmc").value(), "2"); // the methods always
    ASSERT_EQ(edit.begin(), 0);
    EXPECT_EQ(panel.fillin("cm.bwk1").value(), "0.5");
    EXPECT_EQ(panel.text("cm.warning").value(), "INACTIVE");
    EXPECT_FALSE(panel.fillin("cm.bwk3").enabled()); // order 1
    edit.traced("");
    EXPECT_EQ(panel.fillin("cm.bwk1").type("0.6"), 0);
    EXPECT_EQ(panel.text("cm.warning").value(), "ACTIVE");
    test::settle();
    // The sum is now 0.6 + 0.5 = 1.1, so the entry is accepted and shown but nothing may be
    // written. The settle comes first so that a write still pending would be counted.
    EXPECT_EQ(edit.traced(".enter_stWriteUserData"), 0);
    EXPECT_EQ(panel.fillin("cm.bwk2").type("0.4"), 0);
    EXPECT_EQ(panel.text("cm.warning").value(), "INACTIVE");
    test::settle();
    // 0.6 + 0.4 = 1 allows the write again, and a single write carries both changed coefficients.
    EXPECT_EQ(edit.traced(".enter_stWriteUserData"), 1);
    // Order 2 takes K3 into the sum and restores the last K3 entered.
    EXPECT_EQ(panel.activator("cm.bword").press(), 0);
    EXPECT_TRUE(panel.fillin("cm.bwk3").enabled());
    // K3 enters the sum with a minus sign: 0.6 + 0.4 - 0.25 = 0.75, so the warning comes on.
    EXPECT_EQ(panel.fillin("cm.bwk3").type("0.25"), 0);
    EXPECT_EQ(panel.text("cm.warning").value(), "ACTIVE");
    EXPECT_EQ(panel.activator("cm.bword").press(), 0); // back to order 1: K3 counts as 0
    EXPECT_EQ(panel.text("cm.warning").value(), "INACTIVE");
    EXPECT_EQ(panel.activator("cm.bword").press(), 0);
    EXPECT_EQ(panel.fillin("cm.bwk3").value(), "0.25");
    // Brings the order 2 sum back to one, 0.85 + 0.4 - 0.25 = 1, without which these values would
    // not reach the row compared below.
    EXPECT_EQ(panel.fillin("cm.bwk1").type("0.85"), 0);
    test::settle();
    EXPECT_EQ(edit.ok(), 0);
    EXPECT_EQ(filters(), "{ButterWorth,0.85,0.4,0.25,2,1}{IR-Filter,0.3,0.7,0,2,0}");
}

TEST_F(Colour, KeepsOneDefaultMethodAndOneFilterOnAndWritesTheMethodsIntoTheJobArchive) {
    ASSERT_EQ(edit.begin(), 0);
    EXPECT_EQ(panel.activator("cm.cmc").press(), 0);
    EXPECT_EQ(panel.text("cm.cmcdsp").value(), "ACTIVE");
    EXPECT_EQ(panel.text("cm.abdsp").value(), "INACTIVE");
    // The upper limit of the tolerance is 100 and is itself allowed.
    EXPECT_EQ(panel.fillin("cm.tolab").type("100.1"), -1);
    EXPECT_EQ(panel.fillin("cm.tolab").type("100"), 0);
    EXPECT_EQ(panel.fillin("cm.numref").type("65537"), 0); // cut to 1
    EXPECT_EQ(panel.activator("cm.ir").press(), 0);
    EXPECT_EQ(panel.text("cm.irdsp").value(), "ACTIVE");
    EXPECT_EQ(panel.text("cm.bwdsp").value(), "INACTIVE");
    auto& cameras = panel.listBrowser("cm.cameras");
    // Keys are row and column: this is the iris cell of the second camera, camBot, as the stored
    // rows show.
    EXPECT_EQ(cameras.select("2.2"), 0);
    EXPECT_EQ(panel.fillin("cm.iris").type("1.5"), -1);
    EXPECT_EQ(panel.fillin("cm.iris").type("0.75"), 0);
    EXPECT_EQ(panel.fillin("cm.iris").value(), "0.7500");
    test::settle();
    EXPECT_EQ(edit.ok(), 0);
    EXPECT_EQ(edit.db.text({"Selection", "CMMethodDef"}, "Method:string,Tolerance:double,Default:bool"),
              "{ab,100,0}{cmc,1.5,1}{2000,1,0}");
    // GrabRef is a 16-bit column, so the 65537 typed above is stored as 65537 - 65536 = 1.
    EXPECT_EQ(edit.db.text({"System", "CMInspection"}, "GrabRef:int16,CMFilter:bool"), "{1,1}");
    EXPECT_EQ(filters(), "{ButterWorth,0.5,0.5,0,1,0}{IR-Filter,0.3,0.7,0,2,1}");
    EXPECT_EQ(edit.db.text({"System", "CMCamera"}, "CamId:string,CMIris:double"), "{camTop,0.5}{camBot,0.75}");
    // Only camBot's iris was changed, so the motor assigned to camTop must have received no
    // command.
    EXPECT_TRUE(top.script.take().empty());
}

} // namespace
