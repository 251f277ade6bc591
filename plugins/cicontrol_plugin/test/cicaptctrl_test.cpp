#include "ifaces/pmmeas_ifc/ipmauto.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/cicontrol_plugin/test/scripted_unit.hpp"

#include <gmock/gmock.h>

extern "C" const vorn::Module* cicontrol_plugin_getmodule();

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

/// The side register and the impression over three units.
struct CaptureControl : ::testing::Test {
    test::ScriptedUnit pu1{"unit1", {1, 1, 1, 1, 1}};
    test::ScriptedUnit pu2{"unit2", {1, 1, 1, 1, 1}};
    test::ScriptedUnit pu3{"unit3", {1, 1, 1, 1, 1}};
    test::Script automatic;
    ipmauto::Server autoPort{{.trigger = automatic.handler("trigger")}};
    bool served = (test::serveAt(autoPort, "auto"), true);
    test::Host host{*cicontrol_plugin_getmodule(), R"(
        [cicaptctrl.capture]
        FctSet = ["ciuSPos", "ciuImp"]
        scpAuto = "auto"
        mcpUnit = [["PU1", "unit1"], ["PU2", "unit2"], ["PU3", "unit3"]]
        CaptActIf = "capture")"};
    test::Operator panel;

    auto& key() { return panel.activator("capture"); }
};

TEST_F(CaptureControl, ReadyUnitsCaptureAndTheMeasurementIsTriggeredAfterTheLastAnswerOrClose) {
    EXPECT_EQ(key().press(), -1) << "no unit is ready";

    pu1.set({3, 1, 1, 1, 1}, {1, 0, 0, 0, 0}); // a working register function, whatever its sub-state
    pu2.set({3, 1, 1, 1, 3}, {0, 0, 0, 0, 1}); // an impression that has not settled keeps the unit out
    pu3.set({1, 1, 1, 1, 3}, {0, 0, 0, 0, 2}); // a settled impression
    EXPECT_TRUE(key().enabled());
    pu1.script.hold("capture");
    pu3.script.hold("capture");
    EXPECT_EQ(key().press(), 0);
    EXPECT_THAT(pu1.script.take(), ElementsAre("capture ciuSPos,ciuImp"));
    EXPECT_THAT(pu2.script.take(), IsEmpty());
    EXPECT_THAT(pu3.script.take(), ElementsAre("capture ciuSPos,ciuImp"));
    pu1.script.release("capture");
    EXPECT_THAT(automatic.take(), IsEmpty());
    pu3.close();
    EXPECT_THAT(automatic.take(), ElementsAre("trigger"));
    EXPECT_EQ(host.state("capture"), "stIdle");
}

TEST_F(CaptureControl, ARefusedCaptureCountsAsAnswerAndWithoutReadyUnitsTheKeyIsOff) {
    pu1.set({3, 1, 1, 1, 1});
    pu1.script.refuse("capture");
    EXPECT_EQ(key().press(), 0);
    EXPECT_THAT(pu1.script.take(), ElementsAre("capture ciuSPos,ciuImp"));
    EXPECT_THAT(automatic.take(), ElementsAre("trigger"));

    pu1.set({1, 1, 1, 1, 1});
    EXPECT_FALSE(key().enabled());
    EXPECT_EQ(key().press(), -1);
    EXPECT_THAT(pu1.script.take(), IsEmpty());
    EXPECT_THAT(automatic.take(), IsEmpty());
}

} // namespace
