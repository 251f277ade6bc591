/*
 * Tests what becomes of a verification result once it is written to the data manager. A client
 * writes records; the data manager keeps them for each position and passes them on through
 * "bc.data" to the trends and through "bc.alarm" to the lamps and the counters. The tests then
 * read the stored rows back, or look at the panel items and the scripted lamp outputs. Grades are
 * written in tenths, so 25 means 2.5.
 */
#include "ifaces/barcode_ifc/ibcdataman.hpp"
#include "platform/vorn/interfaces/idigout.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/testing/loop.hpp"
#include "plugins/barcode_plugin/tables.hpp"
#include "plugins/barcode_plugin/verify/verify_data.hpp"
#include "plugins/common/testing/scripted_output.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using vorn::Mrcrd;
using vorn::Str;

using Output = test::ScriptedOutput;

/// The data manager with the lamps behind it, and a client that writes results as the verifications do.
struct Results : testing::Test {
    test::Script script;
    // The outputs are declared before the host so that their ports exist when the lamps object is
    // created.
    Output ok{script, "ok"}, warning{script, "wrn"}, error{script, "err"};
    test::Host host{R"(
        modules = ["barcode_plugin"]
        [bcdataman.data]
        BCDataman = "bc.data"
        BCDataAlarm = "bc.alarm"
        MaxConLen = 3
        JobDataBase = "job1"
        [bcalarm.lamps]
        ResultPort = "bc.alarm"
        OkPort = "ok"
        WrnPort = "wrn"
        ErrPort = "err"
        StateDsp = "lamps.state"
        ErrTol = 1.5
        WrnTol = 2.5
        Holding = 1
        TrafficLampOn = true
        JobDataBase = "job1"
        [bctrend.trend]
        BCDataman = "bc.data"
        BCTrendIf = "trend.params"
        BCTrendOverallIf = "trend.grade"
        ModeData = ["M_REFLECTANCE", "M_DEFECTS"]
        [bcrescnt.counts]
        BCDataman = "bc.data"
        ResultPort = "bc.alarm"
        JobDataBase = "job1"
        ANbrIf = "counts.a"
        BNbrIf = "counts.b"
        CNbrIf = "counts.c"
        DNbrIf = "counts.d"
        FNbrIf = "counts.f"
        APercIf = "counts.a%"
        BPercIf = "counts.b%"
        CPercIf = "counts.c%"
        DPercIf = "counts.d%"
        FPercIf = "counts.f%"
    )"};
    int positions = 0, actives = 0;
    // Both callbacks only count; a test reads the position itself through the getters.
    ibcdataman::Client data{{.cbPosition = [this] { ++positions; }, .cbActivePos = [this] { ++actives; }}};
    test::Operator panel;

    Results() {
        data.attach("bc.data");
        test::settle();
        // Drops the output calls made while starting up, so each test sees only what its own
        // writes cause.
        script.take();
    }

    // Writes one result and lets the callbacks and followers run before returning, so a caller can
    // check their effect straight away. Passing {} for the place gives an empty rectangle, not the
    // default one.
    int write(int32_t pos, int16_t overall, vorn::Drect place = {10, 20, 110, 60}, int32_t valid = 1, int16_t rmin = 0,
              int16_t def = 0) {
        verify_data record{};
        record.Rmin = rmin;
        record.Def = def;
        record.PosId = pos;
        record.Overall = overall;
        record.D = 1000;
        record.BcRect = place;
        record.ResultValid = valid;
        const int sent = data.writeResult(&record);
        test::settle();
        return sent;
    }

    // The answer is written into rows after the call has returned, so rows has to stay alive until
    // the settling is done.
    Mrcrd trend(int32_t pos, int16_t count) {
        Mrcrd rows(tables::rdfBcTest());
        EXPECT_EQ(data.queryTrend(&rows, pos, count), 0);
        test::settle();
        return rows;
    }
};

TEST_F(Results, KeepsTheLatestResultsOfEachPositionUpToTheLimit) {
    for (int16_t overall : {10, 20, 30, 40, 50})
        ASSERT_EQ(write(7, overall), 0);
    // MaxConLen is 3, so 10 and 20 have been pushed out. A query returns the newest rows, oldest
    // first: two of them are 40 and 50, and asking for ten gives the three that are left.
    EXPECT_EQ(trend(7, 2).column(tables::BcTest::Overall), (std::vector<int16_t>{40, 50}));
    EXPECT_EQ(trend(7, 10).column(tables::BcTest::Overall), (std::vector<int16_t>{30, 40, 50}));
    // A position without results answers with no rows and is not an error.
    EXPECT_TRUE(trend(8, 10).empty());
    EXPECT_EQ(positions, 5);
    EXPECT_EQ(data.getPosition(), 7);
}

TEST_F(Results, AResultWithoutAPlaceKeepsTheLastPlaceAndAnUnfinishedOneIsNotKept) {
    write(7, 30);
    write(7, 31, {});
    write(7, 32, {}, 0);
    const Mrcrd rows = trend(7, 5);
    // Only the results 30 and 31 are there; the one with ResultValid 0 left no row. Row 1 is the
    // 31, which was written without a place and shows the place of the 30.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.get(1, tables::BcTest::BcRect), (vorn::Drect{10, 20, 110, 60}));
    EXPECT_EQ(positions, 3) << "the unfinished one is announced all the same";
}

TEST_F(Results, ANewJobEmptiesTheStore) {
    write(7, 30);
    ASSERT_TRUE(host.update("data", {{"JobDataBase", "job2"}}));
    EXPECT_TRUE(trend(7, 5).empty());
    write(7, 30);
    // Naming the same job again must not empty the store: the row written after the first change
    // is still there.
    ASSERT_TRUE(host.update("data", {{"JobDataBase", "job2"}}));
    EXPECT_EQ(trend(7, 5).size(), 1u);
}

TEST_F(Results, TheActivePositionIsSharedWithAllClients) {
    write(4, 30);
    // The active position is a value of its own: setting it to 7 leaves the position of the last
    // result at 4, and the client that set it is notified too.
    EXPECT_EQ(data.setActivePos(7), 0);
    test::settle();
    EXPECT_EQ(actives, 1);
    EXPECT_EQ(data.getActivePos(), 7);
    EXPECT_EQ(data.getPosition(), 4);
}

TEST_F(Results, TheLampFollowsEachGradeAndGoesOffAfterTheHoldingTime) {
    struct Case {
        int16_t overall;
        const char* lit;
        const char* shown;
    };
    // The limits belong to the worse side: 1.5 equals ErrTol and is an error, 2.5 equals WrnTol
    // and is a warning, and 2.6 is the first grade that lights ok.
    for (const Case& c : {Case{15, "err 1", "ERROR"}, {25, "wrn 1", "WARN"}, {26, "ok 1", "OK"}}) {
        write(7, c.overall);
        EXPECT_THAT(script.take(), testing::Contains(c.lit)) << c.overall;
        EXPECT_EQ(panel.text("lamps.state").refresh().value(), c.shown);
    }
    write(7, 30); // the lamp that is lit already: only the hold time starts again
    EXPECT_THAT(script.take(), IsEmpty());
    // Waits for the holding time to run out; the first output call that appears is the lamp going
    // off, and the condition itself takes it from the script.
    ASSERT_TRUE(test::runUntil([&] { return !script.take().empty(); }));
    EXPECT_EQ(panel.text("lamps.state").refresh().value(), "");
}

TEST_F(Results, TheLampsStayOffWhileDisabled) {
    ASSERT_TRUE(host.update("lamps", {{"TrafficLampOn", false}}));
    // Switching off writes 0 to all three outputs, whichever lamp was lit; the error grade that
    // follows then reaches none of them.
    EXPECT_THAT(script.take(), ElementsAre("ok 0", "wrn 0", "err 0"));
    write(7, 10);
    EXPECT_THAT(script.take(), IsEmpty());
}

TEST_F(Results, TheTrendsChartTheActivePositionInPerCentAndTheGradeInUnits) {
    // Written before position 7 becomes active: the charts must also pick up results that were
    // stored earlier, which is why the range below holds two entries.
    write(7, 30, {10, 20, 110, 60}, 1, 100, 100);
    ASSERT_EQ(data.setActivePos(7), 0);
    test::settle();
    write(7, 35, {10, 20, 110, 60}, 1, 50, 150);
    write(8, 10); // another position: neither chart changes
    auto& grade = panel.seqViewer("trend.grade");
    auto& params = panel.seqViewer("trend.params");
    EXPECT_EQ(grade.range(), (vorn::Lpair{0, 2}));
    // The end of a range is exclusive: 0 to 2 asks for entries 0 and 1, the grades 30 and 35 shown
    // as 3.0 and 3.5.
    EXPECT_EQ(grade.values(0, 2, "M_OVER_ALL:double")->column(vorn::Field<double>{"M_OVER_ALL"}),
              (std::vector<double>{3.0, 3.5}));
    // Entry 1 is the second result. Both parameters are charted as what is left of 100: Rmin 50
    // takes off 5 and gives 95, Def 150 takes off 15 and gives 85.
    EXPECT_EQ(params.values(1, 2, "M_REFLECTANCE:double")->get(0, vorn::Field<double>{"M_REFLECTANCE"}), 95.0);
    EXPECT_EQ(params.values(1, 2, "M_DEFECTS:double")->get(0, vorn::Field<double>{"M_DEFECTS"}), 85.0);
    EXPECT_THAT(params.sequences(), ElementsAre("M_REFLECTANCE", "M_DEFECTS"));
    // Rows beyond the stored results are zeros; an empty range, or one longer than the buffer can ever hold, is
    // refused without sizing an answer to it.
    EXPECT_EQ(grade.values(1, 4, "M_OVER_ALL:double")->column(vorn::Field<double>{"M_OVER_ALL"}),
              (std::vector<double>{3.5, 0.0, 0.0}));
    EXPECT_FALSE(grade.values(2, 2, "M_OVER_ALL:double"));
    // From -998 to 2 are exactly 1000 rows, the longest range that is answered; one more is
    // refused.
    EXPECT_EQ(grade.values(-998, 2, "M_OVER_ALL:double")->size(), 1000u);
    EXPECT_FALSE(grade.values(-999, 2, "M_OVER_ALL:double"));
    EXPECT_FALSE(grade.values(0, INT32_MAX, "M_OVER_ALL:double"));
    EXPECT_FALSE(params.values(INT32_MIN, INT32_MAX, "M_DEFECTS:double"));
    // The end lies before the start here, and the difference taken in 32 bits would wrap round to
    // 1, so the comparison must not rely on it.
    EXPECT_FALSE(grade.values(INT32_MAX, INT32_MIN, "M_OVER_ALL:double"));
}

TEST_F(Results, CountsEachGradeAndItsRoundedShare) {
    // Gives count and share of each grade as one text, from A to F, so that a whole state can be
    // compared in one line.
    auto shown = [&] {
        std::vector<Str> texts;
        for (const char* g : {"a", "b", "c", "d", "f"})
            texts.push_back(panel.text(Str("counts.") + g).refresh().value() + "/" +
                            panel.text(Str("counts.") + g + "%").refresh().value());
        return texts;
    };
    for (int16_t overall : {36, 36, 25})
        write(7, overall);
    // Two of three are 66.7 per cent, shown as 67, and one of three is shown as 33.
    EXPECT_THAT(shown(), ElementsAre("2/67 %", "1/33 %", "0/0 %", "0/0 %", "0/0 %"));
    // This is the fourth result of a position for which the data manager keeps only three; the
    // counters still hold both A results, as they count what arrives and not what is stored.
    write(7, 4);
    EXPECT_THAT(shown(), ElementsAre("2/50 %", "1/25 %", "0/0 %", "0/0 %", "1/25 %"));
    ASSERT_TRUE(host.update("counts", {{"JobDataBase", "job1"}}));
    EXPECT_EQ(panel.text("counts.a").refresh().value(), "2");
    // A different job sets the counters back to zero, whereas the same name before it left them
    // alone.
    ASSERT_TRUE(host.update("counts", {{"JobDataBase", "job2"}}));
    // One result for each grade: 35 is an A, 25 a B, 15 a C and 5 a D, while 4 already falls to F.
    for (int16_t overall : {35, 25, 15, 5, 4})
        write(7, overall);
    EXPECT_THAT(shown(), ElementsAre("1/20 %", "1/20 %", "1/20 %", "1/20 %", "1/20 %"));
}

} // namespace
