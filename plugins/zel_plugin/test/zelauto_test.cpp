/*
 * Drives the automatic inspection from a key on the panel and checks what the core is told, which
 * state is shown and how the process appears to others. Switching on takes three preparing
 * commands and then two enabling ones, and a refused command ends the sequence. Other processes
 * can suspend or abort the inspection. Since core.take() empties the record, a check covers only
 * the commands since the previous one.
 */
#include "plugins/zel_plugin/test/operator_fixture.hpp"

namespace {

using namespace izelctrl::State;
using testing::ElementsAre;
using testing::IsEmpty;

const vorn::Mstr switchOn{"learn_enable  pixcomp", "inspect_enable  pixcomp"};
const vorn::Mstr switchOff{"inspect_enable pixcomp ", "learn_enable pixcomp "};

struct Auto : OperatorFixture {
    Auto() : OperatorFixture({}, "ZelAuto") {
        host.configure(R"([zelauto.auto]
            Enable = "yes"
            prAuto = "ZelAuto"
            scpCopctrl = "copctrl"
            scpControl = "core.ctrl"
            scpInspect = "core.inspect"
            AutoActIf = "key"
            AutoStateDspIf = "state")");
    }

    // Takes the start commands off the record, so that a test sees only what follows. A failed
    // assertion here ends this helper, not the test.
    void startInspecting() {
        core.setState(Stabilized);
        press("key");
        ASSERT_EQ(shown("state"), "BUSY");
        core.take();
    }

    static vorn::Str process() { return test::processState({"ZelAuto", ""}); }
};

TEST_F(Auto, TheKeyLeadsTheCoreToInspectionAndBack) {
    EXPECT_EQ(shown("state"), "DOWN");
    panel.text("state").takeValues();
    core.setState(Stabilized);
    press("key");
    EXPECT_THAT(core.take(),
                ElementsAre("format_train", "subformat_train", "inspection_start", switchOn[0], switchOn[1]));
    EXPECT_THAT(panel.text("state").takeValues(), ElementsAre("OFF", "PREPARE", "READY", "BUSY"));
    EXPECT_EQ(process(), "Ready 2");

    press("key");
    EXPECT_EQ(core.take(), switchOff);
    EXPECT_EQ(shown("state"), "OFF");
    EXPECT_EQ(process(), "Idle 2");
}

TEST_F(Auto, TheKeyDoesNothingWhileTheCoreIsDownOrTheProcessMayNotRun) {
    for (const int16_t state : {Off, Unaligned, PrepStabilized, PrepOff}) {
        core.setState(state);
        press("key");
        EXPECT_EQ(shown("state"), "DOWN") << state;
    }
    core.setState(Stabilized);
    // The other process runs first, so the key must not start anything. The last check covers the
    // loop above too, as nothing has been taken before.
    test::ProcessOwner bully;
    bully.begin({"bully", ""}, true);
    press("key");
    EXPECT_EQ(shown("state"), "OFF");
    EXPECT_THAT(core.take(), IsEmpty());
}

TEST_F(Auto, ASuspendingProcessPausesTheInspection) {
    startInspecting();
    // rival and bully are begun alike and differ only in name, yet one pauses the inspection and
    // the other ends it.
    test::ProcessOwner rival;
    EXPECT_EQ(rival.begin({"rival", ""}, true), 0);
    EXPECT_EQ(core.take(), switchOff);
    EXPECT_EQ(shown("state"), "SUSPEND");
    EXPECT_EQ(process(), "Suspend 1");

    rival.halt();
    EXPECT_EQ(core.take(), switchOn);
    EXPECT_EQ(shown("state"), "BUSY");
}

TEST_F(Auto, AnAbortingProcessGetsItsTurnOnlyAfterTheInspectionIsOff) {
    startInspecting();
    // learn_enable is the last command of switching off. While its answer is held back the bully
    // has to wait, or it would run with the inspection still partly on.
    core.hold("learn_enable");
    test::ProcessOwner bully;
    EXPECT_EQ(bully.begin({"bully", ""}, true), test::waiting);
    core.release("learn_enable");
    EXPECT_EQ(bully.status(), 0);
    EXPECT_EQ(core.take(), switchOff);
    EXPECT_EQ(shown("state"), "OFF");
}

TEST_F(Auto, ARefusedStepFailsUntilTheKeyIsPressedAgain) {
    for (const char* step : {"format_train", "subformat_train", "inspection_start", "learn_enable", "inspect_enable"}) {
        SCOPED_TRACE(step);
        core.setState(Stabilized);
        core.refuse(step);
        press("key");
        EXPECT_THAT(core.take().back(), testing::StartsWith(step));
        core.refuse(step, false);
        // Announcing the same state again must not restart the sequence, even though the step
        // would now succeed.
        core.setState(core.state());
        EXPECT_THAT(core.take(), IsEmpty());
        EXPECT_EQ(shown("state"), "FAIL");
        press("key");
        EXPECT_EQ(shown("state"), "OFF");
    }
}

TEST_F(Auto, AnAbortDuringAStepThatFailsIsNotLost) {
    core.setState(Stabilized);
    core.hold("format_train");
    // The command is held first and refused on release, so the abort request arrives before the
    // failure. The failure path has to answer it too, or the bully would go on waiting.
    core.refuse("format_train");
    press("key");
    test::ProcessOwner bully;
    EXPECT_EQ(bully.begin({"bully", ""}, true), test::waiting);
    core.release("format_train");
    EXPECT_EQ(bully.status(), 0);
}

TEST_F(Auto, LosingTheCoreEndsTheProcessAndAutomaticStartsOff) {
    startInspecting();
    core.ctrl.close();
    test::settle();
    EXPECT_EQ(process(), "");
    // The core comes back, but the inspection that was running is not resumed: the process is
    // registered again and stays idle.
    core.ctrl.open();
    EXPECT_EQ(shown("state"), "OFF");
    EXPECT_EQ(process(), "Idle 2");
}

TEST_F(Auto, AProcessNameThatIsTakenFailsUntilItIsChanged) {
    test::ProcessOwner other;
    other.begin({"taken", ""});
    host.update("auto", {{"prAuto", "taken"}});
    EXPECT_EQ(host.state("auto"), "stFailure");
    host.update("auto", {{"prAuto", "ZelAuto"}});
    EXPECT_EQ(host.state("auto"), "stIdle");
}

} // namespace
