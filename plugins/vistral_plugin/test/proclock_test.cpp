/*
 * Checks a lock that keeps a process running, halts it when a rival process takes over, and runs
 * it again once the rival has been gone for the lock time. A dependency table given to the host
 * makes the rival abort the locked process. Time is a manual clock, so a test moves it to either
 * side of the deadline without waiting.
 */
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"
#include "plugins/vistral_plugin/classes.hpp"

#include <gmock/gmock.h>

namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

/// The lock of the process "Lock", which "rival" aborts.
struct Proclock : testing::Test {
    Proclock() {
        host.add(vorn::Module{"locks", {class_proclock}});
        host.configure(R"([proclock.lock]
            LockTime = 5
            EnableProc = ["Lock", ""]
            DspIf = "lock.state"
            CopCtrl = "copctrl")");
    }

    vorn::Str shown() { return panel.text("lock.state").value(); }

    // Declared before the host, so that it is in place before the lock starts a timer and is still
    // there when the host is destroyed.
    vorn::ManualClock clock;
    test::PressHost host{R"([System.CopDepend]
        rows = [{Proc = ["rival", ""], RelProc = ["Lock", ""], RelState = 2}])"};
    test::Operator panel;
};

TEST_F(Proclock, ADropHaltsAtOnceAndTheReturnRunsAfterTheLockTime) {
    EXPECT_EQ(shown(), "ACTIVE");
    EXPECT_EQ(test::processState({"Lock", ""}), "Ready 2");
    panel.text("lock.state").takeValues();

    test::ProcessOwner rival;
    ASSERT_EQ(rival.begin({"rival", ""}, true), 0);
    EXPECT_EQ(shown(), "INACTIVE");
    EXPECT_EQ(test::processState({"Lock", ""}), "Idle 0");

    ASSERT_EQ(rival.halt(), 0);
    // LockTime is 5 seconds: 4900 ms falls just short of it, and the next 100 ms complete it.
    clock.advance(4900ms);
    EXPECT_EQ(shown(), "INACTIVE");
    clock.advance(100ms);
    EXPECT_EQ(shown(), "ACTIVE");
    EXPECT_EQ(test::processState({"Lock", ""}), "Ready 2");
    EXPECT_THAT(panel.text("lock.state").takeValues(), ElementsAre("INACTIVE", "ACTIVE"));
}

TEST_F(Proclock, ASecondDropWithinTheLockTimeKeepsItHalted) {
    test::ProcessOwner rival;
    ASSERT_EQ(rival.begin({"rival", ""}, true), 0);
    ASSERT_EQ(rival.halt(), 0);
    clock.advance(3000ms);
    ASSERT_EQ(rival.run(), 0);
    // By now 6 seconds have passed since the first halt, so a wait that the second run had not
    // cancelled would have expired. The full 5 seconds count again from the second halt.
    clock.advance(3000ms);
    EXPECT_EQ(shown(), "INACTIVE");
    ASSERT_EQ(rival.halt(), 0);
    clock.advance(5000ms);
    EXPECT_EQ(shown(), "ACTIVE");
}

} // namespace
