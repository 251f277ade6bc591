/*
 * Runs whole evaluations on generated pictures and compares the results with the offsets and tints
 * expected of them. A call to execute only starts the work; its stages run in the event loop, and
 * the core reports the end through a callback. The fixture's callback counts the ends and copies
 * the results out of the pattern, so a test first waits for an end and then reads the copies.
 */
#include "platform/vorn/loop/loop.hpp"
#include "plugins/pmmeas_plugin/evaluation/pmevalcore.hpp"
#include "plugins/pmmeas_plugin/pattern/columns.hpp"
#include "plugins/pmmeas_plugin/pattern/pmevalbuild.hpp"
#include "plugins/pmmeas_plugin/testing/sample_job.hpp"

#include <gtest/gtest.h>

#include <map>

namespace pmmeas {
namespace {

using namespace std::chrono_literals;
using namespace columns;
using vorn::Dpnt;
using vorn::Mrcrd;

struct EvalCore : ::testing::Test {
    int ends = 0;
    pmevalcore::EvalState state = pmevalcore::NoResult;
    std::map<std::string, std::pair<int16_t, Dpnt>> units;
    const imarkgrp* impression = nullptr;
    imarkgrp impressionSeen{"PU2"};
    // The core is declared last because its callback writes to the members above, which therefore
    // exist before it and are destroyed after it.
    pmevalcore core{[this] {
        ++ends;
        state = core.evalState();
        for (rmarkgrp* g : core.pattern()->regGroups)
            units[g->name] = {g->regState, g->deviation};
        if (const imarkgrp* g = core.pattern()->impGroups.find("PU2")) {
            impressionSeen.impState = g->impState;
            impressionSeen.covrgHt1 = g->covrgHt1;
            impressionSeen.covrgHt2 = g->covrgHt2;
            impressionSeen.stddevFt = g->stddevFt;
        }
    }};

    void SetUp() override {
        ASSERT_EQ(core.regmrkfilt_config(0.8, 0.2, 0.2), 0);
        ASSERT_EQ(core.ptsync_config(300, 0.05), 0);
        ASSERT_EQ(core.set_sareamargin(2000, 2000), 0);
        ASSERT_EQ(core.set_regmrksize(1000), 0);
        ASSERT_EQ(core.set_pixratio(0.1, 0.1), 0);
        ASSERT_EQ(core.set_zoom(10), 0); // pixels per mm
    }

    void waitForEnd(int count = 1) {
        // The condition looks at the total number of ends, so a test that waits again must reset
        // the counter or ask for a higher count. After 20 seconds the wait fails instead of
        // hanging.
        ASSERT_TRUE(vorn::loop().runUntil([&] { return ends >= count; }, 20s));
    }
};

TEST_F(EvalCore, MeasuresEveryUnitsDeviationInATurnedNoisyPicture) {
    const auto pattern = sample::Job(false).pattern();
    ASSERT_TRUE(pattern);
    const auto picture = sample::printed(false);
    ASSERT_EQ(core.execute(picture.picture, *pattern), 0);
    EXPECT_EQ(ends, 0) << "the stages run later";
    waitForEnd();
    ASSERT_EQ(state, pmevalcore::Complete);
    ASSERT_EQ(units.size(), 3u);
    for (const auto& [name, unit] : units)
        EXPECT_EQ(unit.first, 0) << name;
    // Only differences between units are checked, since a shift common to them all cancels out.
    const Dpnt pu1 = units["PU1"].second, pu2 = units["PU2"].second, pu3 = units["PU3"].second;
    EXPECT_NEAR(pu3.x - pu1.x, 0, 30);
    EXPECT_NEAR(pu3.y - pu1.y, 0, 30);
    EXPECT_NEAR(pu2.x - pu1.x, 150, 30);
    EXPECT_NEAR(pu2.y - pu1.y, -80, 30);

    // The marks of that complete evaluation are measured again, at once.
    ends = 0;
    // A result of 1 means that the update was carried out; the callback has already run when the
    // call returns, so no wait is needed.
    ASSERT_EQ(core.update(picture.picture, *pattern), 1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(state, pmevalcore::Complete);
    EXPECT_NEAR(units["PU2"].second.x - units["PU1"].second.x, 150, 30);
}

TEST_F(EvalCore, EndsUnsynchronisedOnABlankPictureAndCannotUpdateAfterwards) {
    const auto pattern = sample::Job(false).pattern();
    sample::MarkPicture blank(752, 572, sample::paper, 6);
    ASSERT_EQ(core.execute(blank.picture, *pattern), 0);
    waitForEnd();
    EXPECT_EQ(state, pmevalcore::NotSynchronised);
    EXPECT_EQ(core.update(blank.picture, *pattern), 0) << "nothing to measure again: a full search is needed";
    // The refused update does not call back: the one end counted is that of the search.
    EXPECT_EQ(ends, 1);
}

TEST_F(EvalCore, RatesThePrintUnitsTintsAgainstTheSubstrate) {
    const auto pattern = sample::Job(true).pattern();
    ASSERT_TRUE(pattern);
    const auto picture = sample::printed(true);
    ASSERT_EQ(core.execute(picture.picture, *pattern), 0);
    waitForEnd();
    ASSERT_EQ(state, pmevalcore::Complete);
    EXPECT_EQ(impressionSeen.impState, 0);
    // The two tints are expected at half and a quarter coverage, each within 0.02.
    EXPECT_NEAR(impressionSeen.covrgHt1, 0.5, 0.02);
    EXPECT_NEAR(impressionSeen.covrgHt2, 0.25, 0.02);
    EXPECT_LT(impressionSeen.stddevFt, 5);
}

TEST_F(EvalCore, RefusesSettingsWhileBusyAndCancelsSilently) {
    const auto pattern = sample::Job(false).pattern();
    const auto picture = sample::printed(false);
    ASSERT_EQ(core.execute(picture.picture, *pattern), 0);
    EXPECT_TRUE(core.busy());
    EXPECT_EQ(core.execute(picture.picture, *pattern), -1);
    EXPECT_EQ(core.set_zoom(5), -1);
    EXPECT_EQ(core.ptsync_config(-1, 0), -1);
    core.cancel();
    EXPECT_FALSE(core.busy());
    // The condition is never met, so the loop runs for the full 100 ms. Without this, stages still
    // queued would have had no chance to run and the count of 0 would prove nothing.
    vorn::loop().runUntil([] { return false; }, 100ms);
    EXPECT_EQ(ends, 0);
}

} // namespace
} // namespace pmmeas
