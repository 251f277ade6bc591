/*
 * Runs the `nanomot` class against a simulated drive with the CANopen drive profile: homing in
 * mode 6, positioning in mode 1. Frames to the drive are collected in `drive.received`, from where
 * controls() and setPoints() pick those of one slot: the control word with its mode, and the
 * target with its speed. calibrated() homes the axis and clears that list, so the tests after it
 * see their own frames from index 0. Requests and callbacks go through `cal` and `user`, and
 * `drive.moveTime` decides whether a move is still running when the next request comes.
 */
#include "plugins/candrv_plugin/test/drive_fixture.hpp"
#include "plugins/candrv_plugin/testing/profile_drive.hpp"

namespace {

using test::Bytes;
using test::ObjectAddress;

/// A `nanomot` on node 10 with 1000 increments per internal unit and the range 0 to 10: "motor" and "cal".
class Nanomot : public test::DriveTest {
protected:
    // The settings are appended to the `nanomot.drive` section. The range 0 to 10 is 0 to 10000
    // increments in the drive.
    void startDrive(const Str& settings = "") {
        startNode(10, "{TxByteNr = 8, RxByteNr = 8}, {TxByteNr = 0, RxByteNr = 8}", R"(
            [nanomot.drive]
            scpCANopen = "node10"
            spMotor = "motor"
            spCalib = "cal"
            IncPerRev = 1000
            PosRng = 10
        )" + settings);
    }

    /// Starts the drive and homes it; the motor port is open.
    void calibrated(const Str& settings = "") {
        startDrive(settings);
        ASSERT_TRUE(runTo("drive", "stCalIdle"));
        ASSERT_EQ(ask(cal, [&] { return cal.port.start(); }), 0);
        ASSERT_TRUE(runTo("drive", "stIdle", 2s));
        // Removes the frames of start-up and homing; without this the counts and indices in the
        // tests would include them.
        drive.received.clear();
    }

    /// The control words sent since the last clear, with their mode byte.
    std::vector<Bytes> controls() const {
        // Filters by slot and keeps the order of arrival, but the order between control words and
        // set-points is lost.
        std::vector<Bytes> found;
        for (const auto& [slot, data] : drive.received)
            if (slot == 0)
                found.push_back(data);
        return found;
    }
    std::vector<Bytes> setPoints() const {
        std::vector<Bytes> found;
        for (const auto& [slot, data] : drive.received)
            if (slot == 1)
                found.push_back(data);
        return found;
    }

    test::ProfileDrive drive{ten};
    test::CalibrationUser cal{"cal"};
    test::MotorUser user{"motor"};
};

TEST_F(Nanomot, ConfiguresTheDriveAndOpensTheMotorOnlyAfterAHomingThatAttained) {
    startDrive();
    ASSERT_TRUE(runTo("drive", "stCalIdle"));
    const auto written = writes();
    ASSERT_EQ(written.size(), 13u);
    // Writes 5 and 6, the two homing speeds: toward the switch and, at a third of it, toward the
    // zero.
    const std::vector<std::pair<ObjectAddress, uint32_t>> speeds(written.begin() + 5, written.begin() + 7);
    EXPECT_EQ(speeds, (std::vector<std::pair<ObjectAddress, uint32_t>>{{{0x6099, 1}, 150000}, {{0x6099, 2}, 50000}}));
    EXPECT_EQ(written[9], (std::pair<ObjectAddress, uint32_t>{{0x6083, 0}, 625000}));
    EXPECT_EQ(written[10], (std::pair<ObjectAddress, uint32_t>{{0x6084, 0}, 625000}));
    // The quick-stop deceleration is 8 times the 625000 of the two ramps above.
    EXPECT_EQ(written[11], (std::pair<ObjectAddress, uint32_t>{{0x6085, 0}, 5000000}));
    EXPECT_EQ(drive.mode, 6) << "operation enabled in homing mode";
    EXPECT_EQ(cal.port.getState(), icalibrate::State::Fault) << "1: not calibrated";
    EXPECT_EQ(user.opens, 0);

    // Without this the first control word below would be one from the start-up and not the homing
    // start.
    drive.received.clear();
    EXPECT_EQ(ask(cal, [&] { return cal.port.start(); }), 0);
    run(10ms);
    ASSERT_FALSE(controls().empty());
    // 0x1F is operation enabled, 0x0F, plus bit 4, which starts the homing while the mode byte is
    // 6.
    EXPECT_EQ(controls().front(), (Bytes{0x1F, 0x00, 0x06, 0, 0, 0, 0, 0})) << "the homing start";
    EXPECT_EQ(cal.port.getState(), icalibrate::State::Running);
    EXPECT_EQ(user.opens, 0) << "not while homing";
    ASSERT_TRUE(runTo("drive", "stIdle", 2s));
    EXPECT_EQ(cal.states, (std::vector<int16_t>{2, 0}));
    EXPECT_EQ(user.opens, 1);
    EXPECT_EQ(drive.mode, 1) << "profile position mode";
    EXPECT_DOUBLE_EQ(*user.port.getPosition(), 0.0);
}

TEST_F(Nanomot, AGotoHandsItsSetPointOverAndEndsAtTargetReached) {
    calibrated();
    EXPECT_EQ(ask(user, [&] { return user.port.gotoabs(2.5, 0.5); }), 0) << "answered at the acknowledge";
    ASSERT_EQ(setPoints().size(), 1u);
    // Low byte first: 0xC4 0x09 is 2500, 2.5 units of 1000 increments, and 0x20 0xA1 0x07 is
    // 500000, so speed 1 stands for 1000000.
    EXPECT_EQ(setPoints()[0], (Bytes{0xC4, 0x09, 0x00, 0x00, 0x20, 0xA1, 0x07, 0x00}));
    ASSERT_GE(controls().size(), 1u);
    // 0x3F is 0x0F plus bit 4 for a new set-point and bit 5 for taking it over at once.
    EXPECT_EQ(controls()[0], (Bytes{0x3F, 0x00, 0x01, 0, 0, 0, 0, 0}));
    run(20ms);
    ASSERT_EQ(controls().size(), 2u);
    // After the acknowledge bit 4 is taken back, 0x3F to 0x2F; the drive takes a set-point on the
    // rising edge, so the next one needs it low first.
    EXPECT_EQ(controls()[1], (Bytes{0x2F, 0x00, 0x01, 0, 0, 0, 0, 0}));
    EXPECT_EQ(user.count("done"), 0);
    EXPECT_TRUE(*user.port.getMove());
    run(150ms);
    EXPECT_EQ(user.count("done"), 1);
    EXPECT_FALSE(*user.port.getMove());
    EXPECT_DOUBLE_EQ(*user.port.getPosition(), 2.5);
    EXPECT_EQ(user.events.front(), "move");
}

TEST_F(Nanomot, AcceptsTargetsUpToTheEndsOfTheRangeAndSpeedsUpToOne) {
    calibrated();
    struct Case {
        double position, speed;
        int16_t answer;
    };
    // The limits have no tolerance and apply before rounding: 10 + 1e-9 would give the same 10000
    // increments as 10 and is still refused.
    for (const Case c : {Case{10, 1, 0}, Case{10 + 1e-9, 0.5, -1}, Case{-1e-9, 0.5, -1}, Case{0, 1.0000001, -1},
                         Case{5, 0, -1}, Case{5, -0.5, -1}, Case{0, 0.5, 0}}) {
        EXPECT_EQ(ask(user, [&] { return user.port.gotoabs(c.position, c.speed); }), c.answer)
            << c.position << " at " << c.speed;
        // Lets an accepted goto end before the next case, which would otherwise meet a moving
        // axis.
        run(200ms);
    }
    // Two of the seven cases are accepted, and the last of them shows that the refusals before it
    // left nothing behind.
    EXPECT_EQ(user.count("done"), 2);
}

TEST_F(Nanomot, AMirroredDriveGetsTheRangeEndForTargetZero) {
    calibrated("Dir = -1\n");
    EXPECT_DOUBLE_EQ(*user.port.getPosition(), 10.0) << "drive position 0 reads as the upper end";
    EXPECT_EQ(ask(user, [&] { return user.port.gotoabs(0, 1); }), 0);
    ASSERT_EQ(setPoints().size(), 1u);
    // The axis is mirrored within its range, so target 0 is 10 - 0 = 10 units, 10000 increments.
    // The low two bytes are enough for this value.
    EXPECT_EQ(setPoints()[0][0] | setPoints()[0][1] << 8, 10000);
}

TEST_F(Nanomot, ANewGotoOfTheSameClientHaltsTheDriveAndEndsOnceAtTheNewTarget) {
    calibrated();
    // Long enough for the first move to be still running after 50 ms; the shorter time set below
    // applies to the second goto.
    drive.moveTime = 1s;
    EXPECT_EQ(ask(user, [&] { return user.port.gotoabs(5, 0.5); }), 0);
    run(50ms);
    drive.moveTime = 100ms;
    EXPECT_EQ(ask(user, [&] { return user.port.gotoabs(7, 0.5); }), 0);
    ASSERT_EQ(setPoints().size(), 2u);
    EXPECT_EQ(setPoints()[1][0] | setPoints()[1][1] << 8, 7000);
    const auto sent = controls();
    // 0x0F 0x01 is the control word 0x010F: bit 8 halts the drive while it stays enabled. The
    // set-point bit is then raised a second time for the new target.
    EXPECT_EQ(std::ranges::count(sent, Bytes{0x0F, 0x01, 0x01, 0, 0, 0, 0, 0}), 1) << "one halt between";
    EXPECT_EQ(std::ranges::count(sent, Bytes{0x3F, 0x00, 0x01, 0, 0, 0, 0, 0}), 2);
    run(300ms);
    // The halted goto ends without a callback, as it was replaced by its own client; the done is
    // that of the target 7.
    EXPECT_EQ(user.count("done"), 1);
    EXPECT_EQ(user.count("fault"), 0);
    EXPECT_DOUBLE_EQ(*user.port.getPosition(), 7.0);
}

TEST_F(Nanomot, AnotherClientsStopEndsTheGotoWithAFault) {
    calibrated();
    drive.moveTime = 1s;
    EXPECT_EQ(ask(user, [&] { return user.port.gotoabs(5, 0.5); }), 0);
    test::MotorUser other{"motor"};
    EXPECT_EQ(ask(other, [&] { return other.port.gotoabs(6, 0.5); }), -1) << "the goto belongs to another client";
    EXPECT_EQ(ask(other, [&] { return other.port.stop(); }), 0) << "answered when the drive has halted";
    EXPECT_EQ(user.count("fault"), 1);
    EXPECT_EQ(controls().back(), (Bytes{0x0F, 0x01, 0x01, 0, 0, 0, 0, 0}));
    EXPECT_EQ(host->state("drive"), "stIdle");
    // Waits past the time the stopped move would have taken, to show that no late done follows the
    // fault.
    run(1s);
    EXPECT_EQ(user.count("done"), 0);
}

TEST_F(Nanomot, ARunEndingAtTheRangeEndFreesTheAxis) {
    calibrated();
    // After homing the axis stands at 0, so this run has nowhere to go: it is answered with
    // success and no set-point is sent.
    EXPECT_EQ(ask(user, [&] { return user.port.run(-0.5); }), 0) << "at the lower end already";
    EXPECT_TRUE(setPoints().empty());
    EXPECT_EQ(ask(user, [&] { return user.port.run(1); }), 0);
    ASSERT_EQ(setPoints().size(), 1u);
    EXPECT_EQ(setPoints()[0][0] | setPoints()[0][1] << 8, 10000) << "to the upper end";
    run(200ms);
    EXPECT_DOUBLE_EQ(*user.port.getPosition(), 10.0);
    test::MotorUser other{"motor"};
    // Would be refused with -1 if the finished run still counted as the command of `user`.
    EXPECT_EQ(ask(other, [&] { return other.port.gotoabs(4, 1); }), 0) << "the run left no command behind";
    EXPECT_EQ(ask(user, [&] { return user.port.gotorel(0, 1); }), -1) << "another client's goto runs";
    run(200ms);
    EXPECT_EQ(other.count("done"), 1);
    EXPECT_EQ(ask(other, [&] { return other.port.gotorel(0, 1); }), 0);
    // Counted without running on: a distance of 0 brings its done together with the answer.
    EXPECT_EQ(other.count("done"), 2) << "a goto that moves nothing is done at once";
}

TEST_F(Nanomot, ADriveFaultClosesTheMotorAndTheNextStartResetsItAndHomes) {
    calibrated();
    nodes.send(drive.fault());
    ASSERT_TRUE(runTo("drive", "stWaitResetFaultTrig", 1s));
    EXPECT_EQ(user.closes, 1);
    EXPECT_EQ(cal.port.getState(), icalibrate::State::Fault);
    // Drops the frames sent around the fault, so that the first control word below is the reaction
    // to the start.
    drive.received.clear();
    EXPECT_EQ(ask(cal, [&] { return cal.port.start(); }), 0) << "answered when the homing start is sent";
    run(10ms);
    ASSERT_FALSE(controls().empty());
    // Bit 7 of the control word resets a fault. It has to come before the homing start, which the
    // drive can't carry out while in fault.
    EXPECT_EQ(controls().front()[0], 0x80) << "the fault reset first";
    EXPECT_EQ(controls().back(), (Bytes{0x1F, 0x00, 0x06, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(runTo("drive", "stIdle", 2s));
    EXPECT_EQ(user.opens, 2);
}

TEST_F(Nanomot, RefusesAZeroFactor) {
    // The setting is refused while the drive is being created, so the exception leaves through
    // startDrive.
    EXPECT_THROW(startDrive("Factor = 0.0\n"), std::exception);
}

} // namespace
