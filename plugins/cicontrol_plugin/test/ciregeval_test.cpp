/*
 * Tests the ciregeval object, which filters register deviations through dead bands: what lies
 * within its band becomes 0, what lies outside passes whole. A client calls it through the port
 * "regeval", and the filtered pairs come back in the fixture's members.
 */
#include "ifaces/cicontrol_ifc/iciregeval.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/testing/ports.hpp"

#include <gtest/gtest.h>

extern "C" const vorn::Module* cicontrol_plugin_getmodule();

namespace {

using vorn::Dpair;

struct RegisterEvaluation : ::testing::Test {
    test::Host host{*cicontrol_plugin_getmodule(), R"(
        [ciregeval.regeval]
        DeadBandPosS = 80
        DeadBandPosL = 10
        DeadBandDefS = 5
        DeadBandDefL = 0
        spEval = "regeval")"};
    iciregeval::Client port;
    // Start at -1 so that a returned 0 is seen to have been written.
    Dpair pos{-1, -1}, def{-1, -1};

    RegisterEvaluation() { test::connect(port, "regeval"); }
    int exec(Dpair p, Dpair d) { return test::answer(port, port.exec(p, d, &pos, &def)); }
};

TEST_F(RegisterEvaluation, PassesOnlyDeviationsOutsideTheirDeadBandWithTheirSign) {
    struct Case {
        Dpair pos, def, wantPos, wantDef;
    };
    // In a pair the first number meets the S band, the second the L band. 80.5 against 80 comes
    // back as 80.5, not as the excess of 0.5.
    const Case cases[] = {
        {{80, 10}, {5, 0}, {0, 0}, {0, 0}}, // exactly on the band: inside
        {{80.5, -10.5}, {-5.5, 0}, {80.5, -10.5}, {-5.5, 0}},
        {{-200, 3}, {4, 1e-9}, {-200, 0}, {0, 1e-9}}, // a band of 0 passes everything but 0
    };
    for (const Case& c : cases) {
        ASSERT_EQ(exec(c.pos, c.def), 0);
        EXPECT_EQ(pos, c.wantPos) << c.pos;
        EXPECT_EQ(def, c.wantDef) << c.def;
    }
    EXPECT_TRUE(host.traced(".spEval_exec()"));
}

TEST_F(RegisterEvaluation, RefusesADeadBandOutsideItsRange) {
    EXPECT_FALSE(host.update("regeval", {{"DeadBandPosS", -1.0}}));
    // 50 lies within 80 and gives 0; a band of -1 taken over by mistake would have let it pass.
    ASSERT_EQ(exec({50, 0}, {0, 0}), 0);
    EXPECT_EQ(pos, (Dpair{0, 0})) << "the old band of 80 stays";
}

} // namespace
