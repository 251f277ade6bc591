/*
 * Runs the `motmm` class against a simulated motor module whose axes share one node and differ in
 * their PDO and objects. startAxis brings the second axis to a standstill with its motor port
 * open; controlOf then turns a request of `user` into the control frame it caused, which
 * positionOf and speedOf take apart. The axis is already referenced, so the tests need no homing,
 * except the one that sets up the first axis for it. One test answers the control frames itself,
 * to hold a goto between its states.
 */
#include "plugins/candrv_plugin/test/drive_fixture.hpp"

namespace {

using test::Bytes;
using test::ObjectAddress;

/// Axis 2 of a motor module on node 10, referenced: its status and control are PDO 2.
class Motmm : public test::DriveTest {
protected:
    // `Id = 2` must agree with the PDO 2 of startOn and with the zero-based slot 1 of `axis`.
    // Further settings are appended to the same section.
    void startAxis(const Str& settings = "") {
        startOn(2, R"(
            [motmm.axis]
            CANopen = "node10"
            CtrlPort = "motor"
            CalPort = "cal"
            Id = 2
        )" + settings);
        ASSERT_TRUE(runTo("axis", "stStopped"));
    }

    /// Sends the request, lets the module answer, and gives the control PDO it sent.
    Bytes controlOf(const std::function<int()>& request) {
        // The request has to be one that sends a frame: otherwise the result is the frame before
        // it. After startAxis there is at least the command 0 of the initialisation, so back() has
        // an element.
        EXPECT_EQ(ask(user, request), 0);
        run(10ms);
        return axis.controls.back();
    }

    // The bytes come low byte first. The highest is widened to unsigned before its shift, since it
    // may reach the sign bit; the final cast makes 0x38 0xFF 0xFF 0xFF into -200.
    static int32_t positionOf(const Bytes& control) {
        return static_cast<int32_t>(control[4] | control[5] << 8 | control[6] << 16 | uint32_t(control[7]) << 24);
    }
    static int speedOf(const Bytes& control) { return control[2] | control[3] << 8; }

    // The reference is there from the start, which together with no required homing lets startAxis
    // reach `stStopped` without a calibration.
    test::PositioningAxis axis{ten, {.slot = 1, .referenced = true}};
    test::CalibrationUser cal{"cal"};
    test::MotorUser user{"motor"};
};

TEST_F(Motmm, TheSecondAxisReadsTheModuleIdAndWritesItsOwnObjects) {
    startAxis();
    ASSERT_FALSE(reads().empty());
    EXPECT_EQ(reads().front(), (ObjectAddress{0x2000, 0})) << "the module id comes first";
    EXPECT_EQ(reads().size(), 3u) << "the id and two voltages";
    const auto written = writes();
    ASSERT_EQ(written.size(), 20u);
    EXPECT_EQ(written.front().first, (ObjectAddress{0x4102, 0}));
    EXPECT_EQ(written[18].first, (ObjectAddress{0x4445, 0}));
    // In CANopen 0x1801 describes the second transmit PDO and sub-index 5 is its event timer, here
    // 100 ms. The first axis ends its configuration with 0x1800 instead.
    EXPECT_EQ(written.back(), (std::pair{ObjectAddress{0x1801, 5}, 100u}));
    EXPECT_EQ(written[13], (std::pair{ObjectAddress{0x4440, 0}, 0x11u})) << "homing downward";
    EXPECT_EQ(written[14].second, 1500u) << "search speed in hundredths of a percent";
    EXPECT_TRUE(host->traced("Main Voltage = 24V"));
    EXPECT_EQ(axis.controls.front(), Bytes(8, 0)) << "command 0 on PDO 2";
    EXPECT_EQ(cal.port.getState(), icalibrate::State::Calibrated) << "no homing required";
    EXPECT_EQ(user.opens, 1);
}

TEST_F(Motmm, SpeedsAreHundredthsOfAPercentAndPositionsIncrements) {
    // The target is 2.5 x 400 + 100 = 1100 increments, and the speed 0.5 x 10000 = 5000.
    startAxis("Factor = 400.0\nOffset = 100\n");
    const Bytes toTarget = controlOf([&] { return user.port.gotoabs(2.5, 0.5); });
    EXPECT_EQ(toTarget[1] & 0x1F, 0x03);
    EXPECT_EQ(positionOf(toTarget), 1100);
    EXPECT_EQ(speedOf(toTarget), 5000);
    ASSERT_TRUE(runTo("axis", "stStopped", 1s));
    EXPECT_EQ(user.count("done"), 1);
    EXPECT_DOUBLE_EQ(*user.port.getPosition(), 2.5);

    // A distance takes the factor but not the offset: -0.5 x 400 = -200. The command is 0x13
    // instead of the 0x03 of an absolute target.
    const Bytes back = controlOf([&] { return user.port.gotorel(-0.5, 0.25); });
    EXPECT_EQ(back[1] & 0x1F, 0x13);
    EXPECT_EQ(positionOf(back), -200);
    EXPECT_EQ(speedOf(back), 2500) << "the direction's sign is not sent";
    ASSERT_TRUE(runTo("axis", "stStopped", 1s));

    // A run on an axis without range goes toward the end of the increments.
    const Bytes running = controlOf([&] { return user.port.run(1); });
    // The wider mask 0x3F keeps the bit 0x20, which the run sets on top of the goto command 0x03.
    EXPECT_EQ(running[1] & 0x3F, 0x23);
    // 2^30 - 1, the end of the increments in the positive direction.
    EXPECT_EQ(positionOf(running), 1073741823);
    EXPECT_EQ(speedOf(running), 10000);
    const Bytes stopped = controlOf([&] { return user.port.run(0); });
    EXPECT_EQ(stopped[1] & 0x1F, 0x13) << "a zero speed stops the run";
}

TEST_F(Motmm, AGotoWaitsOnEveryStatusUntilItsToggleErrorOrTarget) {
    startAxis();
    // The module answers with its old status: no new toggle, no target, no error.
    const Bytes old = {0x06, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00};
    Bytes control;
    // Keeps the control frame for its toggle and replies with the unchanged status, so the goto
    // has been answered but is still waiting for its toggle.
    ten.onReceivePdo = [&](int, const Bytes& data) {
        control = data;
        return test::CanopenDevice::Frames{ten.pdo(1, old)};
    };
    EXPECT_EQ(ask(user, [&] { return user.port.gotorel(100, 1); }), 0) << "answered on the first status";
    run(20ms);
    EXPECT_EQ(host->state("axis"), "stGotoRelToggle2");
    nodes.send(ten.pdo(1, old));
    run(20ms);
    EXPECT_EQ(host->state("axis"), "stGotoRelToggle2") << "every further status is tested the same way";
    // Keeps the bit 0x20 of the old status and adds the toggle of the control just sent; with the
    // toggle set this gives 0xA0.
    const auto echoed = static_cast<uint8_t>(0x20 | (control[1] & 0x80));
    nodes.send(ten.pdo(1, {0x06, 0x00, echoed, 0x00, 0x00, 0x00, 0x00, 0x00}));
    run(20ms);
    EXPECT_EQ(host->state("axis"), "stMovingGoto");
    // The error bit ends the goto with cbFault.
    nodes.send(ten.pdo(1, {0x06, 0x80, echoed, 0x00, 0x00, 0x00, 0x00, 0x00}));
    run(20ms);
    EXPECT_EQ(user.count("fault"), 1);
    EXPECT_EQ(user.count("done"), 0);
    EXPECT_EQ(host->state("axis"), "stStopped");
}

TEST_F(Motmm, AnEmergencyOfAnErrorClassSwitchesOnAgain) {
    startAxis();
    // Start of the frames caused by the emergencies. The first code must leave it unchanged; after
    // the second the frame at this index switches the drive on.
    const std::size_t sent = axis.controls.size();
    nodes.send(ten.emergency(0x0050));
    run(30ms);
    EXPECT_EQ(axis.controls.size(), sent) << "only traced";
    EXPECT_EQ(user.closes, 0);
    nodes.send(ten.emergency(0x2310));
    run(30ms);
    EXPECT_EQ(user.closes, 1);
    ASSERT_TRUE(runTo("axis", "stStopped", 1s));
    ASSERT_GT(axis.controls.size(), sent);
    EXPECT_EQ(axis.controls[sent][0], 2) << "switched on again";
    EXPECT_EQ(user.opens, 2);
}

TEST_F(Motmm, ACalibrationHomesAtOnceWhenHomingIsRequired) {
    // A second simulated axis on the same node, in slot 0. The settings below have no `Id`, and
    // the class then works on PDO 1.
    test::PositioningAxis first{ten, {.slot = 0}};
    startOn(1, R"(
        [motmm.axis]
        CANopen = "node10"
        CtrlPort = "motor"
        CalPort = "cal"
        HomReq = true
    )");
    ASSERT_TRUE(runTo("axis", "stNotCalibrated"));
    EXPECT_EQ(writes().back().first, (ObjectAddress{0x1800, 5}));
    EXPECT_EQ(ask(cal, [&] { return cal.port.start(); }), 0);
    ASSERT_TRUE(runTo("axis", "stStopped", 1s));
    EXPECT_EQ(cal.states, (std::vector<int16_t>{2, 0}));
    // The last frame is still the homing start 0x12, so reaching `stStopped` sent nothing more.
    const Bytes homing = first.controls.back();
    EXPECT_EQ(homing[1] & 0x1F, 0x12) << "no stop follows the calibration";
    EXPECT_EQ(Bytes(homing.begin() + 2, homing.end()), Bytes(6, 0)) << "the module has its homing mode";
}

TEST_F(Motmm, AChangedFactorIsAnnouncedAndOtherValuesReconfigure) {
    startAxis();
    user.events.clear();
    ASSERT_TRUE(host->update("axis", {{"Factor", 2.0}}));
    test::settle();
    // A new factor changes the reported position but nothing in the module: one callback and no
    // change of state.
    EXPECT_EQ(user.events, (std::vector<std::string>{"position"}));
    EXPECT_EQ(host->state("axis"), "stStopped");
    ASSERT_TRUE(host->update("axis", {{"Steps", int16_t(200)}}));
    ASSERT_TRUE(runTo("axis", "stStopped", 5s));
    EXPECT_EQ(writes().size(), 40u);
    // The first 20 writes belong to the start, so index 23 is the fourth write of the second
    // configuration.
    EXPECT_EQ(writes()[23].second, 200u);
    EXPECT_THROW(host->create("motmm", "zero", {{"Factor", 0.0}}), std::exception);
}

} // namespace
