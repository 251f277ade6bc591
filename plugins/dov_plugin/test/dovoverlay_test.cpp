/*
 * Sends results to the real result server and checks what the overlay builder then does to two
 * played monitors. A warning travels from the sender through the result server's overlay port to
 * the builder, which starts a process for the camera's monitor, queries the present view, sets its
 * own and later puts the old one back. The end comes from the clock, a picture of another camera,
 * a competing show procedure or the closing of the overlay port. Time moves only by hand, and each
 * script.take empties the list of calls, so the checks depend on their order.
 */
#include "ifaces/dov_ifc/idovresult.hpp"
#include "ifaces/vistral_ifc/idatamap.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"
#include "plugins/dov_plugin/test/config_sections.hpp"
#include "plugins/dov_plugin/test/monitor.hpp"

#include <gmock/gmock.h>

namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;
using vorn::Drect;

/// The overlay builder over the real result server and process coordination, with the monitor "mon1" of camera cam1
/// played. The overlay's run waits while the process "blocker" runs.
struct Dovoverlay : testing::Test {
    Dovoverlay() {
        test::serveAt(albumStore, "albumdata");
        host.configure(R"(modules = ["dov_plugin"])" + resultSection + R"(
            [dovoverlay.overlay]
            CamMonAss = [["cam1", "mon1"], ["cam2", "mon2"]]
            ViewName = "winFull"
            OverlayProc = "DovOverlay"
            scpCopCtrl = "copctrl"
            mcpMix = [["mon1", "mixer1"], ["mon2", "mixer2"]]
            scpOverlay = "result.overlay"
            )");
        test::connect(sender, "result");
        test::settle();
        // Drops the calls made during set-up, so the tests see just their own.
        mon1.script.take();
    }

    /// A warning of `camera` whose overlay is w by h pixels.
    void warn(const vorn::Str& camera, int32_t w, int32_t h) {
        dovresultmeasure measure;
        measure.Mode = 2;
        measure.Rating = 0.7;
        measure.SrcKey = camera;
        measure.ErrorImg = vorn::image(vorn::ImageKind::Bgr, w, h);
        measure.LabelImg = vorn::image(vorn::ImageKind::Grey, w, h);
        ASSERT_EQ(test::answer(sender, sender.store(measure)), 0);
        // Settling lets the overlay react before the test looks at the monitors.
        test::settle();
    }

    // Stands before the host, so it exists before the host is built and outlives it.
    vorn::ManualClock clock;
    test::Script albumScript;
    idatamap::Server albumStore{{.store = albumScript.handler("store"),
                                 .erase = albumScript.handler("erase"),
                                 .eraseAll = albumScript.handler("eraseAll")}};
    test::Monitor mon1{"mixer1"}, mon2{"mixer2"};
    test::PressHost host{R"(
        [System.CopDepend]
        rows = [{Proc = ["DovOverlay", "mon1"], RelProc = ["blocker", ""], RelState = 2}]
    )"};
    idovresult::Client sender;
};

TEST_F(Dovoverlay, ShowsTheOverlayOnItsCamerasMonitorForItsDurationAndGivesTheViewBack) {
    EXPECT_EQ(host.state("overlay"), "stIdle");
    EXPECT_EQ(test::processState({"DovOverlay", "mon1"}), "Idle 2");

    // A smaller picture is centred at its own size; the view that the monitor showed is saved first.
    warn("cam1", 500, 250);
    EXPECT_THAT(mon1.script.take(), ElementsAre("query", "set DovOverlaymon1"));
    // The rectangle is in shares of the view: 500 pixels take 0.75 - 0.25 = 0.5 of the width and
    // 250 take 0.25 of the height, which makes the view 1000 by 1000.
    EXPECT_EQ(mon1.shownRect(), (Drect{0.25, 0.375, 0.75, 0.625}));
    EXPECT_EQ(mon1.views.get(0, ipixer::ViewBuf::ViewName), "winFull");
    EXPECT_EQ(mon1.images.get(0, ipixer::ImgBuf::Pict).width(), 500);
    EXPECT_EQ(test::processState({"DovOverlay", "mon1"}), "Ready 2");
    EXPECT_THAT(mon2.script.take(), IsEmpty());

    // A second picture of the camera replaces the first without a new query, and restarts the time.
    clock.advance(1500ms);
    warn("cam1", 2000, 1000);
    EXPECT_THAT(mon1.script.take(), ElementsAre("set DovOverlaymon1"));
    // At 2000 by 1000 the picture is larger than the view and gets the whole of it.
    EXPECT_EQ(mon1.shownRect(), (Drect{0, 0, 1, 1}));
    clock.advance(1999ms);
    EXPECT_THAT(mon1.script.take(), IsEmpty());
    clock.advance(1ms);
    test::settle();
    EXPECT_THAT(mon1.script.take(), ElementsAre("set cam1"));
    EXPECT_EQ(test::processState({"DovOverlay", "mon1"}), "Idle 2");
    EXPECT_EQ(host.state("overlay"), "stIdle");
}

TEST_F(Dovoverlay, MovesToTheMonitorOfAnotherCameraAndIgnoresCamerasWithoutOne) {
    warn("cam1", 100, 100);
    // The overlay leaves mon1 at once, without waiting for its time to run out, and mon1 gets its
    // view back.
    warn("cam2", 100, 100);
    EXPECT_THAT(mon1.script.take(), ElementsAre("query", "set DovOverlaymon1", "set cam1"));
    EXPECT_THAT(mon2.script.take(), ElementsAre("query", "set DovOverlaymon2"));
    EXPECT_EQ(test::processState({"DovOverlay", "mon1"}), "Idle 2");

    // A camera without an entry in CamMonAss changes nothing, and the overlay of cam2 stays up.
    warn("cam9", 100, 100);
    EXPECT_THAT(mon2.script.take(), IsEmpty());
    EXPECT_EQ(mon2.shownKey(), "DovOverlaymon2");
}

TEST_F(Dovoverlay, AShowProcedureOfTheMonitorTakesItBackAndTheOverlayIsForgotten) {
    warn("cam1", 100, 100);
    mon1.script.take();
    test::ProcessOwner history;
    // The show procedure names the same monitor as the overlay's process, so the two compete for
    // mon1.
    ASSERT_EQ(history.begin({"DovHistoryShow", "mon1"}), 0);
    EXPECT_EQ(history.run(), 0); // once the overlay has given the monitor back
    EXPECT_THAT(mon1.script.take(), ElementsAre("set cam1"));
    EXPECT_EQ(test::processState({"DovOverlay", "mon1"}), "Idle 0");

    // Nothing comes back when the show procedure ends and the time runs out.
    EXPECT_EQ(history.halt(), 0);
    // Well past the overlay's 2000 ms: a timer still running would show up here as another call to
    // the monitor.
    clock.advance(5000ms);
    EXPECT_THAT(mon1.script.take(), IsEmpty());
    EXPECT_EQ(host.state("overlay"), "stIdle");
}

TEST_F(Dovoverlay, ALevelLostWhileWaitingForTheMonitorEndsTheProcedureWithoutAQuery) {
    test::ProcessOwner blocker;
    ASSERT_EQ(blocker.begin({"blocker", ""}, true), 0);
    // The blocker keeps the overlay's process waiting, so the monitor has been neither queried nor
    // changed yet.
    warn("cam1", 100, 100);
    EXPECT_EQ(test::processState({"DovOverlay", "mon1"}), "Wait 2");

    test::ProcessOwner history;
    ASSERT_EQ(history.begin({"DovHistoryShow", "mon1"}), 0);
    EXPECT_EQ(history.run(), 0);
    // As no view was saved, there is none to give back, and the monitor must not be called at all.
    EXPECT_THAT(mon1.script.take(), IsEmpty());
    EXPECT_EQ(test::processState({"DovOverlay", "mon1"}), "Idle 0");
    EXPECT_EQ(host.state("overlay"), "stIdle");

    // With the monitor free again, a new overlay takes it.
    EXPECT_EQ(history.halt(), 0);
    EXPECT_EQ(blocker.halt(), 0);
    // Both processes have to end first: the show procedure holds the monitor and the blocker holds
    // back the run.
    warn("cam1", 100, 100);
    EXPECT_THAT(mon1.script.take(), ElementsAre("query", "set DovOverlaymon1"));
}

TEST_F(Dovoverlay, ADurationOfZeroKeepsTheOverlayUntilTheOverlayPortCloses) {
    // Zero means no time limit, which the hour below shows.
    ASSERT_TRUE(host.update("overlay", {{"Duration", int32_t(0)}}));
    test::settle();
    warn("cam1", 100, 100);
    clock.advance(3600s);
    EXPECT_THAT(mon1.script.take(), ElementsAre("query", "set DovOverlaymon1"));
    // The result server moves its overlay port to another address while the overlay still names
    // the old one, so its connection closes and the view is given back.
    ASSERT_TRUE(host.update("result", {{"spOverlay", vorn::Str("result.overlay2")}}));
    test::settle();
    EXPECT_THAT(mon1.script.take(), ElementsAre("set cam1"));
}

TEST(DovoverlayConfiguration, RefusesAMonitorThatNoMixerChannelNames) {
    test::PressHost host;
    host.configure(R"(modules = ["dov_plugin"]
        [dovoverlay.overlay]
        mcpMix = [["mon1", "mixer1"]]
        CamMonAss = [["cam1", "mon1"]]
        )");
    // The monitor mon2 has no mixer entry, so the whole update is refused. The camera name is not
    // restricted that way: cam2 on the known mon1 is accepted.
    EXPECT_FALSE(host.update("overlay", {{"CamMonAss", vorn::Mstrpair{{"cam1", "mon2"}}}}));
    EXPECT_TRUE(host.update("overlay", {{"CamMonAss", vorn::Mstrpair{{"cam2", "mon1"}}}}));
}

} // namespace
