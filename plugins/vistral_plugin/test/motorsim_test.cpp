/*
 * Tests the simulated motor and two classes that use one: a factor derived from a zoom position
 * and a holder that keeps a motor at a set point. Time is a manual clock, so a motor moves only
 * when a test advances it, and positions can be compared step by step. Clients write their
 * callbacks into a log that may be shared, which shows who was told what and how often. Some tests
 * build a host of their own instead of configuring the fixture's, because they need several
 * configurations in turn.
 */
#include "platform/vorn/interfaces/ianain.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/testing/ports.hpp"

#include <gmock/gmock.h>

namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;
using vorn::Mstr;

/// A client of a motor that logs its callbacks.
struct MotorClient {
    explicit MotorClient(Mstr& log, const char* address = "motor") : log(log) { test::connect(port, address); }

    // A reference, so several clients can write to one log and the log must outlive them.
    Mstr& log;
    imotor::Client port{{.cbDone = [this] { log.push_back("Done"); }, .cbFault = [this] { log.push_back("Fault"); }}};

    int answer(int sent) { return test::answer(port, sent); }
    // A position that cannot be read becomes -1, which none of the expected positions equals.
    double position() const { return port.getPosition().value_or(-1); }
};

struct Motorsim : testing::Test {
    // The settings are added behind the section header, so they are keys of the motor object, one
    // per line.
    void configure(const std::string& settings) {
        host.configure("modules = ['vistral_plugin']\n[motorsim.motor]\nMotCtrl = 'motor'\n" + settings);
    }

    /// The positions after each of `steps` steps of 100 ms.
    std::vector<double> steps(const MotorClient& client, int steps) {
        std::vector<double> positions;
        for (int step = 0; step < steps; ++step) {
            clock.advance(100ms);
            positions.push_back(client.position());
        }
        return positions;
    }

    vorn::ManualClock clock;
    test::Host host;
    Mstr log;
};

TEST_F(Motorsim, AGotoStepsTowardItsTargetAndEndsWithDone) {
    configure("NoLimit = false");
    MotorClient client{log};
    ASSERT_EQ(client.answer(client.port.gotoabs(30, 1)), 0);
    EXPECT_EQ(client.port.getState(), imotor::State::Positioning);
    // Full speed covers 10 in 100 ms. The fourth step shows that the motor stays at its target.
    EXPECT_THAT(steps(client, 4), ElementsAre(10, 20, 30, 30));
    EXPECT_THAT(log, ElementsAre("Done"));
    EXPECT_EQ(client.port.getMove(), false);

    // At a hundredth of the speed a step is 0.1 long, still every 100 ms.
    ASSERT_EQ(client.answer(client.port.gotorel(1, 0.01)), 0);
    const auto slow = steps(client, 2);
    EXPECT_DOUBLE_EQ(slow[0], 30.1);
    EXPECT_DOUBLE_EQ(slow[1], 30.2);
}

TEST_F(Motorsim, TheStepTimeFollowsTheRangeAndTheMaximumSpeed) {
    configure("NoLimit = false\nMaxPos = 100000\nMaxSpeed = 10");
    MotorClient client{log};
    ASSERT_EQ(client.answer(client.port.gotoabs(1000, 1)), 0);
    // At a maximum speed of 10 per second a step of 100, a thousandth of the range, takes 10 s.
    // Nothing moves until the full time has passed.
    clock.advance(9900ms);
    EXPECT_EQ(client.position(), 0);
    clock.advance(100ms);
    EXPECT_EQ(client.position(), 100);
}

TEST_F(Motorsim, AnEndlessAxisTakesTheShorterWayAcrossItsEnds) {
    struct Case {
        double start, target, speed;
        std::vector<double> positions;
    };
    // From 10 to 90 the direct way is 80 long and the way across the end only 20, so the motor
    // goes down to 0 and appears next at 90. A target of 250 on a range of 100 is mapped to 50.
    for (const auto& [start, target, speed, positions] : {
             Case{10, 90, 1, {0, 90}}, Case{90, 10, 1, {0, 10}}, // reaching the upper end is the crossing
             Case{90, 10, -1, {0, 10}},                          // the target, not the sign, chooses the way
             Case{20, 250, 1, {30, 40, 50}},                     // mapped into the range
         }) {
        test::Host endless{"modules = ['vistral_plugin']\n[motorsim.motor]\nMotCtrl = 'motor'\nStartPos = " +
                           std::to_string(start)};
        Mstr calls;
        MotorClient client{calls};
        ASSERT_EQ(client.answer(client.port.gotoabs(target, speed)), 0) << start << " " << target;
        std::vector<double> seen;
        // One step more than the listed positions is allowed, and the loop ends as soon as a
        // callback arrives, so a motor that never finishes fails the check instead of hanging.
        for (std::size_t step = 0; step < positions.size() + 1 && calls.empty(); ++step) {
            clock.advance(100ms);
            seen.push_back(client.position());
        }
        // Removes neighbouring repeats only, so a step in which the position stands still is not
        // counted as another position.
        seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
        EXPECT_EQ(seen, positions) << start << " to " << target << " at " << speed;
        EXPECT_THAT(calls, ElementsAre("Done")) << start << " " << target;
    }
}

TEST_F(Motorsim, RefusedRequestsMoveNothing) {
    configure("NoLimit = false\nStartPos = 50");
    MotorClient client{log}, other{log};
    // From 50 on a range of 0 to 100: 110 is too high, -1 too low, and a speed must be neither 0
    // nor above 1.
    for (const auto& [distance, speed] : {std::pair{60.0, 1.0}, {-51.0, 1.0}, {10.0, 0.0}, {10.0, 1.5}})
        EXPECT_EQ(client.answer(client.port.gotorel(distance, speed)), -1) << distance << " " << speed;
    EXPECT_EQ(client.position(), 50);

    ASSERT_EQ(client.answer(client.port.gotoabs(80, 1)), 0);
    EXPECT_EQ(other.answer(other.port.gotoabs(60, 1)), -1);   // not its move
    EXPECT_EQ(client.answer(client.port.run(0.5)), -1);       // no run during a goto
    ASSERT_EQ(client.answer(client.port.gotorel(-20, 1)), 0); // from the target: to 60
    // The new target of 60 is 80 - 20, not 50 - 20, and it is one step away from 50. The replaced
    // goto reports nothing, so there is a single Done.
    EXPECT_THAT(steps(client, 2), ElementsAre(60, 60));
    EXPECT_THAT(log, ElementsAre("Done"));
}

TEST_F(Motorsim, NoMotionWithoutASpeedOrARange) {
    for (const char* settings : {"MaxSpeed = 0", "MinPos = 10\nMaxPos = 10\nStartPos = 10"}) {
        test::Host still{std::string("modules = ['vistral_plugin']\n[motorsim.motor]\nMotCtrl = 'motor'\n") + settings};
        Mstr calls;
        MotorClient client{calls};
        EXPECT_EQ(client.answer(client.port.gotorel(5, 1)), -1) << settings;
        EXPECT_EQ(client.answer(client.port.run(1)), -1) << settings;
        // The refusals leave the motor idle, not faulted.
        EXPECT_EQ(still.state("motor"), "stIdle");
    }
}

TEST_F(Motorsim, AGotoToWhereItStandsIsDoneAtOnce) {
    configure("StartPos = 40");
    MotorClient client{log};
    // Speed 0 is accepted here, although it is refused for a real distance: standing at the target
    // already settles the request. The clock does not have to advance.
    EXPECT_EQ(client.answer(client.port.gotoabs(40, 0)), 0);
    EXPECT_THAT(log, ElementsAre("Done"));
    EXPECT_EQ(host.state("motor"), "stIdle");
}

TEST_F(Motorsim, ARunEndsAtTheRangeEndOrAtSpeedZeroAndCannotBeStopped) {
    configure("NoLimit = false\nStartPos = 80");
    MotorClient client{log};
    ASSERT_EQ(client.answer(client.port.run(1)), 0);
    EXPECT_EQ(client.port.getState(), imotor::State::Running);
    EXPECT_EQ(client.answer(client.port.stop()), -1);
    // A run that reaches the range end stops there and becomes idle without a callback; Done
    // belongs to a goto.
    EXPECT_THAT(steps(client, 3), ElementsAre(90, 100, 100));
    EXPECT_EQ(host.state("motor"), "stIdle");
    EXPECT_THAT(log, IsEmpty());

    // For a run the sign of the speed gives the direction, here from 100 down to 90.
    ASSERT_EQ(client.answer(client.port.run(-1)), 0);
    clock.advance(100ms);
    EXPECT_EQ(client.answer(client.port.run(0)), 0);
    EXPECT_EQ(host.state("motor"), "stIdle");
    EXPECT_EQ(client.position(), 90);
}

TEST_F(Motorsim, AStopOrADetachEndsAGoto) {
    configure("NoLimit = false");
    {
        MotorClient owner{log}, other{log};
        ASSERT_EQ(owner.answer(owner.port.gotoabs(100, 1)), 0);
        clock.advance(100ms);
        // Any client may stop a goto, while a new goto from another client is refused.
        EXPECT_EQ(other.answer(other.port.stop()), 0);
        EXPECT_THAT(log, ElementsAre("Fault")); // to the owner, whose move was taken over
        EXPECT_EQ(owner.position(), 10);

        ASSERT_EQ(owner.answer(owner.port.gotoabs(100, 1)), 0);
    }
    // The owner has left with its goto under way; the detach must be handled before the state is
    // read.
    test::settle();
    EXPECT_EQ(host.state("motor"), "stIdle"); // its owner has gone
}

TEST_F(Motorsim, ARefusedConfigurationChangesNothing) {
    configure("NoLimit = false");
    // A MinPos of 200 lies above the maximum of 100, and a StartPos of 101 lies just outside the
    // range. An accepted StartPos moves the motor there.
    for (const auto& settings : {test::Host::Settings{{"MinPos", 200.0}}, {{"StartPos", 101.0}}})
        EXPECT_FALSE(host.update("motor", settings));
    EXPECT_TRUE(host.update("motor", {{"StartPos", 20.0}}));
    MotorClient client{log};
    EXPECT_EQ(client.position(), 20);
}

TEST(Zoomposconv, TheFactorIsTheSmallestZoomOverTheCurrentOneNeverAboveOne) {
    vorn::ManualClock clock;
    test::Host host{R"(modules = ['vistral_plugin']
        [motorsim.zoom]
        MotCtrl = 'zoom'
        MinPos = 10
        MaxPos = 100
        StartPos = 10
        NoLimit = false
        [zoomposconv.factor]
        scpMotor = 'zoom'
        spFactor = 'factor')"};
    Mstr log;
    ianain::Client factor{{.cbValue = [&](double value) { log.push_back(std::to_string(value)); }}};
    test::connect(factor, "factor");
    EXPECT_EQ(factor.getValue(), 1.0);
    MotorClient zoom{log, "zoom"};
    ASSERT_EQ(zoom.answer(zoom.port.gotoabs(40, 1)), 0);
    clock.advance(1000ms);
    // 10 / 40 is 0.25. The log also receives Done and possibly values on the way, hence Contains;
    // std::to_string writes six decimals. A Percentage of 50 then halves the result to 0.125.
    EXPECT_EQ(factor.getValue(), 0.25);
    EXPECT_THAT(log, testing::Contains("0.250000"));
    ASSERT_TRUE(host.update("factor", {{"Percentage", std::int16_t(50)}}));
    EXPECT_EQ(factor.getValue(), 0.125);
}

// MinPos is not set, so the range begins at 0. A smallest zoom of 0 gives no usable quotient, and
// the object reports a fault.
TEST(Zoomposconv, AZoomRangeFromZeroKeepsTheFactorClosed) {
    test::Host host{R"(modules = ['vistral_plugin']
        [motorsim.zoom]
        MotCtrl = 'zoom'
        [zoomposconv.factor]
        scpMotor = 'zoom'
        spFactor = 'factor')"};
    EXPECT_EQ(host.state("factor"), "stFault");
}

} // namespace

namespace {

TEST(Motset, ItHoldsTheMotorAtItsSetPointAndFollowsANewOne) {
    vorn::ManualClock clock;
    test::Host host{R"(modules = ['vistral_plugin']
        [motorsim.iris]
        MotCtrl = 'iris'
        NoLimit = false
        [motset.hold]
        scpMotor = 'iris'
        DefVal = 40)"};
    Mstr log;
    MotorClient iris{log, "iris"};
    clock.advance(1000ms);
    EXPECT_EQ(iris.position(), 40);
    EXPECT_EQ(host.state("hold"), "stIdle");

    ASSERT_TRUE(host.update("hold", {{"DefVal", 70.0}}));
    clock.advance(1000ms);
    EXPECT_EQ(iris.position(), 70);

    // The update is accepted, but the motor cannot go to 170, which shows in the state. A later
    // set point within the range brings the object back to work.
    ASSERT_TRUE(host.update("hold", {{"DefVal", 170.0}})); // beyond the motor's range
    EXPECT_EQ(host.state("hold"), "stMotFail");
    ASSERT_TRUE(host.update("hold", {{"DefVal", 100.0}})); // a range end fits
    clock.advance(1000ms);
    EXPECT_EQ(iris.position(), 100);
}

} // namespace
