/*
 * Checks the sheet that shows listed positions and cameras as named rectangles, with a key for the
 * grade or state. Results pass through the real result object, which the sheet watches, while
 * motors, lists and position data are played. A changed list rebuilds the items and grades them
 * from stored results; a new result grades an item in place. The rebuild is asynchronous, so tests
 * wait for its outcome with runUntil. The last test uses a server that holds its answers, to
 * change a tolerance in the middle of a pass.
 */
#include "ifaces/dov_ifc/idovresult.hpp"
#include "ifaces/vistral_ifc/idatamap.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"
#include "plugins/dov_plugin/test/config_sections.hpp"
#include "plugins/dov_plugin/test/held_results.hpp"
#include "plugins/dov_plugin/test/position_list.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using vorn::Drect;
using vorn::Str;

const char* const columns = "ItemType:string,ItemName:string,PrintSide:string,Key:string,Rect:drect";

/// The sheet's section up to its own settings: the camera's three motors, the coordination, the camera selection event
/// and its panel list. It begins and ends with a line break, so that the settings of a test follow it.
const std::string sheetSection = R"(
            [dovsheet.sheet]
            XmotPort = [["camTop", "camTop.x"]]
            YmotPort = [["camTop", "camTop.y"]]
            ZmotPort = [["camTop", "camTop.z"]]
            CopCtrl = "copctrl"
            CamselEvt = "CamSel"
            DovSheetIf = "sheet"
)";

/// One motor of the camera, at a fixed position until the test moves it.
struct Motor {
    // The position is read at each getPosition call, so a test sets it first and then announces it
    // with cbPosition. The handler captures this, so a Motor has to stay where it was made.
    explicit Motor(double at) : position(at) {}
    double position;
    imotor::Server server{{.getPosition = [this] { return position; }}};
};

/// The sheet over the real result server and process coordination; the web video's positions and the camera's motors
/// are played.
struct Dovsheet : testing::Test {
    // Only the x and y motors are served here; the camera stays incomplete until a test adds the
    // third one.
    Dovsheet() {
        data.rectangles = {{1, {10, 20, 50, 40}}};
        test::serveAt(albumStore, "albumdata");
        test::serveAt(x.server, "camTop.x");
        test::serveAt(y.server, "camTop.y");
        // The modules line has to come first, because in TOML a top-level key must stand before
        // the first table.
        host.configure(R"(modules = ["dov_plugin"])" + resultSection + sheetSection + R"(
            XDir = [{Id = "camTop", Direction = -1}]
            YDir = [{Id = "camTop", Direction = 1}]
            KX = [{Id = "camTop", Direction = 1}]
            KY = [{Id = "camTop", Direction = 1}]
            ViewSize = [{Id = "camTop", ViewSize = [40, 20]}]
            SheetOffsX = 100
            RectCoeff = 0.5
            PosData = "posdata"
            ListData = "poslist"
            ResultPort = "result.results"
            WrnTol = 0.9
            ErrTol = 0.5
            )");
        test::connect(sender, "result");
        test::settle();
    }

    // Both images go along with each result because the result object refuses a warning or error
    // that has none. A failing ASSERT_EQ leaves only this helper, not the test that called it.
    void store(int16_t mode, double rating, Drect sheet) {
        dovresultmeasure measure;
        measure.Mode = mode;
        measure.Rating = rating;
        measure.SheetRect = sheet;
        measure.SrcKey = "camTop";
        measure.ErrorImg = vorn::image(vorn::ImageKind::Bgr, 40, 30);
        measure.LabelImg = vorn::image(vorn::ImageKind::Grey, 40, 30);
        ASSERT_EQ(test::answer(sender, sender.store(measure)), 0);
        test::settle();
    }

    // Gives an empty table when the sheet has no values. The two readers below then return "none"
    // and a rectangle of -1, which differ from what the tests expect of a shown item.
    vorn::Mrcrd item(const Str& name) {
        auto rows = panel.sheet("sheet").values({name}, columns);
        return rows.value_or(vorn::Mrcrd{});
    }
    Str key(const Str& name) {
        const auto rows = item(name);
        return rows.size() ? rows.get(0, vorn::Field<Str>{"Key"}) : Str("none");
    }
    Drect rect(const Str& name) {
        const auto rows = item(name);
        return rows.size() ? rows.get(0, vorn::Field<Drect>{"Rect"}) : Drect{-1, -1, -1, -1};
    }

    test::Script script;
    idatamap::Server albumStore{
        {.store = script.handler("store"), .erase = script.handler("erase"), .eraseAll = script.handler("eraseAll")}};
    Motor x{500}, y{100};
    // A pointer, so that a test can bring the third motor in late and take it away again while the
    // sheet runs.
    std::unique_ptr<Motor> z;
    test::PositionList list{"poslist", {1}};
    test::PositionData data{"posdata"};
    idovresult::Client sender;
    test::PressHost host;
    test::Operator panel;
};

// R1 comes from {10, 20, 50, 40}, with centre (30, 30) and size 40 by 20. RectCoeff 0.5 halves the
// size to 20 by 10, and XDir -1 with SheetOffsX 100 puts the centre at x = 100 - 30 = 70, which
// gives {60, 25, 80, 35}.
TEST_F(Dovsheet, PlacesAndGradesThePositionsOfTheList) {
    EXPECT_EQ(host.state("sheet"), "stIdle");
    EXPECT_THAT(panel.sheet("sheet").items(), ElementsAre("R1"));
    EXPECT_EQ(rect("R1"), (Drect{60, 25, 80, 35}));
    EXPECT_EQ(key("R1"), "NON");
    EXPECT_EQ(panel.sheet("sheet").offs(), 100.0);
    EXPECT_EQ(panel.sheet("sheet").cylWidth(), 1000.0);

    panel.sheet("sheet").takeValueDiff();
    // The result is matched with the position's own rectangle, not with the drawn one: its centre
    // (30, 30) lies within 10 to 50 but outside 60 to 80. The rating 0.7 is between ErrTol 0.5 and
    // WrnTol 0.9, hence WRN.
    store(2, 0.7, {20, 25, 40, 35});
    EXPECT_EQ(key("R1"), "WRN");
    EXPECT_THAT(panel.sheet("sheet").takeValueDiff(), ElementsAre("R1"));
    // Mode 1 decides the key here; by its rating of 0 the result would be an error.
    store(1, 0, {20, 25, 40, 35});
    EXPECT_EQ(key("R1"), "LRN");
    store(0, -1, {20, 25, 40, 35});
    EXPECT_EQ(key("R1"), "KORR_ERROR");

    // A result beside every position changes nothing; the stored ones grade a rebuilt sheet.
    store(2, 0.3, {200, 25, 220, 35});
    EXPECT_EQ(key("R1"), "KORR_ERROR");
    ASSERT_TRUE(host.update("sheet", {{"ShowImpress", false}}));
    list.change({1});
    ASSERT_TRUE(test::runUntil([&] { return rect("R1") == Drect{65, 25, 75, 35}; })); // a 10 by 10 square
    // The rebuilt item is graded from the results on the server, where the 0.7 leads to WRN,
    // although the live key had been KORR_ERROR. Had the 0.3 beside R1 counted, the key would be
    // ERR.
    EXPECT_EQ(key("R1"), "WRN");
}

// The camera's rectangle is its ViewSize of 40 by 20 halved by RectCoeff, with the y motor's 100
// as its centre. Because XDir is -1, moving the x motor from 500 up to 520 shifts the centre down
// from -300 to -320.
TEST_F(Dovsheet, ShowsWhereEachCameraLooksAndWhichIsSelected) {
    // Two of three channels make no camera.
    EXPECT_THAT(panel.sheet("sheet").items(), ElementsAre("R1"));
    z = std::make_unique<Motor>(2);
    test::serveAt(z->server, "camTop.z");
    test::settle();
    EXPECT_THAT(panel.sheet("sheet").items(), testing::UnorderedElementsAre("R1", "camTop"));
    EXPECT_EQ(rect("camTop"), (Drect{-310, 95, -290, 105}));
    EXPECT_EQ(key("camTop"), "camTopINACTIVE");

    test::ProcessOwner selector;
    // CamSel is the event that CamselEvt names in the configuration, and its text says which
    // camera is selected.
    ASSERT_EQ(selector.status(selector.port.event_register("CamSel", "camTop")), 0);
    test::settle();
    EXPECT_EQ(key("camTop"), "camTopACTIVE");

    x.position = 520;
    x.server.cbPosition();
    test::settle();
    EXPECT_EQ(rect("camTop"), (Drect{-330, 95, -310, 105}));

    // Destroying the motor ends its server, and the camera goes from the sheet as soon as one of
    // its three channels is lost.
    z.reset();
    test::settle();
    EXPECT_THAT(panel.sheet("sheet").items(), ElementsAre("R1"));
}

// Position 2 has no rectangle, and the build ends there: 3 is not shown although its rectangle
// exists. The sheet returns to idle and keeps R1.
TEST_F(Dovsheet, APositionWithoutCameraDataEndsTheBuildWithTheItemsSoFar) {
    data.rectangles[3] = {100, 20, 140, 40};
    list.change({1, 2, 3});
    ASSERT_TRUE(test::runUntil([&] { return data.script.take().size() == 2; }));
    test::settle();
    EXPECT_EQ(host.state("sheet"), "stIdle");
    EXPECT_THAT(panel.sheet("sheet").items(), ElementsAre("R1"));
}

// Item names follow the place in the list and not the position number, so in the second half R2 is
// position 3.
TEST_F(Dovsheet, AResultOnAnEdgeOrEquallyNearTwoPositionsGradesOnlyOne) {
    // A centre on the right edge of R1 lies outside it, in R2.
    data.rectangles = {{1, {10, 20, 50, 40}}, {2, {50, 20, 90, 40}}, {3, {20, 20, 60, 40}}};
    list.change({1, 2});
    ASSERT_TRUE(test::runUntil([&] { return panel.sheet("sheet").items().size() == 2; }));
    test::settle();
    // The centre is (50, 30), the right edge of position 1 and the left edge of position 2, so a
    // left edge belongs to its rectangle.
    store(2, 0.7, {49, 29, 51, 31});
    EXPECT_EQ(key("R1"), "NON");
    EXPECT_EQ(key("R2"), "WRN");

    // Between the centres of R1 and of an overlapping R2, the earlier position wins.
    list.change({1, 3});
    // Position 3 has its centre at x = 40, drawn at 100 - 40 = 60, hence 50 to 70. The stored 0.7
    // at (50, 30) lies inside it and makes it WRN. Waiting for both keeps the next result from
    // meeting a half-built sheet.
    ASSERT_TRUE(test::runUntil([&] { return rect("R2") == Drect{50, 25, 70, 35} && key("R2") == "WRN"; }));
    test::settle();
    // The centre (35, 30) is 5 away from both position centres, at x = 30 and x = 40.
    store(2, 0.3, {34, 29, 36, 31});
    EXPECT_EQ(key("R1"), "ERR");
    EXPECT_EQ(key("R2"), "WRN");
}

// The camera counts as well as the number: camBot is refused with a direction of 1, because
// XmotPort names only camTop.
TEST(DovsheetConfiguration, RefusesDirectionsThatAreNotPlusOrMinusOne) {
    test::PressHost host;
    host.configure(R"(modules = ["dov_plugin"]
        [dovsheet.sheet]
        XmotPort = [["camTop", "camTop.x"]]
        XDir = [{Id = "camTop", Direction = 1}]
        )");
    EXPECT_FALSE(host.update("sheet", {{"XDir", test::rows("{Id:string,Direction:int16}{camTop,2}")}}));
    EXPECT_FALSE(host.update("sheet", {{"XDir", test::rows("{Id:string,Direction:int16}{camBot,1}")}}));
    EXPECT_TRUE(host.update("sheet", {{"XDir", test::rows("{Id:string,Direction:int16}{camTop,-1}")}}));
}

} // namespace

namespace {

// The held server rates a result with the left edge of its rectangle, so R1 gets 0.7 and R2 gets
// 0.3. R1 would be WRN under the first WrnTol of 0.9 and is OK under 0.6, so its key shows which
// tolerance graded it. R2 lies below ErrTol 0.5 and is ERR under both.
TEST(DovsheetResults, AToleranceChangeDuringTheResultsPassGradesEveryPositionAgainFromTheFirst) {
    test::HeldResults results{"held.results"};
    Motor x{0}, y{0};
    test::serveAt(x.server, "camTop.x");
    test::serveAt(y.server, "camTop.y");
    test::PositionList list{"poslist", {1, 2}};
    test::PositionData data{"posdata"};
    data.rectangles = {{1, {0.7, 0, 10, 10}}, {2, {0.3, 0, 10, 10}}};
    test::PressHost host;
    host.configure(R"(modules = ["dov_plugin"])" + sheetSection + R"(
        KX = [{Id = "camTop", Direction = 1}]
        KY = [{Id = "camTop", Direction = 1}]
        ViewSize = [{Id = "camTop", ViewSize = [40, 20]}]
        PosData = "posdata"
        ListData = "poslist"
        ResultPort = "held.results"
        WrnTol = 0.9
        ErrTol = 0.5
        )");
    ASSERT_TRUE(test::runUntil([&] { return results.script.take().size() == 1; })); // R1's results are asked for

    // With R1's answer still out, the tolerances change: the pass starts again at R1.
    ASSERT_TRUE(host.update("sheet", {{"WrnTol", 0.6}}));
    test::settle();
    // The hold stays in force for the requests of the restarted pass, so their answers have to be
    // released too.
    for (int pass = 0; pass < 4; ++pass)
        results.script.release("results_query");
    EXPECT_EQ(host.state("sheet"), "stIdle");
    test::Operator panel;
    const auto rows = panel.sheet("sheet").values({"R1", "R2"}, "ItemName:string,Key:string");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ(rows->get(0, vorn::Field<Str>{"Key"}), "OK");
    EXPECT_EQ(rows->get(1, vorn::Field<Str>{"Key"}), "ERR");
}

} // namespace
