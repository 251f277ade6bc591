/*
 * Drives the scheduler and the priority control through their ports and checks whose turn it is
 * and what state the processes show. Workers send requests and write their callbacks to one log,
 * which the tests read after settling. A rival or motion process competes with the automatic mode
 * through the dependency rows given to the host. The second fixture adds the priority control, a
 * panel and a hand-moved clock.
 */
#include "ifaces/vistral_ifc/ischedule.hpp"
#include "platform/vorn/loop/loop.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"
#include "plugins/vistral_plugin/classes.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using namespace std::chrono_literals;

/// A worker of the scheduler: its requests return their answers, and its callbacks go to a log shared by all.
struct Worker {
    // Connects in the constructor, so the fixture must have configured the scheduler at "autoctrl"
    // before a worker is made.
    Worker(vorn::Str name, vorn::Mstr& log) : name(std::move(name)), log(log) { test::connect(port, "autoctrl"); }

    int schedule() { return test::answer(port, port.schedule()); }
    int terminate() { return test::answer(port, port.terminate()); }

    vorn::Str name;
    vorn::Mstr& log;
    // The callbacks capture this, so a worker must stay where it was built. The port is declared
    // last and therefore destroyed first, while the name and the log its callbacks use still
    // exist.
    ischedule::Client port{
        {.cbStartAssign = [this] { log.push_back("start " + name); },
         .cbState = [this](std::int16_t state) { log.push_back(name + " state " + std::to_string(state)); },
         .cbWork = [this] { log.push_back(name + " work"); }}};
};

/// The scheduler over the real process coordination, where "rival" suspends its process "Auto".
struct Autoctrl : testing::Test {
    Autoctrl() {
        // The class is added before the configuration whose section uses it.
        host.add(vorn::Module{"auto", {class_autoctrl}});
        host.configure(R"([autoctrl.sched]
            AutoCtrl = "autoctrl"
            CopCtrl = "copctrl"
            AutoCtrlProc = ["Auto", ""])");
    }

    /// The turns assigned since the last call.
    vorn::Mstr starts() {
        test::settle();
        vorn::Mstr found;
        // The exchange empties the whole log, so state and work lines are dropped here too and
        // cannot turn up in a later check.
        for (const vorn::Str& line : std::exchange(log, {}))
            if (line.starts_with("start "))
                found.push_back(line);
        return found;
    }

    test::PressHost host{R"([System.CopDepend]
        rows = [{Proc = ["rival", ""], RelProc = ["Auto", ""], RelState = 3}])"};
    vorn::Mstr log;
};

// The first schedule of a worker asks for a turn; a further one gives the turn back and asks
// again. So A's second call lets B start, and B's second call lets A start.
TEST_F(Autoctrl, ANewWorkerIsEnabledAtOnceAndTwoWorkersTakeTurns) {
    Worker a{"A", log}, b{"B", log};
    EXPECT_EQ(a.port.getState(), ischedule::State::Enabled);
    EXPECT_EQ(test::processState({"Auto", ""}), "Idle 2");

    ASSERT_EQ(a.schedule(), 0);
    EXPECT_THAT(starts(), ElementsAre("start A"));
    EXPECT_EQ(test::processState({"Auto", ""}), "Ready 2");
    ASSERT_EQ(b.schedule(), 0);
    EXPECT_THAT(starts(), IsEmpty()); // A keeps its turn until it schedules again
    // Both workers want work, the one in its turn and the one waiting.
    EXPECT_EQ(a.port.getWork(), 2);

    ASSERT_EQ(a.schedule(), 0);
    ASSERT_EQ(b.schedule(), 0);
    EXPECT_THAT(starts(), ElementsAre("start B", "start A"));
}

// With nobody else waiting, each schedule hands the turn straight back to the same worker, hence
// two starts for two calls.
TEST_F(Autoctrl, ALoneWorkerKeepsTheTurnAndItsTerminateHaltsTheProcess) {
    Worker a{"A", log};
    ASSERT_EQ(a.schedule(), 0);
    ASSERT_EQ(a.schedule(), 0);
    EXPECT_THAT(starts(), ElementsAre("start A", "start A"));

    ASSERT_EQ(a.terminate(), 0);
    test::settle();
    EXPECT_EQ(test::processState({"Auto", ""}), "Idle 2");
    // Reads the log directly, because starts() would filter out the work line. The earlier
    // starts() has emptied it, so this line can only come from the terminate.
    EXPECT_THAT(log, ElementsAre("A work"));

    ASSERT_EQ(a.schedule(), 0); // and the next schedule runs it again
    EXPECT_THAT(starts(), ElementsAre("start A"));
    EXPECT_EQ(test::processState({"Auto", ""}), "Ready 2");
}

// The rival's begin stays waiting until both workers have answered the suspension, including B,
// which never had a turn. Either a schedule or a terminate counts as the answer; the difference
// shows only after the suspension, when A is started again and B is not.
TEST_F(Autoctrl, ASuspensionWaitsUntilEveryWorkerHasGivenBackItsTurnOnce) {
    Worker a{"A", log}, b{"B", log};
    ASSERT_EQ(a.schedule(), 0);
    ASSERT_EQ(b.schedule(), 0);
    // Called only to settle and empty the log, so that the check at the end sees just the start
    // after the suspension.
    starts();

    test::ProcessOwner rival;
    EXPECT_EQ(rival.begin({"rival", ""}, true), test::waiting);
    test::settle();
    EXPECT_EQ(a.port.getState(), ischedule::State::Suspended);
    ASSERT_EQ(a.schedule(), 0);
    // A has answered, B has not, so the rival must still wait.
    EXPECT_EQ(rival.status(), test::waiting);
    ASSERT_EQ(b.terminate(), 0);
    test::settle();
    EXPECT_EQ(rival.status(), 0);
    EXPECT_EQ(test::processState({"Auto", ""}), "Suspend 1");

    ASSERT_EQ(rival.halt(), 0);
    EXPECT_THAT(starts(), ElementsAre("start A")); // the one that still wants work goes on
    EXPECT_EQ(test::processState({"Auto", ""}), "Ready 2");
    // B is enabled again although it no longer asks for work.
    EXPECT_EQ(b.port.getState(), ischedule::State::Enabled);
}

TEST_F(Autoctrl, AWorkerThatDetachesGivesUpItsTurn) {
    Worker b{"B", log};
    {
        // The inner block ends A's life while it holds the turn; B lives outside it and must
        // inherit the turn without another schedule.
        Worker a{"A", log};
        ASSERT_EQ(a.schedule(), 0);
        ASSERT_EQ(b.schedule(), 0);
        EXPECT_THAT(starts(), ElementsAre("start A"));
    }
    EXPECT_THAT(starts(), ElementsAre("start B"));
    // A's request has gone with it, so of the two only B's is left.
    EXPECT_EQ(b.port.getWork(), 1);
    ASSERT_EQ(b.terminate(), 0);
    test::settle();
    EXPECT_EQ(test::processState({"Auto", ""}), "Idle 2");
}

/// The priority control over the scheduler: "motion" aborts its interrupt process, and its control process suspends
/// the scheduler's process.
struct Prioautoctrl : testing::Test {
    Prioautoctrl() {
        // Both classes are needed: the priority control reaches the scheduler through its port
        // "autoctrl", named in scpAutoCtrl.
        host.add(vorn::Module{"auto", {class_autoctrl, class_prioautoctrl}});
        host.configure(R"([autoctrl.sched]
            AutoCtrl = "autoctrl"
            CopCtrl = "copctrl"
            AutoCtrlProc = ["Auto", ""]
            [prioautoctrl.prio]
            CopCtrl = "copctrl"
            scpAutoCtrl = "autoctrl"
            ProcInterrupt = ["AutoInterrupt", ""]
            ProcAbort = ["AutoAbort", ""]
            ProcCtrl = ["AutoPrio", ""]
            TimeToWait = 10
            ReactivateIf = "prio.reactivate"
            ReactivateStrIf = "prio.state"
            CountDownStrIf = "prio.count")");
    }

    // Reads the panel text that ReactivateStrIf names; the tests follow the priority control's
    // state by it.
    vorn::Str shown() { return panel.text("prio.state").value(); }

    // Declared before the host, so the clock is already in place when the host and its objects are
    // built.
    vorn::ManualClock clock;
    // The motion has no row against "Auto" itself. It acts on the interrupt process, and the
    // priority control then starts "AutoPrio", which suspends the scheduler.
    test::PressHost host{R"([System.CopDepend]
        rows = [{Proc = ["motion", ""], RelProc = ["AutoInterrupt", ""], RelState = 2},
                {Proc = ["AutoPrio", ""], RelProc = ["Auto", ""], RelState = 3}])"};
    test::Operator panel;
    vorn::Mstr log;
};

// The state text goes from DISABLED without a scheduled worker to ON, then to WAITING from the
// motion's request until the countdown ends.
TEST_F(Prioautoctrl, AMotionHoldsTheAutomaticModeUntilTheCountdownAfterItHasRunOut) {
    EXPECT_EQ(shown(), "DISABLED");
    Worker a{"A", log};
    ASSERT_EQ(a.schedule(), 0);
    test::settle();
    EXPECT_EQ(shown(), "ON");
    EXPECT_EQ(test::processState({"AutoInterrupt", ""}), "Ready 2");
    EXPECT_EQ(test::processState({"AutoPrio", ""}), "Idle 2");

    test::ProcessOwner motion;
    EXPECT_EQ(motion.begin({"motion", ""}, true), test::waiting);
    EXPECT_EQ(shown(), "WAITING");
    ASSERT_EQ(a.schedule(), 0); // the worker ends its turn, so the scheduler may suspend
    test::settle();
    EXPECT_EQ(motion.status(), 0);
    EXPECT_EQ(test::processState({"AutoPrio", ""}), "Ready 2");
    EXPECT_EQ(test::processState({"Auto", ""}), "Suspend 1");
    // Cleared so that the start found at the end must be one given after the motion.
    log.clear();

    ASSERT_EQ(motion.halt(), 0);
    // The hold outlasts TimeToWait = 10: at 10.9 s the text is still WAITING, and the next 100 ms,
    // making 11 s, end it.
    clock.advance(10900ms);
    EXPECT_EQ(shown(), "WAITING");
    EXPECT_EQ(test::processState({"AutoPrio", ""}), "Ready 2");
    clock.advance(100ms);
    test::settle();
    EXPECT_EQ(shown(), "ON");
    EXPECT_EQ(test::processState({"AutoPrio", ""}), "Idle 2");
    EXPECT_EQ(test::processState({"AutoInterrupt", ""}), "Ready 2");
    // Only asks that the start is among the lines, since other callbacks write to the same log.
    EXPECT_THAT(log, testing::Contains("start A"));
}

// The first press shows OFF at once, but "AutoPrio" becomes Ready only after the worker has given
// back its turn. The second press resumes without any advance of the clock, so no countdown
// applies to an interruption by hand.
TEST_F(Prioautoctrl, TheReactivateButtonInterruptsByHandAndLiftsTheInterruption) {
    Worker a{"A", log};
    ASSERT_EQ(a.schedule(), 0);
    test::settle();
    ASSERT_EQ(panel.activator("prio.reactivate").press(), 0);
    test::settle();
    EXPECT_EQ(shown(), "OFF");
    ASSERT_EQ(a.schedule(), 0);
    test::settle();
    EXPECT_EQ(test::processState({"AutoPrio", ""}), "Ready 2");
    ASSERT_EQ(panel.activator("prio.reactivate").press(), 0);
    test::settle();
    EXPECT_EQ(shown(), "ON");
    EXPECT_EQ(test::processState({"AutoPrio", ""}), "Idle 2");
    EXPECT_EQ(test::processState({"Auto", ""}), "Ready 2");
}

} // namespace
