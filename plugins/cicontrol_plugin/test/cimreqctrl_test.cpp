/*
 * Covers two objects fed by digital inputs. cimreqctrl turns an input into an "undefine" command
 * for the working functions of its unit and keeps a request signal up until the automatic
 * measurement has gone through a cycle; cimreqview shows whether one of its inputs is set. Inputs
 * and the automatic's state are served by small fakes, the units are scripted, and results are
 * read from the command logs, the panel and the port "request".
 */
#include "ifaces/pmmeas_ifc/ipmauto.hpp"
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/cicontrol_plugin/test/scripted_unit.hpp"

#include <gmock/gmock.h>

extern "C" const vorn::Module* cicontrol_plugin_getmodule();

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A fake digital input. The state is stored before cbState() announces it, so a reader that asks
// in response gets the new value.
struct Input {
    bool state = false;
    idigin::Server port{{.getState = [this] { return state; }}};

    explicit Input(const vorn::Str& address) { test::serveAt(port, address); }
    void set(bool on) {
        state = on;
        port.cbState();
        test::settle();
    }
    // The input is off again before the test looks, so whatever remains afterwards is the request
    // as remembered by the object.
    void pulse() {
        set(true);
        set(false);
    }
};

/// Side and width as the S functions, length as the L function, over two units whose register works.
struct MeasurementRequests : ::testing::Test {
    test::ScriptedUnit pu1{"unit1", {3, 3, 3, 3, 1}};
    test::ScriptedUnit pu2{"unit2", {3, 3, 3, 3, 1}};
    Input s1{"s1"}, l1{"l1"}, s2{"s2"}, l2{"l2"};
    // State served by the fake automatic. The tests use 1 for no cycle, 2 for a running one, 3 for
    // suspended and 4 for failed.
    int16_t autoState = 1;
    ipmauto::Server automatic{{.getState = [this] { return autoState; }}};
    // Both the state above and this address have to be there before the host starts the object
    // that connects to them.
    bool served = (test::serveAt(automatic, "auto"), true);
    // Each FctSet row pairs an S function with an L function, or with none. An S input thus
    // concerns ciuSPos and ciuSDef, an L input ciuLPos.
    test::Host host{*cicontrol_plugin_getmodule(), R"(
        [cimreqctrl.requests]
        FctSet = [["ciuSPos", "ciuLPos"], ["ciuSDef", ""]]
        scpAuto = "auto"
        mcpReqS = [["PU1", "s1"], ["PU2", "s2"]]
        mcpReqL = [["PU1", "l1"], ["PU2", "l2"]]
        mcpUnit = [["PU1", "unit1"], ["PU2", "unit2"]]
        spRequest = "request"
        RequestDspIf = "requested"
        EnableDspIf = "enabled"
        EnableActIf = "enable"

        [cimreqview.inputs]
        mcpRequest = [["PU1", "s1"], ["PU2", "l2"]]
        RequestDspIf = "inputs")"};
    test::Operator panel;
    idigin::Client request;

    MeasurementRequests() { test::connect(request, "request"); }

    void report(int16_t state) {
        autoState = state;
        automatic.cbState();
        test::settle();
    }
    // Also checks on each call that display and port agree. A port without a value counts as off.
    bool requested() {
        EXPECT_EQ(panel.text("requested").value(), request.getState().value_or(false) ? "ON" : "OFF");
        return request.getState().value_or(false);
    }
};

TEST_F(MeasurementRequests, RequestsGoOutOnePassAtATimeAndBothSidesOfAUnitTogether) {
    // With PU2's answer held back the first pass stays open, so the next three inputs have to be
    // collected.
    pu2.script.hold("undefine");
    s2.pulse();
    EXPECT_THAT(pu2.script.take(), ElementsAre("undefine ciuSPos,ciuSDef"));
    EXPECT_TRUE(requested());
    s1.pulse();
    l1.pulse();
    l2.pulse();
    EXPECT_THAT(pu1.script.take(), IsEmpty()) << "until the pass has its answers";
    pu2.script.release("undefine");
    // PU1's S and L requests have become one command, its functions in the row order of FctSet.
    EXPECT_THAT(pu1.script.take(), ElementsAre("undefine ciuSPos,ciuLPos,ciuSDef"));
    EXPECT_THAT(pu2.script.take(), ElementsAre("undefine ciuLPos"));
    EXPECT_EQ(host.state("requests"), "stIdle");

    // Suspending (2 to 3) and resuming (3 to 2) do not end the cycle; the fall to 1 does, and it
    // clears the requests.
    report(2);
    report(3);
    EXPECT_TRUE(requested()) << "a suspended cycle keeps the requests";
    report(2);
    report(1);
    EXPECT_FALSE(requested()) << "the cycle after them has ended";
}

TEST_F(MeasurementRequests, InputsAreIgnoredWhileSwitchedOffOrWithoutWorkingFunctions) {
    panel.activator("enable").press();
    EXPECT_EQ(panel.text("enabled").value(), "OFF");
    s1.pulse();
    panel.activator("enable").press();
    EXPECT_THAT(pu1.script.take(), IsEmpty());
    EXPECT_FALSE(requested()) << "an ignored input does not come back";

    // Of the register functions only the second, ciuLPos, still works, so S inputs find nothing to
    // undefine.
    pu1.set({1, 3, 1, 1, 1});
    s1.pulse();
    EXPECT_THAT(pu1.script.take(), IsEmpty()) << "no S function works";
    // Even a refused command ends the pass, and the request stands.
    pu1.script.refuse("undefine");
    l1.pulse();
    EXPECT_THAT(pu1.script.take(), ElementsAre("undefine ciuLPos"));
    EXPECT_EQ(host.state("requests"), "stIdle");
    EXPECT_TRUE(requested()) << "until the next cycle";
    pu1.set({1, 1, 1, 1, 1});
    EXPECT_FALSE(requested()) << "the L functions stopped working";

    report(4);
    // The units' functions work again, which leaves state 4 of the automatic as the reason for the
    // silence.
    pu2.set({3, 3, 3, 3, 1});
    s2.pulse();
    EXPECT_THAT(pu2.script.take(), IsEmpty()) << "the automatic measurement failed";
}

TEST_F(MeasurementRequests, TheViewShowsWhetherAnyInputIsSet) {
    EXPECT_EQ(panel.text("inputs").value(), "OFF");
    s1.set(true);
    EXPECT_EQ(panel.text("inputs").value(), "ON");
    l2.set(true);
    s1.set(false);
    EXPECT_EQ(panel.text("inputs").value(), "ON");
    // A closed input counts as off; l2 was the last one set.
    l2.port.close();
    test::settle();
    EXPECT_EQ(panel.text("inputs").value(), "OFF");
}

} // namespace
