// The camera pages with iris motors in a machine edit: live motor positions beside the stored irises.
#include "plugins/service_plugin/test/edit.hpp"
#include "plugins/service_plugin/test/motors.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;

// The motors are declared before the edit, so both addresses are served when the page is
// configured, and they outlive the page. The lower one is optional so that a test can take it away
// and bring it back.
class SheetCameras : public testing::Test {
protected:
    test::Motor top{"mot.top", 0.25};
    std::optional<test::Motor> bottom{std::in_place, "mot.bot", 0.5};
    test::PageEdit edit{R"(
        [servicedov.dov]
        SysArch = "System"
        DataPort = "database"
        spCtrl = "dov.ctrl"
        IMotor = [["camTop", "mot.top"], ["camBot", "mot.bot"]]
        VlIrisTableIf = "dov.motors"
        DovIrisTableIf = "dov.cameras"
        EditDovIrisIf = "dov.iris"
        MinVarIf = "dov.minvar"
        MinCenterCorrIf = "dov.center"
        MaxBorderCorrIf = "dov.border"
        MinCorrIf = "dov.mincorr"
    )",
                        {{"dov", "dov.ctrl"}}};
    test::Operator& panel = edit.panel;

    // Columns 1 and 2 of all listed rows as text, the camera's name and its iris, such as
    // {camTop,0.2500} for a motor at 0.25.
    vorn::Str rows(test::ListBrowserControl& table) {
        vorn::Str text;
        const std::optional<vorn::Mrcrd> shown = table.values(table.items(), "", "ItemName:string,1:string,2:string");
        for (const auto row : *shown)
            text += "{" + row.get<vorn::Str>("1") + "," + row.get<vorn::Str>("2") + "}";
        return text;
    }
};

TEST_F(SheetCameras, ShowTheLiveIrisBesideTheStoredOneAndNeverMoveAMotor) {
    auto& motors = panel.listBrowser("dov.motors");
    // No edit is begun in this test: the positions and the stored irises show without one.
    EXPECT_EQ(rows(motors), "{camTop,0.2500}{camBot,0.5000}");
    top.at(0.75);
    EXPECT_EQ(rows(motors.refresh()), "{camTop,0.7500}{camBot,0.5000}");
    // Destroying the motor ends its service. Once that has settled, its row is gone from the list
    // and only row 1 is left.
    bottom.reset();
    test::settle();
    EXPECT_THAT(motors.refresh().items(), ElementsAre("1"));
    // A new motor at the same address gets its row back, with the position it was built with; it
    // never reported one through at().
    bottom.emplace("mot.bot", 0.125);
    test::settle();
    EXPECT_EQ(rows(motors.refresh()), "{camTop,0.7500}{camBot,0.1250}");
    // The stored irises, 0.5 and 0.6, are independent of the motors, which stand at 0.75 and 0.125
    // by now.
    EXPECT_EQ(rows(panel.listBrowser("dov.cameras")), "{camTop,0.5000}{camBot,0.6000}");
    // The script logs run, gotoabs, gotorel and stop, so an empty one shows that this motor got no
    // command.
    EXPECT_TRUE(top.script.take().empty());
}

TEST_F(SheetCameras, TracesTheMotorsTheCellsAndTheEntries) {
    auto& cameras = panel.listBrowser("dov.cameras");
    ASSERT_EQ(edit.begin(), 0);
    // Drops the lines of the edit's start, so that the texts below must come from the motor's
    // move, the selection and the entries.
    edit.host.takeTraces();
    top.at(0.75);
    test::settle();
    rows(panel.listBrowser("dov.motors").refresh());
    // A click on the head 2.1 stands for the iris cell beside it, which the traces name as key
    // 2.2.
    EXPECT_EQ(cameras.select("2.1"), 0);
    EXPECT_EQ(panel.fillin("dov.iris").type("1.0001"), -1);
    EXPECT_EQ(panel.fillin("dov.iris").type("0.5"), 0);
    vorn::Mstr lines = edit.host.takeTraces();
    for (const char* text :
         {".IMotor_cbPosition()Cam: camTop, Val: 0.750000 ", ".servicedov_get_cam_imotor():  camTop=0.7500",
          ".DovIrisTableIf_onSelect(): 2.1", ".DovIrisTableIf_onSelect(): select row=2",
          ".servicedov_make_str() key=2.2", ".servicedov_set_DovIris()row=2", ".servicedov_set_DovIris()'camBot'=0.5",
          ".EditDovIrisIf_onSetValue() 0.5", ".EditDovIrisIf_onGetValue() 0.5000"})
        EXPECT_THAT(lines, testing::Contains(testing::HasSubstr(text))) << text;
    EXPECT_EQ(cameras.select("2.1"), 0); // the head clicked last is one for all pages of the class
    test::settle();
    // An apply makes the page load its tables again, so the trace shows the typed 0.5 as read back
    // for camBot, next to a MinVar that nobody changed.
    EXPECT_EQ(edit.apply(), 0);
    lines = edit.host.takeTraces();
    for (const char* text : {".servicedov_loaddata", ".servicedov_get_loadeddata()OK! CamId: 'camBot', Iris: 0.500000",
                             ".servicedov_get_loadeddata()OK! MinVar: 0.200000"})
        EXPECT_THAT(lines, testing::Contains(testing::HasSubstr(text))) << text;
    EXPECT_EQ(edit.ok(), 0);
}

TEST_F(SheetCameras, EditTheIrisOfTheSelectedCameraWithinItsLimits) {
    auto& cameras = panel.listBrowser("dov.cameras");
    auto& iris = panel.fillin("dov.iris");
    EXPECT_EQ(panel.fillin("dov.minvar").value(), ""); // the limits show only during an edit
    ASSERT_EQ(edit.begin(), 0);
    EXPECT_EQ(panel.fillin("dov.minvar").value(), "0.200");
    EXPECT_FALSE(iris.enabled());        // until a cell is selected
    EXPECT_EQ(cameras.select("2.1"), 0); // the head selects the iris cell
    EXPECT_EQ(cameras.states(vorn::Mstr{"2.2"}).at("2.2"), 1);
    EXPECT_TRUE(iris.enabled());
    EXPECT_EQ(iris.value(), "0.6000");
    // The upper limit of 1 is part of the range: 1.0001 is refused and 1.0 taken. The 0 typed for
    // camTop below shows the same for the lower end.
    EXPECT_EQ(iris.type("1.0001"), -1);
    EXPECT_EQ(iris.type("1.0"), 0);
    EXPECT_EQ(cameras.select("2.1"), 0); // a second click on the head deselects
    EXPECT_FALSE(iris.enabled());
    // The iris cell can also be clicked directly, and there too a second click deselects and
    // disables the field.
    EXPECT_EQ(cameras.select("1.2"), 0);
    EXPECT_EQ(iris.type("0"), 0);
    EXPECT_EQ(cameras.select("1.2"), 0);
    EXPECT_FALSE(iris.enabled());
    // The refused 1.5 leaves nothing behind; the 0.55 typed after it is what the table holds at
    // the end.
    EXPECT_EQ(panel.fillin("dov.mincorr").type("1.5"), -1);
    EXPECT_EQ(panel.fillin("dov.mincorr").type("0.55"), 0);
    test::settle();
    EXPECT_EQ(edit.ok(), 0);
    EXPECT_EQ(panel.fillin("dov.mincorr").value(), "");
    // Each camera holds its last accepted iris, 0 for camTop and 1 for camBot. MinVar was not
    // entered and stays at 0.2.
    EXPECT_EQ(edit.db.text({"System", "DovCamera"}, "CamId:string,Iris:double"), "{camTop,0}{camBot,1}");
    EXPECT_EQ(edit.db.text({"System", "DovCorrelation"}, "MinVar:double,MinCorr:double"), "{0.2,0.55}");
}

// Covers three cases of a camera's motor: camTop has one that is served, camNone names an address
// that nothing serves here, and camBot of the stored cameras has no entry in IMotor.
class BarcodeCameras : public testing::Test {
protected:
    test::Motor top{"mot.top", 0.25};
    test::PageEdit edit{R"(
        [servicebc.bc]
        SysArch = "System"
        DataPort = "database"
        spCtrl = "bc.ctrl"
        MaxIris = 1.9
        MaxHolding = 10.0
        IMotor = [["camTop", "mot.top"], ["camNone", "mot.none"]]
        ServSelectBcCam = "bc.cameras"
        BcCamEditIf = "bc.edit"
        AutoZoomAct = "bc.zoomact"
        AutoZoomDsp = "bc.zoomdsp"
        TestModeAct = "bc.testact"
        TestModeDsp = "bc.testdsp"
        HoldingIf = "bc.holding"
    )",
                        {{"bc", "bc.ctrl"}}};
    test::Operator& panel = edit.panel;

    // Counts how often a page entered its writing state since the traces were last taken. It drops
    // the other lines as well, so a text to be checked must be taken before.
    int writes() { return edit.traced(".enter_stEditWriteData"); }
};

TEST_F(BarcodeCameras, ShowTheMotorAndTakeWholeIrisLimits) {
    auto& list = panel.listBrowser("bc.cameras");
    auto& cell = panel.fillin("bc.edit");
    const std::string_view columns = "IrisMotor:double,IrisBc:double,xDirCorr:string,yDirCorr:string";
    // Without a motor camBot shows 0 as its position. The stored flags appear as ACTIVE and
    // INACTIVE.
    EXPECT_EQ(list.values({"camTop", "camBot"}, "", columns),
              test::rows("{IrisMotor:double,IrisBc:double,xDirCorr:string,yDirCorr:string}"
                         "{0.25,1,ACTIVE,INACTIVE}{0,0,INACTIVE,INACTIVE}"));
    // The list answers with the new position as soon as the motor has reported it, still outside
    // an edit.
    top.at(0.5);
    EXPECT_EQ(list.values({"camTop"}, "", "IrisMotor:double")->get<double>(0, "IrisMotor"), 0.5);

    ASSERT_EQ(edit.begin(), 0);
    // Called for its side effect: the count further down must start from zero.
    writes();
    EXPECT_EQ(list.select("camTop.IrisBc"), 0);
    // 1.5 lies between 1 and 1.9, so its refusal shows that the limit is cut to a whole number
    // before it is compared.
    EXPECT_EQ(cell.type("1.5"), -1); // the limit 1.9 counts as 1
    test::settle();
    EXPECT_EQ(writes(), 1); // and the unchanged tables are written
    EXPECT_EQ(cell.type("0.5"), 0);
    EXPECT_EQ(list.select("camTop.IrisMotor"), 0);
    EXPECT_EQ(cell.type("0.7"), -1); // the motor is only shown
    EXPECT_EQ(list.select("camBot.yDirCorr"), 0);
    EXPECT_EQ(cell.type("ACTIVE"), 0);
    EXPECT_EQ(panel.activator("bc.zoomact").press(), 0); // before its display was read: off
    // Reading this display before pressing its key is part of the case. The zoom key was pressed
    // unread and ends as 0 in the table; the test key is pressed after its display showed INACTIVE
    // and ends as 1.
    EXPECT_EQ(panel.text("bc.testdsp").value(), "INACTIVE");
    EXPECT_EQ(panel.activator("bc.testact").press(), 0);
    // 11 is above MaxHolding, which is 10.0; 0x5 is read as 5.
    EXPECT_EQ(panel.fillin("bc.holding").type("11"), -1);
    EXPECT_EQ(panel.fillin("bc.holding").type("0x5"), 0);
    test::settle();
    EXPECT_EQ(edit.ok(), 0);
    EXPECT_EQ(panel.text("bc.zoomdsp").value(), "INACTIVE");
    // The row of camTop has the 0.5 from the second entry and its old flags. For camBot only
    // yDirCorr changed, by the ACTIVE typed into it.
    EXPECT_EQ(edit.db.text({"System", "BcCamera"}, "CamId:string,BCIris:double,xDirCorr:bool,yDirCorr:bool"),
              "{camTop,0.5,1,0}{camBot,0,0,1}");
    EXPECT_EQ(edit.db.text({"System", "BcInspection"}, "AutoZoomOn:bool,Holding:int32,TestOn:int16"), "{0,5,1}");
    EXPECT_TRUE(top.script.take().empty());
}

} // namespace
