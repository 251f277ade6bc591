/*
 * Checks a filter control and a button-operated switch of the plug-in on one simulated output,
 * whose state is read back through a client port of its own. The fixture loads the plug-in and the
 * output first; each test then adds the section of the object it needs. Where a rival process
 * takes part, its start stops the object's process through the dependency rows given to the host,
 * and the tests follow the output and the process state together.
 */
#include "platform/vorn/interfaces/idigout.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"

#include <gmock/gmock.h>

namespace {

/// A simulated output "out", and the process "rival", which aborts "Filter" and "Switch".
struct DigitalControls : testing::Test {
    DigitalControls() {
        host.configure(R"(modules = ["vistral_plugin"]
            [digoutsim.out]
            DigOutPort = "out"
            spInput = "out.in")");
        test::connect(output, "out");
    }

    // A port that gives no state reads as off, so a false result does not prove that the output
    // answered.
    bool outputOn() const { return output.getState().value_or(false); }

    // Declared before the client and the panel, so that it outlives both.
    test::PressHost host{R"([System.CopDepend]
        rows = [{Proc = ["rival", ""], RelProc = ["Filter", "cam1"], RelState = 2},
                {Proc = ["rival", ""], RelProc = ["Switch", ""], RelState = 2}])"};
    idigout::Client output;
    test::Operator panel;
};

TEST_F(DigitalControls, TheFilterIsOnWhileItsProcessMayRun) {
    host.configure(R"([cfmctrl.filter]
        DefState = true
        CamName = "cam1"
        FiltOnProc = "Filter"
        FiltOffProc = "NoFilter"
        DefProc = "Filter"
        CopCtrl = "copctrl"
        ModeCtrl = "out")");
    EXPECT_TRUE(outputOn());
    EXPECT_EQ(test::processState({"Filter", "cam1"}), "Ready 2");

    test::ProcessOwner rival;
    ASSERT_EQ(rival.begin({"rival", ""}, true), 0);
    EXPECT_FALSE(outputOn());
    EXPECT_EQ(test::processState({"Filter", "cam1"}), "Idle 0");
    // The end of the rival is enough: the filter's process resumes and switches the output on
    // again without a further call.
    ASSERT_EQ(rival.halt(), 0);
    EXPECT_TRUE(outputOn());
    EXPECT_EQ(host.state("filter"), "stIdle");
}

TEST_F(DigitalControls, TheFilterRefusesADefaultThatIsNeitherProcess) {
    EXPECT_THROW(host.configure(R"([cfmctrl.filter]
        CamName = "cam1"
        FiltOnProc = "Filter"
        FiltOffProc = "NoFilter"
        DefProc = "Other")"),
                 std::exception);
}

TEST_F(DigitalControls, TheButtonTogglesTheOutputUnderItsProcess) {
    host.configure(R"([digctrl.switch]
        Proc = "Switch"
        scpCopctrl = "copctrl"
        scpOutput = "out"
        DigState = 1
        StateActIf = "switch.key"
        StateDspIf = "switch.state")");
    EXPECT_TRUE(outputOn());
    EXPECT_EQ(panel.text("switch.state").value(), "ON");
    EXPECT_EQ(panel.activator("switch.key").press(), 0);
    EXPECT_FALSE(outputOn());
    EXPECT_EQ(panel.text("switch.state").value(), "OFF");
    EXPECT_EQ(test::processState({"Switch", ""}), "Idle 2");

    // A new default begins the process anew, and the button goes on working.
    ASSERT_TRUE(host.update("switch", {{"DigState", 0.0}}));
    // DigState 1 gave on and the first press off; the new default 0 keeps it off, so the next
    // press must give on.
    EXPECT_EQ(host.state("switch"), "stIdle");
    EXPECT_EQ(panel.activator("switch.key").press(), 0);
    EXPECT_TRUE(outputOn());

    test::ProcessOwner rival;
    ASSERT_EQ(rival.begin({"rival", ""}, true), 0);
    // The answer is left open here; a toggle that came through would show as off.
    panel.activator("switch.key").press();
    EXPECT_TRUE(outputOn()); // held by the rival
}

TEST_F(DigitalControls, WithoutAProcessTheButtonSwitchesAtOnce) {
    host.configure(R"([digctrl.switch]
        scpOutput = "out"
        StateActIf = "switch.key"
        StateDspIf = "switch.state")");
    // No DigState is configured, and the output starts off, so the two presses give on and then
    // off.
    EXPECT_FALSE(outputOn());
    for (const bool expected : {true, false}) {
        EXPECT_EQ(panel.activator("switch.key").press(), 0);
        EXPECT_EQ(outputOn(), expected);
    }
}

} // namespace
