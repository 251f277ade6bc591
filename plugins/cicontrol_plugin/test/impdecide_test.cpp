/*
 * Feeds impDecide single steps from a table and compares the returned flags and the two moves,
 * anilox first and print cylinder second, with expected values. The moves of the form are distinct
 * numbers and the offsets small, so an expected sum shows which parts went into it. The steps are
 * built independently and share only constants, so the rows can stand in any order. A second test
 * changes the limits to reach the decisions that the table's limits leave out.
 */
#include "plugins/cicontrol_plugin/core/impdecide.hpp"

#include <gtest/gtest.h>

namespace cicontrol {
namespace {

// Af 10, Ar 20, Pf 30, Pr 40, PRW 5, PDZ 7.
const ImpForm form{.PRW = 5, .PDZ = 7, .AniloxFwd = 10, .AniloxRev = 20, .PrintcylFwd = 30, .PrintcylRev = 40};

// Builds a new set on each call, so a test can alter its own copy without touching the table's.
// With SuccTotalMin at 0.5, 4 successes in 10 samples do not establish a print and 8 in 10 do.
ImpLimits limits() {
    return {.AniloxOffs = 1,
            .PrintcylOffs = 2,
            .StddevMax = 5,
            .StddevThrshld1 = 0.1,
            .StddevThrshld2 = 2,
            .StddevThrshld3 = 3,
            .CovrgNomHt1 = 0.5,
            .CovrgNomHt2 = 0.4,
            .CovrgThrshld1 = 0.05,
            .SuccTotalMin = 0.5,
            .EstablishMax = 2,
            .OverpressMax = 3,
            .CurveMin = 1,
            .CurveMax = 4};
}

/// Good print: every sample, a small deviation, coverages above nominal.
constexpr iciimpeval::ImpValues goodPrint{10, 10, 2, 0.6, 0.5};
constexpr iciimpeval::ImpValues nothing{10, 0, 0, 0, 0};

// The overpress rows depend on the change since the previous measurement and therefore pass one.
// The reference defaults to goodPrint, so a curve row whose latest values are goodPrint means
// "unchanged".
iciimpeval::Step step(int16_t state, int16_t count, iciimpeval::ImpValues latest, iciimpeval::ImpValues previous = {},
                      bool curve = false, iciimpeval::ImpValues reference = goodPrint) {
    return {state, count, curve, latest, previous, reference};
}

TEST(ImpressionDecision, FollowsTheTablesOfEachState) {
    struct Case {
        const char* what;
        iciimpeval::Step step;
        iciimpeval::Result want;
    };
    const iciimpeval::ImpValues poor{10, 8, 2, 0.6, 0.5}; // established but samples missing: not good
    // Against poor the coverages rise by 0.02, within the 0.05 of CovrgThrshld1, so the pair
    // counts as stable. A rise from 0.5 to 0.6 counts as changing.
    const iciimpeval::ImpValues stablePoor{10, 8, 2.1, 0.62, 0.52};
    const iciimpeval::ImpValues degraded{10, 10, 4.5, 0.6, 0.5}; // above twice the reference deviation
    // A stable anilox overpress takes back its forward move: -10 if the print is not good, -10 -
    // 20 = -30 if it is. A curve found on the anilox ends with 20 + 5 = 25, the reverse move
    // undone plus PRW. In the overpress rows, flag 4 goes with a good print and 8 with a stable
    // one, so 13 is 1 + 4 + 8.
    const Case cases[] = {
        {"nothing printed, steps left", step(impPrintEstablish, 1, nothing), {0, 10 + 1, 30 + 2}},
        {"nothing printed, no steps left", step(impPrintEstablish, 2, nothing), {1, 0, 0}},
        {"too few samples to establish", step(impPrintEstablish, 0, {10, 4, 2, 0.6, 0.5}), {0, 11, 32}},
        {"established and good", step(impPrintEstablish, 0, goodPrint), {7, -20, 0}},
        {"established, not good", step(impPrintEstablish, 0, poor), {3, 10, 0}},
        {"anilox overpress, changing", step(impAniloxOverpress, 0, poor, {10, 8, 3, 0.5, 0.5}), {0, 10, 0}},
        {"anilox overpress, good and stable", step(impAniloxOverpress, 0, goodPrint, goodPrint), {13, -30, 0}},
        {"anilox overpress, good, changing", step(impAniloxOverpress, 0, goodPrint, nothing), {5, -20, 0}},
        {"anilox overpress, stable, not good", step(impAniloxOverpress, 0, stablePoor, poor), {9, -10, 30}},
        {"anilox overpress, step limit", step(impAniloxOverpress, 3, poor, {10, 8, 3, 0.5, 0.5}), {1, 0, 0}},
        {"print-cylinder overpress, changing", step(impPrintcylOverpress, 0, poor, nothing), {0, 0, 30}},
        {"print-cylinder overpress, good and stable",
         step(impPrintcylOverpress, 0, goodPrint, goodPrint),
         {13, -20, -30}},
        {"print-cylinder overpress, stable, not good", step(impPrintcylOverpress, 0, stablePoor, poor), {9, -20, -30}},
        {"falling coverage is stable", step(impAniloxOverpress, 0, {10, 8, 2, 0.1, 0.1}, poor), {9, -10, 30}},
        {"anilox curve, nothing measured", step(impAniloxCurve, 0, nothing), {17, 20 + 5, -40}},
        {"anilox curve, worse at the first allowed step", step(impAniloxCurve, 1, degraded), {17, 25, -40}},
        {"anilox curve, worse too early", step(impAniloxCurve, 0, degraded), {16, -20, 0}},
        {"anilox curve, unchanged", step(impAniloxCurve, 1, goodPrint), {0, -20, 0}},
        {"anilox curve, unchanged at the end", step(impAniloxCurve, 4, goodPrint), {1, 0, 0}},
        {"anilox curve seen, too early", step(impAniloxCurve, 0, goodPrint, {}, true), {0, -20, 0}},
        {"anilox curve seen, late enough", step(impAniloxCurve, 1, goodPrint, {}, true), {1, 25, -40}},
        {"print-cylinder curve, nothing measured", step(impPrintcylCurve, 0, nothing), {17, 0, 40 + 7}},
        {"print-cylinder curve, worse too early", step(impPrintcylCurve, 0, degraded), {16, 0, -40}},
        {"print-cylinder curve, unchanged", step(impPrintcylCurve, 1, goodPrint), {0, 0, -40}},
        {"print-cylinder curve seen, nothing measured", step(impPrintcylCurve, 0, nothing, {}, true), {1, 0, 47}},
        {"idle", step(impIdle, 0, goodPrint), {0, 0, 0}},
        {"failed", step(impFail, 5, nothing), {0, 0, 0}},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run names every failing row.
    for (const Case& c : cases)
        EXPECT_EQ(impDecide(form, limits(), c.step), c.want) << c.what;
}

// With a minimum share of 0, one success in 10 samples is enough. Simulation reports a curve
// although goodPrint equals the reference, but the step count still matters: step 0 gives 16
// alone, and step 1, which reaches CurveMin, gives 16 + 1.
TEST(ImpressionDecision, OneSuccessfulSampleEstablishesWithoutAShareAndSimulationDecidesCurvesAtOnce) {
    ImpLimits l = limits();
    l.SuccTotalMin = 0;
    EXPECT_EQ(impDecide(form, l, step(impPrintEstablish, 0, {10, 1, 2, 0.6, 0.5})).Flags, 3);
    l.Simul = true;
    EXPECT_EQ(impDecide(form, l, step(impAniloxCurve, 0, goodPrint)).Flags, 16) << "before CurveMin";
    EXPECT_EQ(impDecide(form, l, step(impAniloxCurve, 1, goodPrint)).Flags, 17);
}

} // namespace
} // namespace cicontrol
