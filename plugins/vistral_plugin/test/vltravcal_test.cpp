/*
 * Tests a traverse calibration object that is built from a configuration text and driven through
 * scripted drives, a hand-advanced clock and an operator panel. A button press on the panel makes
 * the object send starts to the drives, which end up in one shared script log. A drive answers
 * through report, and the tests then read the object's state, its process and its display text.
 * Nothing happens by real time, so each start is tied to an exact clock step.
 */
#include "ifaces/vistral_ifc/icalibrate.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"

#include <gmock/gmock.h>

namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;

/// A drive's calibration, played by the script: its start is logged with the drive's name.
struct Drive {
    Drive(test::Script& script, const vorn::Str& name) : name(name), script(script) { test::serveAt(port, name); }

    // The state is stored before cbState goes out, so a getState made in response reads the new
    // value. The settle call lets the object react before the test goes on.
    void report(std::int16_t reported) {
        state = reported;
        port.cbState();
        test::settle();
    }

    vorn::Str name;
    test::Script& script;
    std::int16_t state = icalibrate::State::Fault;
    icalibrate::Server port{
        {.getState = [this] { return state; },
         .start = [this](const vorn::cltpctxt& client) { script.serve(client, "start " + name, {}); }}};
};

/// Three traverses, T1 to T3, none calibrated, and the calibration over them.
struct Vltravcal : testing::Test {
    // The drives are members declared before the host, so they are already served when the object
    // comes up and it can reach stIdle.
    Vltravcal() {
        host.configure(R"(modules = ["vistral_plugin"]
            [vltravcal.travcal]
            TravCalProc = "TravCal"
            TravAvailProc = "TravAvail"
            scpCopCtrl = "copctrl"
            mcpTravCal = [["T1", "t1"], ["T2", "t2"], ["T3", "t3"]]
            CalibActIf = "calib.start"
            CalibStopIf = "calib.stop"
            CalibDspIf = "calib.state"
            CalibDist = 1000)");
        // Drops whatever start-up logged, so that a test's first take holds its own requests
        // alone.
        script.take();
    }

    vorn::Str shown() { return panel.text("calib.state").value(); }

    vorn::ManualClock clock;
    test::Script script;
    Drive t1{script, "t1"}, t2{script, "t2"}, t3{script, "t3"};
    test::PressHost host;
    test::Operator panel;
};

TEST_F(Vltravcal, TheTraversesStartOneAfterTheOtherAndTheRunEndsWhenAllAreGood) {
    ASSERT_EQ(host.state("travcal"), "stIdle");
    EXPECT_EQ(shown(), "NOTCAL");
    EXPECT_EQ(panel.activator("calib.start").press(), 0);
    EXPECT_THAT(script.take(), ElementsAre("start t1"));
    EXPECT_EQ(shown(), "CALACTIVE");
    EXPECT_EQ(test::processState({"TravCal", ""}), "Ready 2");

    clock.advance(999ms);
    // CalibDist is the gap between starts in milliseconds: with 1000, t2 is still waiting at 999
    // and starts at 1000.
    EXPECT_THAT(script.take(), IsEmpty());
    clock.advance(1ms);
    EXPECT_THAT(script.take(), ElementsAre("start t2"));
    EXPECT_EQ(panel.activator("calib.start").press(), 0); // ignored during the run
    clock.advance(1000ms);
    EXPECT_THAT(script.take(), ElementsAre("start t3"));
    // Every drive has been started by now, but none has reported, so the run stays active however
    // much time passes.
    clock.advance(1000ms);
    EXPECT_EQ(host.state("travcal"), "stCalibActive");

    t1.report(icalibrate::State::Running);
    t1.report(icalibrate::State::Calibrated);
    t2.report(icalibrate::State::Calibrated);
    EXPECT_EQ(host.state("travcal"), "stCalibActive");
    t3.report(icalibrate::State::Calibrated);
    EXPECT_EQ(host.state("travcal"), "stIdle");
    EXPECT_EQ(test::processState({"TravCal", ""}), "");
    EXPECT_EQ(shown(), "READY");
    EXPECT_THAT(script.take(), IsEmpty());
}

TEST_F(Vltravcal, AFaultOrTheStopButtonEndsTheRunAtOnce) {
    EXPECT_EQ(panel.activator("calib.start").press(), 0);
    clock.advance(1000ms);
    EXPECT_THAT(script.take(), ElementsAre("start t1", "start t2"));
    // The drive already stood at Fault before the run, so it is the callback during the run that
    // ends it, not a changed value.
    t1.report(icalibrate::State::Fault);
    EXPECT_EQ(host.state("travcal"), "stIdle");
    EXPECT_EQ(test::processState({"TravCal", ""}), "");
    EXPECT_EQ(shown(), "NOTCAL");
    // At the fault t3 was still due at 2000 ms. Going far beyond that proves that its pending
    // start was dropped.
    clock.advance(5000ms);
    EXPECT_THAT(script.take(), IsEmpty());

    EXPECT_EQ(panel.activator("calib.start").press(), 0);
    // A new run begins again with t1 instead of going on where the last one broke off.
    EXPECT_THAT(script.take(), ElementsAre("start t1"));
    EXPECT_EQ(panel.activator("calib.stop").press(), 0);
    EXPECT_EQ(host.state("travcal"), "stIdle");
    EXPECT_EQ(test::processState({"TravCal", ""}), "");
}

TEST_F(Vltravcal, ARefusedProcessCalibratesNothing) {
    test::ProcessOwner rival;
    // The rival must own the process before the press. The press itself is still answered with 0,
    // so the refusal shows only in the state, the log and the display.
    ASSERT_EQ(rival.begin({"TravCal", ""}), 0);
    EXPECT_EQ(panel.activator("calib.start").press(), 0);
    EXPECT_EQ(host.state("travcal"), "stIdle");
    EXPECT_THAT(script.take(), IsEmpty());
    EXPECT_EQ(shown(), "NOTCAL");
}

TEST_F(Vltravcal, AClosedTraverseShowsNotCalibratedAndTheLastOneTakesTheToolsAway) {
    for (Drive* drive : {&t1, &t2, &t3})
        drive->report(icalibrate::State::Calibrated);
    EXPECT_EQ(shown(), "READY");
    // One closed traverse is enough to lose READY, although the other two still report Calibrated.
    t2.port.close();
    test::settle();
    EXPECT_EQ(shown(), "NOTCAL");

    t1.port.close();
    t3.port.close();
    test::settle();
    EXPECT_EQ(host.state("travcal"), "stFault");
    EXPECT_FALSE(panel.activator("calib.start").isopen());

    // A single open traverse brings the object back to stIdle, while t1 and t2 stay closed.
    t3.port.open();
    test::settle();
    EXPECT_EQ(host.state("travcal"), "stIdle");
    EXPECT_TRUE(panel.activator("calib.start").enabled());
}

// No drive is served at "t1" here, and the stop and display addresses are left out of the
// configuration.
TEST(VltravcalAlone, WithoutATraverseItWaitsWithItsToolsDisabled) {
    test::PressHost host;
    host.configure(R"(modules = ["vistral_plugin"]
        [vltravcal.travcal]
        TravCalProc = "TravCal"
        TravAvailProc = "TravAvail"
        scpCopCtrl = "copctrl"
        mcpTravCal = [["T1", "t1"]]
        CalibActIf = "calib.start")");
    EXPECT_EQ(host.state("travcal"), "stFault");
    test::Operator panel;
    EXPECT_FALSE(panel.activator("calib.start").isopen());
}

} // namespace
