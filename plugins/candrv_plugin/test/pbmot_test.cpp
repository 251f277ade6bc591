#include "plugins/candrv_plugin/test/motor_client.hpp"
#include "plugins/candrv_plugin/test/press_fixture.hpp"

#include <cmath>

namespace {

using test::Mover;

/// `pbmot` on print unit 2, adjustment 1 (word 3), over the machine state and the protocol manager. The press
/// carries out each adjustment at once.
class Pbmot : public test::PbPressTest {
protected:
    static constexpr int word = 3;

    void startMotor(const Str& type, const Str& more = "") {
        press.onControl = [this](uint16_t control) {
            if (control == 4)
                press.block[word] = static_cast<int16_t>(press.block[word] + press.requested[word] + slip);
            return press.telegram(control);
        };
        startPress(R"(
            [pbmachstate.state]
            spMachState = "state"
            scpProtMan = "prot"
            ReadStateCmd = 2
            PollTime = 100
            [pbmot.mot]
            spMotor = "mot"
            scpProtMan = "prot"
            scpMachState = "state"
            Type = ")" +
                   type + R"("
            PuId = 2
            AdjId = 1
            GotoCmd = 4
            GotoWaitTime = 500
            DistDepMovTime = true
            Speed = 250
        )" + more);
        operate();
        ASSERT_TRUE(runTo("mot", "stIdle", 2s));
    }

    std::optional<int16_t> ask(Mover& client, const std::function<int()>& request) {
        return test::askWithin(client, request, now, 500ms, [this](auto period) { run(period); });
    }

    /// Runs until the client's goto has ended; the time it took.
    std::chrono::milliseconds untilEnd(Mover& client, std::chrono::milliseconds limit = 3s) {
        const auto start = now;
        for (auto end = now + limit; now < end && client.done + client.faults == 0; run(10ms)) {
        }
        return now - start;
    }

    int slip = 0; ///< steps by which the press misses each adjustment
};

TEST_F(Pbmot, ARelativeGotoWritesItsWordAndEndsAfterTheMoveTime) {
    press.block[word] = 1000;
    startMotor("Imp");
    Mover client("mot");
    EXPECT_EQ(client.port.getPosition(), 1000.0);
    EXPECT_EQ(ask(client, [&] { return client.port.gotorel(-100, 1); }), 0);
    const auto time = untilEnd(client);
    EXPECT_EQ(press.requested[word], -100);
    EXPECT_TRUE(std::ranges::any_of(press.heard, [](const can::Frame& f) {
        return f.id == 0x202 && f.data[0] == 0xFF && f.data[1] == 0x9C;
    })) << "word 3 is bytes 0-1 of 0x202";
    EXPECT_GE(time, 901ms);
    EXPECT_LT(time, 1500ms);
    EXPECT_EQ(client.done, 1);
    EXPECT_EQ(client.port.getPosition(), 900.0);
    EXPECT_EQ(client.moves, (std::vector<bool>{true, false}));
    EXPECT_EQ(client.positions, std::vector<double>{900});
}

TEST_F(Pbmot, AnAbsoluteGotoOutsideTheToleranceFaults) {
    slip = 3;
    startMotor("Imp", "GotoTol = 2");
    Mover client("mot");
    for (double far : {40000.0, -1e300, std::nan("")})
        EXPECT_EQ(ask(client, [&] { return client.port.gotoabs(far, 1); }), -1) << far;
    EXPECT_EQ(ask(client, [&] { return client.port.gotoabs(50, 1); }), 0);
    untilEnd(client);
    EXPECT_EQ(client.faults, 1);
    client.faults = 0;
    slip = 2;
    EXPECT_EQ(ask(client, [&] { return client.port.gotoabs(100, 1); }), 0);
    untilEnd(client);
    EXPECT_EQ(client.done, 1);
}

TEST_F(Pbmot, RefusesWhatItCannotDo) {
    startMotor("RegLength");
    Mover client("mot");
    EXPECT_EQ(ask(client, [&] { return client.port.gotoabs(5, 1); }), -1) << "register types are relative";
    for (double speed : {0.0, -0.5, 1.5})
        EXPECT_EQ(ask(client, [&] { return client.port.gotorel(5, speed); }), -1) << speed;
    EXPECT_EQ(ask(client, [&] { return client.port.run(0.5); }), -1);
    EXPECT_EQ(ask(client, [&] { return client.port.gotorel(0.9, 1); }), 0);
    EXPECT_EQ(client.done, 1) << "no step, done at once";
    EXPECT_TRUE(press.heard.empty() || press.controlWords.end() == std::ranges::find(press.controlWords, 4));
}

TEST_F(Pbmot, AnAbsoluteGotoNeedsDirectionOne) {
    startMotor("Imp", "Dir = -1");
    Mover client("mot");
    EXPECT_EQ(ask(client, [&] { return client.port.gotoabs(5, 1); }), -1);
}

TEST_F(Pbmot, AChangeThatNoGotoCausedIsAMove) {
    startMotor("Imp");
    Mover client("mot");
    press.block[word] = 20;
    run(300ms);
    EXPECT_EQ(client.moves, std::vector<bool>{true});
    press.block[word] = 40;
    run(300ms);
    EXPECT_EQ(client.positions, (std::vector<double>{20, 40}));
    run(1s);
    EXPECT_EQ(client.moves, (std::vector<bool>{true, false})) << "the end after one standstill period";
    EXPECT_EQ(client.done + client.faults, 0);
}

TEST_F(Pbmot, AStopByAnotherClientFaultsTheMover) {
    startMotor("Imp");
    Mover mover("mot"), other("mot");
    EXPECT_EQ(ask(mover, [&] { return mover.port.gotorel(100, 1); }), 0);
    EXPECT_EQ(ask(other, [&] { return other.port.gotorel(10, 1); }), -1);
    EXPECT_EQ(ask(other, [&] { return other.port.stop(); }), 0);
    EXPECT_EQ(mover.faults, 1);
    run(2s);
    EXPECT_EQ(mover.done, 0);
    EXPECT_EQ(host->state("mot"), "stIdle");
    EXPECT_EQ(mover.moves, (std::vector<bool>{true, false})) << "the adjustment written is still waited for";
}

} // namespace

namespace {

TEST(PbmotType, MustNameAnAdjustment) {
    for (const char* type : {"", "imp", "Reg"})
        EXPECT_THROW(test::Host(std::string(R"(
            modules = ["candrv_plugin"]
            [pbmot.mot]
            spMotor = "mot"
            Type = ")") + type + "\""),
                     std::exception)
            << type;
}

} // namespace
