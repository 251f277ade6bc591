/*
 * Checks how the gear drives two motors as one. The fixture serves a fake master and a fake slave,
 * starts the plugin over them and opens the gear as a client. A test sends a request through that
 * client, looks at the commands that reached the two fakes, and then plays the motors' side by
 * reporting motion, position and completion by hand. Nothing ends by itself here, so a goto stays
 * running until the test reports standstill.
 */
#include "platform/vorn/objects/testing/script.hpp"
#include "plugins/candrv_plugin/test/drive_fixture.hpp"

#include <fmt/format.h>

namespace {

/// A motor that the test plays: it starts to move on every command and answers it at once, as a drive reports its
/// motion before it answers; it keeps what it was asked, and reports what the test tells it to.
struct FakeMotor {
    // The lambdas of `port` read the other members through `this`, so a FakeMotor has to stay at
    // the place where it was built.
    explicit FakeMotor(const Str& address, double lo, double hi, double at) : range{lo, hi}, position(at) {
        test::serveAt(port, address);
    }

    // Reports a change of motion without completing the command; `done` does that separately, so a
    // test can choose the order of the two.
    void move(bool now) {
        moving = now;
        port.cbMove();
        test::settle();
    }
    void done() {
        port.cbDone(mover);
        test::settle();
    }
    // Publishes the new position. Assigning `position` directly changes what a query returns but
    // raises no event.
    void at(double now) {
        position = now;
        port.cbPosition();
        test::settle();
    }

    void take(const vorn::cltpctxt& client, std::string command) {
        // A stop leaves `moving` set, so the test must still report the standstill. A command to a
        // motor that already moves raises no second event, and a refusing motor records the
        // command without moving.
        if (command != "stop" && !moving && !refuse) {
            moving = true;
            port.cbMove();
        }
        commands.push_back(std::move(command));
        // Kept so that a later cbDone or cbFault names the client whose command it ends.
        mover = client.context();
        client.respond(refuse ? -1 : 0);
    }

    vorn::Dpair range;
    double position;
    bool moving = false;
    bool refuse = false;
    std::vector<std::string> commands;
    vorn::cltpctxt mover;
    imotor::Server port{{.getPosRange = [this] { return range; },
                         .getSpeedMax = [] { return 10.0; },
                         .getMove = [this] { return moving; },
                         .getPosition = [this] { return position; },
                         .getSpeed = [] { return 0.5; },
                         .run = [this](const vorn::cltpctxt& c, double s) { take(c, fmt::format("run {}", s)); },
                         .gotoabs = [this](const vorn::cltpctxt& c, double p,
                                           double s) { take(c, fmt::format("gotoabs {} {}", p, s)); },
                         .gotorel = [this](const vorn::cltpctxt& c, double d,
                                           double s) { take(c, fmt::format("gotorel {} {}", d, s)); },
                         .stop = [this](const vorn::cltpctxt& c) { take(c, "stop"); }}};
};

/// `xmotgear` over a master with the range 0 to 200 and a slave with 0 to 100, both at 90.
class Xmotgear : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<test::Host>(R"(
            modules = ["candrv_plugin"]
            [xmotgear.gear]
            CtrlPort = "gear"
            MasterMot = "master"
            SlaveMot = "slave"
            Hysteresis = 2
            FollowSpeed = 0.5
        )");
        test::settle();
        EXPECT_EQ(slave.commands, (std::vector<std::string>{"gotoabs 90 0.5"})) << "the slave follows the master";
        // The first correction must end before the gear reports stStop; its command is then
        // dropped so that the tests compare against empty lists.
        slave.move(false);
        slave.done();
        ASSERT_EQ(host->state("gear"), "stStop");
        slave.commands.clear();
        user.emplace("gear");
    }

    std::optional<int16_t> ask(const std::function<int()>& request) { return user->ask(request); }

    // The motors are declared before the host and the user, so they are destroyed after them.
    FakeMotor master{"master", 0, 200, 90};
    FakeMotor slave{"slave", 0, 100, 90};
    std::unique_ptr<test::Host> host;
    std::optional<test::MotorUser> user;
};

TEST_F(Xmotgear, AGotoMovesBothMotorsWithinTheSlavesRange) {
    EXPECT_EQ(ask([&] { return user->port.gotorel(20, 1); }), 0);
    EXPECT_EQ(master.commands, (std::vector<std::string>{"gotorel 20 1"}));
    // 90 + 20 = 110 lies beyond the slave's 100, so the relative move becomes an absolute one to
    // 100.
    EXPECT_EQ(slave.commands, (std::vector<std::string>{"gotoabs 100 1"})) << "held at the slave's end";
    EXPECT_EQ(user->events, (std::vector<std::string>{"move"}));
    master.at(110);
    master.move(false);
    master.done();
    EXPECT_EQ(user->count("done"), 0) << "the slave still moves";
    // The slave's standstill is enough to end the goto; its own done is not reported.
    slave.move(false);
    EXPECT_EQ(user->count("done"), 1) << "the master is done and the pair stands";
    EXPECT_DOUBLE_EQ(*user->port.getPosition(), 110);

    slave.position = 90;
    EXPECT_EQ(ask([&] { return user->port.gotorel(-20, 1); }), 0);
    EXPECT_EQ(master.commands.back(), "gotorel -20 1");
    // 90 - 20 = 70 fits the slave's range, so the relative command is passed on unchanged.
    EXPECT_EQ(slave.commands.back(), "gotorel -20 1");
    EXPECT_EQ(ask([&] { return user->port.gotoabs(-5, 0.5); }), 0) << "replaces the running goto";
    EXPECT_EQ(slave.commands.back(), "gotoabs 0 0.5");
}

TEST_F(Xmotgear, AGotoEndsWithAFaultWhenTheMasterFails) {
    EXPECT_EQ(ask([&] { return user->port.gotoabs(50, 1); }), 0);
    master.port.cbFault(master.mover);
    test::settle();
    EXPECT_EQ(slave.commands.back(), "stop");
    // The stop left both fakes marked as moving, so their standstill has to be reported before the
    // gear can return to stStop.
    master.move(false);
    slave.move(false);
    EXPECT_EQ(user->count("fault"), 1);
    EXPECT_EQ(host->state("gear"), "stStop");
}

TEST_F(Xmotgear, AfterARunTheSlaveFollowsBeyondTheHysteresis) {
    EXPECT_EQ(ask([&] { return user->port.run(0.5); }), 0);
    EXPECT_EQ(master.commands, (std::vector<std::string>{"run 0.5"}));
    EXPECT_EQ(slave.commands, (std::vector<std::string>{"run 0.5"})) << "the master lies within the slave's range";
    EXPECT_EQ(ask([&] { return user->port.gotorel(1, 1); }), -1) << "no goto during a run";
    // Both positions are set silently before the motors stop. They lie 2.5 apart, more than the
    // Hysteresis of 2, so the slave is sent to the master's 50 at FollowSpeed.
    master.position = 50.0;
    slave.position = 52.5;
    slave.move(false);
    master.move(false);
    EXPECT_EQ(slave.commands.back(), "gotoabs 50 0.5");
    // The run's start and its end make the two events; the slave's motion for the correction would
    // be a third.
    EXPECT_EQ(user->count("move"), 2) << "the correction is no motion of the pair";
}

TEST_F(Xmotgear, TheSlaveJoinsARunWhenTheMasterEntersItsRange) {
    master.position = 150;
    EXPECT_EQ(ask([&] { return user->port.run(-0.5); }), 0);
    EXPECT_EQ(slave.commands, (std::vector<std::string>{}));
    master.at(120);
    EXPECT_TRUE(slave.commands.empty());
    // The end of the range counts as inside, so the slave starts at exactly 100.
    master.at(100);
    EXPECT_EQ(slave.commands, (std::vector<std::string>{"run -0.5"}));
    test::MotorUser other{"gear"};
    other.port.stop();
    test::settle();
    EXPECT_EQ(other.answer, -1) << "not its request";
    EXPECT_EQ(ask([&] { return user->port.stop(); }), 0);
    EXPECT_EQ(master.commands.back(), "stop");
    EXPECT_EQ(slave.commands.back(), "stop");
}

// The master accepts and the slave does not, which is enough to fail the request. The -1 is the
// whole outcome: no done or fault follows it.
TEST_F(Xmotgear, AMotorThatRefusesFailsTheRequest) {
    slave.refuse = true;
    EXPECT_EQ(ask([&] { return user->port.gotoabs(10, 1); }), -1);
    EXPECT_EQ(user->count("done") + user->count("fault"), 0);
}

} // namespace
