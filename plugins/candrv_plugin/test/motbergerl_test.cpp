/*
 * Runs the `motbergerl` class against a simulated positioning axis and compares the frames it
 * sends, its state names and what the clients of its two ports are told. A test starts the drive
 * with its settings and, unless it is about start-up or homing itself, calibrates it, since the
 * motor port stays closed until then. Requests go in through `cal` and `user` and come out as
 * 8-byte control frames in `axis.controls`; status frames sent through `nodes` bring the answers
 * and callbacks. Axis position and frame count carry over from step to step, so the order within a
 * test matters.
 */
#include "plugins/candrv_plugin/test/drive_fixture.hpp"

namespace {

using test::Bytes;
using test::ObjectAddress;

/// A `motbergerl` on node 10: the drive serves "motor" and "cal".
class Motbergerl : public test::DriveTest {
protected:
    // The settings are appended to the `motbergerl.drive` section, so they must be plain `Key =
    // value` lines; a new section header would put the lines after it elsewhere.
    void startDrive(const Str& settings) {
        startOn(4, R"(
            [motbergerl.drive]
            CANopen = "node10"
            CtrlPort = "motor"
            CalPort = "cal"
        )" + settings);
    }

    /// The traverse of the web video: 15 internal units per motor revolution, 0 to 100, homing on a switch.
    void startTraverse(const Str& more = "") {
        // 3 / 2 x 10 gives the 15 units per revolution. The tests' numbers fit 20000 increments
        // per revolution, so 1 unit is 20000 / 15 increments and 7.5 units are 10000.
        startDrive("GearNum = 3\nGearDenom = 2\nFeedConst = 10\nInMode = 2\nPosRng = 100\n" + more);
    }

    /// Starts the traverse and calibrates it; the motor port is open.
    void calibrated(const Str& more = "") {
        // An ASSERT that fails in here leaves this helper and not the calling test, which then
        // runs on with an uncalibrated axis; look at the first failure reported.
        startTraverse(more);
        ASSERT_TRUE(runTo("drive", "stNotCalibrated"));
        ASSERT_EQ(ask(cal, [&] { return cal.port.start(); }), 0);
        ASSERT_TRUE(runTo("drive", "stStopped", 2s));
    }

    // Gives a copy, so a frame kept by a test stays as it was when later frames arrive. Before the
    // first frame it is empty, and toggleOf needs at least two bytes.
    Bytes lastControl() const { return axis.controls.empty() ? Bytes{} : axis.controls.back(); }
    // The top bit of byte 1 is the toggle that the drive echoes in its status. The tests mask it
    // out or take it over from the frame itself, so they don't depend on how many commands went
    // before.
    static uint8_t toggleOf(const Bytes& control) { return control[1] & 0x80; }

    // The slot counts from 0: slot 3 belongs to the PDO 4 given to startOn and to the object
    // 0x1803 among the writes.
    test::PositioningAxis axis{ten, {.slot = 3}};
    // Both clients exist before a test starts the drive, so their counts and state lists include
    // the first opening and the first calibration.
    test::CalibrationUser cal{"cal"};
    test::MotorUser user{"motor"};
};

TEST_F(Motbergerl, ConfiguresTheDriveReadsItsIdentityAndWaitsForACalibration) {
    startTraverse();
    ASSERT_TRUE(runTo("drive", "stNotCalibrated"));

    const auto written = writes();
    ASSERT_EQ(written.size(), 20u);
    // Looks a write up by its address, so the order of the configuration matters only where
    // front() is tested. A missing write gives a marker that equals none of the expected values
    // and so fails the comparison.
    const auto value = [&](ObjectAddress address) {
        for (const auto& [at, number] : written)
            if (at == address)
                return number;
        return 0xDEADBEEFu;
    };
    EXPECT_EQ(written.front().first, (ObjectAddress{0x1803, 3}));
    EXPECT_EQ(value({0x301C, 21}), 20000u) << "quick-stop ramp: 5000 / 15 x 60";
    EXPECT_EQ(value({0x301D, 23}), 3000u) << "4000 rpm is limited to 3000";
    EXPECT_EQ(value({0x301D, 26}), 2500u);
    EXPECT_EQ(value({0x3028, 7}), 1u) << "a home offset of 0 is written as 1";
    EXPECT_EQ(value({0x301C, 13}), 3u);
    EXPECT_EQ(value({0x301C, 14}), 0u);
    EXPECT_EQ(value({0x3022, 1}), 1u);
    EXPECT_EQ(value({0x3022, 2}), 2u);
    EXPECT_EQ(reads().size(), 15u);
    EXPECT_EQ(reads().back(), (ObjectAddress{0x301C, 18}));
    EXPECT_TRUE(host->traced("Device = \"POSIDRIV\""));

    ASSERT_GE(axis.controls.size(), 2u);
    EXPECT_EQ(axis.controls[0], (Bytes{0, 0, 0, 0, 0, 0, 0, 0})) << "command 0 ends the initialisation";
    EXPECT_EQ(axis.controls[1][0], 2) << "then the drive is switched on";
    EXPECT_EQ(cal.port.getState(), icalibrate::State::Fault) << "1: not calibrated";
    EXPECT_EQ(user.opens, 0) << "the motor port opens only when calibrated";
}

TEST_F(Motbergerl, ACalibrationRunsTheHomingAndThenOpensTheMotor) {
    startTraverse();
    ASSERT_TRUE(runTo("drive", "stNotCalibrated"));
    // The initialisation has already sent frames, so the frames of the homing are counted from
    // here.
    const std::size_t before = axis.controls.size();
    EXPECT_EQ(ask(cal, [&] { return cal.port.start(); }), 0);
    run(20ms);
    ASSERT_EQ(axis.controls.size(), before + 1);
    // The mask 0x1F removes the toggle and the two bits below it and leaves the command: 0x12
    // starts the homing, 0x13 stops, 0x03 goes to a position.
    EXPECT_EQ(lastControl()[1] & 0x1F, 0x12);
    EXPECT_EQ(lastControl()[2], 2) << "homing method 2: negative direction, InMode 2";
    EXPECT_EQ(cal.states, (std::vector<int16_t>{2}));
    EXPECT_EQ(user.opens, 0);

    ASSERT_TRUE(runTo("drive", "stStopped", 1s));
    EXPECT_EQ(cal.states, (std::vector<int16_t>{2, 0}));
    EXPECT_EQ(user.opens, 1);
    ASSERT_EQ(axis.controls.size(), before + 2) << "one stop after the calibration";
    // The toggle is copied from the frame under test, so this compares the other bits and the zero
    // speed and position, but not the toggle.
    EXPECT_EQ(lastControl(), (Bytes{0x02, static_cast<uint8_t>(toggleOf(lastControl()) | 0x13), 0, 0, 0, 0, 0, 0}));
}

TEST_F(Motbergerl, AGotoSendsTheSetPointIsAnsweredAtTheToggleAndEndsAtTheTarget) {
    calibrated();
    axis.stuck = true; // takes the set-point but does not move, so that the answer comes before the end
    // Called without ask, so that the frame can be examined first and the answer afterwards.
    user.port.gotoabs(7.5, 0.5);
    test::settle();
    run(10ms);
    const Bytes sent = lastControl();
    const uint8_t t = toggleOf(sent);
    // Little-endian fields: 0xDC 0x05 is 1500, half of the 3000 rpm limit, and 0x10 0x27 is 10000
    // increments, which is 7.5 / 15 x 20000.
    EXPECT_EQ(sent, (Bytes{0x02, static_cast<uint8_t>(t | 0x03), 0xDC, 0x05, 0x10, 0x27, 0x00, 0x00}));
    run(20ms);
    EXPECT_EQ(user.answer, 0) << "answered when the status echoes the toggle";
    EXPECT_TRUE(user.events.empty());

    // The drive reaches its target: status bits 13 and 14.
    axis.stuck = false;
    // The stuck axis did not move, so its position is set by hand to the 10000 increments of the
    // set-point and the status is sent from here.
    axis.position = 10000;
    axis.reached = true;
    nodes.send(axis.status());
    run(20ms);
    EXPECT_EQ(user.count("done"), 1);
    EXPECT_EQ(user.count("fault"), 0);
    EXPECT_DOUBLE_EQ(*user.port.getPosition(), 7.5);
    EXPECT_EQ(host->state("drive"), "stStopped");
}

TEST_F(Motbergerl, PositionsAreConvertedThroughGearAndFeed) {
    calibrated();
    // One motor revolution backwards is -15 units. The position is reported as it is, although it
    // lies below the range of 0 to 100.
    axis.position = -20000;
    nodes.send(axis.status());
    run(20ms);
    EXPECT_DOUBLE_EQ(*user.port.getPosition(), -15.0);
    EXPECT_EQ(ask(user, [&] { return user.port.gotoabs(101, 0.5); }), -1) << "beyond the range";
    EXPECT_EQ(ask(user, [&] { return user.port.gotorel(1, 0); }), -1) << "no speed";
    EXPECT_EQ(ask(user, [&] { return user.port.gotorel(1, 1.5); }), -1) << "too fast";
    const auto range = user.port.getPosRange();
    ASSERT_TRUE(range);
    EXPECT_EQ(range->first, 0.0);
    EXPECT_EQ(range->second, 100.0);
    EXPECT_EQ(user.port.getConstraints(), imotor::Constraints::Limited);
    EXPECT_FALSE(user.port.getState()) << "the state is not offered";
}

TEST_F(Motbergerl, AReversedFactorGivesTheRangeSmallerEndFirst) {
    // The factor mirrors the range 0 to 100 into 0 to -100; the ends are then exchanged so that
    // `first` stays the smaller one.
    calibrated("Factor = -1.0\n");
    const auto range = user.port.getPosRange();
    ASSERT_TRUE(range);
    EXPECT_EQ(range->first, -100.0);
    EXPECT_EQ(range->second, 0.0);
}

TEST_F(Motbergerl, AGotoOfAnotherClientTakesOverAndTheFirstIsToldItsMoveFailed) {
    calibrated();
    test::MotorUser other{"motor"};
    // The move to 50 must still be under way when the other client calls, hence the state check
    // before the second goto.
    EXPECT_EQ(ask(user, [&] { return user.port.gotoabs(50, 0.5); }), 0);
    ASSERT_EQ(host->state("drive"), "stMovingGoto");
    EXPECT_EQ(ask(other, [&] { return other.port.gotoabs(20, 0.5); }), 0);
    EXPECT_EQ(user.count("fault"), 1);
    ASSERT_TRUE(runTo("drive", "stStopped", 1s));
    EXPECT_EQ(other.count("done"), 1);
    EXPECT_EQ(other.count("fault"), 0);
    EXPECT_EQ(user.count("done"), 0);

    // The client's own goto replaced by its next one ends silently.
    EXPECT_EQ(ask(user, [&] { return user.port.gotorel(10, 0.5); }), 0);
    EXPECT_EQ(ask(user, [&] { return user.port.gotorel(10, 0.5); }), 0);
    ASSERT_TRUE(runTo("drive", "stStopped", 1s));
    // Still the one fault from the takeover above: the replaced goto added neither a fault nor a
    // done, and the one done belongs to its successor.
    EXPECT_EQ(user.count("fault"), 1);
    EXPECT_EQ(user.count("done"), 1);
}

TEST_F(Motbergerl, RunsGoToTheTravelEndAndStopOnASpeedNearZero) {
    calibrated();
    // Moves away from the lower end first; at 0 the run downward would be answered without a
    // frame, as the last part of this test shows.
    EXPECT_EQ(ask(user, [&] { return user.port.gotoabs(50, 1); }), 0);
    ASSERT_TRUE(runTo("drive", "stStopped", 1s));
    EXPECT_EQ(ask(user, [&] { return user.port.run(-0.5); }), 0);
    run(10ms);
    const Bytes toLowerEnd = lastControl();
    EXPECT_EQ(toLowerEnd[1] & 0x1F, 0x03);
    // The speed field holds the amount, 0.5 x 3000 = 1500; the direction is in the target, the
    // lower end at 0 increments.
    EXPECT_EQ(Bytes(toLowerEnd.begin() + 2, toLowerEnd.end()), (Bytes{0xDC, 0x05, 0, 0, 0, 0}))
        << "to the lower end, 0";
    EXPECT_EQ(ask(user, [&] { return user.port.gotorel(1, 0.5); }), -1) << "no goto during a run";
    // Drops the done of the first goto, so that the sum below counts what the run alone has
    // caused.
    user.events.clear();
    EXPECT_EQ(ask(user, [&] { return user.port.run(0.0005); }), 0);
    run(10ms);
    EXPECT_EQ(lastControl()[1] & 0x1F, 0x13) << "a speed near zero stops the run";
    ASSERT_TRUE(runTo("drive", "stStopped", 1s));
    EXPECT_EQ(user.count("done") + user.count("fault"), 0) << "runs end without cbDone";

    // At the lower end a run downward is answered at once and sends nothing.
    EXPECT_EQ(ask(user, [&] { return user.port.gotoabs(0, 1); }), 0);
    ASSERT_TRUE(runTo("drive", "stStopped", 1s));
    // Taken after the goto to 0 has ended. Neither the run against the end nor the stop at
    // standstill may add a frame to this count.
    const std::size_t sent = axis.controls.size();
    EXPECT_EQ(ask(user, [&] { return user.port.run(-1); }), 0);
    EXPECT_TRUE(host->traced(".... at trav end"));
    EXPECT_EQ(axis.controls.size(), sent);
    EXPECT_EQ(ask(user, [&] { return user.port.stop(); }), 0) << "a stop while stopped";
    EXPECT_EQ(axis.controls.size(), sent);
}

TEST_F(Motbergerl, AStatusReportsMoveThenPositionThenTheCalibrationLoss) {
    calibrated();
    user.events.clear();
    // Operation enabled and moving, reference valid, at 3000 increments.
    nodes.send(ten.pdo(3, {0x06, 0x00, 0x20, 0x00, 0xB8, 0x0B, 0x00, 0x00}));
    run(20ms);
    EXPECT_EQ(user.events, (std::vector<std::string>{"move", "position"}));
    // 0xB8 0x0B is 3000, and 3000 x 15 / 20000 = 2.25.
    EXPECT_DOUBLE_EQ(*user.port.getPosition(), 2.25);

    // The reference bit falls: the axis is not calibrated any more and the motor port closes.
    nodes.send(ten.pdo(3, {0x06, 0x40, 0x00, 0x00, 0xB8, 0x0B, 0x00, 0x00}));
    run(20ms);
    EXPECT_EQ(cal.port.getState(), icalibrate::State::Fault);
    EXPECT_EQ(user.closes, 1);
    EXPECT_EQ(host->state("drive"), "stNotCalibrated");
}

TEST_F(Motbergerl, ADriveFaultWaitsForACalibrationStartThenResetsAndHomesAgain) {
    calibrated();
    nodes.send(axis.fault(9));
    run(20ms);
    EXPECT_EQ(host->state("drive"), "stQuitFault");
    EXPECT_EQ(cal.port.getState(), icalibrate::State::Fault);
    // This one request has to carry the drive through the reset and switching on to the homing;
    // the states below are reached without asking again.
    EXPECT_EQ(ask(cal, [&] { return cal.port.start(); }), 0);
    ASSERT_TRUE(runTo("drive", "stWaitCalRun", 1s)) << "fault read, reset, switched on, homing without a second start";
    EXPECT_TRUE(host->traced("Fault Signal: 0x00000000"));
    ASSERT_TRUE(runTo("drive", "stStopped", 1s));
    EXPECT_EQ(cal.port.getState(), icalibrate::State::Calibrated);
}

TEST_F(Motbergerl, AMotorErrorEmergencyRestartsTheDeviceStateMachine) {
    calibrated();
    nodes.send(ten.emergency(0x0000, 1));
    run(20ms);
    EXPECT_EQ(host->state("drive"), "stStopped") << "only traced";
    // The error number is in the last two bytes, low byte first: 0x34, 0x12 gives 0x1234. Unlike
    // the code 0 above, this code closes the motor port.
    nodes.send(ten.emergency(0x1000, 0, {0, 0x34, 0x12}));
    run(20ms);
    EXPECT_TRUE(host->traced("Motor ERROR Nr.: 0x1234"));
    EXPECT_EQ(user.closes, 1);
    ASSERT_TRUE(runTo("drive", "stStopped", 1s)) << "the reference is still valid";
    // The port opens for the second time without a new homing, because the axis kept its
    // reference.
    EXPECT_EQ(user.opens, 2);
}

TEST_F(Motbergerl, ACalibrationStopQuickStopsAndSwitchesOnAgain) {
    startTraverse();
    ASSERT_TRUE(runTo("drive", "stNotCalibrated"));
    EXPECT_EQ(ask(cal, [&] { return cal.port.start(); }), 0);
    run(30ms);
    EXPECT_EQ(ask(cal, [&] { return cal.port.stop(); }), 0);
    // The stop is answered before its frame goes out, so this count, taken after the answer, is
    // the index of the quick stop.
    const std::size_t sent = axis.controls.size();
    run(20ms);
    ASSERT_GT(axis.controls.size(), sent);
    EXPECT_EQ(axis.controls[sent][0], 6) << "quick stop";
    ASSERT_TRUE(runTo("drive", "stNotCalibrated", 1s));
    EXPECT_EQ(cal.states.back(), 1);
}

TEST_F(Motbergerl, ChangingTheOffsetReopensTheMotorAndAConfigurationValueReconfigures) {
    calibrated();
    ASSERT_TRUE(host->update("drive", {{"Offset", int16_t(10)}}));
    run(50ms);
    EXPECT_EQ(user.closes, 1);
    EXPECT_EQ(user.opens, 2);
    EXPECT_EQ(writes().size(), 20u) << "no new configuration";
    // The homed axis stands at 0 and the offset is subtracted from the reading: 0 - 10 = -10.
    EXPECT_DOUBLE_EQ(*user.port.getPosition(), -10.0);

    ASSERT_TRUE(host->update("drive", {{"HldCurr", int16_t(30)}}));
    ASSERT_TRUE(runTo("drive", "stStopped", 5s));
    EXPECT_EQ(writes().size(), 40u);
    // The second configuration begins at index 20, so 26 is its seventh write.
    EXPECT_EQ(writes()[26].second, 30u) << "0x300E:1 holds the new current";
}

// These values are refused by an exception at creation, without a node or a drive. A contradiction
// between several settings, as in the next test, shows up later as the state `stFailure`.
TEST(MotbergerlSettings, RefusesAZeroFactorOrFeedAndASwitchlessHoming) {
    test::Host host;
    EXPECT_THROW(host.create("motbergerl", "a", {{"Factor", 0.0}}), std::exception);
    EXPECT_THROW(host.create("motbergerl", "b", {{"FeedConst", 0.0}}), std::exception);
}

TEST_F(Motbergerl, ASwitchlessAxisThatNeedsHomingFailsItsCheck) {
    startDrive("InMode = 0\nHomReq = true\n");
    ASSERT_TRUE(runTo("drive", "stFailure", 5s));
    EXPECT_TRUE(host->traced("Configuration ERROR: InMode, HomReq, PosRng"));
    // The check comes before the configuration, so a refused axis has received no object at all.
    EXPECT_TRUE(writes().empty());
}

TEST_F(Motbergerl, AnAxisWithoutSwitchesOrRangeIsCalibratedAtOnce) {
    startDrive("InMode = 0\nHomReq = false\n");
    ASSERT_TRUE(runTo("drive", "stStopped", 5s));
    EXPECT_EQ(cal.port.getState(), icalibrate::State::Calibrated);
    const auto range = user.port.getPosRange();
    ASSERT_TRUE(range);
    // Without a configured range the ends are the limits of a signed 16-bit number.
    EXPECT_EQ(range->first, -32768.0);
    EXPECT_EQ(range->second, 32767.0);
    EXPECT_EQ(ask(user, [&] { return user.port.run(1); }), 0);
    run(10ms);
    // With a range a run is a goto to its end, command 0x03; here there is no end to go to and the
    // drive gets a command of its own, 0x04.
    EXPECT_EQ(lastControl()[1] & 0x1F, 0x04) << "a run without range";
}

} // namespace
