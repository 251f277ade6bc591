#include "ifaces/dov_ifc/idovresult.hpp"
#include "ifaces/vistral_ifc/idatamap.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/dov_plugin/test/config_sections.hpp"
#include "plugins/dov_plugin/test/held_results.hpp"
#include "plugins/dov_plugin/test/position_list.hpp"

#include <gmock/gmock.h>

namespace {

using vorn::Drect;
using vorn::Str;

/// An inspected result at a sheet rectangle; a warning or error carries its two images.
dovresultmeasure inspected(double rating, Drect sheet) {
    dovresultmeasure measure;
    measure.Mode = 2;
    measure.Rating = rating;
    measure.SheetRect = sheet;
    measure.SrcKey = "camTop";
    measure.ErrorImg = vorn::image(vorn::ImageKind::Bgr, 40, 30);
    measure.LabelImg = vorn::image(vorn::ImageKind::Grey, 40, 30);
    return measure;
}

/// The lanes over the real result server, whose album store is played.
struct Dovlane : testing::Test {
    Dovlane() {
        data.rectangles = {{1, {0, 0, 100, 50}},   {2, {100, 0, 200, 50}},   {3, {120, 0, 200, 50}},
                           {4, {200, 0, 300, 50}}, {5, {300, 60, 400, 110}}, {6, {400, 0, 500, 50}}};
        test::serveAt(albumStore, "albumdata");
        host.configure(R"(modules = ["dov_plugin"])" + resultSection + R"(
            [dovlane.lanes]
            ResultPort = "result.results"
            PosData = "posdata"
            ListData = "poslist"
            SheetH = 400
            WrnTol = 0.9
            ErrTol = 0.5
            Lane1ValOkIf = "lane1.ok"
            Lane2ValOkIf = "lane2.ok"
            Lane2ValWrnIf = "lane2.wrn"
            Lane2ValErrIf = "lane2.err"
            Lane4ValOkIf = "lane4.ok"
            DOVLane2If = "lane2.grades"
            )");
        test::connect(sender, "result");
        test::settle();
    }

    void store(const dovresultmeasure& measure) {
        ASSERT_EQ(test::answer(sender, sender.store(measure)), 0);
        test::settle();
    }

    Str shown(const Str& address) { return panel.text(address).refresh().value(); }

    test::Script script;
    idatamap::Server albumStore{
        {.store = script.handler("store"), .erase = script.handler("erase"), .eraseAll = script.handler("eraseAll")}};
    test::PositionList list{"poslist", {1, 2, 3, 4, 5, 6}};
    test::PositionData data{"posdata"};
    idovresult::Client sender;
    test::Host host;
    test::Operator panel;
};

TEST_F(Dovlane, BuildsOneLanePerRightEdgeOfTheFirstRow) {
    EXPECT_EQ(host.state("lanes"), "stIdle");
    // Positions 5 and 6 were not asked for: 5 lies in another row.
    EXPECT_THAT(data.script.take(),
                testing::ElementsAre("query_data 1", "query_data 2", "query_data 3", "query_data 4", "query_data 5"));
    // L2 starts at the second position's left edge: a result at x 110 is L2's, one at 95 L1's.
    store(inspected(0.95, {105, 0, 115, 10}));
    store(inspected(0.95, {90, 0, 100, 10}));
    EXPECT_EQ(shown("lane2.ok"), "1");
    EXPECT_EQ(shown("lane1.ok"), "1");
    EXPECT_EQ(shown("lane4.ok"), ""); // no fourth lane

    // A lower sheet builds the lanes anew, and those of the old height are gone.
    ASSERT_TRUE(host.update("lanes", {{"SheetH", 10.0}}));
    test::settle();
    EXPECT_EQ(host.state("lanes"), "stIdle");
    EXPECT_EQ(shown("lane2.ok"), "0"); // the server has no result within the new lane
    store(inspected(0.95, {140, 100, 160, 110}));
    EXPECT_EQ(shown("lane2.ok"), "0");
    store(inspected(0.95, {140, 0, 160, 4}));
    EXPECT_EQ(shown("lane2.ok"), "1");
}

TEST_F(Dovlane, KeepsTheLatest32GradesOldestFirst) {
    for (int i = 0; i < 40; ++i)
        store(inspected(i % 4 == 0 ? 0.4 : 0.95, {140, 0, 160, 10}));
    auto& grades = panel.seqViewer("lane2.grades");
    EXPECT_EQ(grades.range(), (vorn::Lpair{8, 40}));
    const auto rows = grades.values(8, 40, "DOV_LANE:int16");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 32u);
    for (size_t row = 0; row < 32; ++row)
        EXPECT_EQ(rows->get(row, vorn::Field<int16_t>{"DOV_LANE"}), (row + 8) % 4 == 0 ? 3 : 1) << row;
    EXPECT_EQ(shown("lane2.err"), "10");
    EXPECT_EQ(shown("lane2.ok"), "30");

    // Out of the ring, and before its start, there is nothing to give.
    for (const auto& [first, end] : {std::pair{8, 41}, std::pair{-1, 4}, std::pair{9, 9}})
        EXPECT_FALSE(grades.values(first, end, "DOV_LANE:int16")) << first << " " << end;
}

TEST_F(Dovlane, ANewListTakesTheCountsFromTheResultServer) {
    for (int i = 0; i < 3; ++i)
        store(inspected(0.7, {140, 0, 160, 10}));
    dovresultmeasure learnt;
    learnt.Mode = 1;
    learnt.SheetRect = {140, 0, 160, 10};
    store(learnt);
    EXPECT_EQ(shown("lane2.wrn"), "3");
    EXPECT_EQ(panel.seqViewer("lane2.grades").range(), (vorn::Lpair{0, 3}));

    // Built anew from the same positions, the lanes read the server's figures.
    list.change({2, 4});
    test::settle();
    EXPECT_EQ(host.state("lanes"), "stIdle");
    EXPECT_EQ(shown("lane2.wrn"), "0"); // L2 is now the lane of position 4
    EXPECT_EQ(shown("lane2.ok"), "0");
    list.change({1, 2});
    test::settle();
    EXPECT_EQ(shown("lane2.wrn"), "3");
    EXPECT_EQ(panel.seqViewer("lane2.grades").range(), (vorn::Lpair{0, 3}));
    const auto rows = panel.seqViewer("lane2.grades").values(0, 3, "DOV_LANE:int16");
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->get(2, vorn::Field<int16_t>{"DOV_LANE"}), 2);
}

TEST(DovlaneResults, AToleranceChangeDuringTheResultsPassReadsEveryLaneAgainFromTheFirst) {
    test::HeldResults results{"held.results"};
    test::PositionList list{"poslist", {1, 2}};
    test::PositionData data{"posdata"};
    data.rectangles = {{1, {0.7, 0, 10, 10}}, {2, {0.3, 0, 20, 10}}};
    test::Host host;
    host.configure(R"(modules = ["dov_plugin"]
        [dovlane.lanes]
        ResultPort = "held.results"
        PosData = "posdata"
        ListData = "poslist"
        WrnTol = 0.9
        ErrTol = 0.5
        DOVLane1If = "lane1.grades"
        DOVLane2If = "lane2.grades"
        )");
    ASSERT_TRUE(test::runUntil([&] { return results.script.take().size() == 1; })); // L1's results are asked for

    // With L1's answer still out, the tolerances change: the pass starts again at L1.
    ASSERT_TRUE(host.update("lanes", {{"WrnTol", 0.6}}));
    test::settle();
    for (int pass = 0; pass < 4; ++pass)
        results.script.release("results_query");
    EXPECT_EQ(host.state("lanes"), "stIdle");
    test::Operator panel;
    for (const auto& [lane, grade] : {std::pair{"lane1.grades", 1}, std::pair{"lane2.grades", 3}}) {
        const auto rows = panel.seqViewer(lane).values(0, 1, "DOV_LANE:int16");
        ASSERT_TRUE(rows) << lane;
        EXPECT_EQ(rows->get(0, vorn::Field<int16_t>{"DOV_LANE"}), grade) << lane;
    }
}

} // namespace
