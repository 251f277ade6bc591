// The sample press's service editing, as examples/press/service_plugin.toml configures it, on the sample store: every
// page starts in the machine edit and an OK stores what was typed.
#include "platform/testing/files.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/testing/loop.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"

#include <gmock/gmock.h>

namespace {

TEST(SamplePress, EditsTheMachineSettingsThroughEveryPage) {
    const test::SampleStore store;
    std::string configuration = test::readFile(test::sourceDir() / "examples/press/service_plugin.toml");
    const std::string storeLine = "DataStore = \"store\"";
    configuration.replace(configuration.find(storeLine), storeLine.size(),
                          "DataStore = '" + store.path().string() + "'");
    test::Host host(configuration);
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

    EXPECT_EQ(panel.listBrowser("press.service.ModeIf").select("Fast"), 0);
    EXPECT_EQ(panel.listBrowser("press.service.QuickIf").select("setup"), 0);
    EXPECT_EQ(panel.activator("press.service.QuickSerOk").press(), 0);
    test::settle();
    EXPECT_EQ(db.text({"System", "VlQuickConf"}, "Id:string,Mode:string"), "{print,Quick}{setup,Fast}");
}

} // namespace
