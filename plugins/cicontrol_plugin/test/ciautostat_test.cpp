#include "ifaces/candrv_ifc/icistate.hpp"
#include "ifaces/pmmeas_ifc/ipmauto.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/testing/loop.hpp"

#include <gmock/gmock.h>

extern "C" const vorn::Module* cicontrol_plugin_getmodule();

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

/// The press interface's print-unit state and the automatic measurement, both played.
struct StateRelay : ::testing::Test {
    test::Script script;
    int16_t pressState = 0;
    icistate::Server press{{.getState = [this] { return pressState; },
                            .setState =
                                [this](const vorn::cltpctxt& client, int16_t state) {
                                    script.serve(
                                        client, "setState",
                                        [this, state] {
                                            pressState = state;
                                            press.cbState();
                                        },
                                        state);
                                }}};
    int16_t autoState = 0;
    ipmauto::Server automatic{{.getState = [this] { return autoState; }}};

    bool served = (test::serveAt(press, "press"), test::serveAt(automatic, "auto"), true);
    test::Host host{*cicontrol_plugin_getmodule(), R"(
        [ciautostat.autostat]
        scpCiState = "press"
        scpAuto = "auto")"};

    void report(int16_t state) {
        autoState = state;
        automatic.cbState();
        test::settle();
    }
};

TEST_F(StateRelay, ThePressFollowsTheSummaryOfTheAutomaticStateAndIsWrittenOnlyOnAChange) {
    EXPECT_THAT(script.take(), IsEmpty()) << "both are 0";
    for (int16_t state : {1, 2, 3, 4, 0})
        report(state);
    EXPECT_THAT(script.take(), ElementsAre("setState 1", "setState 2", "setState 1", "setState 0"))
        << "the waiting, suspended and failed cycles are all 1";
    report(0);
    EXPECT_THAT(script.take(), IsEmpty());

    report(2);
    automatic.close();
    test::settle();
    EXPECT_THAT(script.take(), ElementsAre("setState 2", "setState 0")) << "out of reach counts as off";
}

TEST_F(StateRelay, AChangeDuringAnUpdateIsWrittenAfterItAndARefusalIsNotRepeated) {
    script.hold("setState");
    report(1);
    report(2);
    script.release("setState");
    EXPECT_THAT(script.take(), ElementsAre("setState 1", "setState 2"));
    EXPECT_EQ(pressState, 2);

    script.refuse("setState");
    report(0);
    EXPECT_THAT(script.take(), ElementsAre("setState 0"));
    EXPECT_EQ(host.state("autostat"), "stIdle");
    script.refuse("setState", false);
    report(1);
    EXPECT_THAT(script.take(), ElementsAre("setState 1")) << "the next change tries again";
}

} // namespace
