// The gate shift against a scripted trigger driver and reference tool, worked through its panel buttons.
#include "ifaces/trigger_ifc/iencoder.hpp"
#include "ifaces/trigger_ifc/itrgsync.hpp"
#include "ifaces/vistral_ifc/ireftool.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/panel/testing/operator.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;

// Servers for the trigger driver, encoder and reference tool surround the real gate shift, and the
// script records the calls that reach the trigger. The host is declared after the servers, so it
// is destroyed before them.
struct Gate : testing::Test {
    test::Script script;
    itrgsync::Server trigger{{.sync_enable = script.handler("sync_enable"),
                              .gate_set = script.handler("gate_set"),
                              .sync_find = script.handler("sync_find"),
                              .cancel_find = script.handler("cancel_find")}};
    iencoder::Server encoder{{.getResolution = [] { return 1000u; }}};
    double gatePos = 123.4;
    ireftool::Server refTool{{.getGatPos = [this] { return gatePos; }}};
    std::optional<test::Host> host;
    test::Operator panel;

    // The servers come first, so that the gate shift finds its ports when the host starts.
    // Additional text goes to the end of its own section.
    void start(const std::string& more = {}) {
        test::serveAt(trigger, "tcu.sync");
        test::serveAt(encoder, "tcu.enc");
        test::serveAt(refTool, "reftool");
        host.emplace(R"(
            modules = ["trigger_plugin"]
            [triggate.gate]
            scpTrgSync = "tcu.sync"
            scpTrgEnc = "tcu.enc"
            RefToolPort = "reftool"
            GateShiftModeIf = "gate.mode"
            GateShiftUpIf = "gate.up"
            GateShiftDwnIf = "gate.down"
            GateUpStrIf = "gate.upstate"
            GateDwnStrIf = "gate.downstate"
            GateSens = "gate"
            SigGatWid = 40.7
            PrintCylCirc = 500
            SensorCam = "cam1"
            EffDir = [{Id = "cam1", Direction = -1}]
            DsplDir = [{Id = "cam1", Direction = 1}]
        )" + more);
        ASSERT_EQ(host->state("gate"), "stIdle");
    }
};

TEST_F(Gate, PlacesTheGateInIncrementsAndSwitchesSynchronisationOnUnlessTraversed) {
    start("Traverse = false\n");
    refTool.cbNew();
    // 1000 increments on a circumference of 500 mm are 2 per mm: 123.4 mm give 246.8, rounded to
    // 247. The width of 40.7 is not scaled, only cut to 40.
    EXPECT_THAT(script.take(), ElementsAre("gate_set gate 247 40", "sync_enable gate"));

    // While traversing, a new position still places the gate but leaves synchronisation as it is.
    EXPECT_TRUE(host->update("gate", {{"Traverse", true}}));
    refTool.cbNew();
    EXPECT_THAT(script.take(), ElementsAre("gate_set gate 247 40"));

    // A position that no command value can carry is not sent.
    gatePos = 1e12;
    refTool.cbNew();
    EXPECT_THAT(script.take(), ElementsAre());
    EXPECT_EQ(host->state("gate"), "stIdle");
}

TEST_F(Gate, TheSameButtonStartsAndCancelsASearchInTheDirectionsOfTheCamera) {
    start();
    EXPECT_EQ(panel.text("gate.upstate").value(), "INACTIVE");
    EXPECT_EQ(panel.activator("gate.up").press(), 0);
    // -40 x effective -1 x display 1; an overlap of 1 mm at 2 increments per mm
    EXPECT_THAT(script.take(), ElementsAre("sync_find gate 40 40 2"));
    EXPECT_EQ(panel.text("gate.upstate").value(), "ACTIVE");
    // The state of the search, not the button, decides what a press does: with an up search
    // active, the same button cancels.
    EXPECT_EQ(panel.activator("gate.up").press(), 0);
    EXPECT_THAT(script.take(), ElementsAre("cancel_find"));
    EXPECT_EQ(panel.text("gate.upstate").value(), "INACTIVE");

    // Down during an up search ends that one and starts its own.
    EXPECT_EQ(panel.activator("gate.up").press(), 0);
    EXPECT_EQ(panel.activator("gate.down").press(), 0);
    // Changing direction sends no cancel_find; the new search takes the place of the old one. Down
    // has the opposite sign: 40 x -1 x 1 = -40.
    EXPECT_THAT(script.take(), ElementsAre("sync_find gate 40 40 2", "sync_find gate 40 -40 2"));
    EXPECT_EQ(panel.text("gate.upstate").value(), "INACTIVE");
    EXPECT_EQ(panel.text("gate.downstate").value(), "ACTIVE");
    // The end reported by the trigger driver resets the display just as a cancel does, but it
    // arrives asynchronously.
    trigger.cbDone();
    EXPECT_TRUE(test::runUntil([&] { return panel.text("gate.downstate").value() == "INACTIVE"; }));
}

TEST_F(Gate, WhileInactiveNothingReachesTheTriggerDriver) {
    // Inactivity closes both ways in: the button is disabled, and a new position from the
    // reference tool is ignored.
    start("GateActive = false\n");
    EXPECT_FALSE(panel.activator("gate.up").enabled());
    refTool.cbNew();
    EXPECT_THAT(script.take(), ElementsAre());

    // A camera without direction rows searches in direction 1.
    EXPECT_TRUE(host->update("gate", {{"GateActive", true}, {"SensorCam", vorn::Str("cam2")}}));
    // The update may take the gate shift through other states, so the button is pressed only once
    // it is idle.
    ASSERT_TRUE(test::runUntil([&] { return host->state("gate") == "stIdle"; }));
    EXPECT_EQ(panel.activator("gate.down").press(), 0);
    // With both directions at 1, down keeps its own sign: 40 x 1 x 1 = 40, where cam1 gave -40.
    EXPECT_THAT(script.take(), ElementsAre("sync_find gate 40 40 2"));
    EXPECT_TRUE(host->traced("has no row for cam2"));
}

} // namespace
