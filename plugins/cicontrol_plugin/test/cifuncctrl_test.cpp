/*
 * Drives one cifuncctrl object from three sides: clients of its module port "modul", an operator
 * panel, and scripted units that log the commands they receive. A test issues a request, lets the
 * event loop settle, then compares the clients' callback log and the units' command logs. Taking a
 * log empties it, so an expectation covers just what came since the last take. Holding a command
 * in a unit's script keeps the controller waiting, which is how the tests look at the time between
 * request and answer.
 */
#include "ifaces/pmmeas_ifc/ipmmodul.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "plugins/cicontrol_plugin/test/scripted_unit.hpp"

#include <gmock/gmock.h>

extern "C" const vorn::Module* cicontrol_plugin_getmodule();

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

/// A measurement-module client: it notes the callbacks' values.
struct ModuleClient {
    // Entries stand in order of arrival. A bool becomes a digit in std::to_string, so acquiring
    // logs "Acquire 1" and releasing "Acquire 0".
    vorn::Mstr calls;
    // Output of acquire(): the port gets its address, so the client has to outlive the request.
    vorn::Strpair process;
    // The lambdas capture this, so a copied or moved client would still log into the original one.
    ipmmodul::Client port{{.cbAcquire = [this](bool on) { calls.push_back("Acquire " + std::to_string(on)); },
                           .cbEnable = [this](bool on) { calls.push_back("Enable " + std::to_string(on)); },
                           .cbActive = [this](bool on) { calls.push_back("Active " + std::to_string(on)); }},
                          vorn::Delivery::MainLoop};

    ModuleClient() { test::connect(port, "modul"); }

    // Waits for the final result: 0 when this client holds the module, -1 when another one does.
    int acquire() { return test::answer(port, port.acquire(&process)); }
    vorn::Mstr take() { return std::exchange(calls, {}); }
};

/// One function set, the impression, over three units of which the third has no impression function.
struct FunctionControl : ::testing::Test {
    // One state per function, the impression ciuImp being the fifth. In these tests 0 means the
    // unit lacks it, 1 that it is available but idle, 3 that it works.
    test::ScriptedUnit pu1{"unit1", {1, 1, 1, 1, 1}};
    test::ScriptedUnit pu2{"unit2", {1, 1, 1, 1, 1}};
    test::ScriptedUnit pu3{"unit3", {1, 1, 1, 1, 0}};
    // Declared after the units, so they exist when the object starts, and destroyed before them.
    test::Host host{*cicontrol_plugin_getmodule(), R"(
        [cifuncctrl.func]
        Proc = ["CiImpModul", ""]
        FctSet = ["ciuImp"]
        mcpUnit = [["PU1", "unit1"], ["PU2", "unit2"], ["PU3", "unit3"]]
        spModul = "modul"
        InclDspIf = "incl"
        InclActIf = "inclact"
        UndefActIf = "undef"
        ZeroActIf = "zero")"};
    test::Operator panel;
    ModuleClient holder;

    vorn::Str shown() { return panel.text("incl").value(); }
    void takeAll() {
        for (auto* unit : {&pu1, &pu2, &pu3})
            (void)unit->script.take();
    }
};

// The flag read by getAcquire() tells whether anybody holds the module, not whether this client
// does. That is why the refused client still reads true and gets "Acquire 1".
TEST_F(FunctionControl, OneClientHoldsTheModuleAndOnlyItMayEnableIt) {
    ModuleClient other;
    EXPECT_EQ(holder.acquire(), 0);
    EXPECT_EQ(holder.process, (vorn::Strpair{"CiImpModul", ""}));
    EXPECT_EQ(other.acquire(), -1);
    EXPECT_EQ(holder.acquire(), 0) << "the holder may ask again";
    EXPECT_EQ(test::answer(other.port, other.port.enable(true)), -1);
    EXPECT_EQ(test::answer(other.port, other.port.release()), 0);
    EXPECT_EQ(other.port.getAcquire(), true) << "a release by another changes nothing";
    EXPECT_THAT(other.take(), ElementsAre("Acquire 1"));

    holder.port.detach();
    test::settle();
    EXPECT_EQ(other.port.getAcquire(), false) << "a holder that goes releases the module";
    EXPECT_THAT(other.take(), ElementsAre("Acquire 0"));
    EXPECT_EQ(other.acquire(), 0);
}

// The set starts left out, so no unit may see a command. The release takes back the enable flag
// before the acquisition, as the order of the last two callbacks shows.
TEST_F(FunctionControl, WhileTheSetIsLeftOutEnablingOnlySetsTheFlag) {
    EXPECT_EQ(shown(), "INACTIVE");
    ASSERT_EQ(holder.acquire(), 0);
    EXPECT_EQ(test::answer(holder.port, holder.port.enable(true)), 0);
    EXPECT_EQ(holder.port.getEnable(), true);
    EXPECT_EQ(holder.port.getActive(), false);
    EXPECT_EQ(test::answer(holder.port, holder.port.release()), 0);
    EXPECT_THAT(holder.take(), ElementsAre("Acquire 1", "Enable 1", "Enable 0", "Acquire 0"));
    for (auto* unit : {&pu1, &pu2, &pu3})
        EXPECT_THAT(unit->script.take(), IsEmpty());
}

TEST_F(FunctionControl, AnEnableIsAnsweredWhenEveryUnitHasAnsweredOrClosedAndTheHoldersDetachSwitchesAllOff) {
    panel.activator("inclact").press();
    EXPECT_EQ(shown(), "ACTIVE");
    ModuleClient watcher;
    ASSERT_EQ(holder.acquire(), 0);
    // PU1's answer is kept back, so the enable request stays open although PU2 can answer.
    pu1.script.hold("activate");
    // This 0 just says that the request was accepted; its result is fetched further down by
    // answer() without a new request.
    ASSERT_EQ(holder.port.enable(true), 0);
    test::settle();
    // Two blanks because the first of the two function lists is empty: it names what to switch
    // off, the second what to switch on. The deactivation below reads "activate ciuImp " for the
    // same reason.
    EXPECT_THAT(pu1.script.take(), ElementsAre("activate  ciuImp"));
    EXPECT_THAT(pu2.script.take(), ElementsAre("activate  ciuImp"));
    EXPECT_THAT(pu3.script.take(), IsEmpty()) << "it has no impression function";
    // A closed unit no longer counts as outstanding, which leaves PU1 as the one to wait for.
    pu2.close();
    EXPECT_EQ(holder.port.getEnable(), false) << "PU1 has not answered";
    pu1.script.release("activate");
    EXPECT_EQ(test::answer(holder.port), 0);
    EXPECT_EQ(holder.port.getActive(), true);
    EXPECT_THAT(watcher.take(), ElementsAre("Acquire 1", "Enable 1", "Active 1"));

    // The test itself reports the impression as working. Without state 3 the controller would find
    // nothing to switch off, as the release test shows for PU2.
    pu1.set({1, 1, 1, 1, 3});
    pu2.open();
    pu2.set({1, 1, 1, 1, 3});
    pu1.script.hold("activate");
    holder.port.detach();
    test::settle();
    EXPECT_THAT(pu1.script.take(), ElementsAre("activate ciuImp "));
    EXPECT_THAT(pu2.script.take(), ElementsAre("activate ciuImp "));
    EXPECT_THAT(watcher.take(), IsEmpty()) << "until every unit has answered";
    pu1.script.release("activate");
    // Acquire falls last, so no other client can get the module while units are still being
    // switched off.
    EXPECT_THAT(watcher.take(), ElementsAre("Active 0", "Enable 0", "Acquire 0"));
    EXPECT_EQ(watcher.acquire(), 0) << "the module is free again";
}

TEST_F(FunctionControl, AReleaseWhileActiveIsAnsweredAfterTheDeactivation) {
    panel.activator("inclact").press();
    ASSERT_EQ(holder.acquire(), 0);
    ASSERT_EQ(test::answer(holder.port, holder.port.enable(true)), 0);
    // PU2 stays at state 1 even though it was told to activate, so the release has to leave it
    // out.
    pu1.set({1, 1, 1, 1, 3});
    takeAll();
    (void)holder.take();

    pu1.script.hold("activate");
    ASSERT_EQ(holder.port.release(), 0);
    test::settle();
    EXPECT_THAT(pu1.script.take(), ElementsAre("activate ciuImp "));
    EXPECT_THAT(pu2.script.take(), IsEmpty()) << "it was never activated";
    EXPECT_THAT(holder.take(), IsEmpty());
    pu1.script.release("activate");
    EXPECT_EQ(test::answer(holder.port), 0);
    EXPECT_THAT(holder.take(), ElementsAre("Active 0", "Enable 0", "Acquire 0"));
}

// With PU3 at 0 from the start, setting PU1 and PU2 to 0 leaves no unit that defines the set. The
// display then reads INACTIVE and the activator is disabled, but the choice itself goes back to
// included, which shows once PU2 offers the function again.
TEST_F(FunctionControl, TheOperatorsChoiceFollowsTheUnitsAndReturnsWhenNoUnitDefinesTheSet) {
    EXPECT_EQ(shown(), "INACTIVE");
    EXPECT_TRUE(panel.activator("inclact").enabled());
    panel.activator("inclact").press();
    EXPECT_EQ(shown(), "ACTIVE");
    panel.activator("inclact").press();
    EXPECT_EQ(shown(), "INACTIVE");

    pu1.set({1, 1, 1, 1, 0});
    pu2.set({1, 1, 1, 1, 0});
    EXPECT_EQ(shown(), "INACTIVE");
    EXPECT_FALSE(panel.activator("inclact").enabled());
    pu2.set({1, 1, 1, 1, 1});
    EXPECT_EQ(shown(), "ACTIVE") << "the set was included again while no unit defined it";
    takeAll();
    EXPECT_THAT(pu2.script.take(), IsEmpty()) << "toggling while disabled never talks to the units";
}

TEST_F(FunctionControl, UndefineAndZeroReachOnlyTheUnitsWhoseFunctionsQualify) {
    // The second list holds the sub-states in the same order as the states: here the impression
    // works with sub-state 2.
    pu1.set({1, 1, 1, 1, 3}, {0, 0, 0, 0, 2});
    pu2.set({1, 1, 1, 1, 1});
    pu3.set({1, 1, 1, 1, 0}, {0, 0, 0, 0, 0});
    panel.activator("undef").press();
    EXPECT_THAT(pu1.script.take(), ElementsAre("undefine ciuImp"));
    EXPECT_THAT(pu2.script.take(), IsEmpty()) << "sub-state 0";
    EXPECT_THAT(pu3.script.take(), IsEmpty());

    // Zeroing goes by the state alone: PU1 at 3 is skipped, while PU2 at 1 and even PU3 at 0 are
    // reached.
    panel.activator("zero").press();
    EXPECT_THAT(pu1.script.take(), IsEmpty()) << "working";
    EXPECT_THAT(pu2.script.take(), ElementsAre("setzero ciuImp"));
    EXPECT_THAT(pu3.script.take(), ElementsAre("setzero ciuImp"));
    EXPECT_EQ(host.state("func"), "stIdle");
}

TEST_F(FunctionControl, ARestartAnswersTheWaitingClientWithAFailure) {
    panel.activator("inclact").press();
    ASSERT_EQ(holder.acquire(), 0);
    pu1.script.hold("activate");
    ASSERT_EQ(holder.port.enable(true), 0);
    test::settle();
    // Changing the unit list restarts the object while PU1 still owes its answer. The waiting
    // enable must end with -1, or its client would wait for good.
    ASSERT_TRUE(host.update("func", {{"mcpUnit", vorn::Mstrpair{{"PU1", "unit1"}, {"PU2", "unit2"}}}}));
    EXPECT_EQ(test::answer(holder.port), -1);
    EXPECT_EQ(host.state("func"), "stIdle");
    EXPECT_EQ(holder.acquire(), 0) << "the port stays usable";
}

} // namespace
