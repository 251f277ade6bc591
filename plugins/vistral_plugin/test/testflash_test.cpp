/*
 * Presses the buttons of the test flash on a simulated panel and checks what reaches the trigger
 * cameras. A press goes through the flash module and the sync mode to a scripted trigger server,
 * which records each call as text; the displays and the process state show the resulting mode. The
 * web drive is scripted too, so a test can start the web at will. Taking the recorded calls also
 * empties the record, so each check sees what happened since the last one.
 */
#include "ifaces/machine_ifc/iwebdrive.hpp"
#include "ifaces/trigger_ifc/itesttrg.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

/// The test flash over the sync mode, with the cameras c1 and c2 of a scripted test trigger, both off, and a
/// scripted web drive.
struct Testflash : testing::Test {
    // Both servers are up before the modules that name them are configured. The closing take drops
    // calls recorded during start-up.
    Testflash() {
        test::serveAt(trigger, "testtrg");
        test::serveAt(web, "web");
        host.configure(R"(modules = ["vistral_plugin"]
            [syncmode.sync]
            CtrlPort = "sync"
            scpTestTrg = "testtrg"
            [vltestflash.flash]
            TestProc = "TestFlash"
            WebPort = "web"
            SyncModePort = "sync"
            CopCtrl = "copctrl"
            TestSlowAct = "slow"
            TestSlowDsp = "slow.state"
            TestFastAct = "fast"
            TestFastDsp = "fast.state"
            AutoOffAct = "autooff"
            AutoOffDsp = "autooff.state")");
        script.take();
    }

    int press(const char* key) { return panel.activator(key).press(); }
    vorn::Str shown(const char* display) { return panel.text(display).value(); }

    // Declared before the trigger, whose handlers are made from it, and so also destroyed after
    // the trigger, the host and the panel.
    test::Script script;
    // getMove reads this flag when asked. Changing it tells nobody, so the tests follow it with
    // web.cbMove() and settle().
    bool moving = false;
    itesttrg::Server trigger{
        {.getCamlist =
             [] {
                 return vorn::Mstr{"c1", "c2"};
             },
         .activate = script.handler("activate"),
         .deactivate = script.handler("deactivate"),
         .state_query =
             [this](const vorn::cltpctxt& client, const vorn::Str& camera, const vorn::Out<std::int32_t>& state) {
                 *state = 0;
                 script.serve(client, "state_query", {}, camera);
             }}};
    iwebdrive::Server web{{.getMove = [this] { return moving; }}};
    test::PressHost host;
    test::Operator panel;
};

TEST_F(Testflash, TheSlowButtonSwitchesTheTestTriggerOnAndOff) {
    ASSERT_EQ(host.state("flash"), "stIdle");
    EXPECT_EQ(shown("slow.state"), "INACTIVE");
    EXPECT_EQ(press("slow"), 0);
    // The slow button activates with 2, which the process state repeats as "Ready 2"; the fast one
    // activates with 6.
    EXPECT_THAT(script.take(), ElementsAre("activate c1 2", "activate c2 2"));
    EXPECT_EQ(shown("slow.state"), "ACTIVE");
    EXPECT_EQ(shown("fast.state"), "INACTIVE");
    EXPECT_EQ(test::processState({"TestFlash", ""}), "Ready 2");

    EXPECT_EQ(press("slow"), 0);
    EXPECT_THAT(script.take(), ElementsAre("deactivate c1", "deactivate c2"));
    EXPECT_EQ(shown("slow.state"), "INACTIVE");
    EXPECT_EQ(test::processState({"TestFlash", ""}), "");
}

TEST_F(Testflash, AMovingWebKeepsTheTestTriggerOffWhileTheSwitchOffIsOn) {
    moving = true;
    web.cbMove();
    test::settle();
    // A press is answered 0 even when the moving web keeps the trigger off, so the recorded calls
    // have to be checked as well.
    EXPECT_EQ(press("fast"), 0);
    EXPECT_EQ(press("slow"), 0);
    EXPECT_THAT(script.take(), IsEmpty());
    EXPECT_EQ(shown("autooff.state"), "ACTIVE");

    EXPECT_EQ(press("autooff"), 0); // from the panel that pressed last
    EXPECT_EQ(shown("autooff.state"), "INACTIVE");
    EXPECT_EQ(press("fast"), 0);
    EXPECT_THAT(script.take(), ElementsAre("activate c1 6", "activate c2 6"));
}

TEST_F(Testflash, TheFastFrequencyGoesOffWhenTheWebStarts) {
    EXPECT_EQ(press("fast"), 0);
    // Drops the two activate calls, leaving the deactivations caused by the web alone for the
    // check below.
    script.take();
    moving = true;
    web.cbMove();
    test::settle();
    EXPECT_THAT(script.take(), ElementsAre("deactivate c1", "deactivate c2"));
    EXPECT_EQ(shown("fast.state"), "INACTIVE");
}

TEST_F(Testflash, APanelThatLeavesTurnsTheSwitchOffOnAgainAndStartsNothing) {
    EXPECT_EQ(press("fast"), 0);
    EXPECT_EQ(press("fast"), 0); // on and off again: no test process runs
    script.take();
    EXPECT_EQ(press("autooff"), 0);
    EXPECT_EQ(shown("autooff.state"), "INACTIVE");

    panel.leave();
    test::settle();
    // The first panel has left, so a second one reads the display.
    EXPECT_EQ(test::Operator(2).text("autooff.state").value(), "ACTIVE");
    EXPECT_THAT(script.take(), IsEmpty());
    EXPECT_EQ(test::processState({"TestFlash", ""}), "");
}

TEST_F(Testflash, ACameraThatRefusesEndsTheChangeWithTheOldMode) {
    script.refuse("activate");
    EXPECT_EQ(press("slow"), 0);
    // The refusal by c1 ends the change before c2 is asked. The press itself was still answered 0.
    EXPECT_THAT(script.take(), ElementsAre("activate c1 2"));
    EXPECT_EQ(host.state("sync"), "stIdle");
    EXPECT_EQ(shown("slow.state"), "INACTIVE");
}

} // namespace
