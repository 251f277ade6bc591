#include "plugins/cicontrol_plugin/core/viewchn.hpp"

#include <gtest/gtest.h>

namespace cicontrol {
namespace {

using vorn::Mrcrd;

Mrcrd states(std::initializer_list<std::pair<const char*, int16_t>> rows) {
    Mrcrd out(iciunit::rdfStateData());
    for (const auto& [id, state] : rows)
        out.append().set(iciunit::StateData::FctId, vorn::Str(id)).set(iciunit::StateData::State, state);
    return out;
}

iciunit::Measure registerMeasure(const char* location, int16_t success, vorn::Dpnt deviation, bool received) {
    iciunit::Measure m;
    m.MlocId = location;
    m.Register = {5, success, deviation};
    m.RegisterReceived = received;
    return m;
}

TEST(StateChannel, ReplacesItsCopyWhenAWatchedFunctionChangesOrIsMissing) {
    cistatechn chn;
    const vorn::Mstr watched{"ciuSPos", "ciuImp"};
    EXPECT_TRUE(chn.onState(watched, states({{"ciuSPos", 1}, {"ciuImp", 3}})));
    EXPECT_FALSE(chn.onState(watched, states({{"ciuSPos", 1}, {"ciuImp", 3}, {"ciuLPos", 3}}))) << "not watched";
    EXPECT_TRUE(chn.onState(watched, states({{"ciuSPos", 2}, {"ciuImp", 3}})));
    EXPECT_EQ(chn.getData("ciuSPos").state, 2);
    EXPECT_EQ(chn.getData("ciuLPos").state, 0) << "the copy was replaced whole";
}

TEST(RegisterChannel, ComputesTheActualValuesAsTheControllerDoesOnceBothMarksCame) {
    ciregchn chn;
    chn.onopen(states({{"ciuSPos", 3}, {"ciuLPos", 3}, {"ciuSDef", 3}, {"ciuLDef", 1}}), "L1", "L2", {1, 2}, {3, 4});
    EXPECT_EQ(chn.entries[3].nominal, 4);
    EXPECT_FALSE(chn.onMeasval(registerMeasure("L1", 5, {100, 40}, false)));
    EXPECT_TRUE(chn.onMeasval(registerMeasure("L2", 5, {60, 80}, true)));
    EXPECT_EQ(chn.entries[0].actual, 80);
    EXPECT_EQ(chn.entries[1].actual, 60);
    EXPECT_EQ(chn.entries[2].actual, -20) << "width = (second - first) / 2";
    EXPECT_EQ(chn.entries[2].validity, ciregchn::Valid);
    EXPECT_EQ(chn.entries[3].actual, 0) << "skew is not working";

    iciunit::Measure empty = registerMeasure("L1", 0, {7, 7}, false);
    empty.Register.TotalCnt = 0;
    chn.onMeasval(empty);
    EXPECT_FALSE(chn.first.received) << "a record without register data leaves the marks alone";

    EXPECT_TRUE(chn.onState(states({{"ciuSPos", 0}})));
    EXPECT_EQ(chn.entries[0].nominal, 0);
    EXPECT_FALSE(chn.isdown());
}

TEST(RegisterChannel, OneLocationMayBeBothMarksAndAFailedMarkGivesZerosMeasuredWithoutSuccess) {
    ciregchn chn;
    chn.onopen(states({{"ciuSPos", 3}, {"ciuLPos", 4}, {"ciuSDef", 3}, {"ciuLDef", 3}}), "L1", "L1", {}, {});
    EXPECT_TRUE(chn.onMeasval(registerMeasure("L1", 5, {10, 20}, true)));
    EXPECT_EQ(chn.entries[0].actual, 10);
    EXPECT_EQ(chn.entries[2].actual, 0);
    EXPECT_TRUE(chn.onMeasval(registerMeasure("L1", 0, {0, 0}, true)));
    EXPECT_EQ(chn.entries[1].validity, ciregchn::Failed);
    EXPECT_EQ(chn.entries[1].actual, 0);
}

TEST(ImpressionChannel, MakesItsLanesWhileTheFunctionIsAvailableAndUpdatesThemWhileItWorks) {
    Mrcrd locations(iciunit::rdfMeaslocData());
    locations.append()
        .set(iciunit::MeaslocData::MlocId, vorn::Str("L3"))
        .set(iciunit::MeaslocData::LaneId, vorn::Str("lane1"));
    ciimpchn chn;
    chn.onopen(states({{"ciuImp", 0}}), {}, locations);
    EXPECT_TRUE(chn.lanes.empty());
    EXPECT_TRUE(chn.onState(states({{"ciuImp", 3}})));
    ASSERT_NE(chn.find_lane("L3"), nullptr);
    iciunit::Measure m;
    m.MlocId = "L3";
    m.Impression = {10, 10, 2, 0.6, 0.5};
    EXPECT_TRUE(chn.onMeasval(m));
    EXPECT_FALSE(chn.onMeasval(m)) << "nothing changed";
    EXPECT_EQ(chn.find_lane("L3")->stddev, 2);
    m.Impression.SuccCnt = 0;
    EXPECT_TRUE(chn.onMeasval(m));
    EXPECT_EQ(chn.find_lane("L3")->state, 1);
    EXPECT_TRUE(chn.onState(states({{"ciuImp", 0}})));
    EXPECT_TRUE(chn.lanes.empty());
}

TEST(AdjustChannel, ReportsAPositionOnlyWhenItDiffersFromTheLastOneReported) {
    Mrcrd rows(iciunit::rdfAdjustData());
    rows.append().set(iciunit::AdjustData::DevId, vorn::Str("ciuAnlxLAdj")).set(iciunit::AdjustData::Position, 5.0);
    ciadjchn chn;
    chn.onopen(rows, "ciuAnlxLAdj");
    EXPECT_EQ(chn.last, 5);
    rows[0].set(iciunit::AdjustData::Position, 8.0);
    EXPECT_TRUE(chn.onAdjust(rows, "ciuAnlxLAdj"));
    chn.adjust[0].set(iciunit::AdjustData::Position, 1.0);
    EXPECT_FALSE(chn.onAdjust(rows, "ciuAnlxLAdj")) << "8 was reported already";
    chn.onclose();
    EXPECT_FALSE(chn.valid);
}

} // namespace
} // namespace cicontrol
