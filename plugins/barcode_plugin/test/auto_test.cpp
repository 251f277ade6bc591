/*
 * Runs the barcode automatic in a host and checks what it asks of the camera, the analysis and the
 * scheduler. Served requests become lines of one shared script, so their order can be compared
 * across servers. A test presses the button, hands over the turn with assign(), then compares the
 * shown state and the script lines since the last read. Played states such as reelChange take
 * effect once the matching callback has reported them. Stored results are read back from the data
 * manager through a client of its own.
 */
#include "ifaces/barcode_ifc/ianalyse.hpp"
#include "ifaces/barcode_ifc/ibcdataman.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/barcode_plugin/tables.hpp"
#include "plugins/barcode_plugin/verify/verify_data.hpp"
#include "plugins/common/testing/automatic_peers.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"
#include "plugins/common/testing/web_video.hpp"

#include <gmock/gmock.h>

#include <deque>

namespace {

using testing::ElementsAre;
using testing::Not;
using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;
namespace Preset = ipreset::PresetDef;

/// The automatic with the real data manager and coordination; the camera preset, the positions, the list, the
/// scheduler, the web drive, the reel input and the analysis are played.
struct Automatic : testing::Test, test::AutomaticPeers {
    Automatic() : AutomaticPeers(ischedule::State::Enabled) {
        // Position 1: 10 mm wide, so the zoom of 10 is beyond the device's 4. Position 2 in range.
        positions.put(1, test::cameraRows({{"camTop", {95, 40, 105, 47.5}, 0.5}}));
        // 50 mm in a view of 100 gives zoom 2, and the middle of the box, (150 + 200) / 2 = 175
        // and (40 + 77.5) / 2 = 58.75, gives the Trav and Trig targets. Position 1 gives 100 and
        // 43.75 in the same way.
        positions.put(2, test::cameraRows({{"camTop", {150, 40, 200, 77.5}, 0.5}}));
        // The -1 causes no drive and no analysis: the pass goes from position 1 straight to 2.
        list.assign({1, -1, 2});
        // The addresses must match those the played servers and the tests use, such as "camprst"
        // and "bc.data". With both repeat counts at 3, a position is analysed three times, and
        // three times more after a bad grade. Signs and view size are given for camTop alone,
        // which the test of the skipped position relies on.
        host.configure(R"(modules = ["barcode_plugin"]
            [bcdataman.data]
            BCDataman = "bc.data"
            BCDataAlarm = "bc.alarm"
            MaxConLen = 10
            JobDataBase = "job1"
            [bcauto.auto]
            RepAna = 3
            RepAnaErr = 3
            ErrTol = 2.0
            KX = [{Id = "camTop", Direction = 1}]
            KY = [{Id = "camTop", Direction = 1}]
            ViewSize = [{Id = "camTop", ViewSize = [100, 75], CamChipSize = [1280, 1024]}]
            DimTrav = "Trav"
            DimTrig = "Trig"
            DimZoom = "Zoom"
            DimIris = "Iris"
            GotoProc = ["BCAutoGoto", "ignored"]
            mcpPreset = [["camTop", "camprst"]]
            mcpPosData = [["100", "posdata"]]
            scpListData = "bclist"
            scpCopCtrl = "copctrl"
            scpAutoCtrl = "schedule"
            scpWeb = "web"
            mcpReelChg = [["reel1", "reel"]]
            scpAnalyse = "bc.analyse"
            scpBCDataman = "bc.data"
            BCAutoIf = "bc.auto"
            BCAutoStrIf = "bc.auto.state"
            BCAutoWorkIf = "bc.auto.work"
            spStatus = "bc.auto.status")");
    }

    Str shown() { return panel.text("bc.auto.state").refresh().value(); }
    /// The requests of the analysis, the camera and the scheduler, without the queries between them.
    Mstr steps() {
        // take() also empties the script, so each call returns just the requests since the one
        // before. Call it once per step and keep the result if it is compared more than once.
        Mstr kept;
        for (const Str& line : script.take())
            if (!line.starts_with("query_data") && !line.starts_with("range_query"))
                kept.push_back(line);
        return kept;
    }

    test::PositionList list{script, "bclist"};
    test::PositionData positions{script, "posdata"};
    bool autoDone = true;
    // Context of a start that has not been reported done; empty once the answer is given. With
    // autoDone off, a test answers it itself and so holds the camera in mid-move.
    std::optional<vorn::cltpctxt> mover;
    icamprst::Server camera{
        test::fourAxisPreset(script,
                             [](const Str& dim) {
                                 // Position 1 is held at this upper end of 4; the targets of the
                                 // other axes lie within 0 to 999 and pass unchanged.
                                 return dim == "Zoom" ? test::DeviceRange{1.0, 4.0} : test::DeviceRange{0.0, 999.0};
                             },
                             {.start =
                                  [this](const vorn::cltpctxt& client, const Mrcrd& axes, const Mrcrd&) {
                                      Str values;
                                      for (const auto row : axes)
                                          values += fmt::format(" {}={}", row[Preset::Dim], row[Preset::Pos]);
                                      script.serve(client, "start" + values, {});
                                      mover = client.context();
                                      // mover is emptied before the answer goes out, so a start is
                                      // answered once and a context found there later belongs to a
                                      // later start.
                                      if (autoDone)
                                          camera.cbDone(*std::exchange(mover, std::nullopt));
                                  },
                              .cancel = script.handler("cancel")})};
    static constexpr int16_t fails = -1;
    std::deque<int16_t> grades; ///< of the next analyses, or `fails`; 40 when none is left
    ianalyse::Server analysis{
        {.verify =
             [this](const vorn::cltpctxt& client, const Str&, const vorn::Buffer<verify_data>& block) {
                 // A reference into the request's own block: the grade and digits written below
                 // are the result itself, and cbReady only signals that they are there.
                 verify_data& v = *block.get();
                 script.serve(client, "verify", {}, v.PosId);
                 const int16_t grade = grades.empty() ? 40 : grades.front();
                 if (!grades.empty())
                     grades.pop_front();
                 if (grade == fails)
                     return analysis.cbFault(client.context()); // the record as it came
                 v.Overall = grade;
                 std::ranges::fill(v.Digits, int16_t(4));
                 analysis.cbReady(client.context());
             },
         .cancel = script.handler("analysis_cancel")}};
    // Members are initialised in order of declaration, so this runs after both servers exist and
    // before the host is built. Moving it below host would let the host start without them; the
    // value itself carries nothing.
    bool served = [this] {
        test::serveAt(camera, "camprst");
        test::serveAt(analysis, "bc.analyse");
        return true;
    }();
    test::PressHost host;
    test::Operator panel;
};

TEST_F(Automatic, VerifiesEachPositionAsOftenAsItsGradesAskAndSchedulesTheNextPass) {
    EXPECT_EQ(shown(), "AUTOMATIKOFF");
    script.take();
    EXPECT_EQ(panel.activator("bc.auto").press(), 0);
    EXPECT_EQ(shown(), "AUTOMATIKON");
    EXPECT_THAT(steps(), ElementsAre("schedule"));
    // Position 1 uses up the three 40s. Position 2 gets 15, which is bad and asks for three more:
    // 30 and two 40s from the empty queue, four in all. The 30 does not extend the series again.
    grades = {40, 40, 40, 15, 30};
    assign();
    // The camera is started before each analysis, even when the targets have not changed. The
    // closing schedule asks for the turn of the next pass.
    EXPECT_THAT(steps(), ElementsAre("start Trav=100 Trig=43.75 Zoom=4 Iris=405", "verify 1",
                                     "start Trav=100 Trig=43.75 Zoom=4 Iris=405", "verify 1",
                                     "start Trav=100 Trig=43.75 Zoom=4 Iris=405", "verify 1",
                                     "start Trav=175 Trig=58.75 Zoom=2 Iris=405", "verify 2",
                                     "start Trav=175 Trig=58.75 Zoom=2 Iris=405", "verify 2",
                                     "start Trav=175 Trig=58.75 Zoom=2 Iris=405", "verify 2",
                                     "start Trav=175 Trig=58.75 Zoom=2 Iris=405", "verify 2", "schedule"));
    EXPECT_EQ(test::processState({"BCAutoGoto", ""}), "Idle 2");

    // Each result is kept as the automatic's, under its position.
    ibcdataman::Client data;
    test::connect(data, "bc.data");
    Mrcrd trend;
    EXPECT_EQ(test::answer(data, data.queryTrend(&trend, 2, 10)), 0);
    // The trend comes back oldest first, in the order in which the analyses ran.
    EXPECT_EQ(trend.column(tables::BcTest::Overall), (std::vector<int16_t>{15, 30, 40, 40}));

    // The button switches it off: it halts and gives up its turn.
    EXPECT_EQ(panel.activator("bc.auto").press(), 0);
    EXPECT_EQ(shown(), "AUTOMATIKOFF");
    EXPECT_THAT(steps(), ElementsAre("analysis_cancel", "terminate"));
}

TEST_F(Automatic, AFailedAnalysisIsStoredWithoutTheDigitsAndGradesOfTheOneBefore) {
    list.assign({2});
    test::settle();
    EXPECT_EQ(panel.activator("bc.auto").press(), 0);
    // The fault leaves the record as it was sent. Were the first result still in it, its 40 would
    // be stored a second time; the 0 expected below shows that it was cleared.
    grades = {40, fails};
    assign();
    EXPECT_THAT(steps(), testing::Contains("schedule"));
    ibcdataman::Client data;
    test::connect(data, "bc.data");
    Mrcrd trend;
    EXPECT_EQ(test::answer(data, data.queryTrend(&trend, 2, 10)), 0);
    // The failure counts as a bad grade, which asks for three more.
    EXPECT_EQ(trend.column(tables::BcTest::Overall), (std::vector<int16_t>{40, 0, 40, 40, 40}));
}

TEST_F(Automatic, TheButtonWaitsForTheSchedulerToEnableTheAutomatic) {
    schedulerState = ischedule::State::Disabled;
    scheduler.cbState();
    test::settle();
    script.take();
    // The press itself succeeds with 0 although it changes nothing, so the shown state and the
    // empty script have to prove that it was ignored.
    EXPECT_EQ(panel.activator("bc.auto").press(), 0);
    EXPECT_EQ(shown(), "AUTOMATIKOFF");
    EXPECT_THAT(steps(), testing::IsEmpty());

    schedulerState = ischedule::State::Enabled;
    scheduler.cbState();
    test::settle();
    // A second press is needed. Had the first been remembered, the automatic would be on by now
    // and this press would switch it off.
    EXPECT_EQ(panel.activator("bc.auto").press(), 0);
    EXPECT_EQ(shown(), "AUTOMATIKON");
    EXPECT_THAT(steps(), ElementsAre("schedule"));
}

TEST_F(Automatic, AReelChangeWaitsAndTheNextTurnResumesAtTheCurrentPosition) {
    EXPECT_EQ(panel.activator("bc.auto").press(), 0);
    autoDone = false;
    assign();
    script.take();
    // Finishes the first move by hand: the analysis follows, and then the next start, which stays
    // open because autoDone is still off.
    camera.cbDone(*std::exchange(mover, std::nullopt));
    test::settle();
    ASSERT_TRUE(mover); // the second analysis of position 1 is on its way
    EXPECT_THAT(steps(), ElementsAre("verify 1", "start Trav=100 Trig=43.75 Zoom=4 Iris=405"));

    reelChange = true;
    reel.cbState();
    test::settle();
    EXPECT_EQ(shown(), "WAITING");
    // The new turn is requested while the reel change still lasts. Its end adds no second request,
    // otherwise "schedule" would head the script in the last check of this test.
    EXPECT_THAT(steps(), ElementsAre("analysis_cancel", "cancel", "schedule"));
    EXPECT_EQ(test::processState({"BCAutoGoto", ""}), "Idle 2");
    EXPECT_EQ(panel.text("bc.auto.work").refresh().value(), "INACTIVE");

    reelChange = false;
    reel.cbState();
    test::settle();
    EXPECT_EQ(shown(), "AUTOMATIKON");
    autoDone = true;
    assign();
    // Read from the raw script, since steps() drops queries. Asking for position 1 again, not 2,
    // shows that the interrupted position is resumed.
    EXPECT_EQ(script.take().front(), "query_data 1");
}

TEST_F(Automatic, APositionWithACameraWithoutSignsIsSkipped) {
    // camTop has the same box as position 1, which is not in this list, so a start with Trav=100
    // could only come from position 3. Its absence shows that the usable camera is not driven
    // either.
    positions.put(3, test::cameraRows({{"camTop", {95, 40, 105, 47.5}, 0.5}, {"camBot", {0, 0, 10, 10}, 0.5}}));
    list.assign({3, 2});
    test::settle();
    EXPECT_EQ(panel.activator("bc.auto").press(), 0);
    assign();
    const Mstr done = steps();
    EXPECT_THAT(done, testing::Contains("verify 2"));
    EXPECT_THAT(done, Not(testing::Contains("verify 3")));
    EXPECT_THAT(done, Not(testing::Contains("start Trav=100 Trig=43.75 Zoom=4 Iris=405")));
}

TEST_F(Automatic, APressDuringAReelChangeWaitsAndRunsOnceItHasEnded) {
    reelChange = true;
    reel.cbState();
    EXPECT_EQ(panel.activator("bc.auto").press(), 0);
    // Unlike a press while the scheduler has the automatic disabled, this one is kept: after the
    // change the state turns to AUTOMATIKON without another press.
    EXPECT_EQ(shown(), "WAITING");
    EXPECT_THAT(steps(), Not(testing::Contains("verify 1")));
    reelChange = false;
    reel.cbState();
    test::settle();
    EXPECT_EQ(shown(), "AUTOMATIKON");
    assign();
    EXPECT_THAT(steps(), testing::Contains("verify 1"));
}

TEST_F(Automatic, AReadyListThatChangesWhileEveryDeviceIsReadyLeavesTheAutomaticInOperation) {
    // A change takes the automatic out of operation; with every device still ready it comes back at once, whether
    // or not another change follows.
    for (int change = 1; change <= 3; ++change) {
        camera.cbReadylist();
        test::settle();
        EXPECT_EQ(host.state("auto"), "stIdle") << "after change " << change;
    }
    // The idle state alone would not prove that the automatic can be operated; the press shows
    // that it still accepts the button.
    EXPECT_EQ(panel.activator("bc.auto").press(), 0);
    EXPECT_EQ(shown(), "AUTOMATIKON");
}

} // namespace
