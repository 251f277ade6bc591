/*
 * Tests the live view converter through its ports, with a manual clock, a recording view server
 * and one client per motor axis. A test commands the axes, advances the clock, and compares what
 * the clients heard and which rectangles the server was asked for. The expected values follow from
 * the shared settings: step sizes from speeds and shortest step times, rectangles from format and
 * view size. The server can hold back its answers, which lets tests separate the end of a motion
 * from the moment the view shows it.
 */
#include "zel/src/ccm/liveviewconv/live_view_conv.hpp"

#include "zel/src/ccm/common/testing/layout.hpp"
#include "zel/src/ccm/common/testing/view_server.hpp"

#include <gmock/gmock.h>

namespace zel::ccm::liveviewconv {
namespace {

using namespace std::chrono_literals;
using namespace zel::testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vorn::Dpair;

// Records the callbacks of one axis in order of arrival, as short texts to compare.
struct Driver : RecordingClient<imotor::Client> {
    explicit Driver(const std::string& axis) {
        connect(axis, {.cbMove = [this](bool moving) { heard.push_back(moving ? "moving" : "standing"); },
                       .cbPosition = [this](double position) { heard.push_back(fmt::format("at {:g}", position)); },
                       .cbDone = [this] { heard.push_back("done"); },
                       .cbFault = [this] { heard.push_back("fault"); }});
        // Discards what connecting brought, so a test starts with an empty record.
        news();
    }
};

class LiveViewConvTest : public ::testing::Test {
protected:
    // At speed 1 these speeds and times give steps of 5 on x, 30 on y and 10 mm of view width on
    // z, each 10 ms. Many expected positions below depend on that.
    static frmw::ZelAttributes settings() {
        return {{"spXctrlZel", "x"},
                {"spYctrlZel", "y"},
                {"spZctrlZel", "z"},
                {"scpImgview", "views"},
                {"ScreenWidth", 640u},
                {"ScreenHeight", 480u},
                {"ViewSize", vorn::Dpnt{640, 480}},
                {"ZoomFactor", 2.0},
                {"MaxSpeed_X", 500.0},
                {"MaxSpeed_Y", 3000.0},
                {"MaxSpeed_Z", 1000.0},
                {"MinSimTime_X", 10.0},
                {"MinSimTime_Y", 10.0},
                {"MinSimTime_Z", 10.0},
                {"UpdateTime", 55u},
                {"FormatWidth", 500.0},
                {"FormatLength", 600.0},
                {"IpmMapping", twoChannels()}};
    }

    void moveTo(Driver& axis, double position) {
        // ASSERT_EQ leaves only this helper, not the test that called it.
        ASSERT_EQ(answer(axis, axis.gotoabs(position, 1)), 0);
        // Long enough for any move within the ranges of these settings: crossing all of x takes 94
        // steps, or 940 ms.
        clock.advance(2s);
        axis.news();
    }

    // The order of these members matters: the view server stands before the component that
    // connects to it, and the drivers come last because they use its ports.
    vorn::ManualClock clock;
    ViewServer views{"views", {-235, -300, 235, 300}};
    Rig rig;
    LiveViewConv& conv = rig.create<LiveViewConv>("lvc", settings());
    Driver x{"x"}, y{"y"}, z{"z"};
};

TEST_F(LiveViewConvTest, StartsOnTheWholeFormat) {
    // The height of 600 decides: at 640:480 it needs a width of 800, hence -400 to 400 and a
    // magnification of 640 / 800 = 0.8.
    EXPECT_THAT(views.heard, ElementsAre("update 1 -400:-300:400:300 640:480"));
    EXPECT_EQ(x.getPosRange(), (Dpair{-235, 235}));
    EXPECT_EQ(x.getConstraints(), 1u);
    EXPECT_EQ(x.getSpeedMax(), 500);
    EXPECT_EQ(y.getPosRange(), (Dpair{-300, 300}));
    EXPECT_EQ(y.getConstraints(), 0u);
    EXPECT_EQ(z.getPosition(), 0.8);
    EXPECT_EQ(z.getPosRange(), (Dpair{0.8, 16})); // 640 pixels of 0.125 mm, twice enlarged, are 40 mm
}

TEST_F(LiveViewConvTest, TheLogTellsHowTheMotorsWereSetUpAndWhatTheyWereAsked) {
    // The frame is relatively narrower than the view, and so is the format within it; 640 pixels of 0.125 mm are
    // 80 mm, twice enlarged 40 mm.
    for (const char* line : {"lvc.configureFormat() frame_ratio<=view_ratio maxPos=800",
                             "lvc.configureFormat() ResH<ResV res_1x1mm=80 minPos=40",
                             "lvc.configureFormat() product_ratio<=view_ratio startPos=800",
                             "lvc.configureFormat()  ViewSize=(640,480) zoomView=(800,600)",
                             "lvc.configureFormat() getPosRange(spXctrlZel)=(-235,235) x=0",
                             "lvc.configureFormat() getPosRange(spYctrlZel)=(-300,300) y=0",
                             "lvc.configureFormat() getPosRange(spZctrlZel)=(0.8,16) zoom=0.8"})
        EXPECT_TRUE(rig.log.contains(line)) << line;

    x.getPosRange();
    // The log line runs distance 3 and speed 0.5 together as "30.5".
    answer(x, x.gotorel(3, 0.5));
    x.detach();
    test::settle();
    for (const char* line : {"lvc.getPosRange(spXctrlZel)-235, 235", "lvc.gotorel(spXctrlZel)30.5",
                             "lvc.detach(spXctrlZel)", "XMotorSim.motor_detach()"})
        EXPECT_TRUE(rig.log.contains(line)) << line;
}

TEST_F(LiveViewConvTest, TheZoomRangeFollowsFormatResolutionAndAspect) {
    // The finer resolution sets the closest zoom: 640 pixels of 0.1 mm are 64 mm, twice enlarged
    // 32 mm, so 20. The 10 by 10 format would need a width of only 13.3 mm, so the 40 mm minimum
    // applies. A factor of 0.01 asks for 8000 mm, and the range shrinks to the widest view.
    const std::tuple<frmw::ZelAttributes, double, const char*> cases[] = {
        {{{"ResV", 0.1}}, 20, "1 -400:-300:400:300 640:480"},
        {{{"FormatWidth", 100.0}, {"FormatLength", 150.0}}, 16, "1 -100:-75:100:75 640:480"},
        {{{"FormatWidth", 10.0}, {"FormatLength", 10.0}}, 16, "1 -20:-15:20:15 640:480"},
        {{{"ZoomFactor", 0.01}}, 0.8, "1 -400:-300:400:300 640:480"},
        {{{"ViewSize", vorn::Dpnt{100, 400}}}, 2.5, "1 -235:-300:235:300 640:480"}, // cut to one format length
        {{{"SheetOffsX", 10.0}, {"ViewId", "b"}}, 16, "b -390:-300:410:300 640:480"},
    };
    for (const auto& [change, highestZoom, startView] : cases) {
        // Each case starts from the full settings, so changes do not add up from one case to the
        // next.
        auto all = settings();
        all.update({{"ResV", 0.22}});
        all.update(change);
        ASSERT_EQ(rig.commit(conv, all), 0);
        // An accepted change closes the port and opens it again.
        EXPECT_THAT(z.news(), ElementsAre("close", "open"));
        EXPECT_DOUBLE_EQ(z.getPosRange()->second, highestZoom) << change;
        EXPECT_EQ(describe(views.lastViews), startView) << change;
    }
}

TEST_F(LiveViewConvTest, RefusedOrUnchangedAttributesDisturbNothing) {
    // The log names the refused attribute and its value.
    const std::pair<frmw::ZelAttributes, const char*> cases[] = {
        {{{"ViewSize", vorn::Dpnt{10, 0}}}, "ViewSize=(10, 0)"},
        {{{"UpdateTime", 0u}}, "UpdateTime=0"},
        {{{"FormatWidth", double(NAN)}}, "FormatWidth=nan"},
        {{{"MaxSpeed_Z", 0.0}}, "MaxSpeed_Z=0"},
        {{{"Rotate", int16_t{90}}}, "Rotate=90"},
        {{{"ScreenWidth", 8193u}}, "ScreenWidth=8193"}, // larger than the multi live view serves
        {{{"ScreenHeight", 0u}}, "ScreenHeight=0"},
    };
    for (const auto& [bad, logged] : cases) {
        EXPECT_EQ(rig.commit(conv, bad), -1) << bad;
        EXPECT_TRUE(rig.log.contains(fmt::format("lvc.checkAttributes() FAILED: {}", logged))) << logged;
    }
    // Committing the same values is accepted, and the empty record shows that neither this nor the
    // refusals above closed the port.
    EXPECT_EQ(rig.commit(conv, settings()), 0);
    EXPECT_THAT(x.news(), IsEmpty());
    // The largest accepted size, one below the refused 8193.
    EXPECT_EQ(rig.commit(conv, {{"ScreenWidth", 8192u}, {"ScreenHeight", 8192u}}), 0);
}

TEST_F(LiveViewConvTest, TheMotorsNeedALayoutAndTheServerAndStartAfreshWithThem) {
    // Leaves the axis running, so that the checks after the layout returns prove that the motion
    // ended and the position went back to 0.
    answer(x, x.run(1));
    rig.commit(conv, {{"IpmMapping", vorn::Mrcrd()}});
    EXPECT_FALSE(x.isopen());
    views.holds = true;
    rig.commit(conv, {{"IpmMapping", twoChannels()}});
    EXPECT_EQ(x.getMove(), false);
    EXPECT_EQ(x.getPosition(), 0);

    // Neither an unanswered order nor a lost server keeps the next one back.
    views.heard.clear();
    rig.commit(conv, {{"ViewId", "2"}});
    views.setUp(false);
    EXPECT_FALSE(x.isopen());
    views.setUp(true);
    EXPECT_TRUE(x.isopen());
    // The first order comes from the new view id, although the one before was still unanswered;
    // the second comes from the server's return.
    EXPECT_THAT(views.heard, ElementsAre("update 2 -400:-300:400:300 640:480", "update 2 -400:-300:400:300 640:480"));
}

TEST_F(LiveViewConvTest, AMoveReportsEveryStepAndThenItsEnd) {
    x.gotoabs(12, 1);
    EXPECT_THAT(x.news(), ElementsAre("moving", "answer 0"));
    EXPECT_EQ(x.getState(), imotor::State::Positioning);
    // Steps fall at 10, 20 and 30 ms; the third would reach 15 and is cut to the target.
    clock.advance(29ms);
    EXPECT_THAT(x.news(), ElementsAre("at 5", "at 10"));
    clock.advance(1ms);
    EXPECT_THAT(x.news(), ElementsAre("at 12", "standing"));
    // The end is told once the view shows it: the next order, after the pause that follows each answer, is answered.
    clock.advance(24ms);
    // 54 ms have passed since the first order was answered; the pause of 55 ms ends with the next
    // one.
    EXPECT_THAT(x.news(), IsEmpty());
    clock.advance(1ms);
    EXPECT_THAT(x.news(), ElementsAre("done"));

    x.gotoabs(12, 0);
    EXPECT_THAT(x.news(), ElementsAre("answer 0", "standing", "done"));

    // The target gives the direction, and distances add up. Slow moves take thousandths of the range, 94 ms apart.
    answer(x, x.gotorel(0.5, -0.01));
    answer(x, x.gotorel(0.5, -0.01));
    x.news();
    clock.advance(200ms);
    EXPECT_THAT(x.news(), ElementsAre("at 12.47", "at 12.94"));
    clock.advance(100ms);
    EXPECT_THAT(x.news(), ElementsAre("at 13", "standing", "done")); // the view showed it at once
}

TEST_F(LiveViewConvTest, AMoveEndsForItsClientWhenTheViewShowsWhereItEnded) {
    // Lets the pause after the starting order run out, so the first step is ordered at once.
    clock.advance(1s);
    views.heard.clear();
    views.holds = true;
    answer(x, x.gotoabs(10, 1));
    x.news();
    clock.advance(1s);
    EXPECT_THAT(x.news(), ElementsAre("at 5", "at 10", "standing"));
    EXPECT_THAT(views.heard.take(), ElementsAre("update 1 -395:-300:405:300 640:480"));
    // That order showed position 5, while the move ended at 10, so the client must wait for the
    // next one.
    views.release(0); // the order of the first step only
    clock.advance(1s);
    EXPECT_THAT(x.news(), IsEmpty());
    EXPECT_THAT(views.heard.take(), ElementsAre("update 1 -390:-300:410:300 640:480"));
    views.release(-1); // a refused order shows nothing either, but holds no client back
    EXPECT_THAT(x.news(), ElementsAre("done"));

    // Nor does a lost server.
    answer(y, y.gotoabs(100, 1));
    clock.advance(1s);
    y.news();
    views.setUp(false);
    // The held end is told before the port closes, while the client can still hear it.
    EXPECT_THAT(y.news(), ElementsAre("done", "close"));
}

TEST_F(LiveViewConvTest, OrdersArePacedAndCarryTheLatestPosition) {
    clock.advance(1s);
    views.heard.clear();
    views.holds = true;
    answer(x, x.gotoabs(100, 1));
    // The motor is at 50 by now, but the order for the first step is unanswered, so no second one
    // goes out.
    clock.advance(100ms);
    EXPECT_THAT(views.heard.take(), ElementsAre("update 1 -395:-300:405:300 640:480"));
    views.holds = false;
    views.release(-1);
    // A refused order starts the pause as well.
    clock.advance(54ms);
    EXPECT_THAT(views.heard, IsEmpty());
    clock.advance(1s);
    // The pause ends 155 ms into the move, after 15 steps, so the view is centred on 75. The next
    // order goes at 210 ms, when the axis has reached 100.
    EXPECT_THAT(views.heard, ElementsAre("update 1 -325:-300:475:300 640:480", "update 1 -300:-300:500:300 640:480"));
}

TEST_F(LiveViewConvTest, UnreachableTargetsAndImpossibleSpeedsAreRefused) {
    for (const auto& [position, speed] : {Dpair{300, 1}, {-235.1, 1}, {NAN, 1}, {10, 0}, {10, 1.5}, {10, NAN}})
        EXPECT_EQ(answer(x, x.gotoabs(position, speed)), -1) << position << ' ' << speed;
    // A cyclic axis has no limits to exceed, so the check for a finite target is what refuses
    // this.
    EXPECT_EQ(answer(y, y.gotoabs(INFINITY, 1)), -1);
    // Magnification 0 would be an infinitely wide view.
    EXPECT_EQ(answer(z, z.gotoabs(0, 1)), -1);
    EXPECT_EQ(answer(x, x.run(-1.1)), -1);
    EXPECT_EQ(x.getMove(), false);
}

TEST_F(LiveViewConvTest, AMoveBelongsToItsClientButAnyoneMayStopIt) {
    Driver other("x");
    answer(x, x.gotoabs(100, 1));
    EXPECT_EQ(answer(other, other.gotoabs(50, 1)), -1);
    // Speed 0 ends a run but not a move, even for its owner.
    EXPECT_EQ(answer(x, x.run(0)), -1);
    other.abort();
    x.news();
    EXPECT_EQ(answer(other, other.stop()), 0);
    // The abort by the other client changed nothing; its stop ended the move, and the owner got a
    // fault.
    EXPECT_THAT(x.news(), ElementsAre("standing", "fault"));

    answer(x, x.gotoabs(100, 1));
    x.stop();
    EXPECT_THAT(x.news(), ElementsAre("moving", "answer 0", "standing", "answer 0"));

    answer(other, other.gotoabs(100, 1));
    other.detach();
    clock.advance(1s);
    // No position is reported: the detach came before the first tick, and an unfinished move,
    // unlike a run, takes no last step.
    EXPECT_THAT(x.news(), ElementsAre("moving", "standing"));
}

TEST_F(LiveViewConvTest, ARunEndsAtSpeedZeroOrAtTheLimit) {
    Driver other("x");
    answer(x, x.run(1));
    EXPECT_EQ(x.getState(), imotor::State::Running);
    EXPECT_EQ(answer(x, x.stop()), -1);
    EXPECT_EQ(answer(x, x.gotoabs(1, 1)), -1);
    EXPECT_EQ(answer(other, other.run(1)), -1);
    x.news();
    EXPECT_EQ(answer(other, other.run(0)), 0);
    // The clock has not advanced, so this step was taken by the stop itself.
    EXPECT_THAT(x.news(), ElementsAre("at 5", "standing")); // at least one step

    moveTo(x, -228);
    answer(x, x.run(0.5));
    answer(x, x.run(-1));
    x.news();
    clock.advance(1s);
    // The second command reversed the run. From -228 the steps lead to -233 and then to -238,
    // which is cut to the limit; a run ends without "done".
    EXPECT_THAT(x.news(), ElementsAre("at -233", "at -235", "standing"));
}

TEST_F(LiveViewConvTest, AlongTheWebAMoveTakesTheShorterWayAndARunNeverEnds) {
    // 1450 is two turns of 600 beyond 250, so the axis ends at 250.
    moveTo(y, 250 + 1200);
    y.gotoabs(-250, 1);
    y.news();
    clock.advance(1s);
    EXPECT_THAT(y.news(), ElementsAre("at 280", "at -290", "at -260", "at -250", "standing", "done"));
    y.gotoabs(295, 1);
    y.news();
    clock.advance(1s);
    // From -280 the next step gives -310, which comes in at 290. That is past the target in this
    // direction, so the axis stops at 295.
    EXPECT_THAT(y.news(), ElementsAre("at -280", "at 295", "standing", "done"));

    answer(y, y.run(1));
    clock.advance(410ms);
    // 41 steps of 30 are 1230, two turns and 30 more: 295 becomes 325, which maps to -275.
    EXPECT_EQ(y.getPosition(), -275);
    EXPECT_EQ(y.getMove(), true);
}

TEST_F(LiveViewConvTest, TheZoomPortSpeaksOfMagnifications) {
    moveTo(z, 4);
    EXPECT_EQ(describe(views.lastViews), "1 -80:-60:80:60 640:480");
    answer(z, z.gotorel(4, 1)); // widens by 640 / 4
    clock.advance(1s);
    // The width went from 160 to 320 mm, so the magnification halved although the distance was
    // positive.
    EXPECT_EQ(z.getPosition(), 2);
    // A positive run widens the view until it meets the 800 mm limit.
    answer(z, z.run(1));
    clock.advance(1s);
    EXPECT_EQ(z.getPosition(), 0.8);

    // These factors give closest widths such as 80 / 1.1 mm, where converting there and back may
    // round past the end. The highest magnification the port reports must still be accepted as a
    // target.
    for (double factor = 1.1; factor < 3; factor += 0.1) {
        rig.commit(conv, {{"ZoomFactor", factor}});
        EXPECT_EQ(answer(z, z.gotoabs(z.getPosRange()->second, 1)), 0) << factor;
    }
}

} // namespace
} // namespace zel::ccm::liveviewconv
