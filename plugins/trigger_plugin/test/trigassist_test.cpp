// The zero-position assistant against the real data manager and process coordination of the sample press, with the
// input and the trigger driver played by the test.
#include "ifaces/trigger_ifc/itrgsync.hpp"
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"

#include <gmock/gmock.h>

namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

const vorn::Strpair unitTable{"System", "TriggerUnit"};

/// "blocker" and the assistant's process exclude each other.
constexpr char exclusion[] = R"(
    [System.CopDepend]
    rows = [{Proc = ["blocker", ""], RelProc = ["zeropos", ""], RelState = 1}]
)";

// The input and the trigger driver are servers whose answers the test sets through plain members.
// These members and the script are declared before the servers that use them, so they outlive
// them.
struct Assistant : testing::Test {
    test::PressHost host{exclusion};
    test::Database db;
    bool input = false;
    idigin::Server zeroIn{{.getState = [this] { return input; }}};
    test::Script script;
    std::uint32_t unitZeroPos = 0;
    itrgsync::Server trigger{{.getZeroPos = [this] { return unitZeroPos; },
                              .setZeroPos = script.handler("setZeroPos"),
                              .zeropos_activate = script.handler("zeropos_activate")}};

    // Both ports are served before start() configures the assistant that connects to them.
    Assistant() {
        test::serveAt(zeroIn, "zero.in");
        test::serveAt(trigger, "tcu.sync");
    }

    // Mode 5 is the setting mode. The level of the input at the start then decides: low sends the
    // stored zero position to the unit, high asks the unit for a new one.
    void start(int resMode = 5) {
        host.configure(fmt::format(R"(
            modules = ["trigger_plugin"]
            [trigassist.za]
            scpZeroIn = "zero.in"
            scpTrgSync = "tcu.sync"
            Database = "database"
            CopCtrl = "copctrl"
            ProcName = "zeropos"
            SysArch = "System"
            ResMode = {}
        )",
                                   resMode));
    }
    bool idle() {
        return test::runUntil([&] { return host.state("za") == "stIdle"; });
    }
    // The level is set before the callback because the callback carries no value; the assistant
    // reads it through getState.
    void switchInput(bool on) {
        input = on;
        zeroIn.cbState();
    }
};

TEST_F(Assistant, SendsTheStoredZeroPositionOrZeroWithoutARow) {
    ASSERT_EQ(db.update(unitTable, test::rows("{ZeroPosWH:int32}{1234}")), 0);
    start();
    ASSERT_TRUE(idle()) << host.state("za");
    EXPECT_THAT(script.take(), ElementsAre("setZeroPos 1234"));

    // With its row no longer active the table counts as having none, so 0 is sent although 1234 is
    // still stored.
    ASSERT_EQ(db.update(unitTable, test::rows("{Activ:bool}{0}")), 0);
    // Leaving the setting mode and coming back makes the assistant load and send again.
    EXPECT_TRUE(host.update("za", {{"ResMode", std::int16_t(4)}}));
    EXPECT_TRUE(host.update("za", {{"ResMode", std::int16_t(5)}}));
    ASSERT_TRUE(idle());
    EXPECT_THAT(script.take(), ElementsAre("setZeroPos 0"));
}

TEST_F(Assistant, OnlyLoadsOutsideTheSettingMode) {
    input = true;
    start(3);
    ASSERT_TRUE(idle());
    // The input starts high, so it has to fall first for the next switch to be a rising edge. In
    // mode 3 even that edge starts nothing.
    switchInput(false);
    switchInput(true);
    EXPECT_EQ(host.state("za"), "stIdle");
    EXPECT_THAT(script.take(), ElementsAre());
}

TEST_F(Assistant, TakesTheUnitsNewZeroPositionAndStoresItInARunningProcess) {
    input = true;
    start();
    ASSERT_TRUE(test::runUntil([&] { return host.state("za") == "stWaitZeroPos"; })) << host.state("za");
    EXPECT_THAT(script.take(), ElementsAre("zeropos_activate"));
    // cbZeroPos only announces a new position and the value is fetched with getZeroPos, so it must
    // be in place before the call.
    unitZeroPos = 777;
    trigger.cbZeroPos();
    ASSERT_TRUE(idle()) << host.state("za");
    EXPECT_EQ(db.text(unitTable, "TrigId:string,ZeroPosWH:int32"), "{tcu1,777}");
    // After storing, the assistant has given up its process again; left running, it would keep
    // excluding the others.
    EXPECT_EQ(test::processState({"zeropos", ""}), "Idle 2");

    // Falling edges take nothing; a rising one takes a new position.
    switchInput(false);
    EXPECT_EQ(host.state("za"), "stIdle");
    switchInput(true);
    ASSERT_TRUE(test::runUntil([&] { return host.state("za") == "stWaitZeroPos"; }));
    unitZeroPos = 778;
    trigger.cbZeroPos();
    ASSERT_TRUE(idle());
    EXPECT_EQ(db.text(unitTable, "ZeroPosWH:int32"), "{778}");
}

TEST_F(Assistant, TheNewZeroPositionWaitsUntilItsProcessMayRun) {
    input = true;
    test::ProcessOwner blocker;
    // While the blocker runs, the exclusion keeps the assistant's process from starting.
    ASSERT_EQ(blocker.begin({"blocker", ""}, true), 0);
    start();
    ASSERT_TRUE(test::runUntil([&] { return host.state("za") == "stWaitZeroPos"; })) << host.state("za");
    unitZeroPos = 31;
    trigger.cbZeroPos();
    ASSERT_TRUE(test::runUntil([&] { return host.state("za") == "stProcLevWait"; })) << host.state("za");
    // The table is written only inside the process, so it still holds 0; the 31 is kept through
    // the wait and stored once the blocker halts.
    EXPECT_EQ(db.text(unitTable, "ZeroPosWH:int32"), "{0}");
    EXPECT_EQ(blocker.halt(), 0);
    ASSERT_TRUE(idle()) << host.state("za");
    EXPECT_EQ(db.text(unitTable, "ZeroPosWH:int32"), "{31}");
}

TEST_F(Assistant, LoadsAgainWhileAnotherTransactionHoldsTheTable) {
    // The update below runs in this open transaction, which keeps the table locked against the
    // assistant's load.
    db.tan = db.begin();
    ASSERT_EQ(db.update(unitTable, test::rows("{ZeroPosWH:int32}{55}")), 0);
    start();
    ASSERT_TRUE(test::runUntil([&] { return host.state("za") == "stLoadRetry"; })) << host.state("za");
    // Waits for a refused load with the assistant back in its retry state, so that it neither
    // gives up nor goes on without data.
    ASSERT_TRUE(
        test::runUntil([&] { return host.traced("Database_cbRespond -1") && host.state("za") == "stLoadRetry"; }, 2s));
    // Cancelling discards the 55, so the load that then succeeds finds 0.
    EXPECT_EQ(db.cancel(), 0);
    ASSERT_TRUE(idle());
    EXPECT_THAT(script.take(), ElementsAre("setZeroPos 0"));
}

} // namespace
