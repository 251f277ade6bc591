/*
 * Runs the control object "ctrl" of the plugin in a test host against a scripted module and a
 * scripted automatic measurement, and steers it only through operator buttons and state callbacks.
 * A press on "active" travels from the panel through ctrl to the module's enable and on to the
 * measurement's activate. The tests then compare the calls recorded by both scripts, the displayed
 * texts and the process state. Reading a script with take() also empties it, so each check sees
 * just the calls since the previous one.
 */
#include "ifaces/pmmeas_ifc/ipmauto.hpp"
#include "ifaces/pmmeas_ifc/ipmmodul.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"

#include <gmock/gmock.h>

extern "C" const vorn::Module* pmmeas_plugin_getmodule();

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vorn::cltpctxt;

/// A measurement module whose process is ("PmModule", "1").
struct ScriptedModule {
    test::Script script;
    ipmmodul::Server port{{
        .acquire =
            [this](const cltpctxt& client, const vorn::Out<vorn::Strpair>& process) {
                // The action captures the output handle by value, so it does not depend on the
                // handler's parameters still existing when the script runs it.
                script.serve(client, "acquire", [process] { *process = {"PmModule", "1"}; });
            },
        .enable = script.handler("enable"),
    }};
    ScriptedModule() { test::serveAt(port, "modul"); }
};

/// The automatic measurement: activating it makes it wait (1), deactivating it inactive (0).
struct ScriptedAuto {
    // The handlers below change state and cyclic without raising a callback. A test that wants the
    // displays to follow must raise it through set() or port.cbCyclic().
    test::Script script;
    int16_t state = ipmauto::State::Inactive;
    bool cyclic = false;
    ipmauto::Server port{{
        .getState = [this] { return state; },
        .getCyclic = [this] { return cyclic; },
        .setCyclic =
            [this](const cltpctxt& client, bool on) {
                script.serve(
                    client, "setCyclic", [this, on] { cyclic = on; }, on);
            },
        .activate =
            [this](const cltpctxt& client, bool on) {
                script.serve(
                    client, "activate", [this, on] { state = on ? 1 : 0; }, on);
            },
    }};
    ScriptedAuto() { test::serveAt(port, "auto"); }
    void set(int16_t s) {
        // The value is stored before the callback goes out, so a client that answers the callback
        // with getState reads the new state.
        state = s;
        port.cbState();
        test::settle();
    }
};

// The scripted servers are declared before the host, so they already serve when the configuration
// is loaded and are destroyed only after the host. The addresses "modul" and "auto" in the
// configuration must match those given to serveAt.
struct Control : ::testing::Test {
    ScriptedModule module;
    ScriptedAuto automatic;
    test::PressHost host;
    test::Operator panel;

    Control() {
        host.add(*pmmeas_plugin_getmodule());
        host.configure(R"(
            [pmctrl.ctrl]
            scpCopctrl = "copctrl"
            scpAuto = "auto"
            mcpModul = [["mod1", "modul"]]
            AutoStateDspIf = "autostate"
            CyclicDspIf = "cyclic"
            ActiveActIf = "active"
            CyclicActIf = "cyclicact")");
    }

    vorn::Str shown(const vorn::Str& address) { return panel.text(address).value(); }
    static vorn::Str process() { return test::processState({"PmModule", "1"}); }
};

TEST_F(Control, SwitchingOnRunsTheProcessEnablesTheModuleAndActivatesTheMeasurement) {
    ASSERT_TRUE(host.reaches("ctrl", "stIdle"));
    EXPECT_THAT(module.script.take(), ElementsAre("acquire"));
    EXPECT_EQ(process(), "Idle 2");
    EXPECT_EQ(shown("autostate"), "OFF");
    EXPECT_EQ(shown("cyclic"), "INACTIVE");

    panel.activator("active").press();
    // Activating the measurement is the last step of switching on, so state 1 implies that the
    // module was enabled before.
    ASSERT_TRUE(test::runUntil([this] { return automatic.state == 1; }));
    test::settle();
    EXPECT_THAT(module.script.take(), ElementsAre("enable 1"));
    EXPECT_EQ(process(), "Ready 2");
    // The state is already 1 from the activation; the call is needed for its callback, which
    // brings the display from OFF to IDLE.
    automatic.set(1);
    EXPECT_EQ(shown("autostate"), "IDLE");
    automatic.set(2);
    EXPECT_EQ(shown("autostate"), "BUSY");
    EXPECT_EQ(host.state("ctrl"), "stIdle");
}

TEST_F(Control, TheMeasurementStoppingSwitchesEverythingOffAndAgainOn) {
    panel.activator("active").press();
    ASSERT_TRUE(test::runUntil([this] { return automatic.state == 1; }));
    test::settle();
    // Both records are emptied so that the calls made while switching on do not mix with those
    // caused by the stop.
    module.script.take();
    automatic.script.take();

    // The measurement stops by itself here. The control disables the module in response but sends
    // no "activate 0".
    automatic.set(0);
    EXPECT_THAT(module.script.take(), ElementsAre("enable 0"));
    EXPECT_THAT(automatic.script.take(), IsEmpty()) << "it is off already";
    EXPECT_EQ(process(), "Idle 2");
    EXPECT_EQ(shown("autostate"), "OFF");

    panel.activator("active").press();
    ASSERT_TRUE(test::runUntil([this] { return automatic.state == 1; }));
    test::settle();
    EXPECT_THAT(module.script.take(), ElementsAre("enable 1"));
    EXPECT_EQ(process(), "Ready 2");

    // The operator switches off: the measurement first, then the module and the process.
    panel.activator("active").press();
    // "activate 1" stems from the second switching on, whose record was not taken, so the list
    // covers both presses in order.
    EXPECT_THAT(automatic.script.take(), ElementsAre("activate 1", "activate 0"));
    EXPECT_THAT(module.script.take(), ElementsAre("enable 0"));
    EXPECT_EQ(process(), "Idle 2");
}

TEST_F(Control, TogglesCyclicMeasuringWithoutSwitching) {
    ASSERT_TRUE(host.reaches("ctrl", "stIdle"));
    panel.activator("cyclicact").press();
    EXPECT_THAT(automatic.script.take(), ElementsAre("setCyclic 1"));
    // setCyclic 1 only changed the scripted value; the display turns to ACTIVE after this
    // callback.
    automatic.port.cbCyclic();
    test::settle();
    EXPECT_EQ(shown("cyclic"), "ACTIVE");
    EXPECT_THAT(module.script.take(), ElementsAre("acquire"));
    EXPECT_EQ(process(), "Idle 2");
}

TEST_F(Control, AFailingModuleSwitchesBackOff) {
    ASSERT_TRUE(host.reaches("ctrl", "stIdle"));
    module.script.refuse("enable");
    panel.activator("active").press();
    ASSERT_TRUE(test::runUntil([this] { return process() == "Idle 2" && host.state("ctrl") == "stIdle"; }));
    // The module is enabled before the measurement is activated, so a refused enable means that
    // the measurement receives no call at all.
    EXPECT_THAT(automatic.script.take(), IsEmpty());
    module.script.refuse("enable", false);
    panel.activator("active").press();
    ASSERT_TRUE(test::runUntil([this] { return automatic.state == 1; })) << "the fail flag was cleared";
}

// Builds its own host instead of using the fixture, because the fixture's configuration always
// lists a module. With no module to enable, a press leads straight to a single activate call.
TEST(ControlWithoutModules, SwitchesTheMeasurementAloneAndTogglingCyclicLeavesItOff) {
    ScriptedAuto automatic;
    test::PressHost host;
    test::Operator panel;
    host.add(*pmmeas_plugin_getmodule());
    host.configure(R"(
        [pmctrl.ctrl]
        scpCopctrl = "copctrl"
        scpAuto = "auto"
        AutoStateDspIf = "autostate"
        CyclicDspIf = "cyclic"
        ActiveActIf = "active"
        CyclicActIf = "cyclicact")");
    ASSERT_TRUE(host.reaches("ctrl", "stIdle"));
    panel.activator("cyclicact").press();
    test::settle();
    EXPECT_THAT(automatic.script.take(), ElementsAre("setCyclic 1")) << "the measurement stays off";
    EXPECT_EQ(automatic.state, ipmauto::State::Inactive);

    panel.activator("active").press();
    test::settle();
    EXPECT_THAT(automatic.script.take(), ElementsAre("activate 1")) << "once";
    EXPECT_EQ(host.state("ctrl"), "stIdle");
    panel.activator("active").press();
    test::settle();
    EXPECT_THAT(automatic.script.take(), ElementsAre("activate 0"));
}

} // namespace
