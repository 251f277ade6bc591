/*
 * Drives a port against the process coordination of a test host and checks what the CopProcess
 * objects report after a level change, a refusal, an end, an abort and a close. The fixture
 * registers the port and begins two processes before each test, taking each answer before the next
 * request.
 */
#include "plugins/common/coordination/cop_port.hpp"

#include "platform/vorn/objects/applobjct.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"

#include <gtest/gtest.h>

namespace {

using namespace icopctrl::Level;

struct Owner : vorn::applobjct {
    CopPort port{this, "port", required};

    vorn::Tables tables() override { return {}; }
};

struct CopPortTest : testing::Test {
    CopPortTest() {
        test::connect(port, "copctrl");
        test::answer(port, port.register_());
        test::answer(port, port.begin(first, {"first", ""}));
        test::answer(port, port.begin(second, {"second", "cam1"}));
    }

    // Declared first, the host is up before the owner's port exists and outlives it. The row names
    // "second" but not "first", so beginning "rival" changes the level of "second" alone.
    test::PressHost host{R"([System.CopDepend]
        rows = [{Proc = ["rival", ""], RelProc = ["second", "cam1"], RelState = 3}])"};
    Owner owner;
    CopPort& port = owner.port;
    CopProcess first;
    CopProcess second;
};

TEST_F(CopPortTest, ALevelChangeReachesOnlyItsOwnProcess) {
    const CopProcess copy = second;
    test::ProcessOwner rival;
    rival.begin({"rival", ""}, true);
    EXPECT_EQ(first.level(), lvRun);
    EXPECT_EQ(copy.level(), lvSusp);
    EXPECT_TRUE(port.concerns(second));
    EXPECT_FALSE(port.concerns(first));
}

TEST_F(CopPortTest, AProcessIsBegunNoLongerThanTheCoordinationKnowsIt) {
    CopProcess refused;
    EXPECT_EQ(test::answer(port, port.begin(refused, {"first", ""})), -1);
    EXPECT_FALSE(refused.begun());

    EXPECT_EQ(test::answer(port, port.end(first)), 0);
    EXPECT_FALSE(first.begun());
    EXPECT_TRUE(second.begun());

    port.abort();
    EXPECT_EQ(second.level(), lvNone);

    // No new register_() is needed, since an abort leaves the port registered.
    test::answer(port, port.begin(second, {"second", "cam1"}, {.run = true}));
    EXPECT_EQ(test::processState({"second", "cam1"}), "Ready 2");
    port.detach();
    // The processes are forgotten in the port's close callback, which has to run before the check.
    test::settle();
    EXPECT_FALSE(second.begun());
}

} // namespace
