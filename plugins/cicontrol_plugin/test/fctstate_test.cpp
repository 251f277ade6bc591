/*
 * Tests the state rules beneath the unit directly, without a host. Function descriptors turn
 * enable and activate requests into states and sub-states, and the accumulator reduces a request
 * to one count per function. The impression state takes measured values once started, gets flags
 * and increments from an evaluation, and moves on in promote(), which also writes the protocol.
 */
#include "platform/testing/files.hpp"
#include "plugins/cicontrol_plugin/core/fctstate.hpp"

#include <gtest/gtest.h>

namespace cicontrol {
namespace {

using Kind = ciufctdscr::Kind;

ciufctdscr dscr(Kind kind, bool enable, int16_t state, int16_t substate) {
    return {kind, enable, state, substate};
}

TEST(FunctionDescriptor, EnableAndActivateMoveStateAndSubStateByItsKind) {
    struct Case {
        const char* what;
        ciufctdscr before;
        // Enabling and activating have the same signature, so one table covers both; the argument
        // is 1 for on and -1 for off.
        void (ciufctdscr::*op)(int);
        int a;
        ciufctdscr want;
    };
    const Case cases[] = {
        {"enable a disabled one", dscr(Kind::Register, false, 2, 1), &ciufctdscr::updenable, 1,
         dscr(Kind::Register, true, 3, 1)},
        {"disable an invalid register function: settled becomes correcting", dscr(Kind::Register, true, 4, 2),
         &ciufctdscr::updenable, -1, dscr(Kind::Register, false, 2, 1)},
        {"disable an impression function keeps its sub-state", dscr(Kind::Impression, true, 3, 2),
         &ciufctdscr::updenable, -1, dscr(Kind::Impression, false, 2, 2)},
        {"nothing happens to a function that is not available", dscr(Kind::Register, false, 0, 0),
         &ciufctdscr::updenable, 1, dscr(Kind::Register, false, 0, 0)},
        {"activate an enabled register function", dscr(Kind::Register, true, 1, 0), &ciufctdscr::updstate, 1,
         dscr(Kind::Register, true, 3, 1)},
        {"activate a disabled one", dscr(Kind::Register, false, 1, 0), &ciufctdscr::updstate, 1,
         dscr(Kind::Register, false, 2, 1)},
        {"deactivate a register function", dscr(Kind::Register, true, 4, 2), &ciufctdscr::updstate, -1,
         dscr(Kind::Register, true, 1, 0)},
        {"deactivate a running impression", dscr(Kind::Impression, true, 3, 1), &ciufctdscr::updstate, -1,
         dscr(Kind::Impression, true, 1, 0)},
        {"deactivate a completed impression", dscr(Kind::Impression, true, 3, 2), &ciufctdscr::updstate, -1,
         dscr(Kind::Impression, true, 1, 2)},
        {"activate an idle impression", dscr(Kind::Impression, true, 1, 0), &ciufctdscr::updstate, 1,
         dscr(Kind::Impression, true, 3, 1)},
    };
    for (const Case& c : cases) {
        // Works on a copy, since the table is constant.
        ciufctdscr d = c.before;
        (d.*c.op)(c.a);
        // The kind is not compared; it just selects the rule.
        EXPECT_EQ(std::tie(d.enable, d.state, d.substate), std::tie(c.want.enable, c.want.state, c.want.substate))
            << c.what;
    }
}

// A working function falls back from sub-state 2 to 1, while the call itself returns 2. An invalid
// one keeps its 2.
TEST(FunctionDescriptor, UndefineRestartsTheSubStateOfAllButInvalidFunctions) {
    ciufctdscr working = dscr(Kind::Register, true, 3, 2);
    EXPECT_EQ(working.updfctstate(-1), 2);
    EXPECT_EQ(working.substate, 1);
    ciufctdscr invalid = dscr(Kind::Register, true, 4, 2);
    invalid.updfctstate(-1);
    EXPECT_EQ(invalid.substate, 2);
}

TEST(RequestAccumulator, CountsEachNamedFunctionOnce) {
    ciufctacc acc;
    acc.modify({"ciuLPos", "ciuLPos", "ciuImp", "other"}, -1);
    acc.modify({"ciuLPos"}, 1);
    // ciuLPos ends at 0: its two mentions in one list count as a single -1, which the later 1
    // cancels. Counted twice it would be -1. The unknown name is skipped, and ciuImp is the last
    // entry.
    EXPECT_EQ(acc.counter, (std::array<int, 5>{0, 0, 0, 0, -1}));
}

TEST(ImpressionState, CountsUndecidedStepsAndWritesEveryPromotionButAFailedOnes) {
    test::TempDir dir;
    adsprot protocol;
    protocol.define((dir / "prot").string());
    ciuimpstate s;
    s.measval_deliver({10, 5, 1, 1, 1});
    EXPECT_EQ(s.latest.TotalCnt, 0) << "nothing is delivered while idle";
    s.start();
    s.measval_deliver({10, 5, 1, 1, 1});
    // Flags of 0 leave the step undecided: the state stays, the step counter goes to 1, and the
    // increment is cleared once it has been written.
    s.flags = 0;
    s.aniloxInc = 3;
    s.promote(protocol, "PU2", "L3");
    EXPECT_EQ(s.state, impPrintEstablish);
    EXPECT_EQ(s.step, 1);
    EXPECT_EQ(s.aniloxInc, 0);
    s.flags = 1;
    s.promote(protocol, "PU2", "L3");
    EXPECT_EQ(s.state, impFail);
    // A third call in the failed state, to show that it adds no line.
    s.promote(protocol, "PU2", "L3");
    const std::string text = test::readFile(dir / "prot");
    // The dash stands where a new state would be named. The 3.000000 is the increment from before
    // it was cleared, and 5 10 are the first two measured values in reverse order.
    EXPECT_NE(text.find("MEAS PU2 L3 impPrintEstablish - 3.000000 0.000000 5 10"), std::string::npos) << text;
    EXPECT_NE(text.find("MEAS PU2 L3 impPrintEstablish impFail"), std::string::npos) << text;
    EXPECT_EQ(text.find("impFail impFail"), std::string::npos) << "a failed state writes nothing";
}

// The order of the two calls matters: the first passes the curve point with a step of -20, the
// second is the decided step that has to account for it.
TEST(ImpressionState, TheCurveTravelReplacesTheIncrementOnADecidedCurveStep) {
    ciuimpstate s;
    s.state = impAniloxCurve;
    s.flags = iciimpeval::Flags::CurvePoint;
    s.aniloxInc = -20;
    s.evalres_process();
    s.flags = iciimpeval::Flags::Decided;
    s.aniloxInc = 25;
    s.evalres_process();
    // 25 - (-20) = 45, so the travel covers the step back as well.
    EXPECT_EQ(s.aniloxInc, 45);
}

} // namespace
} // namespace cicontrol
