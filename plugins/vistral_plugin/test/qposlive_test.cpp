/*
 * Tests a quick position that stores where the camera stands and later moves the camera back
 * there. A store reads the camera axes, turns them into a rectangle on the sheet and writes it
 * under the key, inside the store job; a goto loads the position and starts the camera inside the
 * goto job. The camera and image view are scripted, while the coordinator and the store run in the
 * host. The last fixture adds a format position on the same camera, so that two objects compete
 * for the goto job.
 */
#include "ifaces/vistral_ifc/iimgview.hpp"
#include "ifaces/vistral_ifc/iposcoord.hpp"
#include "ifaces/vistral_ifc/iposstore.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"
#include "plugins/vistral_plugin/test/config_sections.hpp"
#include "plugins/vistral_plugin/test/coordinator_rival.hpp"
#include "plugins/vistral_plugin/test/key_store_servers.hpp"
#include "plugins/vistral_plugin/testing/scripted_presets.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using vorn::Mstr;

/// The live image view, played by the test.
struct ScriptedImageView {
    ScriptedImageView() { test::serveAt(port, "imgview"); }

    test::Script script;
    iimgview::Server port{{.getFrameRect =
                               [] {
                                   return vorn::Drect{0, 0, 500, 800};
                               },
                           .enable = script.handler("enable"),
                           .update = script.handler("update"),
                           .remove = script.handler("remove")}};
};

/// The live quick position "Q1" of "cam1", whose preset stands at trav 80, trig 30, zoom 2, iris 0.5, over the
/// adapter, the coordinator and the job's positions.
struct Qposlive : testing::Test {
    // The text in more is appended after the last section, so it has to open a section of its own.
    // The scripted servers are members and therefore exist before configure creates the objects
    // that use them.
    explicit Qposlive(const std::string& more = "") {
        camera.positions = {{"trav", 80}, {"trig", 30}, {"zoom", 2}, {"iris", 0.5}, {"focus", 0}, {"flash1", 0.7}};
        host.configure(keyStoreServers + R"(
            [qposcoord.coord]
            StoreProc = ["store", ""]
            GotoProc = ["goto", ""]
            scpCopCtrl = "copctrl"
            spCoord = "coord"
            [qposlive.live]
            DimTrav = "trav"
            DimTrig = "trig"
            DimZoom = "zoom"
            DimIris = "iris"
            PosKey = "Q1"
            LiveViewName = "live1"
            FullName = "full"
            CamId = "cam1"
            KX = -1
            SheetOffsX = 100
            scpStore = "store"
            scpCoord = "coord"
            scpCamPrst = "camprst"
            scpImg = "imgview"
            GotoActIf = "live.goto"
            StoreActIf = "live.store"
            StateDspIf = "live.state")" +
                       fullModeSection("qposlive.live") + more);
        // Connects after configure, under the same port name that the live position has in
        // scpStore.
        test::connect(store, "store");
    }

    /// The stored camera rectangle of "Q1", or nothing.
    std::optional<vorn::Drect> stored() {
        // The load answers with a status first, and its rows are fetched separately afterwards. A
        // negative status and an empty result both give nothing. The rectangle is taken from the
        // first source of the first row, so a stored position must have at least one source.
        if (test::answer(store, store.load_posdata({"Q1"})) < 0)
            return std::nullopt;
        const vorn::Mrcrd rows = store.load_posdata_readres();
        if (rows.empty())
            return std::nullopt;
        return rows.get(0, iposstore::Posdata::Source).get(0, iposstore::Source::CamRect);
    }

    test::ScriptedCamera camera{"camprst"};
    ScriptedImageView view;
    test::PressHost host;
    test::Operator panel;
    iposstore::Client store;
};

TEST_F(Qposlive, StoreSavesWhereTheCameraStandsAndGotoReturnsThere) {
    EXPECT_EQ(panel.text("live.state").value(), "EMPTY");
    EXPECT_EQ(panel.activator("live.store").press(), 0);
    test::settle();
    // The centre is x = SheetOffsX + KX * trav = 100 - 80 = 20 and y = trig = 30. At zoom 2 the
    // rectangle is 50 wide and 50 high, which gives -5 to 45 and 5 to 55.
    EXPECT_EQ(stored(), (vorn::Drect{-5, 5, 45, 55}));
    EXPECT_THAT(store.getPoslist().value(), ElementsAre("Q1"));
    EXPECT_EQ(panel.text("live.state").value(), "STORED");
    EXPECT_EQ(test::processState({"store", ""}), "Idle 2");
    view.script.take();

    // Every axis that the goto sends now stands elsewhere, so the values in the start below can
    // come from the store alone, not from the camera.
    camera.positions = {{"trav", 0}, {"trig", 0}, {"zoom", 1}, {"iris", 0}, {"focus", 0}, {"flash1", 0}};
    EXPECT_EQ(panel.activator("live.goto").press(), 0);
    // The axes go in the first record and the flash in the second. The focus is missing, as the
    // configuration names no dimension for it.
    EXPECT_THAT(camera.script.take(), ElementsAre("start {Dim:string,Pos:double}{trav,80}{trig,30}{zoom,2}{iris,0.5} "
                                                  "{Dim:string,Pos:double}{flash1,0.7}"));
    EXPECT_EQ(test::processState({"goto", ""}), "Ready 2");
    camera.done();
    test::settle();
    EXPECT_EQ(test::processState({"goto", ""}), "Idle 2");

    // A second store of the key replaces the position.
    camera.positions = {{"trav", 90}, {"trig", 30}, {"zoom", 2}, {"iris", 0.5}, {"focus", 0}, {"flash1", 0.7}};
    EXPECT_EQ(panel.activator("live.store").press(), 0);
    test::settle();
    // With trav 90 the centre moves to x = 100 - 90 = 10, so the rectangle runs from -15 to 35;
    // the height range is unchanged.
    EXPECT_EQ(stored(), (vorn::Drect{-15, 5, 35, 55}));
    EXPECT_THAT(store.getPoslist().value(), ElementsAre("Q1"));
}

TEST_F(Qposlive, AForcedGotoOfAnotherClientCancelsTheMoveAndReleasesFirst) {
    ASSERT_EQ(panel.activator("live.store").press(), 0);
    test::settle();
    ASSERT_EQ(panel.activator("live.goto").press(), 0);
    camera.script.take();

    CoordinatorRival rival;
    // The rival gets its 0 after the live position has cancelled the camera and released the job.
    EXPECT_EQ(rival.acquire(1, true), 0);
    EXPECT_THAT(camera.script.take(), ElementsAre("cancel"));
    EXPECT_THAT(rival.log, ElementsAre("answer 0", "AcqDone"));
    // The coordinator has two jobs, 0 for store and 1 for goto, so 2 is refused as malformed.
    EXPECT_EQ(rival.acquire(2, false), -1);
}

TEST_F(Qposlive, ASecondGotoStartsAgainInANewJobAndAnEndHeardWhileBusyGivesTheJobBack) {
    ASSERT_EQ(panel.activator("live.store").press(), 0);
    test::settle();
    ASSERT_EQ(panel.activator("live.goto").press(), 0);
    camera.script.take();

    EXPECT_EQ(panel.activator("live.goto").press(), 0);
    // The old move has to be cancelled before the new start, so the order of the two calls
    // matters.
    const auto moves = camera.script.take();
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0], "cancel");
    EXPECT_THAT(moves[1], testing::StartsWith("start "));
    EXPECT_EQ(test::processState({"goto", ""}), "Ready 2");
    camera.done();
    test::settle();
    EXPECT_EQ(test::processState({"goto", ""}), "Idle 2");

    // The camera arrives before it answered the start.
    camera.script.hold("start");
    // The answer to start is held back, so done arrives while the position is still waiting for
    // it. The end must be remembered; otherwise no further done would come and the goto process
    // would stay Ready.
    ASSERT_EQ(panel.activator("live.goto").press(), 0);
    camera.done();
    camera.script.release("start");
    EXPECT_EQ(test::processState({"goto", ""}), "Idle 2");
    EXPECT_EQ(host.state("live"), "stIdle");
}

/// The live position beside the format position of the same camera, which takes the goto job by force.
struct QposliveBesideFormat : Qposlive {
    QposliveBesideFormat() : Qposlive(formatPositionSection) {}
};

TEST_F(QposliveBesideFormat, TheFormatsGotoWaitsUntilTheLiveGotoIsCancelledAndReleased) {
    ASSERT_EQ(panel.activator("live.store").press(), 0);
    test::settle();
    ASSERT_EQ(panel.activator("live.goto").press(), 0);
    camera.script.take();

    EXPECT_EQ(panel.activator("format.goto").press(), 0);
    // Both positions drive the same scripted camera, so one record shows the order: the live
    // position's cancel, then the format's start.
    EXPECT_THAT(camera.script.take(),
                ElementsAre("cancel", "start {Dim:string,Pos:double}{trav,100}{trig,0}{zoom,0.5}{iris,1} "
                                      "{Dim:string,Pos:double}"));
    EXPECT_TRUE(host.traced(".scpCoord_cbReleaseReq() "));
    EXPECT_EQ(host.state("live"), "stIdle");
    // The live position is idle, so it is now the format's hold on the job that keeps the process
    // running.
    EXPECT_EQ(test::processState({"goto", ""}), "Ready 2");
    camera.done();
    test::settle();
    EXPECT_EQ(test::processState({"goto", ""}), "Idle 2");
}

} // namespace
