#include "platform/vorn/interfaces/idigout.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "plugins/candrv_plugin/test/client_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using vorn::Str;

struct OutClient {
    explicit OutClient(const Str& address) {
        port.setHandlers({.cbRespond = [this](int16_t status) { answer = status; },
                          .cbState = [this](bool state) { states.push_back(state); }});
        port.attach(address);
        test::settle();
    }
    std::optional<int16_t> ask(bool state) {
        answer.reset();
        if (port.setState(state) != 0)
            return std::nullopt;
        test::settle();
        return answer;
    }
    std::optional<int16_t> answer;
    std::vector<bool> states;
    idigout::Client port;
};

class I2cdigout : public ::testing::Test {
protected:
    void TearDown() override {
        unsetenv("VORN_I2C_INOUT");
        std::filesystem::remove(path);
    }

    std::unique_ptr<test::Host> startOn(const std::string& device, const Str& settings) {
        setenv("VORN_I2C_INOUT", device.c_str(), 1);
        return std::make_unique<test::Host>("modules = [\"candrv_plugin\"]\n[i2cdigout.out]\nCtrlPort = \"out\"\n" +
                                            settings);
    }

    std::string written() const {
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    const std::string path =
        (std::filesystem::temp_directory_path() / ("i2c_inout_" + std::to_string(getpid()) + ".txt")).string();
};

TEST_F(I2cdigout, DrivesBit11AsTheStateDiffersFromInv) {
    std::ofstream{path};
    auto host = startOn(path, "Inv = true\nDefVal = false");
    OutClient client("out");
    EXPECT_EQ(written(), "cnf=0xf7ffinv=0x0000out=0x0000");
    EXPECT_EQ(client.port.getState(), true);
    EXPECT_EQ(client.ask(false), 0);
    EXPECT_EQ(written(), "cnf=0xf7ffinv=0x0000out=0x0000out=0x0800");
    EXPECT_EQ(client.port.getState(), false);
    EXPECT_EQ(client.ask(false), 0) << "no change";
    EXPECT_EQ(client.states, std::vector<bool>{false});
}

TEST_F(I2cdigout, AWriteTheDeviceRefusesFailsAndKeepsTheState) {
    auto host = startOn("/dev/full", "");
    OutClient client("out");
    EXPECT_EQ(host->state("out"), "stIdle");
    EXPECT_EQ(client.ask(true), -1);
    EXPECT_EQ(client.port.getState(), false);
    EXPECT_TRUE(client.states.empty());
}

TEST_F(I2cdigout, WithoutItsDeviceFileItFails) {
    auto host = startOn(path + ".missing", "");
    EXPECT_EQ(host->state("out"), "stFailure");
}

/// `dgcskew` in front of a motor and an output that the test plays.
class Dgcskew : public ::testing::Test {
protected:
    void start(bool withOutput = true) {
        test::serveAt(motor, "motor");
        test::serveAt(output, "output");
        host = std::make_unique<test::Host>(Str(R"(
            modules = ["candrv_plugin"]
            [dgcskew.skew]
            spAdjstIn = "skew"
            scpAdjstOut = "motor"
        )") + (withOutput ? "scpActivOut = \"output\"\n" : ""));
        test::settle();
    }

    void move(bool now) {
        moving = now;
        motor.cbMove();
        test::settle();
    }

    bool moving = false;
    std::vector<bool> outputs;
    std::vector<double> gotos;
    vorn::cltpctxt held; ///< the goto of the motor behind, unanswered
    int stops = 0;
    imotor::Server motor{{.getMove = [this] { return moving; },
                          .gotorel =
                              [this](const vorn::cltpctxt& client, double offset, double) {
                                  gotos.push_back(offset);
                                  held = client;
                              },
                          .stop =
                              [this](const vorn::cltpctxt& client) {
                                  ++stops;
                                  client.respond(0);
                              }}};
    idigout::Server output{{.getState = [this] { return !outputs.empty() && outputs.back(); },
                            .setState =
                                [this](const vorn::cltpctxt& client, bool state) {
                                    outputs.push_back(state);
                                    client.respond(0);
                                }}};
    std::unique_ptr<test::Host> host;
};

struct MotorUser {
    explicit MotorUser(const Str& address) { test::attach(port, address); }
    std::optional<int16_t> answer;
    int done = 0;
    int faults = 0;
    imotor::Client port{{.cbRespond = [this](int16_t status) { answer = status; },
                         .cbDone = [this] { ++done; },
                         .cbFault = [this] { ++faults; }}};
};

TEST_F(Dgcskew, TheOutputFollowsEveryStartAndEndInOrder) {
    start();
    EXPECT_EQ(host->state("skew"), "stIdle");
    EXPECT_EQ(outputs, std::vector<bool>{false}) << "the default";
    MotorUser user("skew");
    ASSERT_EQ(user.port.gotorel(5, 1), 0);
    test::settle();
    EXPECT_EQ(gotos, std::vector<double>{5});
    move(true);
    move(false);
    EXPECT_EQ(outputs.size(), 1u) << "held while the goto is passed on";
    std::exchange(held, {}).respond(0);
    test::settle();
    EXPECT_EQ(user.answer, 0);
    EXPECT_EQ(outputs, (std::vector<bool>{false, true, false}));
    motor.cbDone(user.port.isopen() ? motor.clients().front() : vorn::cltpctxt{});
    test::settle();
    EXPECT_EQ(user.done, 1);
}

TEST_F(Dgcskew, AStopWithNothingMovingIsAnsweredAtOnce) {
    start();
    MotorUser user("skew");
    ASSERT_EQ(user.port.stop(), 0);
    test::settle();
    EXPECT_EQ(user.answer, 0);
    EXPECT_EQ(stops, 0);
}

TEST_F(Dgcskew, AGotoClientThatAbortsGetsNoAnswerAndTheMotorStops) {
    start();
    MotorUser user("skew");
    ASSERT_EQ(user.port.gotorel(5, 1), 0);
    test::settle();
    user.port.abort();
    test::settle();
    std::exchange(held, {}).respond(0);
    test::settle();
    EXPECT_FALSE(user.answer);
    EXPECT_EQ(stops, 1);
}

TEST_F(Dgcskew, ARunningGotoRefusesAnotherClientAndStopsWhenItsClientLeaves) {
    start();
    MotorUser user("skew"), other("skew");
    ASSERT_EQ(user.port.gotorel(5, 1), 0);
    test::settle();
    std::exchange(held, {}).respond(0);
    test::settle();
    ASSERT_EQ(other.port.gotorel(1, 1), 0);
    test::settle();
    EXPECT_EQ(other.answer, -1);
    user.port.abort();
    test::settle();
    EXPECT_EQ(stops, 1);
}

TEST_F(Dgcskew, AStopEndsTheRunningGotoAFaultForAnotherClientsGoto) {
    start();
    MotorUser user("skew"), other("skew");
    for (MotorUser* stopper : {&other, &user}) {
        user.faults = 0;
        ASSERT_EQ(user.port.gotorel(5, 1), 0);
        test::settle();
        std::exchange(held, {}).respond(0);
        test::settle();
        ASSERT_EQ(user.answer, 0);
        ASSERT_EQ(stopper->port.stop(), 0);
        test::settle();
        EXPECT_EQ(stopper->answer, 0);
        EXPECT_EQ(user.faults, stopper == &other ? 1 : 0) << "the motor behind tells nobody of its own client's stop";
    }
    EXPECT_EQ(stops, 2);
    ASSERT_EQ(other.port.gotorel(2, 1), 0);
    test::settle();
    EXPECT_EQ(gotos.back(), 2) << "the stopped goto holds the motor no longer";
    std::exchange(held, {}).respond(0);
    test::settle();
    EXPECT_EQ(other.answer, 0);
}

TEST_F(Dgcskew, WithoutAnOutputItOnlyPassesMovesOn) {
    start(false);
    EXPECT_EQ(host->state("skew"), "stIdle");
    MotorUser user("skew");
    ASSERT_EQ(user.port.gotorel(5, 1), 0);
    test::settle();
    move(true);
    std::exchange(held, {}).respond(0);
    test::settle();
    EXPECT_EQ(user.answer, 0);
    EXPECT_TRUE(outputs.empty());
    EXPECT_EQ(host->state("skew"), "stIdle");
}

} // namespace
