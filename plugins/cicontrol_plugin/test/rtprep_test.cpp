#include "ifaces/vistral_ifc/iimgcpt.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/values/image.hpp"
#include "plugins/cicontrol_plugin/test/scripted_motor.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"

#include <gmock/gmock.h>

extern "C" const vorn::Module* cicontrol_plugin_getmodule();

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

/// The live camera: it logs the grabs and delivers, when the test says so, a picture as wide as the number of
/// pictures delivered so far.
struct ScriptedGrabber {
    test::Script script;
    bool busy = false;
    vorn::cltpctxt grabber;
    int delivered = 0;
    iimgcpt::Server port{{.getBusy = [this] { return busy; },
                          .grab =
                              [this](const vorn::cltpctxt& client) {
                                  script.serve(client, "grab", [this, client] { grabber = client; });
                              }}};

    ScriptedGrabber() { test::serveAt(port, "grab"); }

    void deliver() {
        ++delivered;
        port.grab_result(grabber, vorn::image(vorn::ImageKind::Grey, delivered, 1));
        port.cbDone(grabber);
        test::settle();
    }
    void setBusy(bool on) {
        busy = on;
        port.cbBusy();
        test::settle();
    }
};

/// The live image of the sample press's live view, whose preparation waits for the adjustment's.
struct LiveImage : ::testing::Test {
    ScriptedGrabber camera;
    test::PressHost host;
    test::Operator panel;
    test::ProcessOwner adjustment;

    LiveImage() {
        host.add(*cicontrol_plugin_getmodule());
        host.configure(R"(
            [rtprep.rtprep]
            prPrepare = "RtPrep"
            prEnable = "RtPrepEna"
            scpCopctrl = "copctrl"
            scpGrab = "grab"
            CamDspIf = "image")");
        adjustment.begin({"RtAdjPrep", ""});
    }

    int shownWidth() { return panel.display("image").refresh().picture().width(); }
};

TEST_F(LiveImage, GrabsOneImageAfterTheOtherOnlyWhileAPanelWatches) {
    ASSERT_TRUE(host.reaches("rtprep", "stIdle"));
    EXPECT_THAT(camera.script.take(), IsEmpty());
    EXPECT_EQ(shownWidth(), 0);
    EXPECT_THAT(camera.script.take(), ElementsAre("grab"));
    camera.deliver();
    EXPECT_EQ(shownWidth(), 1);
    EXPECT_THAT(camera.script.take(), ElementsAre("grab"));
    panel.leave();
    test::settle();
    camera.deliver();
    EXPECT_THAT(camera.script.take(), IsEmpty());
}

TEST_F(LiveImage, ThePreparationFreezesTheNextImageAndTheEnableRunsOnlyThen) {
    EXPECT_EQ(shownWidth(), 0);
    ASSERT_EQ(adjustment.run(), 0);
    EXPECT_EQ(test::processState({"RtPrep", ""}), "Ready 2");
    EXPECT_EQ(test::processState({"RtPrepEna", ""}), "Idle 2") << "before the frozen image";
    camera.deliver();
    EXPECT_EQ(test::processState({"RtPrepEna", ""}), "Ready 2");
    EXPECT_EQ(shownWidth(), 1);
    (void)camera.script.take();
    camera.setBusy(false);
    EXPECT_THAT(camera.script.take(), IsEmpty()) << "the view is frozen";

    ASSERT_EQ(adjustment.halt(), 0);
    EXPECT_EQ(test::processState({"RtPrep", ""}), "Idle 0");
    EXPECT_EQ(test::processState({"RtPrepEna", ""}), "Idle 0");
    EXPECT_THAT(camera.script.take(), ElementsAre("grab")) << "live again";
}

TEST_F(LiveImage, WithoutAWatchingPanelTheImageIsNotFrozenAndTheEnableDoesNotRun) {
    ASSERT_EQ(adjustment.run(), 0);
    EXPECT_EQ(test::processState({"RtPrep", ""}), "Ready 2");
    EXPECT_EQ(shownWidth(), 0);
    EXPECT_THAT(camera.script.take(), IsEmpty()) << "a panel that comes meanwhile starts no grab";
    EXPECT_EQ(test::processState({"RtPrepEna", ""}), "Idle 2");
}

TEST_F(LiveImage, ARefusedGrabIsTriedAgainOnlyAtTheNextOccasion) {
    camera.script.refuse("grab");
    EXPECT_EQ(shownWidth(), 0);
    EXPECT_THAT(camera.script.take(), ElementsAre("grab"));
    camera.script.refuse("grab", false);
    camera.setBusy(false);
    EXPECT_THAT(camera.script.take(), ElementsAre("grab"));
    camera.deliver();
    EXPECT_EQ(shownWidth(), 1);
}

/// The whole live view: the adjustment, the live image and the sample press's chain of their processes.
struct LiveView : LiveImage {
    test::ScriptedMotor zoom{"zoom"};
    LiveView() {
        zoom.position = 2;
        adjustment.end();
        host.configure(R"(
            [rtadjctrl.rtadj]
            scpCopCtrl = "copctrl"
            prRtPrepare = "RtAdjPrep"
            prRtMain = "RtAdjMain"
            scpZmotor = "zoom"
            ViewSize = [100.0, 75.0]
            ImgSize = [1000, 750]
            PauseActIf = "pause"
            PlayActIf = "play"
            RtUnitSelIf = "units")");
    }
};

TEST_F(LiveView, PauseMarksOnlyOnceTheImageIsFrozenAndPlayMakesItLiveAgain) {
    EXPECT_EQ(shownWidth(), 0);
    (void)camera.script.take();
    panel.activator("pause").press();
    EXPECT_EQ(test::processState({"RtPrep", ""}), "Ready 2");
    EXPECT_FALSE(panel.listBrowser("units").enabled()) << "the image is not frozen yet";
    camera.deliver();
    EXPECT_EQ(test::processState({"RtAdjMain", ""}), "Ready 2");
    EXPECT_TRUE(panel.listBrowser("units").enabled());

    panel.activator("play").press();
    EXPECT_EQ(test::processState({"RtAdjPrep", ""}), "Idle 2");
    EXPECT_EQ(test::processState({"RtPrepEna", ""}), "Idle 0");
    EXPECT_FALSE(panel.listBrowser("units").enabled());
    EXPECT_THAT(camera.script.take(), ElementsAre("grab"));
}

} // namespace
