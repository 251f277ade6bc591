// The register control page in a machine edit: its settings row, its toggles and the list of web-length cameras.
#include "plugins/service_plugin/test/edit.hpp"

#include <gmock/gmock.h>

#include <algorithm>

namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::Pair;
using testing::UnorderedElementsAre;

class Register : public testing::Test {
protected:
    test::PageEdit edit{R"(
        [serviceregister.register]
        SysArch = "System"
        DataPort = "database"
        spCtrl = "reg.ctrl"
        TimeMeasurIf = "reg.cycle"
        NAvMeasInputIf = "reg.nav"
        XTrackAct = "reg.xact"
        XTrackDsp = "reg.xdsp"
        YTrackAct = "reg.yact"
        YTrackDsp = "reg.ydsp"
        NoiseFilterAct = "reg.noiseact"
        NoiseFilterDsp = "reg.noisedsp"
        DeadBandLengthIf = "reg.length"
        DeadBandSideIf = "reg.side"
        DeadBandSkewIf = "reg.skew"
        ServSelectWlCam = "reg.cams"
        WlCamEditIf = "reg.camedit"
    )",
                        {{"register", "reg.ctrl"}}};
    test::Operator& panel = edit.panel;

    vorn::Str global() {
        return edit.db.text({"System", "RegGlobal"}, "CycleTime:int32,NAvMeas:int16,IncrLarge:int32,xTrack:bool,"
                                                     "DeadBandPosS:double,NoiseFilter:bool");
    }
    vorn::Str cameras() {
        return edit.db.text({"System", "WebLengthCam"}, "CamId:string,Webguide:string,Length:double");
    }
};

TEST_F(Register, EditsItsSettingsRowAndKeepsTheJobColumns) {
    EXPECT_EQ(panel.fillin("reg.cycle").value(), "100");
    EXPECT_EQ(panel.text("reg.xdsp").value(), "ACTIVE");
    EXPECT_FALSE(panel.fillin("reg.cycle").enabled());
    EXPECT_EQ(panel.fillin("reg.cycle").type("16"), -1); // outside an edit
    ASSERT_EQ(edit.begin(), 0);
    EXPECT_TRUE(panel.fillin("reg.cycle").enabled());
    EXPECT_EQ(panel.fillin("reg.cycle").info(), "0:999999");
    EXPECT_EQ(panel.fillin("reg.cycle").type("1000000"), -1);
    EXPECT_EQ(panel.fillin("reg.cycle").type("0x10"), 0);
    EXPECT_EQ(panel.fillin("reg.cycle").value(), "16");
    EXPECT_EQ(panel.fillin("reg.nav").type("0"), -1);
    EXPECT_EQ(panel.fillin("reg.nav").type("65537"), 0); // cut to 1 before the range test
    EXPECT_EQ(panel.fillin("reg.length").type("12.34"), 0);
    EXPECT_EQ(panel.fillin("reg.length").value(), "12.3");
    EXPECT_EQ(panel.fillin("reg.side").type("100000"), -1);
    // The display of the x tracking was read: it inverts. The noise filter's was not read yet: it goes off.
    EXPECT_EQ(panel.activator("reg.xact").press(), 0);
    EXPECT_EQ(panel.text("reg.xdsp").value(), "INACTIVE");
    EXPECT_EQ(panel.activator("reg.noiseact").press(), 0);
    EXPECT_EQ(panel.text("reg.noisedsp").value(), "INACTIVE");
    EXPECT_EQ(panel.activator("reg.noiseact").press(), 0); // now read: inverts
    EXPECT_EQ(panel.text("reg.noisedsp").value(), "ACTIVE");
    test::settle();
    EXPECT_EQ(edit.ok(), 0);
    EXPECT_FALSE(edit.editing());
    EXPECT_EQ(global(), "{16,1,10,0,12.34,1}");
}

TEST_F(Register, EditsOneSelectedCameraCellAtATime) {
    auto& list = panel.listBrowser("reg.cams");
    auto& cell = panel.fillin("reg.camedit");
    EXPECT_THAT(list.items(), ElementsAre("camTop", "camBot"));
    ASSERT_EQ(edit.begin(), 0);
    EXPECT_EQ(
        list.values({"camTop", "camBot", "none"}, "", "ItemName:string,DistNormal:double,DistReverse:double")->size(),
        2u);
    EXPECT_EQ(cell.type("5"), -1); // no cell selected
    EXPECT_EQ(list.select("camTop.DistReverse"), 0);
    EXPECT_THAT(list.states(), UnorderedElementsAre(Pair("camTop", 1), Pair("camBot", 0)));
    EXPECT_EQ(cell.value(), "1300");
    EXPECT_EQ(cell.type("1250.5"), 0);
    EXPECT_EQ(cell.type("100000"), -1);
    EXPECT_EQ(list.select("camBot.DistReverse"), 0); // camBot has no reverse row: kept in memory only
    EXPECT_EQ(cell.type("77"), 0);
    EXPECT_EQ(list.select("nocam.DistNormal"), 0); // names no camera: the selection stays
    EXPECT_EQ(cell.value(), "77");
    EXPECT_EQ(list.select("camBot.DistReverse"), 0); // a second click deselects
    EXPECT_THAT(list.states(), UnorderedElementsAre(Pair("camTop", 0), Pair("camBot", 0)));
    EXPECT_EQ(cell.type("5"), -1);
    EXPECT_EQ(list.select("camBot.ItemName"), 0);
    EXPECT_EQ(cell.type("5"), -1); // a column without a value
    test::settle();
    EXPECT_EQ(edit.apply(), 0);
    EXPECT_EQ(list.states().at("camBot"), 1); // the selection survives loads
    EXPECT_EQ(edit.ok(), 0);
    EXPECT_EQ(cameras(), "{camTop,frontside,1200}{camTop,backside,1250.5}{camBot,frontside,900}");
}

TEST_F(Register, TracesTheCameraListTheTogglesAndTheLoad) {
    auto& list = panel.listBrowser("reg.cams");
    ASSERT_EQ(edit.begin(), 0);
    edit.host.takeTraces();
    EXPECT_EQ(list.select("camTop.DistNormal"), 0);
    EXPECT_EQ(panel.fillin("reg.camedit").type("1210"), 0);
    EXPECT_EQ(panel.fillin("reg.camedit").type("100000"), -1);
    EXPECT_EQ(panel.text("reg.xdsp").value(), "ACTIVE");
    vorn::Mstr lines = edit.host.takeTraces();
    for (const char* text : {".ServSelectWlCam_onSelect",
                             ".serviceregister_web_length_sel_itm(): itm=camTop.DistNormal row=camTop col=DistNormal",
                             ".WlCamEditIf_onSetValue", ".serviceregister_regler_GetXTrack"})
        EXPECT_THAT(lines, Contains(HasSubstr(text))) << text;
    // Only the accepted entry changes a row.
    EXPECT_EQ(std::ranges::count_if(lines,
                                    [](const vorn::Str& line) {
                                        return line.find(".serviceregister_web_length_build_chglist") !=
                                               vorn::Str::npos;
                                    }),
              1);
    test::settle();
    EXPECT_EQ(edit.apply(), 0);
    lines = edit.host.takeTraces();
    for (const char* text : {".spCtrl_ctrl()cmd=", ".serviceregister_loaddata", ".serviceregister_get_loadeddata",
                             ".serviceregister_read_loadeddata",
                             ".serviceregister_get_loadeddata()OK! CamGuideId: 'camTop', WlCamId: 'camTop', "
                             "WlGuideId: 'frontside', DelayDistance: 1210",
                             ".ServSelectWlCam_onGetItemList", ".serviceregister_web_length_build_itemlist"})
        EXPECT_THAT(lines, Contains(HasSubstr(text))) << text;
    EXPECT_EQ(edit.ok(), 0);
}

} // namespace
