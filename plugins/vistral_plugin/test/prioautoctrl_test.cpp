#include "ifaces/copman_ifc/icopctrl.hpp"
#include "ifaces/vistral_ifc/ischedule.hpp"
#include "platform/vorn/loop/loop.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/testing/ports.hpp"

#include <gmock/gmock.h>

namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;
namespace Level = icopctrl::Level;

constexpr std::int32_t interrupt = 1, abort = 2, control = 3; ///< the handles, in the order of their begins

/// The priority control over a coordinator and a scheduler that the test plays. The coordinator begins the three
/// processes as they come and leaves their runs and halts to the script; the scheduler has one worker.
struct PrioautoctrlScripted : testing::Test {
    PrioautoctrlScripted() {
        test::serveAt(coordinator, "coordinator");
        test::serveAt(scheduler, "scheduler");
        host.configure(R"(modules = ["vistral_plugin"]
            [prioautoctrl.prio]
            CopCtrl = "coordinator"
            scpAutoCtrl = "scheduler"
            ProcInterrupt = ["AutoInterrupt", ""]
            ProcAbort = ["AutoAbort", ""]
            ProcCtrl = ["AutoPrio", ""]
            TimeToWait = 10
            ReactivateStrIf = "prio.state"
            CountDownStrIf = "prio.count")");
        mayRun(); // the abort process, after the interrupt process
        scheduler.cbWork();
        test::settle();
        EXPECT_THAT(script.take(), ElementsAre("proc_run 1 0", "proc_run 2 0"));
        EXPECT_EQ(state(), "ON");
    }

    void level(std::int32_t handle, std::int16_t level) {
        *buffer.get() = {"", handle, level, icopctrl::State::Ready};
        coordinator.cbProcLevel();
        test::settle();
    }
    void mayRun() {
        coordinator.cbProcRun();
        test::settle();
    }
    vorn::Str state() { return panel.text("prio.state").value(); }
    vorn::Str count() { return panel.text("prio.count").value(); }

    /// A motion takes the turn and ends, so that the countdown runs; then the abort process is lowered, and one
    /// second of the countdown runs out while its halt is under way.
    void expireWhileTheAbortProcessHalts() {
        level(interrupt, Level::lvNone);
        mayRun(); // the halt of the interrupt process, after the run of the control process
        EXPECT_THAT(script.take(), ElementsAre("proc_run 3 0", "proc_halt 1"));
        EXPECT_EQ(state(), "WAITING");
        level(interrupt, Level::lvRun);
        EXPECT_EQ(count(), "10");

        script.hold("proc_halt");
        level(abort, Level::lvNone);
        EXPECT_THAT(script.take(), ElementsAre("proc_halt 2"));
        clock.advance(1000ms);
    }

    vorn::ManualClock clock;
    test::Script script;
    vorn::Buffer<icopctrl::Coordination> buffer;
    std::int32_t begun = 0;
    icopctrl::Server coordinator{
        {.register_ =
             [this](const vorn::cltpctxt& client, const vorn::Buffer<icopctrl::Coordination>& given) {
                 buffer = given;
                 client.respond(0);
             },
         .proc_begin =
             [this](const vorn::cltpctxt& client, const vorn::Strpair&, const vorn::Str&, bool, bool) {
                 *buffer.get() = {"", ++begun, Level::lvRun, icopctrl::State::Idle};
                 client.respond(0);
             },
         .proc_run = script.handler("proc_run"),
         .proc_halt = script.handler("proc_halt")}};
    ischedule::Server scheduler{{.getWork = [] { return std::int16_t(1); }}};
    test::Host host;
    test::Operator panel;
};

TEST_F(PrioautoctrlScripted, InTenthsOfASecondTheCountdownRunsFromAHundredAndThenHandsTheCamerasBack) {
    ASSERT_TRUE(host.update("prio", {{"RefreshBarMs", true}}));
    EXPECT_EQ(count(), "100");
    EXPECT_EQ(panel.text("prio.count").info(), "0:10");
    level(interrupt, Level::lvNone);
    mayRun();
    level(interrupt, Level::lvRun);
    script.take();
    clock.advance(100ms);
    EXPECT_EQ(count(), "99");
    clock.advance(9900ms);
    EXPECT_EQ(count(), "0");
    EXPECT_EQ(state(), "WAITING");
    clock.advance(100ms);
    test::settle();
    EXPECT_EQ(state(), "ON");
    EXPECT_THAT(script.take(), ElementsAre("proc_halt 3", "proc_run 1 0"));
}

TEST_F(PrioautoctrlScripted, ASecondOfTheCountdownThatRunsOutDuringAHaltIsCountedAfterIt) {
    expireWhileTheAbortProcessHalts();
    EXPECT_EQ(count(), "10");
    script.release("proc_halt");
    EXPECT_EQ(count(), "9");
}

TEST_F(PrioautoctrlScripted, AMotionThatBeginsDuringAHaltDropsTheSecondThatRanOutMeanwhile) {
    expireWhileTheAbortProcessHalts();
    level(interrupt, Level::lvNone); // the countdown starts afresh once this motion has ended
    script.release("proc_halt");
    clock.advance(20s);
    test::settle();
    EXPECT_EQ(count(), "10");
    EXPECT_EQ(state(), "WAITING");
    EXPECT_THAT(script.take(), IsEmpty()); // the interrupt process stays halted
}

} // namespace
