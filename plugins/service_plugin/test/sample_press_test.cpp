// The sample press's service editing, as examples/press/service_plugin.toml configures it, on the sample store: every
// page starts in the machine edit and an OK stores what was typed.
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/testing/loop.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"

#include <gmock/gmock.h>

namespace {

TEST(SamplePress, EditsTheMachineSettingsThroughEveryPage) {
    // The filters of the set "std" that the job's editors would bring.
    const test::SampleStore store(R"(
        [Selection.DovSetsFilter]
        rows = [
            {SetId = "std", Filter = "Filter1", Descr = "Small", Width = 3, Height = 3, Contrast = 0.2, Gain = 1.0},
            {SetId = "std", Filter = "Filter2", Descr = "Medium", Width = 7, Height = 7, Contrast = 0.3, Gain = 1.0},
            {SetId = "std", Filter = "Filter3", Descr = "Large", Width = 15, Height = 15, Contrast = 0.4, Gain = 1.0},
        ]
    )");
    test::Host host(store.hostConfiguration("service_plugin.toml"));
    test::settle();
    for (const char* page : {"machine", "main", "zel", "marker", "quick", "register", "sc", "motor", "dov", "bc", "cm",
                             "ai", "trigger", "amrcamdist", "regfield", "traverse", "dovset", "video"})
        EXPECT_EQ(host.state(page), "stIdle") << page;
    EXPECT_EQ(host.state("service"), "stIdle");

    test::Operator panel;
    EXPECT_EQ(panel.activator("press.service.EditMachIf").press(), 0);
    test::settle();
    EXPECT_EQ(panel.text("press.service.EditStateIf").value(), "MODIFIED");
    EXPECT_EQ(panel.fillin("press.service.OprSpeedIf").type("2.5"), 0);
    EXPECT_EQ(panel.fillin("press.service.LuminanceRangeLearnIf").type("30"), 0);
    EXPECT_EQ(panel.fillin("press.service.NofLanesIf").type("6"), 0);
    EXPECT_EQ(panel.fillin("press.service.ReactivateTime").type("7"), 0);
    EXPECT_EQ(panel.fillin("press.service.TimeMeasurIf").type("200"), 0);
    // The list pages on the sample rows: the trigger unit tcu1 is selected by every load, the distance of the sensor
    // to the bottom camera follows its distance to the top camera, and a filter row's head selects its cells in all
    // filters.
    EXPECT_EQ(panel.fillin("press.service.DigitizerIf").type("2048"), 0);
    EXPECT_EQ(panel.listBrowser("press.service.ServSelectSensCam").select("amr1 / camTop.DistNormal"), 0);
    EXPECT_EQ(panel.fillin("press.service.SensCamEditIf").type("450"), 0);
    EXPECT_EQ(panel.listBrowser("press.service.PressureTable").select("0.2"), 0);
    EXPECT_EQ(panel.fillin("press.service.PressureInput").type("130"), 0);
    EXPECT_EQ(panel.listBrowser("press.service.ServSelectDovSet").select("std"), 0);
    EXPECT_EQ(panel.listBrowser("press.service.DovFilterTable").select("2.1"), 0);
    EXPECT_EQ(panel.fillin("press.service.EditTableIf").type("5"), 0);
    EXPECT_EQ(panel.listBrowser("press.service.RegFieldSetIf").select("ra"), 0);
    EXPECT_EQ(panel.fillin("press.service.RegNameIf").type("Front"), 0);
    test::settle();
    EXPECT_EQ(panel.activator("press.service.EditOkIf").press(), 0);
    test::settle();
    EXPECT_EQ(panel.text("press.service.EditStateIf").value(), "UNMODIFIED");
    test::Database db("press.database");
    EXPECT_EQ(db.text({"System", "MachDscr"}, "OprSpeed:double,MachWebWidth:int16"), "{2.5,850}");
    EXPECT_EQ(db.text({"System", "ZelInspection"}, "LuminanceRangeLearn:double"), "{0.3}");
    EXPECT_EQ(db.text({"System", "ZelMarkerGlobal"}, "NofLanes:int16"), "{6}");
    EXPECT_EQ(db.text({"System", "MainDscr"}, "ReactivateTime:int16"), "{7}");
    EXPECT_EQ(db.text({"System", "RegGlobal"}, "CycleTime:int32"), "{200}");
    EXPECT_EQ(db.text({"System", "TriggerUnit"}, "TrigId:string,DigitRes:int32"), "{tcu1,2048}");
    EXPECT_EQ(db.text({"System", "AMRCamDist"}, "AMRId:string,CamId:string,SensCamDist:double"),
              "{amr1,camTop,450}{camBot,camTop,300}{amr1,camBot,150}");
    EXPECT_EQ(db.text({"Selection", "AIImpressionSets"}, "PRW:double"), "{130}{130}{130}");
    EXPECT_EQ(db.text({"Selection", "DovSetsFilter"}, "SetId:string,Filter:string,Width:int16"),
              "{std,median,3}{std,Filter1,5}{std,Filter2,5}{std,Filter3,5}");
    EXPECT_EQ(db.text({"Selection", "PmArray"}, "PaId:string,Name:string"), "{ra,Front}{rb,back}");

    EXPECT_EQ(panel.listBrowser("press.service.ModeIf").select("Fast"), 0);
    EXPECT_EQ(panel.listBrowser("press.service.QuickIf").select("setup"), 0);
    EXPECT_EQ(panel.activator("press.service.QuickSerOk").press(), 0);
    test::settle();
    EXPECT_EQ(db.text({"System", "VlQuickConf"}, "Id:string,Mode:string"), "{print,Quick}{setup,Fast}");
}

} // namespace
