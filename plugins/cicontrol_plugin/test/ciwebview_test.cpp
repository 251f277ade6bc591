/*
 * Checks how a ciwebview object derives one web state for its sensor from played units and web
 * monitors. A unit counts when one of its marks lies under the sensor, in a lane of the set, and
 * the function that uses the mark is enabled. Monitor reports give the state of a single unit, and
 * the sub-states of the units decide whose state is shown for the whole. Tests change a played
 * partner, then read the panel's text and list.
 */
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/cicontrol_plugin/test/scripted_unit.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/web_machine.hpp"

#include <gmock/gmock.h>

extern "C" const vorn::Module* cicontrol_plugin_getmodule();

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// M1 and M3 belong to the view's sensor, M2 to another. PU3 has no monitor of its own.
constexpr const char* configuration = R"(
    [ciwebview.web]
    LaneSet = ["A"]
    Sensor = "sensor1"
    UsageReg = "reg"
    UsageImp = "imp"
    PmArrayInst = [{PiId = "M1", SensId = "sensor1"}, {PiId = "M2", SensId = "sensor2"}, {PiId = "M3", SensId = "sensor1"}]
    mcpWebmon = [["PU1", "wm1"], ["PU2", "wm2"]]
    mcpUnit = [["PU1", "unit1"], ["PU2", "unit2"], ["PU3", "unit3"]]
    WebstateDspIf = "webstate"
    WebstateBrwsIf = "list")";

/// PU1's register is measured at the view's sensor and PU3's impression; PU2's mark lies under another sensor.
struct WebView : ::testing::Test {
    test::ScriptedUnit pu1{"unit1", {3, 3, 3, 3, 0}, {1, 1, 1, 1, 0}};
    test::ScriptedUnit pu2{"unit2", {3, 3, 3, 3, 0}, {1, 1, 1, 1, 0}};
    test::ScriptedUnit pu3{"unit3", {0, 0, 0, 0, 3}, {0, 0, 0, 0, 2}};
    // A member used for its initialiser: the comma expression adds the marks after the units exist
    // and before the host below starts. Moving it behind the host would let the view start without
    // marks.
    bool located = (pu1.location("M1", "A", {{"reg", "first"}}), pu2.location("M2", "A", {{"reg", "first"}}),
                    pu3.location("M3", "A", {{"imp", "left"}}), pu3.location("M1", "B", {{"reg", "first"}}), true);
    test::ScriptedMonitor wm1{"wm1"}, wm2{"wm2"};
    test::Host host{*cicontrol_plugin_getmodule(), configuration};
    test::Operator panel;

    vorn::Str shown() { return panel.text("webstate").value(); }
    vorn::Mrcrd rows() {
        return panel.listBrowser("list").values({"PU1", "PU2", "PU3"}, "", "Pu:string,State:string").value();
    }
};

TEST_F(WebView, ShowsTheWebStateOfTheUnitsMeasuredAtItsSensor) {
    EXPECT_EQ(host.state("web"), "stOperational");
    EXPECT_THAT(panel.listBrowser("list").items(), ElementsAre("PU1", "PU2", "PU3"));
    EXPECT_EQ(shown(), "STABLE");
    EXPECT_EQ(rows(), test::rows("{Pu:string,State:string}{PU1,STABLE}{PU2,UNDEF}{PU3,STABLE}"))
        << "PU2's mark is under another sensor; PU3's impression mark counts, its register mark lies in another lane";

    wm1.report(1);
    EXPECT_EQ(shown(), "TRANS");
    EXPECT_EQ(rows(), test::rows("{Pu:string,State:string}{PU1,TRANS}{PU2,UNDEF}{PU3,STABLE}"));
    wm2.report(2);
    // PU2 has a monitor, but its report changes nothing while its mark lies elsewhere.
    EXPECT_EQ(rows(), test::rows("{Pu:string,State:string}{PU1,TRANS}{PU2,UNDEF}{PU3,STABLE}"));

    pu1.set({3, 3, 3, 3, 0}, {2, 2, 2, 2, 0});
    EXPECT_EQ(shown(), "TRANS") << "PU1 has settled but is still enabled";
    // The record is changed in place, which tells nobody; the callback below makes the view look
    // again.
    for (auto row : pu1.enable)
        row.set(iciunit::EnableData::Enable, false);
    pu1.port.cbEnable();
    test::settle();
    EXPECT_EQ(shown(), "STABLE") << "PU3 is the only unit left with an enabled function at the sensor";
    EXPECT_EQ(rows(), test::rows("{Pu:string,State:string}{PU1,UNDEF}{PU2,UNDEF}{PU3,STABLE}"));
    pu3.set({0, 0, 0, 0, 0});
    EXPECT_EQ(shown(), "UNDEF");
}

// Removes PU3 and moves PU2's mark to M3 in lane B, so that two units with monitors count at the
// same sensor.
TEST_F(WebView, UnsettledUnitsDecideTheAggregate) {
    pu3.close();
    ASSERT_TRUE(host.update(
        "web", {{"mcpUnit", vorn::Mstrpair{{"PU1", "unit1"}, {"PU2", "unit2"}}}, {"LaneSet", vorn::Mstr{"A", "B"}}}));
    test::settle();
    pu2.measloc = vorn::Mrcrd(iciunit::rdfMeaslocData());
    pu2.location("M3", "B", {{"reg", "first"}});
    pu2.set({3, 3, 3, 3, 0}, {2, 2, 2, 2, 0});
    // Closing and opening the port makes the view connect again and read the new marks.
    pu2.close();
    pu2.open();
    wm2.report(1);
    EXPECT_EQ(shown(), "STABLE") << "the unsettled PU1 decides over the settled PU2";
    // Report 2 shows as TRAVEL and report 1 as TRANS.
    wm1.report(2);
    EXPECT_EQ(shown(), "TRAVEL");
    pu1.set({3, 3, 3, 3, 0}, {2, 2, 2, 2, 0});
    EXPECT_EQ(shown(), "TRANS") << "both settled: a disturbance wins over one on its way";
}

// The monitor accepts the registration and refuses the attach, so the failure can come from the
// second step alone.
TEST(WebViewMonitors, AFailedAttachStopsTheView) {
    test::ScriptedUnit pu1{"unit1", {3, 3, 3, 3, 0}};
    iwebmon2::Server monitor{
        {.register_ = [](const vorn::cltpctxt& c, const auto&) { c.respond(0); },
         .attach = [](const vorn::cltpctxt& c, const vorn::Mstr&, const vorn::Mstr&) { c.respond(-1); }}};
    test::serveAt(monitor, "wm1");
    test::Host host{*cicontrol_plugin_getmodule(), R"(
        [ciwebview.web]
        Sensor = "sensor1"
        mcpWebmon = [["PU1", "wm1"]]
        mcpUnit = [["PU1", "unit1"]]
        WebstateDspIf = "webstate")"};
    test::settle();
    EXPECT_EQ(host.state("web"), "stFailure");
}

} // namespace
