/*
 * Runs two `motoffc` motors that share one PDO and are told apart by `RegTyp` and `PuInd`. A
 * request becomes a command frame with a number of steps in `commands`; the tests play the unit's
 * part and send the start report 0xA1 and the stop report 0xA0 through report(). The start report
 * answers the request and the stop report ends the move, so a test has to send them in this order.
 */
#include "plugins/candrv_plugin/test/drive_fixture.hpp"
#include "plugins/candrv_plugin/testing/register_unit.hpp"

namespace {

using test::Bytes;
using test::ObjectAddress;

/// Two register motors on PDO 1 of node 10: (`RegTyp` 2, `PuInd` 3) and (1, 4).
class Motoffc : public test::DriveTest {
protected:
    // The base class must be set up first, as startOn uses what it provides. Both motors are
    // waited for, so the tests begin with two idle motors.
    void SetUp() override {
        DriveTest::SetUp();
        startOn(1, R"(
            [motoffc.m32]
            CtrlPort = "m32"
            CANopen = "node10"
            PuInd = 3
            RegTyp = 2
            [motoffc.m14]
            CtrlPort = "m14"
            CANopen = "node10"
            PuInd = 4
            RegTyp = 1
            Dir = -1
        )");
        ASSERT_TRUE(runTo("m32", "stIdleStop", 5s));
        ASSERT_TRUE(runTo("m14", "stIdleStop", 1s));
    }

    void report(uint8_t kind, uint8_t regTyp, uint8_t puInd) {
        nodes.send(unit.report(kind, regTyp, puInd));
        run(20ms);
    }

    test::RegisterUnit unit{ten, false};
    // Refers into `unit` and therefore has to be declared after it.
    std::vector<Bytes>& commands = unit.commands;
    test::MotorUser m32{"m32"};
    test::MotorUser m14{"m14"};
};

TEST_F(Motoffc, WritesItsSpeedAndMovesFromTheStartToTheStopReport) {
    const auto written = writes();
    // The object is 0x2000 + 0x100 x `RegTyp` and the sub-index is `PuInd`: (2, 3) gives 0x2200:3
    // and (1, 4) gives 0x2100:4. The search leaves open in which order the two motors write.
    EXPECT_NE(std::ranges::find(written, std::pair{ObjectAddress{0x2200, 3}, 250u}), written.end());
    EXPECT_NE(std::ranges::find(written, std::pair{ObjectAddress{0x2201, 3}, 0u}), written.end());
    EXPECT_NE(std::ranges::find(written, std::pair{ObjectAddress{0x2100, 4}, 250u}), written.end());

    m32.port.gotorel(100, 0.5);
    run(20ms);
    ASSERT_EQ(commands.size(), 1u);
    // Byte 2 is 0x10 plus `RegTyp`, byte 3 is `PuInd`, and the last four bytes are the steps, low
    // byte first: 0x64 is 100.
    EXPECT_EQ(commands.back(), (Bytes{0x10, 0x00, 0x12, 0x03, 0x64, 0x00, 0x00, 0x00}));
    EXPECT_FALSE(m32.answer) << "answered at the start report";
    report(0xA1, 0x01, 0x04);
    EXPECT_FALSE(m32.answer) << "another motor's report";
    report(0xA1, 0x02, 0x03);
    EXPECT_EQ(m32.answer, 0);
    EXPECT_EQ(m32.events, (std::vector<std::string>{"move"}));

    // Steps added meanwhile go out at the stop report, without cbDone in between.
    EXPECT_EQ(ask(m32, [&] { return m32.port.gotorel(5, 1); }), 0);
    report(0xA0, 0x02, 0x03);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands.back(), (Bytes{0x10, 0x00, 0x12, 0x03, 0x05, 0x00, 0x00, 0x00}));
    EXPECT_EQ(m32.count("done"), 0);
    report(0xA1, 0x02, 0x03);
    report(0xA0, 0x02, 0x03);
    // Two start reports but a single done: the stop report that released the added steps did not
    // end the goto for the client.
    EXPECT_EQ(m32.events, (std::vector<std::string>{"move", "move", "done"}));
}

TEST_F(Motoffc, AReportToAllIsTakenByEveryMotor) {
    m32.port.gotorel(1, 1);
    m14.port.gotorel(1, 1);
    run(30ms);
    // One step with the direction -1 is -1, in 32 bits 0xFFFFFFFF. The unit type and index 0 in
    // the report below address both motors.
    EXPECT_EQ(commands.back(), (Bytes{0x10, 0x00, 0x11, 0x04, 0xFF, 0xFF, 0xFF, 0xFF})) << "Dir -1";
    report(0xA1, 0, 0);
    EXPECT_EQ(m32.answer, 0);
    EXPECT_EQ(m14.answer, 0);
    report(0xA0, 0, 0);
    EXPECT_EQ(m32.count("done"), 1);
    EXPECT_EQ(m14.count("done"), 1);
}

TEST_F(Motoffc, MovesOfNoStepAreDoneAtOnceAndRunsStopOnACommand) {
    // 0.4 rounds to 0 steps. No frame is sent and so no report would come; answer and done have to
    // come from the class itself.
    EXPECT_EQ(ask(m32, [&] { return m32.port.gotorel(0.4, 1); }), 0);
    EXPECT_EQ(m32.count("done"), 1) << "no step: nothing to wait for";
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(ask(m32, [&] { return m32.port.gotoabs(10, 1); }), -1);

    m32.port.run(0.2);
    run(20ms);
    // A run is a move of 0x7FFFFFFF steps, the largest positive 32-bit number; the command with 0
    // steps below stops it.
    EXPECT_EQ(commands.back(), (Bytes{0x10, 0x00, 0x12, 0x03, 0xFF, 0xFF, 0xFF, 0x7F}));
    report(0xA1, 0x02, 0x03);
    EXPECT_EQ(m32.answer, 0);
    EXPECT_EQ(ask(m14, [&] { return m14.port.stop(); }), 0) << "another motor";
    EXPECT_EQ(ask(m32, [&] { return m32.port.run(0); }), 0);
    run(20ms);
    EXPECT_EQ(commands.back(), (Bytes{0x10, 0x00, 0x12, 0x03, 0, 0, 0, 0}));
    report(0xA0, 0x02, 0x03);
    // The default true makes a missing value fail the test as well.
    EXPECT_FALSE(m32.port.getMove().value_or(true));
    EXPECT_EQ(m32.count("done") + m32.count("fault"), 1) << "only the first, stepless move's cbDone";
}

TEST_F(Motoffc, AStopOfAnotherClientFailsTheGoto) {
    test::MotorUser other{"m32"};
    m32.port.gotorel(100, 1);
    run(20ms);
    report(0xA1, 0x02, 0x03);
    // Another client can't add steps to a running goto, but it may stop it.
    EXPECT_EQ(ask(other, [&] { return other.port.gotorel(1, 1); }), -1);
    EXPECT_EQ(ask(other, [&] { return other.port.stop(); }), 0);
    // The fault comes with the stop request, before the unit reports the standstill; the later
    // stop report must not add a done.
    EXPECT_EQ(m32.count("fault"), 1);
    run(20ms);
    EXPECT_EQ(commands.back(), (Bytes{0x10, 0x00, 0x12, 0x03, 0, 0, 0, 0}));
    report(0xA0, 0x02, 0x03);
    EXPECT_EQ(m32.count("done"), 0);
    EXPECT_EQ(host->state("m32"), "stIdleStop");
}

} // namespace
