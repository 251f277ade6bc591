/*
 * Tests the sheet view of the barcode positions and the run that verifies them. The sheet follows
 * the position list, reads each new position from a played position server and shows it without a
 * grade. The start key then runs the goto process: the camera moves to the position, the analysis
 * fills a record, and the result goes through the real data manager and colours the item. The web
 * drive can hold that run or break it off. The played servers share one script, whose order of
 * entries the tests compare.
 */
#include "ifaces/barcode_ifc/ianalyse.hpp"
#include "ifaces/barcode_ifc/ibcdataman.hpp"
#include "ifaces/machine_ifc/iwebdrive.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/barcode_plugin/tables.hpp"
#include "plugins/barcode_plugin/verify/verify_data.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"
#include "plugins/common/testing/web_video.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;
using vorn::Mstr;
using vorn::Str;

/// The sheet with the real data manager, the web video and the analysis played: positions 1 and 2 of the top camera
/// are stored in product coordinates, x counted back from 500.
struct Sheet : testing::Test {
    Sheet() {
        // Positions and list are filled before the host is configured, so that the sheet finds
        // position 1 as soon as it connects.
        positions.put(1, test::cameraRows({{"camTop", {270, 30, 330, 75}, 0.5}}));
        positions.put(2, test::cameraRows({{"camTop", {370, 30, 430, 75}, 0.5}}));
        positions2.put(150, test::cameraRows({{"camTop", {0, 0, 10, 10}, 0.5}}));
        list.assign({1});
        host.configure(R"(modules = ["barcode_plugin"]
            [bcdataman.data]
            BCDataman = "bc.data"
            BCDataAlarm = "bc.alarm"
            MaxConLen = 10
            JobDataBase = "job1"
            [bcsheet.sheet]
            CamPrstAss = [["camTop", "prst1"]]
            XDir = [{Id = "camTop", Direction = -1}]
            YDir = [{Id = "camTop", Direction = 1}]
            KX = [{Id = "camTop", Direction = -1}]
            KY = [{Id = "camTop", Direction = 1}]
            PrintSideCfg = [{Id = "camTop", PrintSide = "top"}]
            BCPosIf = "bc.sheet.start"
            BCPosStrIf = "bc.sheet.state"
            BCSheetIf = "bc.sheet"
            BCSheetStrIf = "bc.sheet.position"
            scpAnalyse = "bc.analyse"
            scpBCDataman = "bc.data"
            mcpPosData = [["100", "posdata"], ["200", "posdata2"]]
            mcpPosPrst = [["prst1", "preset"]]
            scpListData = "bclist"
            scpCopCtrl = "copctrl"
            scpWebDrive = "web"
            GotoProc = ["BCSheetGoto", "ignored"]
            SheetOffsX = 500
            CamselEvt = "CamSel")");
    }

    /// Presses the start key, ends the camera move and lets the analysis give `grade` tenths.
    int verify(int16_t grade) {
        // Set before the press, because the played analysis reads it during the run.
        overall = grade;
        const int pressed = panel.activator("bc.sheet.start").press();
        test::settle();
        // Ends the camera move; the analysis starts only after that, and the second settling lets
        // its result reach the sheet.
        preset.done();
        test::settle();
        return pressed;
    }
    // Reads one column of one item as text; "none" stands for a refused request as well as for an
    // item without a row.
    Str value(const Str& item, std::string_view column) {
        const auto rows = panel.sheet("bc.sheet").values({item}, fmt::format("{}:string", column));
        return rows && !rows->empty() ? rows->get(0, vorn::Field<Str>{column}) : "none";
    }

    test::Script script;
    test::PositionList list{script, "bclist"};
    // Both servers write to the same script, so a query_data entry does not tell which of them
    // answered. A position put into only one of them shows it by appearing on the sheet.
    test::PositionData positions{script, "posdata"}, positions2{script, "posdata2"};
    test::PositionPreset preset{script, "preset"};
    int16_t overall = 40;
    ianalyse::Server analysis{
        {.verify =
             [this](const vorn::cltpctxt& client, const Str& key, const vorn::Buffer<verify_data>& block) {
                 verify_data& v = *block.get();
                 script.serve(client, "verify", {}, key, v.PosId, vorn::Drect(v.Rect));
                 // The record is completed before cbReady, as the sheet evaluates it on that
                 // signal. Without ResultValid the data manager would not keep it.
                 v.Overall = overall;
                 v.Orientation = 0;
                 v.BcRect = vorn::Drect{1, 2, 3, 4};
                 v.ResultValid = 1;
                 analysis.cbReady(client.context());
             },
         .cancel = script.handler("cancel")}};
    bool moving = true;
    iwebdrive::Server web{{.getMove = [this] { return moving; }}};
    // Serves both ports once their servers are built and before the host, declared after it, comes
    // to life.
    bool served = [this] {
        test::serveAt(analysis, "bc.analyse");
        test::serveAt(web, "web");
        return true;
    }();
    test::PressHost host;
    test::Operator panel;
};

TEST_F(Sheet, ANewPositionIsShownUngradedAndTakesTheColourOfItsGrade) {
    EXPECT_THAT(panel.sheet("bc.sheet").items(), ElementsAre("1"));
    EXPECT_EQ(value("1", "Key"), "NON");
    EXPECT_EQ(value("1", "PrintSide"), "top");
    // Machine x 200 of the stored 300; the sheet's x counts from 500 the other way again.
    const auto rect = panel.sheet("bc.sheet").values({"1"}, "Rect:drect");
    ASSERT_TRUE(rect && rect->size() == 1);
    // The stored 270 to 330 is 170 to 230 on the machine, the span the camera is sent to below,
    // and 770 to 830 on the sheet.
    EXPECT_EQ(rect->get(0, vorn::Field<vorn::Drect>{"Rect"}), (vorn::Drect{770, 30, 830, 75}));
    script.take();

    EXPECT_EQ(verify(26), 0);
    EXPECT_THAT(script.take(),
                ElementsAre("query_data 1", "set camTop 170:30:230:75 405", "verify camTop 1 270:30:330:75"));
    EXPECT_EQ(value("1", "Key"), "GREEN");
    EXPECT_EQ(value("1", "Key2"), "ACTIVE");
    EXPECT_EQ(panel.text("bc.sheet.position").value(), "1");
    EXPECT_EQ(test::processState({"BCSheetGoto", ""}), "Idle 2");
    // Checks the edges of the colours: 2.6 above was green, 2.5 and 2.1 are yellow, and 2.0 is
    // already red.
    for (const auto& [grade, colour] : {std::pair{25, "YELLOW"}, std::pair{21, "YELLOW"}, std::pair{20, "RED"}}) {
        EXPECT_EQ(verify(int16_t(grade)), 0);
        EXPECT_EQ(value("1", "Key"), colour) << grade;
    }

    // A second client asks the data manager directly, which shows that the grades were written
    // under position 1 and not just painted on the sheet.
    ibcdataman::Client data;
    test::connect(data, "bc.data");
    vorn::Mrcrd trend;
    EXPECT_EQ(test::answer(data, data.queryTrend(&trend, 1, 2)), 0);
    EXPECT_EQ(trend.column(tables::BcTest::Overall), (std::vector<int16_t>{21, 20}));
}

TEST_F(Sheet, FollowsTheListAndReadsEachPositionFromTheServerOfItsRange) {
    script.take();
    // Position 1 is known and is not read again, and -1 is skipped without a query. By the limits
    // in mcpPosData, 2 is read from posdata and 150 from posdata2.
    list.assign({1, 150, -1, 2});
    test::settle();
    EXPECT_THAT(script.take(), ElementsAre("query_data 2", "query_data 150"));
    EXPECT_THAT(panel.sheet("bc.sheet").items(), ElementsAre("1", "2", "150"));
    list.assign({2});
    test::settle();
    EXPECT_THAT(panel.sheet("bc.sheet").items(), ElementsAre("2"));
    EXPECT_THAT(panel.sheet("bc.sheet").takeStateDiff(), Not(IsEmpty()));
    // Empties the changes gathered so far, so that the checks after the repeated list see only
    // what that list caused.
    panel.sheet("bc.sheet").takeValueDiff();
    list.assign({2});
    test::settle();
    EXPECT_THAT(panel.sheet("bc.sheet").takeStateDiff(), IsEmpty()) << "the same list changes nothing";
    EXPECT_THAT(panel.sheet("bc.sheet").takeValueDiff(), IsEmpty());
    EXPECT_THAT(script.take(), IsEmpty());
    // Position 7 is not on the sheet: selecting it is answered with 0 but leaves the selection on
    // 2.
    EXPECT_EQ(panel.sheet("bc.sheet").select("7"), 0);
    EXPECT_EQ(panel.sheet("bc.sheet").states(), (std::map<Str, int>{{"2", 1}}));
}

TEST_F(Sheet, AStandingWebHoldsTheRunUntilItMoves) {
    moving = false;
    // The sheet reads the movement again when it is notified, so the flag has to change before the
    // callback is sent.
    web.cbMove();
    test::settle();
    script.take();
    EXPECT_EQ(panel.activator("bc.sheet.start").press(), 0);
    EXPECT_EQ(panel.text("bc.sheet.state").refresh().value(), "STANDSTILL");
    // The position has been read, but the camera is not sent off while the web stands.
    EXPECT_THAT(script.take(), ElementsAre("query_data 1"));
    // The held run carries on by itself from the camera move; the key is not pressed again and the
    // position is not read again.
    moving = true;
    web.cbMove();
    test::settle();
    preset.done();
    test::settle();
    EXPECT_THAT(script.take(), ElementsAre("set camTop 170:30:230:75 405", "verify camTop 1 270:30:330:75"));
    EXPECT_EQ(value("1", "Key"), "GREEN");
    EXPECT_EQ(panel.text("bc.sheet.state").refresh().value(), "INACTIVE");
}

TEST_F(Sheet, AWebThatStopsUnderTheAnalysisCancelsItAndHaltsTheProcessOnceTheWebMoves) {
    analysis.setHandlers({.verify =
                              [this](const vorn::cltpctxt& client, const Str& key, const vorn::Buffer<verify_data>&) {
                                  // The web stops while the analysis request is still being
                                  // handled. No cbReady or cbFault follows, so the cancel is what
                                  // ends the analysis.
                                  moving = false;
                                  web.cbMove();
                                  script.serve(client, "verify", {}, key);
                              },
                          .cancel = script.handler("cancel")});
    script.take();
    EXPECT_EQ(verify(40), 0);
    EXPECT_THAT(script.take(), ElementsAre("query_data 1", "set camTop 170:30:230:75 405", "verify camTop", "cancel"));
    // After the cancel the run still waits for the web; the process reaches Idle 2 only when the
    // web moves again.
    EXPECT_EQ(panel.text("bc.sheet.state").refresh().value(), "STANDSTILL");
    moving = true;
    web.cbMove();
    test::settle();
    EXPECT_EQ(test::processState({"BCSheetGoto", ""}), "Idle 2");
    EXPECT_EQ(panel.text("bc.sheet.state").refresh().value(), "INACTIVE");
    // The broken-off analysis gave no grade, so the item keeps the key of an ungraded position.
    EXPECT_EQ(value("1", "Key"), "NON");
}

TEST_F(Sheet, AFailedAnalysisHaltsTheProcessAndStoresNothing) {
    analysis.setHandlers({.verify = [this](const vorn::cltpctxt& client, const Str&, const vorn::Buffer<verify_data>&) {
        // Accepted first, then failed: the fault arrives as a callback after the request itself
        // has succeeded.
        client.respond(0);
        analysis.cbFault(client.context());
    }});
    EXPECT_EQ(verify(40), 0);
    EXPECT_EQ(test::processState({"BCSheetGoto", ""}), "Idle 2");
    EXPECT_EQ(value("1", "Key"), "NON");
    EXPECT_EQ(panel.text("bc.sheet.state").refresh().value(), "INACTIVE");
}

} // namespace
