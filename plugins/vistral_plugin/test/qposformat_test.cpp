/*
 * Tests the button that moves a camera to the format position, with a real coordinator and a
 * scripted camera. A press first acquires the goto job, which brings the goto process to Ready,
 * and then starts the camera; the camera's done signal gives the job back and the process returns
 * to Idle. Competing clients and processes are brought in to check how the move is cancelled or
 * held off.
 */
#include "ifaces/vistral_ifc/iposcoord.hpp"
#include "platform/vorn/interfaces/istrin.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"
#include "plugins/vistral_plugin/test/config_sections.hpp"
#include "plugins/vistral_plugin/test/coordinator_rival.hpp"
#include "plugins/vistral_plugin/testing/scripted_presets.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Two records as the script logs them: the axis positions, then a second record that has columns
// but no rows.
constexpr const char* formatStart =
    "start {Dim:string,Pos:double}{trav,100}{trig,0}{zoom,0.5}{iris,1} {Dim:string,Pos:double}";

/// The format position of "cam1" over a sheet of 200 x 100, beside the coordinator of the goto process "goto".
struct Qposformat : testing::Test {
    Qposformat() {
        host.configure(R"(modules = ["vistral_plugin"]
            [qposcoord.coord]
            StoreProc = ["store", ""]
            GotoProc = ["goto", ""]
            scpCopCtrl = "copctrl"
            spCoord = "coord")" +
                       formatPositionSection);
    }

    int press() { return panel.activator("format.goto").press(); }

    // The camera is set up before the constructor body configures the position that uses it.
    test::ScriptedCamera camera{"camprst"};
    test::PressHost host{R"([System.CopDepend]
        rows = [{Proc = ["rival", ""], RelProc = ["goto", ""], RelState = 2}])"};
    test::Operator panel;
};

TEST_F(Qposformat, GotoMovesTheCameraOverTheWholeFormatInsideTheGotoJob) {
    EXPECT_TRUE(panel.activator("format.goto").enabled());
    EXPECT_EQ(press(), 0);
    EXPECT_THAT(camera.script.take(), ElementsAre(formatStart));
    // The process stays Ready for as long as the camera moves, since the job is held until done.
    EXPECT_EQ(test::processState({"goto", ""}), "Ready 2");

    camera.done();
    test::settle();
    EXPECT_EQ(test::processState({"goto", ""}), "Idle 2");
    EXPECT_EQ(host.state("format"), "stIdle");
}

TEST_F(Qposformat, ASecondPressWhileMovingStartsAgainInANewJob) {
    ASSERT_EQ(press(), 0);
    camera.script.take();
    EXPECT_EQ(press(), 0);
    EXPECT_THAT(camera.script.take(), ElementsAre("cancel", formatStart));
    EXPECT_EQ(test::processState({"goto", ""}), "Ready 2");
    // One done is enough, because the first move was cancelled and just the second is still under
    // way.
    camera.done();
    test::settle();
    EXPECT_EQ(test::processState({"goto", ""}), "Idle 2");

    // A camera that arrives before it answered the start still ends the goto and gives the job back.
    camera.script.hold("start");
    ASSERT_EQ(press(), 0);
    camera.done();
    camera.script.release("start");
    EXPECT_EQ(test::processState({"goto", ""}), "Idle 2");
    EXPECT_EQ(host.state("format"), "stIdle");
}

TEST_F(Qposformat, AForcedAcquireOfTheJobCancelsTheMove) {
    ASSERT_EQ(press(), 0);
    camera.script.take();

    CoordinatorRival rival;
    // Job 1 is the goto process. The answer 0 comes after the position has cancelled its move and
    // released the job.
    EXPECT_EQ(rival.acquire(1, true), 0);
    EXPECT_THAT(camera.script.take(), ElementsAre("cancel"));
    EXPECT_THAT(rival.log, ElementsAre("answer 0", "AcqDone"));
    EXPECT_EQ(host.state("format"), "stIdle");

    // The rival holds the job, so a press waits in vain and the next one starts afresh.
    EXPECT_EQ(rival.release(1), 0);
    // The job is free again by now, so this press acquires it and starts the camera. No cancel
    // precedes the start, as the earlier move has already ended.
    EXPECT_EQ(press(), 0);
    EXPECT_THAT(camera.script.take(), ElementsAre(formatStart));
}

TEST_F(Qposformat, TheButtonServesOnlyTheSelectedCameraAndAnAvailableJob) {
    vorn::Str selected = "cam2";
    istrin::Server selection{{.getValue = [&] { return selected; }}};
    test::serveAt(selection, "selection");
    ASSERT_TRUE(host.update("format", {{"scpSelect", vorn::Str("selection")}}));
    test::settle();
    EXPECT_FALSE(panel.activator("format.goto").refresh().enabled());
    // The server reads selected by reference, so the new value is seen once cbValue makes the
    // position ask again.
    selected = "cam1";
    selection.cbValue();
    test::settle();
    EXPECT_TRUE(panel.activator("format.goto").refresh().enabled());

    // A rival process that stops the goto process makes the press do nothing.
    test::ProcessOwner rival;
    ASSERT_EQ(rival.begin({"rival", ""}, true), 0);
    // The press still answers 0; that the job was not granted shows in the camera receiving no
    // start.
    EXPECT_EQ(press(), 0);
    EXPECT_THAT(camera.script.take(), IsEmpty());
}

} // namespace
