#include "ifaces/vistral_ifc/iposctrl.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/vistral_plugin/classes.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using vorn::Mstr;

/// The position control server, played by the test: its state and key list are the test's to set.
struct ScriptedControl {
    ScriptedControl() { test::serveAt(port, "posctrl"); }

    std::int16_t state = 0;
    Mstr keys;
    test::Script script;
    iposctrl::Server port{{.getPoslist = [this] { return keys; },
                           .getState = [this] { return state; },
                           .query = script.handler("query"),
                           .store = script.handler("store"),
                           .erase = script.handler("erase"),
                           .preset = script.handler("preset"),
                           .cancel = script.handler("cancel")}};
};

struct Qposctrl : testing::Test {
    ScriptedControl control;
    test::Host host{vorn::Module{"vistral_test", {class_qposctrl}}, R"(
        [qposctrl.quick]
        Poskey = "Q1"
        StoreMethod = "live"
        scpCtrl = "posctrl"
        GotoActIf = "quick.goto"
        StoreActIf = "quick.store"
        StateDspIf = "quick.state")"};
    test::Operator panel;
};

TEST_F(Qposctrl, TheButtonsHandTheWorkToTheServerAsItsStateAllows) {
    EXPECT_EQ(panel.text("quick.state").value(), "EMPTY");
    control.state = 1;
    EXPECT_EQ(panel.activator("quick.store").press(), 0);
    EXPECT_TRUE(host.traced(".StoreActIf_onActivate failed - not idle()"));
    EXPECT_THAT(control.script.take(), IsEmpty());

    control.state = 0;
    EXPECT_EQ(panel.activator("quick.goto").press(), 0);
    EXPECT_THAT(control.script.take(), ElementsAre("preset Q1"));
    // Pressed again while the server moves: the move is cancelled and starts once more.
    control.state = 1;
    EXPECT_EQ(panel.activator("quick.goto").press(), 0);
    EXPECT_THAT(control.script.take(), ElementsAre("cancel", "preset Q1"));
    // No store while a goto runs.
    control.state = 0;
    EXPECT_EQ(panel.activator("quick.store").press(), 0);
    EXPECT_THAT(control.script.take(), IsEmpty());

    control.port.cbDone();
    test::settle();
    EXPECT_EQ(panel.activator("quick.store").press(), 0);
    EXPECT_THAT(control.script.take(), ElementsAre("store Q1 live  128:102"));
    control.port.cbDone();
    test::settle();
    EXPECT_EQ(panel.text("quick.state").value(), "STORED");
}

TEST_F(Qposctrl, APositionListWithTheKeyShowsItStored) {
    control.keys = {"Q7", "Q1"};
    control.port.cbPoslist();
    test::settle();
    EXPECT_EQ(panel.text("quick.state").value(), "STORED");
    control.keys = {"Q7"};
    control.port.cbPoslist();
    test::settle();
    EXPECT_EQ(panel.text("quick.state").value(), "EMPTY");
}

} // namespace
