// The web signal delay and the AMR positioning, against scripted neighbours.
#include "ifaces/machine_ifc/iwebdrive.hpp"
#include "ifaces/trigger_ifc/itrgsync.hpp"
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/interfaces/idigout.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/testing/loop.hpp"
#include "platform/vorn/testing/ports.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;

// A delay object beside a web of 500 mm formats. The servers' handlers read `moving` and `input`
// when they are called, so a test changes the member first and raises the callback afterwards.
struct WebDelay : testing::Test {
    bool moving = true;
    iwebdrive::Server web{{.getFormat = [] { return 500.0; }, .getMove = [this] { return moving; }}};
    bool input = false;
    idigin::Server signal{{.getState = [this] { return input; }}};
    std::optional<test::Host> host;
    idigin::Client out;

    void start(const std::string& delays) {
        test::serveAt(web, "web");
        test::serveAt(signal, "signal");
        // The neighbours are served before the host loads, since its ports name them; `out`
        // connects last because "delayed" is served by the object under test.
        host.emplace(R"(
            modules = ["machine_plugin"]
            [webdelay.delay]
            spSignalOut = "delayed"
            scpWebDrive = "web"
            scpSignalIn = "signal"
        )" + delays);
        test::connect(out, "delayed");
    }
    void set(bool on) {
        input = on;
        // The new level is announced only by this callback; settling lets the object handle it
        // before the next format is clocked.
        signal.cbState();
        test::settle();
    }
    /// The output after each of `count` formats.
    std::vector<bool> run(int count) {
        std::vector<bool> seen;
        for (int format = 0; format < count; ++format) {
            web.cbClock();
            // Settling before the read makes each sample include the format just clocked.
            test::settle();
            seen.push_back(out.getState().value());
        }
        return seen;
    }
};

// The delays are in metres: 2 m are 4 formats of 500 mm until the switch-on, 3 m are 6 until the
// switch-off, and the output changes with the last of them.
TEST_F(WebDelay, PassesEachEdgeOnAfterItsLengthOfWeb) {
    start("DelayLenAn = 2\nDelayLenAb = 3\n");
    set(true);
    EXPECT_THAT(run(4), ElementsAre(false, false, false, true));
    set(false);
    EXPECT_THAT(run(6), ElementsAre(true, true, true, true, true, false));

    // A switch-on during the off-delay cancels the switch-off; a standing web does not count.
    set(true);
    // Four formats bring the output on again; then 2 of the 6 formats of the off-delay pass before
    // the input returns.
    run(4);
    set(false);
    run(2);
    set(true);
    EXPECT_THAT(run(6), ElementsAre(true, true, true, true, true, true));
    moving = false;
    web.cbMove();
    set(false);
    // Eight clocks exceed the 6 formats of the off-delay, yet the output stays on because the
    // drive reports a standing web.
    EXPECT_THAT(run(8), ElementsAre(true, true, true, true, true, true, true, true));
}

TEST_F(WebDelay, WithoutOnDelayTheSwitchOnPassesAtOnce) {
    start("DelayLenAn = 0\nDelayLenAb = 5\n");
    set(true);
    EXPECT_TRUE(out.getState().value());
    set(false);
    // 5 m are 10 formats, so the ninth sample is still on.
    EXPECT_THAT(run(10), ElementsAre(true, true, true, true, true, true, true, true, true, false));
}

// The scripted handlers log each call with its arguments into one list, so the tests can check the
// order across motor, mark output and trigger.
struct AmrPos : testing::Test {
    test::Script script;
    imotor::Server motor{{.gotoabs = script.handler("gotoabs")}};
    idigout::Server mark{{.setState = script.handler("mark")}};
    // Only "amr" is in both this list and SyncFctList, so neither "gate" nor "other" is switched.
    itrgsync::Server trigger{{.getSyncList =
                                  [] {
                                      return vorn::Mstr{"amr", "gate"};
                                  },
                              .sync_enable = script.handler("sync_enable"),
                              .sync_disable = script.handler("sync_disable")}};
    std::optional<test::Host> host;

    void SetUp() override {
        test::serveAt(motor, "motor");
        test::serveAt(mark, "mark");
        test::serveAt(trigger, "sync");
        host.emplace(R"(
            modules = ["machine_plugin"]
            [amrpos.amr]
            Motor = "motor"
            MarkPort = "mark"
            scpTrgSync = "sync"
            AMRPos = [{AMRId = "s1", AMRPosX = 12.5}, {AMRId = "s2", AMRPosX = 30}]
            SensList = ["s1"]
            SyncFctList = ["amr", "other"]
            SensId = "s1"
            MarkDir = true
        )");
    }
};

TEST_F(AmrPos, MovesToTheSensorsPositionWithSynchronisationOff) {
    ASSERT_TRUE(test::runUntil([&] { return host->state("amr") == "stActive"; }));
    // Start-up alone begins the first move. Synchronisation goes off before the mark and the motor
    // are touched; 12.5 is the AMRPosX of "s1".
    EXPECT_THAT(script.take(), ElementsAre("sync_disable amr", "mark 1", "gotoabs 12.5 1"));
    motor.cbDone();
    ASSERT_TRUE(test::runUntil([&] { return host->state("amr") == "stIdle"; }));
    EXPECT_THAT(script.take(), ElementsAre("sync_enable amr"));

    // A sensor that SensList lacks goes to 0; a refused direction still switches synchronisation on again.
    script.refuse("mark");
    EXPECT_TRUE(host->update("amr", {{"SensId", vorn::Str("s2")}}));
    ASSERT_TRUE(test::runUntil([&] { return host->state("amr") == "stIdle"; }));
    // After the refused mark no gotoabs follows, so the motor stays where it is.
    EXPECT_THAT(script.take(), ElementsAre("sync_disable amr", "mark 1", "sync_enable amr"));
    script.refuse("mark", false);
    EXPECT_TRUE(host->update("amr", {{"MarkDir", false}}));
    ASSERT_TRUE(test::runUntil([&] { return host->state("amr") == "stActive"; }));
    // SensId is still "s2"; its AMRPosX of 30 goes unused.
    EXPECT_THAT(script.take(), ElementsAre("sync_disable amr", "mark 0", "gotoabs 0 1"));

    // A motor that refuses the move switches synchronisation on again as well.
    motor.cbDone();
    ASSERT_TRUE(test::runUntil([&] { return host->state("amr") == "stIdle"; }));
    // Drops the calls logged when the last move finished, so that the next list holds the refused
    // move alone.
    script.take();
    script.refuse("gotoabs");
    EXPECT_TRUE(host->update("amr", {{"SensId", vorn::Str("s1")}}));
    // The object is idle before the update too, so the fault trace is awaited first; the state
    // alone would not show that the refusal had been handled.
    ASSERT_TRUE(test::runUntil([&] { return host->traced(".Motor_cbRespond()  --FAULT--"); }));
    ASSERT_TRUE(test::runUntil([&] { return host->state("amr") == "stIdle"; }));
    EXPECT_THAT(script.take(), ElementsAre("sync_disable amr", "mark 0", "gotoabs 12.5 1", "sync_enable amr"));
}

} // namespace
