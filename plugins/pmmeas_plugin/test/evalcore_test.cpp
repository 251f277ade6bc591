#include "platform/vorn/loop/loop.hpp"
#include "plugins/pmmeas_plugin/evaluation/pmevalcore.hpp"
#include "plugins/pmmeas_plugin/pattern/columns.hpp"
#include "plugins/pmmeas_plugin/pattern/pmevalbuild.hpp"
#include "plugins/pmmeas_plugin/testing/mark_picture.hpp"

#include <gtest/gtest.h>

#include <map>

namespace pmmeas {
namespace {

using namespace std::chrono_literals;
using namespace columns;
using vorn::Dpnt;
using vorn::Mrcrd;

const vorn::rgb24 paper = vorn::rgb(235, 232, 225);
const std::map<std::string, vorn::rgb24> inks{
    {"PU1", vorn::rgb(20, 40, 60)}, {"PU2", vorn::rgb(200, 30, 120)}, {"PU3", vorn::rgb(30, 150, 210)}};

struct Mark {
    const char* id;
    const char* unit;
    Dpnt at; ///< µm
    const char* role;
    const char* type = "reg";
};

const std::vector<Mark> registerMarks{
    {"A1", "PU1", {0, 0}, "Alignment"},        {"A2", "PU1", {20000, 0}, "Alignment"},
    {"A3", "PU1", {0, 8000}, "Alignment"},     {"A4", "PU1", {6000, 3000}, "Alignment"},
    {"B1", "PU2", {30000, 0}, "Register"},     {"B2", "PU2", {34000, 0}, "Register"},
    {"B3", "PU2", {32000, 4000}, "Register"},  {"C1", "PU3", {30000, 12000}, "Register"},
    {"C2", "PU3", {34000, 12000}, "Register"}, {"C3", "PU3", {32000, 16000}, "Register"},
};
const std::vector<Mark> impressionMarks{
    {"F", "PU2", {6000, 14000}, "Impression", "full"},
    {"H1", "PU2", {10000, 14000}, "Impression", "half50"},
    {"H2", "PU2", {14000, 14000}, "Impression", "half25"},
    {"S", "", {18000, 14000}, "Substrat", "paper"},
};

struct Job {
    Mrcrd types{{TypId, Shape, Extension, Coverage}};
    Mrcrd marks{{PmId, TypId, PuId, Position}};
    Mrcrd roles{{PmId, Role}};

    explicit Job(bool withImpression) {
        types.append().set(TypId, "reg").set(Shape, "circle").set(Extension, Dpnt{1000, 1000}).set(Coverage, 1.0);
        for (auto [id, coverage] : {std::pair{"full", 1.0}, {"half50", 0.5}, {"half25", 0.25}, {"paper", 0.0}})
            types.append().set(TypId, id).set(Shape, "square").set(Extension, Dpnt{3000, 3000}).set(Coverage, coverage);
        std::vector<Mark> all = registerMarks;
        if (withImpression)
            all.insert(all.end(), impressionMarks.begin(), impressionMarks.end());
        for (const Mark& m : all) {
            marks.append().set(PmId, m.id).set(TypId, m.type).set(PuId, m.unit).set(Position, m.at);
            roles.append().set(PmId, m.id).set(Role, m.role);
        }
    }

    std::unique_ptr<pmevalpttn> pattern() const {
        pmevalbuild builder;
        builder.config({"Alignment", "Register", "Impression", "Substrat"}, 2000, 2000);
        return builder.execute(marks, roles, types);
    }
};

/// The job printed with PU2 displaced by (+150, -80) µm, the picture turned by 1°.
testing::MarkPicture printed(bool withImpression) {
    testing::MarkPicture p(752, 572, paper, 6);
    p.angle = 1.0 * M_PI / 180;
    for (const Mark& m : registerMarks) {
        const Dpnt shift = std::string(m.unit) == "PU2" ? Dpnt{150, -80} : Dpnt{};
        p.mark(m.at + shift, 1000, inks.at(m.unit));
    }
    if (withImpression) {
        const vorn::rgb24 ink = inks.at("PU2");
        p.patch(Dpnt{6150, 13920}, 3000, ink, 1);
        p.patch(Dpnt{10150, 13920}, 3000, ink, 2);
        p.patch(Dpnt{14150, 13920}, 3000, ink, 4);
    }
    return p;
}

struct EvalCore : ::testing::Test {
    int ends = 0;
    pmevalcore::EvalState state = pmevalcore::NoResult;
    std::map<std::string, std::pair<int16_t, Dpnt>> units;
    const imarkgrp* impression = nullptr;
    imarkgrp impressionSeen{"PU2"};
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
        ASSERT_TRUE(vorn::loop().runUntil([&] { return ends >= count; }, 20s));
    }
};

TEST_F(EvalCore, MeasuresEveryUnitsDeviationInATurnedNoisyPicture) {
    const auto pattern = Job(false).pattern();
    ASSERT_TRUE(pattern);
    const auto picture = printed(false);
    ASSERT_EQ(core.execute(picture.picture, *pattern), 0);
    EXPECT_EQ(ends, 0) << "the stages run later";
    waitForEnd();
    ASSERT_EQ(state, pmevalcore::Complete);
    ASSERT_EQ(units.size(), 3u);
    for (const auto& [name, unit] : units)
        EXPECT_EQ(unit.first, 0) << name;
    const Dpnt pu1 = units["PU1"].second, pu2 = units["PU2"].second, pu3 = units["PU3"].second;
    EXPECT_NEAR(pu3.x - pu1.x, 0, 30);
    EXPECT_NEAR(pu3.y - pu1.y, 0, 30);
    EXPECT_NEAR(pu2.x - pu1.x, 150, 30);
    EXPECT_NEAR(pu2.y - pu1.y, -80, 30);

    // The marks of that complete evaluation are measured again, at once.
    ends = 0;
    ASSERT_EQ(core.update(picture.picture, *pattern), 1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(state, pmevalcore::Complete);
    EXPECT_NEAR(units["PU2"].second.x - units["PU1"].second.x, 150, 30);
}

TEST_F(EvalCore, EndsUnsynchronisedOnABlankPictureAndCannotUpdateAfterwards) {
    const auto pattern = Job(false).pattern();
    testing::MarkPicture blank(752, 572, paper, 6);
    ASSERT_EQ(core.execute(blank.picture, *pattern), 0);
    waitForEnd();
    EXPECT_EQ(state, pmevalcore::NotSynchronised);
    EXPECT_EQ(core.update(blank.picture, *pattern), 0) << "nothing to measure again: a full search is needed";
    EXPECT_EQ(ends, 1);
}

TEST_F(EvalCore, RatesThePrintUnitsTintsAgainstTheSubstrate) {
    const auto pattern = Job(true).pattern();
    ASSERT_TRUE(pattern);
    const auto picture = printed(true);
    ASSERT_EQ(core.execute(picture.picture, *pattern), 0);
    waitForEnd();
    ASSERT_EQ(state, pmevalcore::Complete);
    EXPECT_EQ(impressionSeen.impState, 0);
    EXPECT_NEAR(impressionSeen.covrgHt1, 0.5, 0.02);
    EXPECT_NEAR(impressionSeen.covrgHt2, 0.25, 0.02);
    EXPECT_LT(impressionSeen.stddevFt, 5);
}

TEST_F(EvalCore, RefusesSettingsWhileBusyAndCancelsSilently) {
    const auto pattern = Job(false).pattern();
    const auto picture = printed(false);
    ASSERT_EQ(core.execute(picture.picture, *pattern), 0);
    EXPECT_TRUE(core.busy());
    EXPECT_EQ(core.execute(picture.picture, *pattern), -1);
    EXPECT_EQ(core.set_zoom(5), -1);
    EXPECT_EQ(core.ptsync_config(-1, 0), -1);
    core.cancel();
    EXPECT_FALSE(core.busy());
    vorn::loop().runUntil([] { return false; }, 100ms);
    EXPECT_EQ(ends, 0);
}

} // namespace
} // namespace pmmeas
