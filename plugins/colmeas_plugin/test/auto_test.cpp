/*
 * Runs the automatic measurement through whole passes: it gets a turn from the scheduler, drives
 * the camera to a position, has a missing reference picture made, measures and goes on to the next
 * position. The reference store, the generation and the database are real, while the played peers
 * note the calls they receive in scripts. A measurement stays open until the test ends it, which
 * lets a test stop the automatic at a known point. Switching on needs an enabled scheduler, and
 * the work itself starts with `assign`.
 */
#include "ifaces/colmeas_ifc/icmmeasure.hpp"
#include "platform/vorn/images/correlation.hpp"
#include "platform/vorn/interfaces/itimerdrv.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/colmeas_plugin/tables.hpp"
#include "plugins/colmeas_plugin/test/stored_references.hpp"
#include "plugins/colmeas_plugin/testing/camera.hpp"
#include "plugins/colmeas_plugin/testing/pictures.hpp"
#include "plugins/common/testing/automatic_peers.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"
#include "plugins/common/testing/web_video.hpp"

#include <gmock/gmock.h>

namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;
namespace Preset = ipreset::PresetDef;

/// The automatic with the real reference store and generation, data manager and coordination; the camera preset,
/// the positions on two servers, the list, the scheduler, the web drive, the camera's grabs and the measurement are
/// played.
struct Automatic : testing::Test, test::AutomaticPeers {
    // The base with the played peers is built before the members, so its script is there when the
    // list and the preset are tied to it. The scheduler starts disabled, and a test that wants the
    // automatic on has to enable it.
    Automatic() : AutomaticPeers(ischedule::State::Disabled) {
        test::serveAt(preset, "camprst");
        test::serveAt(measurement, "cm.measure");
        test::serveAt(clock, "clock");
        // The drive goes to the middle of the camera's rectangle: (100 + 200) / 2 = 150 for
        // position 150 and (300 + 350) / 2 = 325 for position 250. The two values differ from one
        // another, so the expected moves show which position was driven to.
        positions200.put(150, test::cameraRows({{"cam1", {100, 40, 200, 115}, 0.5}}));
        positions100.put(250, test::cameraRows({{"cam1", {300, 40, 350, 77.5}, 0.5}}));
        list.assign({150, 250});
        host.configure(R"(
            modules = ["colmeas_plugin"]
            [cmrefgen.gen]
            spControl = "cm.refgen"
            mcpGrab = [["cam1", "cam1.grab"]]
            [cmrefstore.store]
            spMeasure = "cm.refmeas"
            scpData = "database"
            scpRefGen = "cm.refgen"
            scpCopCtrl = "copctrl"
            scpTimer = "clock"
            ImgNum = 1
            JobDataBase = "job1"
            DBTableRefPos = "CMRefPos"
            DBTableRefPict = "CMRefPict"
            DBTableCorrMdl = "CorrMdl"
            CbCopCtrlNotify = "CMRefTaken"
            [cmauto.auto]
            OprSpeed = 100.0
            AccLimit = 1000.0
            KX = [{Id = "cam1", Direction = 1}]
            KY = [{Id = "cam1", Direction = 1}]
            ViewSize = [{Id = "cam1", ViewSize = [100, 75], CamChipSize = [752, 572]}]
            DimTrav = "Trav"
            DimTrig = "Trig"
            DimZoom = "Zoom"
            DimIris = "Iris"
            GotoProc = "CMAutoGoto"
            CbNotify = "CMRefNotify"
            mcpPreset = [["cam1", "camprst"]]
            mcpPosData = [["100", "pos100"], ["200", "pos200"]]
            scpListData = "cmlist"
            scpCopCtrl = "copctrl"
            scpAutoCtrl = "schedule"
            scpWeb = "web"
            mcpReelChg = [["reel1", "reel"]]
            scpMeasure = "cm.measure"
            scpRefMeas = "cm.refmeas"
            CMAutoIf = "cm.auto"
            CMAutoStrIf = "cm.auto.state"
            CMAutoWorkIf = "cm.auto.work"
            CMContinuedAutoIf = "cm.continued"
            CMContinuedAutoStrIf = "cm.continued.state"
            spStatus = "cm.auto.status"
        )");
        // Both positions have a stored reference but no reference picture yet, so the first pass
        // has to make the pictures.
        EXPECT_TRUE(test::storeReferencePosition(db, "1", 150, texture));
        EXPECT_TRUE(test::storeReferencePosition(db, "2", 250, texture));
        EXPECT_EQ(host.state("auto"), "stIdle");
        // Discards the calls made while starting up, so a test's first take begins with its own
        // actions.
        script.take();
    }

    void enableScheduler() {
        schedulerState = ischedule::State::Enabled;
        scheduler.cbState();
        test::settle();
    }
    /// Ends the measurement under way.
    void measured() {
        // Needs an open measurement. `run` leaves one behind, so a call to this usually follows
        // it; in a pass without grabs, the next measurement is open again after the settling.
        ASSERT_TRUE(measuring);
        // The exchange empties `measuring` before the callback runs, so a measurement begun from
        // within the callback is not wiped out afterwards.
        measurement.cbDone(*std::exchange(measuring, std::nullopt));
        test::settle();
    }
    /// Ends each measurement as it comes, and answers each grab of a reference with a shifted grab, until `count`
    /// measurements have begun.
    void run(size_t count) {
        // `count` is a total since the start of the test, as `measures` is not cleared. The last
        // measurement is left open: with `run(2)` the first is ended while one has begun, and the
        // second makes the size 2, which stops the loop before it is ended.
        ASSERT_TRUE(camera.deliver({texture.grab(6, -4), texture.grab(-9, 5)}, [&] {
            if (measuring && measures.size() < count)
                measurement.cbDone(*std::exchange(measuring, std::nullopt));
            return measures.size() >= count;
        }));
    }
    Str shown() { return panel.text("cm.auto.state").refresh().value(); }
    // Gives one group per stored picture, as in "{1,150,100}" for reference 1 at position 150 with
    // quality 100, and an empty text when there is none.
    Str pictures() { return db.text({"job1", "CMRefPict"}, "RefId:string,PosId:int32,MedianQuality:double"); }

    // Each position server has its own script, so a test can tell which of the two was asked for a
    // position.
    test::Script script100, script200;
    test::PositionList list{script, "cmlist"};
    test::PositionData positions100{script100, "pos100"}, positions200{script200, "pos200"};
    // The played drive arrives at once: a start is noted with the first axis position, answered,
    // and reported done within the same call. No test therefore has to end a movement.
    icamprst::Server preset{
        test::fourAxisPreset(script,
                             [](const Str& dim) {
                                 return test::DeviceRange{dim == "Zoom" ? 0.5 : 0.0, 999.0};
                             },
                             {.start =
                                  [this](const vorn::cltpctxt& client, const Mrcrd& axes, const Mrcrd&) {
                                      script.serve(client, "start Trav=" + vorn::toText(axes.get(0, Preset::Pos)), {});
                                      preset.cbDone(client.context());
                                  },
                              .cancel = script.handler("preset_cancel")})};
    // Grows in the order in which the measurements begin, including those that are never ended.
    Mstr measures; ///< "position source camera inspect"
    // The client whose measurement is open, or empty when none is; `measured` and `run` use it to
    // address the done callback.
    std::optional<vorn::cltpctxt> measuring;
    icmmeasure::Server measurement{
        {.start =
             [this](const vorn::cltpctxt& client, const vorn::Strpair& pos, const Str& cam, int32_t inspect) {
                 measures.push_back(pos.first + " " + pos.second + " " + cam + " " + std::to_string(inspect));
                 measuring = client.context();
                 client.respond(0);
             },
         .cancel = script.handler("measure_cancel")}};
    itimerdrv::Server clock{{.getDateTime = [] { return itimerdrv::DateTime{{2026, 12, 29}, {4, 5, 6}}; }}};
    test::Camera camera{"cam1.grab"};
    const test::Texture texture;
    test::PressHost host;
    test::Database db;
    test::Operator panel;
};

TEST_F(Automatic, MakesEachReferencePictureInTheFirstPassAndMeasuresEveryPositionOfEachPass) {
    // The press is answered without error but has no effect, and it isn't remembered. A press
    // toggles, so had the first one been kept, the second would switch the automatic off again.
    EXPECT_EQ(panel.activator("cm.auto").press(), 0);
    EXPECT_EQ(shown(), "AUTOMATIKOFF") << "the scheduler has not enabled the automatic";
    EXPECT_THAT(script.take(), IsEmpty());
    enableScheduler();
    EXPECT_EQ(panel.activator("cm.auto").press(), 0);
    EXPECT_EQ(shown(), "AUTOMATIKON");
    EXPECT_THAT(script.take(), ElementsAre("schedule"));

    assign();
    run(2);
    // Each position's reference picture is made before it is measured, aligned to its reference's pattern.
    EXPECT_EQ(pictures(), "{1,150,100}{2,250,100}");
    EXPECT_THAT(measures, ElementsAre("150 150 cam1 0", "250 250 cam1 0"));
    // Position 150 is asked of the server under "200" and position 250 of the one under "100"; a
    // change to the routing shows here first.
    EXPECT_THAT(script200.take(), ElementsAre("query_data 150"));
    EXPECT_THAT(script100.take(), ElementsAre("query_data 250"));
    // `run(2)` left the second measurement open; ending it completes the pass.
    measured();
    EXPECT_EQ(test::processState({"CMAutoGoto", ""}), "Idle 2") << "the pass end halts the process";
    // The final "schedule" asks for the next turn, which the next `assign` grants.
    EXPECT_THAT(script.take(),
                ElementsAre("range_query", "start Trav=150", "range_query", "start Trav=325", "schedule"));
    EXPECT_EQ(panel.text("cm.auto.work").refresh().value(), "INACTIVE");

    assign();
    EXPECT_EQ(panel.text("cm.auto.work").refresh().value(), "ACTIVE");
    // No grabs are wanted in this pass, so `measured` is enough and the camera need not deliver
    // anything.
    measured();
    measured();
    EXPECT_THAT(camera.script.take(), IsEmpty()) << "the second pass makes no reference";
    EXPECT_EQ(pictures(), "{1,150,100}{2,250,100}");
    EXPECT_THAT(measures, ElementsAre("150 150 cam1 0", "250 250 cam1 0", "150 150 cam1 0", "250 250 cam1 0"));

    EXPECT_EQ(panel.activator("cm.auto").press(), 0);
    EXPECT_EQ(shown(), "AUTOMATIKOFF");
    EXPECT_THAT(script.take(), Contains("terminate"));
}

TEST_F(Automatic, ASlowWebMakesTheAutomaticWait) {
    enableScheduler();
    EXPECT_EQ(panel.activator("cm.auto").press(), 0);
    script.take();
    // 1000 stands for 60 m/min, so the factor is 0.06 and the limit `OprSpeed` of 100 lies near
    // 1667. The later 3500 gives 210 m/min, and the automatic comes back without another press.
    speed = 1000; // 60 m/min, below 100
    web.cbSpeed();
    test::settle();
    EXPECT_EQ(shown(), "WAITING");
    EXPECT_THAT(script.take(), Contains("schedule"));

    speed = 3500;
    web.cbSpeed();
    test::settle();
    EXPECT_EQ(shown(), "AUTOMATIKON");
}

TEST_F(Automatic, TheContinuedModeMeasuresTheReferencePositionAgainAndAgain) {
    enableScheduler();
    test::ProcessOwner tool;
    // The event has to be registered before it can be notified. The pair names the position first
    // and then the item, here position 250 and "2_1".
    ASSERT_EQ(tool.status(tool.port.event_register("CMRefNotify", "")), 0);
    ASSERT_EQ(tool.status(tool.port.notify("CMRefNotify", vorn::toText(vorn::Strpair{"250", "2_1"}))), 0);
    EXPECT_EQ(panel.activator("cm.continued").press(), 0);
    EXPECT_EQ(panel.text("cm.continued.state").refresh().value(), "AUTOMATIKON");
    assign();
    // Three measurements of the same position need one reference picture, and the last field of
    // their entries, the inspect value, is 1 instead of the 0 of a normal pass.
    run(3);
    EXPECT_THAT(measures, ElementsAre("250 250 cam1 1", "250 250 cam1 1", "250 250 cam1 1"));
    EXPECT_EQ(pictures(), "{2,250,100}");
    EXPECT_THAT(script200.take(), IsEmpty());

    // The reference's position leaves the list: the continued mode ends.
    script.take();
    // The third measurement is still open at this point, so leaving the mode has to cancel it.
    list.assign({150});
    test::settle();
    EXPECT_EQ(panel.text("cm.continued.state").refresh().value(), "AUTOMATIKOFF");
    EXPECT_THAT(script.take(), ElementsAre("measure_cancel", "terminate"));
    // The fallback of true makes a missing answer fail the check, so the button has to report
    // itself disabled.
    EXPECT_EQ(panel.activator("cm.continued").port().getEnable().value_or(true), false);
}

TEST_F(Automatic, AReelChangeCancelsTheReferenceUnderWayAndTheNextTurnResumesThere) {
    enableScheduler();
    EXPECT_EQ(panel.activator("cm.auto").press(), 0);
    assign();
    // The grab is left unanswered, which holds the automatic in the middle of making the
    // reference.
    EXPECT_THAT(camera.requests(), ElementsAre("grab")) << "the reference of position 150 is being made";
    script.take();

    reelChange = true;
    reel.cbState();
    test::settle();
    EXPECT_EQ(shown(), "WAITING");
    // The measurement gets a cancel although none has begun, while the grab is cancelled through
    // the reference generation. The new "schedule" asks for a turn, so `assign` is needed again
    // below.
    EXPECT_THAT(script.take(), ElementsAre("measure_cancel", "schedule"));
    EXPECT_THAT(camera.script.take(), ElementsAre("grab_cancel"));
    EXPECT_EQ(test::processState({"CMAutoGoto", ""}), "Idle 2");
    EXPECT_EQ(pictures(), "");

    reelChange = false;
    reel.cbState();
    test::settle();
    EXPECT_EQ(shown(), "AUTOMATIKON");
    assign();
    // Nothing was stored before the cancel, so the resumed turn makes the picture for position 150
    // from the start and then measures there.
    run(1);
    EXPECT_THAT(measures, ElementsAre("150 150 cam1 0"));
    EXPECT_EQ(pictures(), "{1,150,100}");
}

TEST_F(Automatic, APositionWhoseCameraHasNoSignsIsSkipped) {
    // `KX` now knows just "cam2" while both positions use "cam1". The ranges are still queried for
    // both, but no start follows.
    ASSERT_TRUE(host.update("auto", {{"KX", Mrcrd(test::rows("{Id:string,Direction:int16}{cam2,1}"))}}));
    enableScheduler();
    EXPECT_EQ(panel.activator("cm.auto").press(), 0);
    assign();
    EXPECT_THAT(script.take(), ElementsAre("schedule", "range_query", "range_query", "measure_cancel", "terminate"));
    EXPECT_THAT(measures, IsEmpty()) << "neither position is driven to";
    EXPECT_EQ(shown(), "AUTOMATIKON") << "it stays on, with all positions bad";
}

TEST_F(Automatic, AReadyListThatChangesWhileEveryDeviceIsReadyLeavesTheAutomaticInOperation) {
    // A change takes the automatic out of operation; with every device still ready it comes back at once, whether
    // or not another change follows.
    for (int change = 1; change <= 3; ++change) {
        // Repeating the change catches a state that would alternate, being right after one change
        // and wrong after the next.
        preset.cbReadylist();
        test::settle();
        EXPECT_EQ(host.state("auto"), "stIdle") << "after change " << change;
    }
    enableScheduler();
    EXPECT_EQ(panel.activator("cm.auto").press(), 0);
    EXPECT_EQ(shown(), "AUTOMATIKON");
}

} // namespace
