/*
 * Runs the stepping motor class against a simulated unit on a virtual CANopen node. The plugin
 * configures the unit through object writes, which the fixture collects in `writesTo`, and then
 * drives it with control words and motion sets, which the simulated unit collects. The motor port
 * stays closed until a calibration through "cal" has homed the unit, so the motion tests begin
 * with `calibrated`. Requests go through `ask`, and `runTo` lets the bus run until the object
 * reaches a state.
 */
#include "plugins/candrv_plugin/test/drive_fixture.hpp"
#include "plugins/candrv_plugin/testing/stepping_unit.hpp"

namespace {

using test::Bytes;
using test::ObjectAddress;

/// An `xmotgunda` on node 11, which serves "motor" and "cal".
class Xmotgunda : public test::DriveTest {
protected:
    // The settings are appended behind the last key, so they belong to the section
    // [xmotgunda.unit].
    void startUnit(const Str& settings = "") {
        startNode(11,
                  "{TxByteNr = 4, RxByteNr = 0}, {TxByteNr = 6, RxByteNr = 2}, {TxByteNr = 0, RxByteNr = 8}, "
                  "{TxByteNr = 1, RxByteNr = 1}",
                  R"(
            [xmotgunda.unit]
            CANopen = "node11"
            CtrlPort = "motor"
            CalPort = "cal"
        )" + settings);
    }

    // Takes the unit through its homing and then forgets the control words and motion sets of that
    // phase, so that a test counts from zero. `writesTo` keeps its entries. A failed ASSERT leaves
    // this helper but not the test that called it.
    void calibrated(const Str& settings = "") {
        startUnit(settings);
        ASSERT_TRUE(runTo("unit", "stNotCalibrated"));
        ASSERT_EQ(ask(cal, [&] { return cal.port.start(); }), 0);
        ASSERT_TRUE(runTo("unit", "stStopped", 2s));
        unit.controls.clear();
        unit.motionSets.clear();
    }

    // Gives the first value written to the address, not the latest; 0xDEADBEEF stands for an
    // object that was not written, so a comparison with an expected value fails visibly.
    uint32_t written(ObjectAddress address) const {
        for (const auto& [at, value] : writesTo)
            if (at == address)
                return value;
        return 0xDEADBEEF;
    }
    int count(uint16_t control) const { return static_cast<int>(std::ranges::count(unit.controls, control)); }
    // A motion set holds the rate in bytes 0 and 1, the ramp in 2 and 3 and the target in 4 to 7,
    // low byte first. A rate of 50000 is 0xC350 and arrives as 50 C3.
    static uint16_t rate(const Bytes& set) { return static_cast<uint16_t>(set[0] | set[1] << 8); }
    static uint16_t ramp(const Bytes& set) { return static_cast<uint16_t>(set[2] | set[3] << 8); }
    static int32_t target(const Bytes& set) {
        // The top byte is widened to unsigned first, as shifting it as an int could reach the sign
        // bit; negative targets come out through the final cast.
        return static_cast<int32_t>(set[4] | set[5] << 8 | set[6] << 16 | uint32_t(set[7]) << 24);
    }

    test::CanopenDevice& eleven = nodes.add(11, test::SteppingUnit::unitObjects(test::ObjectDictionary()
                                                                                    .setText({0x1008, 0}, "unit")
                                                                                    .setText({0x1009, 0}, "HW01")
                                                                                    .setText({0x100A, 0}, "SW02")));
    // Plays the unit on `eleven`, so it must be declared after that node.
    test::SteppingUnit unit{eleven};
    std::vector<std::pair<ObjectAddress, uint32_t>> writesTo;
    test::CalibrationUser cal{"cal"};
    test::MotorUser user{"motor"};

    void SetUp() override {
        DriveTest::SetUp();
        eleven.onEvent = [this](const test::NodeEvent& event) {
            // Objects below 0x2000 belong to the communication area of CANopen. Leaving them out
            // keeps the count of writes to the settings of the unit itself.
            if (event.kind != test::NodeEvent::Kind::Written || event.address.index < 0x2000)
                return;
            uint32_t value = 0;
            // Puts the value together from its low byte upwards; a longer value is cut to its
            // first four bytes.
            for (std::size_t i = 0; i < event.value.size() && i < 4; ++i)
                value |= uint32_t(event.value[i]) << (8 * i);
            writesTo.emplace_back(event.address, value);
        };
    }
};

TEST_F(Xmotgunda, ConfiguresTheUnitWithItsDefaultsAndWaitsForACalibration) {
    startUnit();
    ASSERT_TRUE(runTo("unit", "stNotCalibrated"));
    EXPECT_EQ(writesTo.size(), 19u);
    EXPECT_EQ(written({0x607C, 0}), 4000u);
    EXPECT_EQ(written({0x607D, 1}), static_cast<uint32_t>(-10));
    // Equals 500 * 400 + 10. Gotos are sent at 400 counts per unit, and the lower limit of -10
    // likewise lies 10 counts outside zero.
    EXPECT_EQ(written({0x607D, 2}), 200010u);
    EXPECT_EQ(written({0x6083, 0}), 400u);
    EXPECT_EQ(written({0x6084, 0}), 400u);
    EXPECT_EQ(written({0x6085, 0}), 500u);
    EXPECT_EQ(written({0x6099, 1}), 15000u);
    EXPECT_EQ(written({0x6099, 2}), 15000u);
    // 250000 - 3 * 65536 = 53392, which is 0xD090.
    EXPECT_EQ(written({0x6048, 1}), 0xD090u) << "the low 16 bits of 250000";
    EXPECT_EQ(written({0x6049, 1}), 0xD090u);
    EXPECT_EQ(written({0x2030, 0}), 0x80u) << "no velocity mode";
    EXPECT_TRUE(host->traced("Hardware Version = HW01"));
    EXPECT_EQ(unit.controls, (std::vector<uint16_t>{0x010F})) << "the motor is enabled";
    EXPECT_EQ(cal.port.getState(), icalibrate::State::Fault);
    EXPECT_EQ(user.opens, 0);
}

TEST_F(Xmotgunda, ACalibrationHomesTheUnitAndOpensTheMotor) {
    startUnit("Dir = -1\nVelocity = true\n");
    ASSERT_TRUE(runTo("unit", "stNotCalibrated"));
    // With Velocity set, the object gets 0x02 where the defaults write 0x80.
    EXPECT_EQ(written({0x2030, 0}), 0x02u);
    EXPECT_EQ(written({0x607D, 1}), 0u);
    EXPECT_EQ(ask(cal, [&] { return cal.port.start(); }), 0);
    ASSERT_TRUE(runTo("unit", "stStopped", 2s));
    EXPECT_EQ(unit.mode, 6) << "homing mode";
    // The homing is started by a single 0x001F, the same control word that starts a goto.
    EXPECT_EQ(count(0x001F), 1);
    EXPECT_EQ(cal.states, (std::vector<int16_t>{2, 0}));
    EXPECT_EQ(user.opens, 1);
}

TEST_F(Xmotgunda, AGotoSendsItsMotionSetAndEndsDone) {
    calibrated();
    // The full rate of 100000 does not fit into 16 bits: 100000 - 65536 = 34464. Half speed gives
    // 50000, which fits. The ramp follows the speed too, 400 * 0.5 = 200.
    for (const auto& [speed, expectedRate, expectedRamp] :
         {std::tuple{0.5, 50000, 200}, std::tuple{1.0, 34464 /* 100000 in 16 bits */, 400}}) {
        unit.motionSets.clear();
        // The target is taken from the present position, so the second pass has a way to go as
        // well.
        const double to = *user.port.getPosition() + 10;
        EXPECT_EQ(ask(user, [&] { return user.port.gotoabs(to, speed); }), 0);
        ASSERT_EQ(unit.motionSets.size(), 1u);
        EXPECT_EQ(rate(unit.motionSets[0]), expectedRate);
        EXPECT_EQ(ramp(unit.motionSets[0]), expectedRamp);
        EXPECT_EQ(target(unit.motionSets[0]), static_cast<int32_t>(to * 400));
        EXPECT_EQ(unit.controls.back(), 0x001F);
        ASSERT_TRUE(runTo("unit", "stStopped", 1s));
        EXPECT_DOUBLE_EQ(*user.port.getPosition(), to);
    }
    EXPECT_EQ(user.count("done"), 2);
    EXPECT_EQ(user.count("fault"), 0);

    // A goto to the present position is done without a control word, so the count must stay as it
    // is.
    const std::size_t before = unit.controls.size();
    EXPECT_EQ(ask(user, [&] { return user.port.gotoabs(*user.port.getPosition(), 0.5); }), 0);
    EXPECT_EQ(user.count("done"), 3) << "at once";
    EXPECT_EQ(unit.controls.size(), before) << "nothing moves";
    // Refused are a speed of zero, a speed above 1 and a target beyond the travel of 500.
    EXPECT_EQ(ask(user, [&] { return user.port.gotoabs(5, 0); }), -1);
    EXPECT_EQ(ask(user, [&] { return user.port.gotoabs(5, 1.5); }), -1);
    EXPECT_EQ(ask(user, [&] { return user.port.gotoabs(500.1, 1); }), -1);
}

TEST_F(Xmotgunda, AGotoOfAnotherClientTakesOverWithAFaultForTheFirst) {
    calibrated();
    // Long enough that the first goto still runs when the other client asks.
    unit.moveTime = 1s;
    EXPECT_EQ(ask(user, [&] { return user.port.gotoabs(100, 0.5); }), 0);
    run(50ms);
    test::MotorUser other{"motor"};
    // A relative goto is refused during a motion, while an absolute one replaces it. The first
    // client then gets a fault in place of its done.
    EXPECT_EQ(ask(other, [&] { return other.port.gotorel(1, 0.5); }), -1) << "the unit moves";
    EXPECT_EQ(ask(other, [&] { return other.port.gotoabs(50, 0.5); }), 0);
    EXPECT_EQ(user.count("fault"), 1);
    unit.moveTime = 100ms;
    ASSERT_TRUE(runTo("unit", "stStopped", 2s));
    EXPECT_EQ(target(unit.motionSets.back()), 50 * 400);
    EXPECT_EQ(other.count("done"), 1);
    EXPECT_EQ(user.count("done"), 0);
}

TEST_F(Xmotgunda, AStartThatTheUnitNeverTakesIsRepeatedSixTimes) {
    calibrated("Velocity = true\n");
    // The simulated unit no longer takes a start, so the class sends the first start and six
    // repeats, seven in all, before it gives up.
    unit.stuck = true;
    EXPECT_EQ(ask(user, [&] { return user.port.run(0.5); }), 0);
    ASSERT_TRUE(runTo("unit", "stStopped", 3s));
    run(20ms);
    EXPECT_EQ(count(0x000F), 7);
    EXPECT_EQ(unit.controls.back(), 0x010F) << "then it halts";

    unit.controls.clear();
    user.port.gotoabs(20, 0.5);
    // The state is still stStopped from the run before. This wait lets the goto begin, as
    // otherwise the next wait could end at once.
    run(20ms);
    ASSERT_TRUE(runTo("unit", "stStopped", 3s));
    EXPECT_EQ(count(0x001F), 7);
    EXPECT_EQ(user.answer, 0);
    // The count covers both attempts, so the run that failed before added no fault beside this
    // one.
    EXPECT_EQ(user.count("fault"), 1);
}

TEST_F(Xmotgunda, WithoutVelocityModeARunIsAGotoToTheEndOfTravel) {
    calibrated();
    // Moves away from the lower end first, so that the run downwards has a way to go.
    ASSERT_EQ(ask(user, [&] { return user.port.gotoabs(100, 1); }), 0);
    ASSERT_TRUE(runTo("unit", "stStopped", 1s));
    unit.motionSets.clear();
    EXPECT_EQ(ask(user, [&] { return user.port.run(-0.5); }), 0);
    ASSERT_EQ(unit.motionSets.size(), 1u);
    EXPECT_EQ(target(unit.motionSets[0]), 0);
    EXPECT_EQ(rate(unit.motionSets[0]), 50000) << "half the step rate";
    ASSERT_TRUE(runTo("unit", "stStopped", 1s));
    EXPECT_DOUBLE_EQ(*user.port.getPosition(), 0.0);
    // The run already stands at its target 0 and is answered without a motion. The run at 0.0005
    // is accepted in the same way, and neither may keep the motor from the next client.
    EXPECT_EQ(ask(user, [&] { return user.port.run(-1); }), 0) << "at the lower end";
    EXPECT_EQ(host->state("unit"), "stStopped");
    EXPECT_EQ(ask(user, [&] { return user.port.run(0.0005); }), 0);
    test::MotorUser other{"motor"};
    EXPECT_EQ(ask(other, [&] { return other.port.gotoabs(1, 1); }), 0) << "nothing was left pending";
}

TEST_F(Xmotgunda, AnEmergencyOfVoltageOrTemperatureReopensThePortsAndALimitInputCostsTheCalibration) {
    calibrated();
    nodes.send(eleven.emergency(0x1000));
    run(20ms);
    EXPECT_EQ(user.closes, 0) << "another class is ignored";
    unit.moveTime = 1s;
    EXPECT_EQ(ask(user, [&] { return user.port.gotoabs(30, 1); }), 0);
    // 0x4210 belongs to the temperature class. The port closes and opens again, which makes the
    // second open after that of the calibration, and the running goto ends with a fault.
    nodes.send(eleven.emergency(0x4210, 1));
    run(20ms);
    ASSERT_TRUE(runTo("unit", "stStopped", 1s));
    EXPECT_EQ(user.closes, 1);
    EXPECT_EQ(user.opens, 2) << "the reference is still valid";
    EXPECT_EQ(user.count("fault"), 1) << "the goto that the emergency cut short";
    unit.moveTime = 100ms;

    // Sets the limit input while the unit stands. The next goto is still accepted and ends done;
    // the loss of the calibration shows when the unit stops after it.
    nodes.send(eleven.pdo(0, {0x01, 0, 0, 0}));
    run(20ms);
    EXPECT_EQ(ask(user, [&] { return user.port.gotoabs(10, 1); }), 0);
    ASSERT_TRUE(runTo("unit", "stNotCalibrated", 1s)) << "the stop after the move finds the limit input";
    EXPECT_EQ(user.count("done"), 1);
    EXPECT_EQ(cal.port.getState(), icalibrate::State::Fault);
    EXPECT_EQ(user.closes, 2);
}

TEST_F(Xmotgunda, RefusesAZeroFeedOrFactor) {
    // The exception comes out of the start itself, so no state is awaited. Either value alone is
    // enough to refuse the unit.
    EXPECT_THROW(startUnit("FeedConst = 0.0\n"), std::exception);
    EXPECT_THROW(startUnit("Factor = 0.0\n"), std::exception);
}

} // namespace
