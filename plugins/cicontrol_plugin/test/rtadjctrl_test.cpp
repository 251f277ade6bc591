/*
 * Tests the live adjustment from the operator's side: pausing the image, marking units on the
 * sheet and starting the moves that bring the marks together. Scripted drives log each move, so
 * the tests read the result as text with side before length. Marking is possible only between a
 * pause, which needs the two image processes to run, and the start or a restart, which ends it.
 * Manual steps take a shorter way, straight from the panel to one drive. The last test checks the
 * arithmetic without a host.
 */
#include "ifaces/cicontrol_ifc/iregadjst.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/cicontrol_plugin/liveview/adjustment.hpp"
#include "plugins/cicontrol_plugin/test/scripted_motor.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"

#include <gmock/gmock.h>

extern "C" const vorn::Module* cicontrol_plugin_getmodule();

namespace {

using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vorn::Str;

/// A unit's register drive: it logs the moves and grants them.
struct ScriptedDrive {
    // Declared before the port, because the port's handler is made from it during construction.
    test::Script script;
    iregadjst::Server port{{.move = script.handler("move")}};
    explicit ScriptedDrive(const Str& address) { test::serveAt(port, address); }
};

/// The adjustment of the units PU1 to PU3, of which PU2 and PU3 have drives, with a camera that shows 100 x 75 mm in
/// 1000 x 750 pixels at zoom 1 and stands at zoom 2. The live image's two processes, which the sample press chains
/// between the adjustment's preparation and its main process, are stood in for.
struct LiveAdjustment : ::testing::Test {
    test::ScriptedMotor zoom{"zoom"};
    ScriptedDrive drive2{"drive2"}, drive3{"drive3"};
    test::PressHost host;
    test::Operator panel;
    test::ProcessOwner image, imageEnable;

    LiveAdjustment() {
        // Set before the object is configured, so it finds zoom 2 when it starts. One pixel is
        // then 100 mm / 1000 / 2 = 0.05 mm, or 50 µm, in both directions.
        zoom.position = 2;
        host.add(*cicontrol_plugin_getmodule());
        host.configure(R"(
            [rtadjctrl.rtadj]
            scpCopCtrl = "copctrl"
            prRtPrepare = "RtAdjPrep"
            prRtMain = "RtAdjMain"
            mcpRegadj = [["PU2", "drive2"], ["PU3", "drive3"]]
            scpZmotor = "zoom"
            ViewSize = [100.0, 75.0]
            ImgSize = [1000, 750]
            UnitList = ["PU1", "PU2", "PU3"]
            IncrSmall = 5
            PrintForm = [{PuId = "PU1", PfId = "F1", ColorId = "cyan"}, {PuId = "PU2", PfId = "F2", ColorId = "gold"}]
            PrintColor = [{ColorId = "cyan", Value = [0, 255, 255]}]
            PlayActIf = "play"
            PauseActIf = "pause"
            RtUnitSelIf = "units"
            KeyColorActIf = "keycolor"
            KeyColorDspIf = "keycolorshown"
            DeleteActIf = "delete"
            HideCrossActIf = "hidecross"
            StartMoveActIf = "start"
            LiveViewIf = "sheet"
            LiveViewPointIf = "point"
            ScCtrlLengthIf = "length"
            ScCtrlSideIf = "side")");
        // These processes must exist before the first pause, which runs them in turn after the
        // adjustment's preparation.
        image.begin({"RtPrep", ""});
        imageEnable.begin({"RtPrepEna", ""});
    }

    /// Pause, and the image freezes: the main process may run.
    void pause() {
        ASSERT_EQ(host.state("rtadj"), "stIdle");
        panel.activator("pause").press();
        ASSERT_EQ(image.run(), 0);
        ASSERT_EQ(imageEnable.run(), 0);
        ASSERT_EQ(test::processState({"RtAdjMain", ""}), "Ready 2");
    }
    /// What the live image does once the adjustment's preparation has halted.
    void thaw() {
        image.halt();
        imageEnable.halt();
    }
    // The unit has to be selected first, because the click carries only a position and goes to the
    // selected unit.
    void mark(const Str& unit, vorn::Lpnt at) {
        panel.listBrowser("units").select(unit);
        panel.pointer("point").deliver(vorn::toText(at));
    }
};

// The marks are 40 and 20 pixels apart, which at 50 µm per pixel is 2000 and 1000 µm. Without a
// key unit the two share the way: PU2 moves by +1000:500 and PU3 by -1000:-500, so they meet in
// the middle.
TEST_F(LiveAdjustment, PauseLeadsToMarkingAndStartMoveBringsTwoMarksTogether) {
    EXPECT_FALSE(panel.listBrowser("units").enabled());
    EXPECT_TRUE(panel.pointer("length").enabled());
    pause();
    EXPECT_TRUE(panel.listBrowser("units").enabled()) << "marking is enabled";
    EXPECT_TRUE(panel.sheet("sheet").enabled());
    EXPECT_FALSE(panel.pointer("length").enabled());
    EXPECT_EQ(panel.sheet("sheet").dim(), (vorn::Dpnt{1000, 750}));

    mark("PU2", {400, 300});
    mark("PU3", {440, 320});
    EXPECT_THAT(panel.sheet("sheet").items(), ElementsAre("PU2", "PU3"));
    const auto rects = panel.sheet("sheet").values({"PU2"}, "ItemName:string,Rect:drect,Key:string");
    ASSERT_TRUE(rects);
    // The rectangle reaches 20 pixels to each side of the mark at (400, 300).
    EXPECT_EQ(vorn::toText(*rects), "{ItemName:string,Rect:drect,Key:string}{PU2,380:280:420:320,NON}");

    panel.activator("start").press();
    EXPECT_THAT(drive2.script.take(), ElementsAre("move 1000:500 1:1 0:0 0:0"));
    EXPECT_THAT(drive3.script.take(), ElementsAre("move -1000:-500 1:1 0:0 0:0"));
    // The start also ends the marking: both processes are idle again, the sheet is empty and the
    // unit list is locked, so a new pause is needed for more marks.
    EXPECT_EQ(host.state("rtadj"), "stIdle");
    EXPECT_EQ(test::processState({"RtAdjMain", ""}), "Idle 2");
    EXPECT_EQ(test::processState({"RtAdjPrep", ""}), "Idle 2");
    EXPECT_THAT(panel.sheet("sheet").items(), IsEmpty());
    EXPECT_FALSE(panel.listBrowser("units").enabled());
}

// With PU3 as the key, PU2 covers the whole distance of 2000:1000 and PU3 gets no move at all.
// Konter reverses the length part only, which gives 2000:-1000.
TEST_F(LiveAdjustment, TheKeyUnitStaysAndKonterTurnsTheLength) {
    ASSERT_TRUE(host.update("rtadj", {{"Konter", true}}));
    pause();
    mark("PU2", {400, 300});
    // The button only arms the mode; the next selection names the key unit. That selection is the
    // one inside mark, so PU3 becomes the key and gets its mark in one go.
    panel.activator("keycolor").press();
    EXPECT_EQ(panel.text("keycolorshown").value(), "ACTIVE");
    mark("PU3", {440, 320});
    EXPECT_EQ(panel.text("keycolorshown").value(), "INACTIVE") << "the selection ended the mode";
    // PU1 has a known colour but no mark. PU2's colour gold is not in PrintColor and PU3 has no
    // print form, so both show the grey 170:170:170. The unknown PU9 yields no row.
    const auto rows = panel.listBrowser("units").values({"PU1", "PU2", "PU3", "PU9"}, "",
                                                        "Pu:string,Key:string,LabelState:bool,Color:rgb24");
    ASSERT_TRUE(rows);
    EXPECT_EQ(vorn::toText(*rows), "{Pu:string,Key:string,LabelState:bool,Color:rgb24}"
                                   "{PU1,,0,0:255:255}{PU2,,1,170:170:170}{PU3,imp1,1,170:170:170}");

    panel.activator("start").press();
    EXPECT_THAT(drive2.script.take(), ElementsAre("move 2000:-1000 1:1 0:0 0:0"));
    EXPECT_THAT(drive3.script.take(), IsEmpty());
}

// A single mark has nothing to be aligned with, so the start sends no move but still ends the
// marking and returns to idle.
TEST_F(LiveAdjustment, OneMarkMovesNothingAndAClickWithoutAUnitMarksNothing) {
    pause();
    panel.pointer("point").deliver(vorn::toText(vorn::Lpnt{10, 10}));
    EXPECT_THAT(panel.sheet("sheet").items(), IsEmpty());
    mark("PU2", {400, 300});
    panel.activator("start").press();
    EXPECT_THAT(drive2.script.take(), IsEmpty());
    EXPECT_EQ(test::processState({"RtAdjMain", ""}), "Idle 2") << "halted at once";
    EXPECT_EQ(host.state("rtadj"), "stIdle");
}

TEST_F(LiveAdjustment, TheSheetFollowsTheOperatorsCrossesDragsAndDeletions) {
    pause();
    mark("PU2", {400, 300});
    mark("PU3", {440, 320});
    // With the crosses hidden, the sheet shows just the selected unit's mark, here PU3 as the last
    // one selected. The second press further down shows them all again.
    panel.activator("hidecross").press();
    EXPECT_THAT(panel.sheet("sheet").items(), ElementsAre("PU3"));
    panel.listBrowser("units").select("PU1");
    EXPECT_THAT(panel.sheet("sheet").items(), IsEmpty()) << "PU1 has no mark";
    panel.activator("hidecross").press();

    // The new mark is the centre of the dragged rectangle: (100 + 140) / 2 = 120 and (50 + 90) / 2
    // = 70.
    ASSERT_EQ(panel.sheet("sheet").drag("PU2", {100, 50, 140, 90}), 0);
    panel.listBrowser("units").select("PU3");
    panel.activator("keycolor").press();
    panel.listBrowser("units").select("PU3");
    panel.activator("delete").press();
    EXPECT_THAT(panel.sheet("sheet").items(), ElementsAre("PU2"));
    mark("PU3", {440, 320});
    // From (120, 70) to (440, 320) it is 320 and 250 pixels, or 16000 and 12500 µm. Each unit
    // takes half; if PU3 were still the key, PU2 would move the full distance.
    panel.activator("start").press();
    EXPECT_THAT(drive2.script.take(), ElementsAre("move 8000:6250 1:1 0:0 0:0"))
        << "PU2 now stands at (120, 70), and deleting PU3's mark ended its being the key";
    EXPECT_THAT(drive3.script.take(), ElementsAre("move -8000:-6250 1:1 0:0 0:0"));
}

TEST_F(LiveAdjustment, ManualStepsMoveOneDriveByTheIncrementAndSkipAUnitWithoutOne) {
    // The text gives the number of steps and the unit. Two steps of IncrSmall 5 make 10, and the
    // pair 0:1 selects the length alone.
    ASSERT_EQ(panel.pointer("length").deliver("2:PU2"), 0);
    EXPECT_THAT(drive2.script.take(), ElementsAre("move 0:10 0:1 0:0 0:0"));
    ASSERT_EQ(panel.pointer("side").deliver("-1:PU3"), 0);
    EXPECT_THAT(drive3.script.take(), ElementsAre("move -5:0 1:0 0:0 0:0"));
    ASSERT_TRUE(host.update("rtadj", {{"Konter", true}}));
    ASSERT_EQ(panel.pointer("length").deliver("2:PU2"), 0);
    EXPECT_THAT(drive2.script.take(), ElementsAre("move 0:-10 0:1 0:0 0:0"));
    // PU1 has no entry in mcpRegadj. The step is still accepted with 0 and the object stays idle,
    // so a unit without a drive is no error.
    ASSERT_EQ(panel.pointer("length").deliver("2:PU1"), 0);
    EXPECT_EQ(host.state("rtadj"), "stIdle");

    EXPECT_FALSE(host.update("rtadj", {{"ImgSize", vorn::Lpnt{100000, 750}}})) << "beyond the image sizes";
    ASSERT_TRUE(host.update("rtadj", {{"mcpRegadj", vorn::Mstrpair{{"PU2", "drive2"}}}}));
    ASSERT_EQ(host.state("rtadj"), "stIdle");
    ASSERT_EQ(panel.pointer("side").deliver("1:PU3"), 0);
    EXPECT_THAT(drive3.script.take(), IsEmpty()) << "its drive is no longer configured";
    // Konter is still on from above, yet the side step keeps its sign.
    ASSERT_EQ(panel.pointer("side").deliver("1:PU2"), 0);
    EXPECT_THAT(drive2.script.take(), ElementsAre("move 5:0 1:0 0:0 0:0"));
}

TEST_F(LiveAdjustment, ARestartInTheMiddleLetsTheNextPauseMarkAgain) {
    pause();
    // Losing the zoom motor in the middle of marking puts the object in fault. After the port
    // opens again it must be idle with marking locked, not resume the old session.
    zoom.port.close();
    test::settle();
    EXPECT_EQ(host.state("rtadj"), "stRscFault");
    thaw();
    zoom.port.open();
    test::settle();
    ASSERT_EQ(host.state("rtadj"), "stIdle");
    EXPECT_FALSE(panel.listBrowser("units").enabled());
    pause();
    EXPECT_TRUE(panel.listBrowser("units").enabled()) << "the zoom was read again";

    // The width is halved, so a pixel is 25 µm across but still 50 µm along. The distances become
    // 40 x 25 = 1000 and 20 x 50 = 1000 µm, and half of each is 500.
    ASSERT_TRUE(host.update("rtadj", {{"ViewSize", vorn::Dpnt{50, 75}}}));
    thaw();
    pause();
    mark("PU2", {400, 300});
    mark("PU3", {440, 320});
    panel.activator("start").press();
    EXPECT_THAT(drive2.script.take(), ElementsAre("move 500:500 1:1 0:0 0:0")) << "with the new field of view";
}

// Without the table the zoom passes through unchanged. With it, 20 gives the same as 16, the upper
// end, and a negative zoom gives 0. A zoom of 0 or an image width of 0 would mean dividing by
// zero, so liveCorrection returns no value for them.
TEST(LiveAdjustmentArithmetic, TheZoomTableIsInterpolatedAndClampedAndABadScaleGivesNoMove) {
    EXPECT_EQ(cicontrol::zoomFactor(2.5, false), 2.5);
    EXPECT_THAT(cicontrol::zoomFactor(2.5, true), DoubleNear((1 - 0.019) * 2.5, 1e-12)) << "halfway from 1.3 to 2.5";
    EXPECT_THAT(cicontrol::zoomFactor(16, true), DoubleNear(1.01 * 16, 1e-12));
    EXPECT_THAT(cicontrol::zoomFactor(20, true), DoubleNear(1.01 * 16, 1e-12));
    EXPECT_EQ(cicontrol::zoomFactor(-3, true), 0);
    EXPECT_FALSE(cicontrol::liveCorrection({0, 0}, {1, 1}, {100, 75}, 0, {1000, 750}));
    EXPECT_FALSE(cicontrol::liveCorrection({0, 0}, {1, 1}, {100, 75}, 2, {0, 750}));
}

} // namespace
