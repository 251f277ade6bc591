/*
 * Drives the hand control of camera traverses from simulated operator panels and checks the
 * motors' positions. Selecting a camera in the list decides which motor the run, relative,
 * absolute and stop tools act on and whose position is displayed. A test gives an input, advances
 * the manual clock and compares the position with speed times time. A process for the selected
 * camera accompanies each movement checked here, so process states show who holds the control, and
 * a rival process can take it away.
 */
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

/// Two traverse motors, camA at 0 and camB at 40, each of range 0 to 100 and 100 per second at full speed; the
/// camera selection and the hand control of the selected traverse.
constexpr const char* cameras = R"(modules = ["vistral_plugin"]
    [motorsim.camAtrav]
    MotCtrl = "camA.trav"
    NoLimit = false
    [motorsim.camBtrav]
    MotCtrl = "camB.trav"
    NoLimit = false
    StartPos = 40
    [vlcamsel.camsel]
    CamList = ["camA", "camB"]
    SelectProc = "CamSelect"
    SelectEvt = "CamSel"
    CopCtrl = "copctrl"
    SelectIf = "camsel"
    [vlcamctrl.ctrl]
    RunProc = "CamTrav"
    SelectEvt = "CamSel"
    EffDir = [{Id = "camA", Direction = 1}, {Id = "camB", Direction = 1}]
    DsplDir = [{Id = "camA", Direction = 1}, {Id = "camB", Direction = 1}]
    scpCopCtrl = "copctrl"
    mcpCamMotor = [["camA", "camA.trav"], ["camB", "camB.trav"]]
    RunIf = "ctrl.run"
    GotoRelIf = "ctrl.rel"
    GotoAbsIf = "ctrl.abs"
    StopIf = "ctrl.stop"
    PosIf = "ctrl.pos")";

// Builds a table with the columns Id and Direction, as in the configured EffDir and DsplDir, so
// that a test can replace either of them as a whole.
vorn::Mrcrd directions(std::int16_t camA, std::int16_t camB) {
    vorn::Mrcrd rows({vorn::Field<vorn::Str>{"Id"}, vorn::Field<std::int16_t>{"Direction"}});
    rows.append().set(vorn::Field<vorn::Str>{"Id"}, "camA").set(vorn::Field<std::int16_t>{"Direction"}, camA);
    rows.append().set(vorn::Field<vorn::Str>{"Id"}, "camB").set(vorn::Field<std::int16_t>{"Direction"}, camB);
    return rows;
}

struct Vlcamctrl : testing::Test {
    // The catalogue goes to the host's constructor, ahead of configure(), so a derived fixture can
    // add process dependencies that are in place when the control starts.
    explicit Vlcamctrl(std::string_view catalogue = {}) : host(catalogue) {
        host.configure(cameras);
        test::connect(camA, "camA.trav");
        test::connect(camB, "camB.trav");
    }

    vorn::Str shown() { return panel.text("ctrl.pos").value(); }
    // A missing position reads as -1, which lies outside the range 0 to 100 and so cannot pass for
    // an expected value.
    double position(const imotor::Client& motor) const { return motor.getPosition().value_or(-1); }

    // Declared before the host and so destroyed after it: the simulated motors move as a test
    // advances this clock.
    vorn::ManualClock clock;
    test::PressHost host;
    test::Operator panel;
    imotor::Client camA, camB;
};

TEST_F(Vlcamctrl, FollowsTheSelectedCamerasMotor) {
    ASSERT_EQ(host.state("ctrl"), "stIdle");
    EXPECT_EQ(shown(), "0");
    EXPECT_EQ(panel.text("ctrl.pos").info(), "0:100");
    EXPECT_EQ(panel.listBrowser("camsel").select("camB"), 0);
    EXPECT_EQ(shown(), "40");
    EXPECT_EQ(panel.fillin("ctrl.abs").type("45"), 0);
    clock.advance(100ms);
    EXPECT_EQ(position(camB), 45);
    EXPECT_EQ(position(camA), 0);
    EXPECT_EQ(shown(), "45");
}

TEST_F(Vlcamctrl, ARunLastsFromItsProcessRunUntilItsPanelSessionEnds) {
    EXPECT_EQ(panel.pointer("ctrl.run").deliver("0.5"), 0);
    EXPECT_EQ(test::processState({"CamTrav", "camA"}), "Ready 2");
    clock.advance(200ms);
    EXPECT_EQ(position(camA), 10); // 50 per second

    test::Operator second{2};
    EXPECT_EQ(second.fillin("ctrl.abs").type("80"), 0);
    // The second session's inputs are answered with 0 although they have no effect: the motor goes
    // on at 50 per second, from 10 to 15 in 100 ms.
    EXPECT_EQ(second.pointer("ctrl.run").deliver("-1"), 0);
    clock.advance(100ms);
    EXPECT_EQ(position(camA), 15); // the second session's inputs are dropped

    panel.leave();
    test::settle();
    EXPECT_EQ(test::processState({"CamTrav", "camA"}), "Idle 2");
    clock.advance(300ms);
    EXPECT_EQ(position(camA), 15);
    // Once the first session has left, the same input from the second one is carried out: 10 units
    // back at 100 per second take 100 ms.
    EXPECT_EQ(second.fillin("ctrl.abs").type("5"), 0);
    clock.advance(200ms);
    EXPECT_EQ(position(camA), 5);
}

TEST_F(Vlcamctrl, ARunGoesOnWithTheCameraSelectedDuringIt) {
    EXPECT_EQ(panel.pointer("ctrl.run").deliver("0.5"), 0);
    clock.advance(200ms);
    EXPECT_EQ(panel.listBrowser("camsel").select("camB"), 0);
    clock.advance(200ms);
    // Both motors ran 200 ms at 50 per second: camA from 0 to 10, then camB from 40 to 50. The
    // process moved along with the selection, so camA's is idle again.
    EXPECT_EQ(position(camA), 10);
    EXPECT_EQ(position(camB), 50);
    EXPECT_EQ(test::processState({"CamTrav", "camA"}), "Idle 2");
    EXPECT_EQ(test::processState({"CamTrav", "camB"}), "Ready 2");
    EXPECT_EQ(panel.pointer("ctrl.run").deliver("0"), 0);
    EXPECT_EQ(test::processState({"CamTrav", "camB"}), "Idle 2");
}

TEST_F(Vlcamctrl, AStopEndsAMoveWithTheMotorsAnswerAndTheToolsTakeInputAgain) {
    EXPECT_EQ(panel.fillin("ctrl.abs").type("90"), 0);
    clock.advance(300ms);
    EXPECT_EQ(panel.activator("ctrl.stop").press(), 0);
    EXPECT_EQ(test::processState({"CamTrav", "camA"}), "Idle 2");
    // Without the stop the motor would cover another 30 units in this time.
    clock.advance(300ms);
    EXPECT_EQ(position(camA), 30);

    test::Operator second{2};
    EXPECT_EQ(second.pointer("ctrl.rel").deliver("-10"), 0);
    clock.advance(100ms);
    EXPECT_EQ(position(camA), 20);
    EXPECT_EQ(panel.fillin("ctrl.abs").type("150"), -1);    // beyond the range
    // An absolute target outside the range is refused, but a relative step is cut to what is left:
    // from 20, a step of -50 becomes -20.
    EXPECT_EQ(panel.pointer("ctrl.rel").deliver("-50"), 0); // shortened to the range end
    clock.advance(200ms);
    EXPECT_EQ(position(camA), 0);
}

TEST_F(Vlcamctrl, TheSignsTurnDisplayValuesAndTheSheetOffsetShiftsOnlyPositions) {
    ASSERT_TRUE(host.update("ctrl", {{"SheetOffs", 100.0}, {"EffDir", directions(-1, 1)}}));
    ASSERT_EQ(host.state("ctrl"), "stIdle");
    EXPECT_EQ(shown(), "100"); // (0 - 100) / -1
    // The negative sign swaps the ends: motor 0 is displayed as 100 and motor 100 as 0, and the
    // range is still given from low to high.
    EXPECT_EQ(panel.text("ctrl.pos").info(), "0:100");
    EXPECT_EQ(panel.fillin("ctrl.abs").type("70"), 0); // to 70 * -1 + 100
    clock.advance(300ms);
    EXPECT_EQ(position(camA), 30);
    EXPECT_EQ(panel.pointer("ctrl.rel").deliver("-1"), 0); // a step by +1, without the offset
    clock.advance(100ms);
    EXPECT_EQ(position(camA), 31);
    EXPECT_EQ(shown(), "69");
    // A display value of -1 would be -1 * -1 + 100 = 101 for the motor, beyond its end at 100.
    EXPECT_EQ(panel.fillin("ctrl.abs").type("-1"), -1);
}

TEST_F(Vlcamctrl, AMotorWithoutASignOfOneIsRefused) {
    // One bad row is enough to refuse the update: camA's 1 is valid, camB's 2 is not.
    EXPECT_FALSE(host.update("ctrl", {{"DsplDir", directions(1, 2)}}));
    EXPECT_TRUE(host.update("ctrl", {{"DsplDir", directions(1, -1)}}));
}

// Adds a dependency between the process "rival" and camera A's traverse process, so that starting
// the one takes the run level from the other.
struct VlcamctrlRival : Vlcamctrl {
    VlcamctrlRival()
        : Vlcamctrl(R"([System.CopDepend]
        rows = [{Proc = ["rival", ""], RelProc = ["CamTrav", "camA"], RelState = 2}])") {}
};

TEST_F(VlcamctrlRival, AProcessThatLosesItsLevelAbortsTheRunAndDisablesTheTools) {
    EXPECT_EQ(panel.pointer("ctrl.run").deliver("1"), 0);
    clock.advance(100ms);
    EXPECT_EQ(position(camA), 10);
    test::ProcessOwner rival;
    EXPECT_EQ(rival.begin({"rival", ""}, true), 0);
    clock.advance(200ms);
    // At full speed the motor would have gone on to 30; it stands at 10 because the rival's start
    // ended the run.
    EXPECT_EQ(position(camA), 10);
    EXPECT_FALSE(panel.pointer("ctrl.run").enabled());
    EXPECT_TRUE(host.traced(".vlcamctrl_update_motenv() cam=camA avail=1 runlvl=0"));
    EXPECT_EQ(rival.end(), 0);
    EXPECT_TRUE(panel.pointer("ctrl.run").enabled());
}

} // namespace
