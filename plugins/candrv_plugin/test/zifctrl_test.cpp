/*
 * Runs the axis class against a simulated controller whose arrival the test decides. A control
 * sent by the class lands in `controls`, the controller answers with a status, and the class
 * derives its state and the client's events from that status. After a goto the axis therefore
 * stays in motion until `arrive` sends the final status. Most tests start the axis, wait for
 * stStopped and then make requests as one or two clients.
 */
#include "plugins/candrv_plugin/test/drive_fixture.hpp"
#include "plugins/candrv_plugin/testing/controller_axis.hpp"

namespace {

using test::Bytes;

/// Axis 1 of a controller on node 10, referenced, with the limits -10 and 20. The controller answers a stop with
/// standstill and a goto with motion; the test reports the arrival.
class Zifctrl : public test::DriveTest {
protected:
    void startAxis(const Str& settings = "") {
        startOn(1, R"(
            [zifctrl.axis]
            CtrlPort = "motor"
            CANopen = "node10"
        )" + settings);
    }

    can::Frame status(uint8_t bits, double at) const { return axis.status(bits, at); }
    void arrive(double at) {
        // The wait after the frame gives the class time to take the status in before the test
        // looks at the result.
        nodes.send(axis.arrive(at));
        run(20ms);
    }

    test::ControllerAxis axis{ten, {.slot = 0}};
    // An alias of the list inside `axis`, so it must follow it and sees later controls too.
    std::vector<Bytes>& controls = axis.controls;
    test::MotorUser user{"motor"};
};

TEST_F(Zifctrl, ReadsItsLimitsGoesToThePresetAndThenOpens) {
    startAxis("DefPreset = true\nDefVal = 5.0\n");
    ASSERT_TRUE(runTo("axis", "stPrWaitGoto", 5s));
    run(20ms);
    EXPECT_EQ(reads(), (std::vector<test::ObjectAddress>{{0x2112, 0}, {0x2113, 0}}));
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls[0][0], 0x11) << "a stop first";
    // Bytes 2 to 5 hold the target, low byte first: 0x0000C350 is 50000, so 5.0 is sent at 10000
    // counts per unit.
    EXPECT_EQ(controls[1], (Bytes{0x05, 0x05, 0x50, 0xC3, 0x00, 0x00, 0x00, 0x00}));
    // The port stays closed until the preset is reached.
    EXPECT_EQ(user.opens, 0);
    arrive(5);
    ASSERT_TRUE(runTo("axis", "stStopped", 1s));
    EXPECT_EQ(user.opens, 1);
    const auto range = user.port.getPosRange();
    ASSERT_TRUE(range);
    EXPECT_EQ(range->first, -10.0);
    EXPECT_EQ(range->second, 20.0);
}

TEST_F(Zifctrl, AGotoSendsItsTargetAndEndsAtTheTarget) {
    startAxis();
    ASSERT_TRUE(runTo("axis", "stStopped", 5s));
    EXPECT_EQ(ask(user, [&] { return user.port.gotoabs(12.5, 0.5); }), 0) << "answered at once";
    run(20ms);
    // 12.5 * 10000 = 125000 = 0x0001E848, sent as 48 E8 01 00.
    EXPECT_EQ(controls.back(), (Bytes{0x05, 0x02, 0x48, 0xE8, 0x01, 0x00, 0x00, 0x00}));
    EXPECT_EQ(host->state("axis"), "stMovingGoto");
    test::MotorUser other{"motor"};
    EXPECT_EQ(ask(other, [&] { return other.port.gotoabs(1, 0.5); }), -1) << "another client's goto runs";
    // Reports 25, above the upper limit of 20; the client sees 20.
    nodes.send(status(0x11, 25));
    run(20ms);
    EXPECT_DOUBLE_EQ(*user.port.getPosition(), 20.0) << "held within the limits";
    arrive(12.5);
    EXPECT_EQ(user.count("done"), 1);
    EXPECT_EQ(ask(user, [&] { return user.port.gotoabs(20.5, 0.5); }), -1) << "beyond the limit";
}

TEST_F(Zifctrl, AGotoReachedAtItsFirstStatusIsDoneAndFreesTheAxis) {
    startAxis();
    ASSERT_TRUE(runTo("axis", "stStopped", 5s));
    // Replaces the controller's own answer, which would report motion first. The new one reports
    // the arrival at once and must record the control itself. The distance of 0.0001 is a single
    // count.
    ten.onReceivePdo = [this](int, const Bytes& data) {
        controls.push_back(data);
        return test::CanopenDevice::Frames{status(0x21, axis.position)};
    };
    EXPECT_EQ(ask(user, [&] { return user.port.gotorel(0.0001, 1); }), 0);
    ASSERT_TRUE(runTo("axis", "stStopped", 1s));
    EXPECT_EQ(user.count("done"), 1);
    test::MotorUser other{"motor"};
    EXPECT_EQ(ask(other, [&] { return other.port.gotoabs(1, 0.5); }), 0) << "the next client is served";
}

TEST_F(Zifctrl, ARunEndingByItselfFreesTheAxisAndAStopAtStandstillIsAnswered) {
    startAxis();
    ASSERT_TRUE(runTo("axis", "stStopped", 5s));
    EXPECT_EQ(ask(user, [&] { return user.port.run(0.0005); }), 0);
    run(20ms);
    // The one entry is the stop that the class sends while it starts.
    EXPECT_EQ(controls.size(), 1u) << "a speed near zero sends nothing while stopped";
    EXPECT_EQ(ask(user, [&] { return user.port.run(1); }), 0);
    run(20ms);
    EXPECT_EQ(controls.back()[0], 0x03);
    EXPECT_EQ(host->state("axis"), "stMovingRun");
    // This status ends the run without a stop from the client, so the request must be released
    // here for the other client to be served below.
    nodes.send(status(0x41, 20)); // at the upper end
    ASSERT_TRUE(runTo("axis", "stStopped", 1s));
    EXPECT_EQ(ask(user, [&] { return user.port.stop(); }), 0);
    test::MotorUser other{"motor"};
    EXPECT_EQ(ask(other, [&] { return other.port.run(-1); }), 0) << "the run left no request behind";
}

} // namespace
