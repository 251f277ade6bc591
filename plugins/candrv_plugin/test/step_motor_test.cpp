#include "ifaces/candrv_ifc/iprotman.hpp"
#include "platform/vorn/interfaces/idigout.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "plugins/candrv_plugin/test/dgc_fixture.hpp"
#include "plugins/candrv_plugin/test/motor_client.hpp"
#include "plugins/candrv_plugin/testing/dgc_controller.hpp"

#include <cstring>

namespace {

using test::DgcController;

using MotorClient = test::Mover;

/// The value of a command PDO, bytes 3 to 6.
int32_t valueOf(const test::Bytes& command) {
    int32_t value = 0;
    std::memcpy(&value, command.data() + 3, 4);
    return value;
}

class DgcObjects : public test::DgcTest {
protected:
    void startDgc(const Str& objects) {
        startManager(objects);
        run(50ms);
    }
};

TEST_F(DgcObjects, DgcmotRoundsHalfStepsUpAndEndsAMoveAfterMoveTime) {
    startDgc(R"(
        [dgcmot.mot]
        spMotor = "mot"
        scpProtMan = "dgc"
        CmdId = 4
        MoveTime = 500
    )");
    MotorClient client("mot");
    EXPECT_EQ(ask(client, [&] { return client.port.gotorel(2.5, 1); }), 0);
    EXPECT_EQ(ask(client, [&] { return client.port.gotorel(-2.5, 7); }), 0) << "any speed";
    ASSERT_EQ(controller.commands.size(), 3u) << "a start, then a reset and a start";
    EXPECT_EQ(controller.commands[0], (test::Bytes{2, 4, 0, 3, 0, 0, 0, 0}));
    EXPECT_EQ(controller.commands[2], (test::Bytes{2, 4, 0, 0xFE, 0xFF, 0, 0, 0}));
    EXPECT_EQ(client.moves, std::vector<bool>{true});
    run(490ms);
    EXPECT_EQ(client.done, 0) << "the second write started the time again";
    run(20ms);
    EXPECT_EQ(client.done, 1);
    EXPECT_EQ(client.moves, (std::vector<bool>{true, false}));
    EXPECT_EQ(ask(client, [&] { return client.port.gotorel(0.4, 1); }), 0);
    EXPECT_EQ(client.done, 2) << "no step, done at once";
    EXPECT_EQ(ask(client, [&] { return client.port.gotorel(40000, 1); }), -1) << "beyond 16 bits";
    EXPECT_EQ(ask(client, [&] { return client.port.gotoabs(1, 1); }), -1);
}

TEST_F(DgcObjects, AStopByAnotherClientFaultsTheMover) {
    startDgc(R"(
        [dgcmot.mot]
        spMotor = "mot"
        scpProtMan = "dgc"
        MoveTime = 500
    )");
    MotorClient mover("mot"), other("mot");
    EXPECT_EQ(ask(mover, [&] { return mover.port.gotorel(10, 1); }), 0);
    EXPECT_EQ(ask(other, [&] { return other.port.gotorel(10, 1); }), -1) << "another client's move runs";
    EXPECT_EQ(ask(other, [&] { return other.port.stop(); }), 0);
    EXPECT_EQ(mover.faults, 1);
    run(600ms);
    EXPECT_EQ(mover.done, 0);
}

TEST_F(DgcObjects, DgcdigoutWritesItsDefaultAndEachStateAsOneByte) {
    startDgc(R"(
        [dgcdigout.out]
        spDigOut = "out"
        scpProtMan = "dgc"
        CmdId = 9
    )");
    ASSERT_EQ(host->state("out"), "stIdle");
    EXPECT_EQ(controller.commands, (std::vector<test::Bytes>{{2, 9, 0, 0, 0, 0, 0, 0}}));
    struct {
        std::optional<int16_t> answer;
        std::vector<bool> states;
        idigout::Client port;
    } client;
    client.port.setHandlers({.cbRespond = [&](int16_t status) { client.answer = status; },
                             .cbState = [&](bool state) { client.states.push_back(state); }});
    client.port.attach("out");
    test::settle();
    EXPECT_EQ(ask(client, [&] { return client.port.setState(true); }), 0);
    EXPECT_EQ(valueOf(controller.commands.back()), 1);
    EXPECT_EQ(client.port.getState(), true);
    controller.failing = true;
    EXPECT_EQ(ask(client, [&] { return client.port.setState(false); }), -1);
    EXPECT_EQ(client.port.getState(), true) << "a refused write changes nothing";
    EXPECT_EQ(client.states, std::vector<bool>{true});
}

/// `pstpmot` against a protocol manager that the test plays, with the moving bit 0 and the fault bit 1.
class Pstpmot : public ::testing::Test {
protected:
    void SetUp() override {
        test::serveAt(manager, "prot");
        host = std::make_unique<test::Host>(R"(
            modules = ["candrv_plugin"]
            [pstpmot.mot]
            spMotor = "mot"
            scpProtMan = "prot"
            AdjCmdId = 6
            PauseCmdId = 8
            PauseTime = 250
            MovPerStp = 0.01
            Dir = -1
        )");
        test::settle();
    }

    std::optional<int16_t> ask(MotorClient& client, const std::function<int()>& request) {
        return test::ask(client, request);
    }

    void setWord(uint32_t word) {
        state = word;
        manager.cbState();
        test::settle();
    }

    uint32_t state = 0;
    bool startsMoving = true; ///< the manager shows the move before it answers
    std::vector<std::pair<int16_t, int32_t>> writes;
    iprotman::Server manager{
        {.getState = [this] { return state; },
         .write =
             [this](const vorn::cltpctxt& client, int16_t id, int16_t, int16_t, const vorn::mdata& data) {
                 int32_t value = 0;
                 std::memcpy(&value, data.data(), std::min<std::size_t>(data.size(), 4));
                 writes.emplace_back(id, value);
                 if (id == 6 && startsMoving)
                     setWord(state | 1);
                 client.respond(0);
             }}};
    std::unique_ptr<test::Host> host;
};

TEST_F(Pstpmot, SendsItsPauseTimeThenStepsAndEndsWithTheMovingBit) {
    EXPECT_EQ(host->state("mot"), "stIdle");
    MotorClient client("mot");
    EXPECT_EQ(ask(client, [&] { return client.port.gotorel(0.126, 1); }), 0);
    EXPECT_EQ(writes, (std::vector<std::pair<int16_t, int32_t>>{{8, 250}, {6, -13}}));
    EXPECT_EQ(client.moves, std::vector<bool>{true});
    setWord(0);
    EXPECT_EQ(client.done, 1);
    EXPECT_EQ(ask(client, [&] { return client.port.gotorel(1, 1); }), 0);
    setWord(2);
    EXPECT_EQ(client.faults, 1) << "bit 1 as bit 0 falls";
    EXPECT_EQ(ask(client, [&] { return client.port.gotorel(0.004, 1); }), 0);
    EXPECT_EQ(client.done, 2) << "no step, done at once";
    EXPECT_EQ(ask(client, [&] { return client.port.gotorel(1, 0); }), -1);
    EXPECT_EQ(ask(client, [&] { return client.port.gotorel(1, 1.5); }), -1);
    EXPECT_EQ(ask(client, [&] { return client.port.gotorel(3e7, 1); }), -1) << "beyond 32 bits";
    EXPECT_EQ(writes.size(), 3u);
}

TEST_F(Pstpmot, AWriteThatTheStateWordDoesNotShowFails) {
    startsMoving = false;
    MotorClient client("mot");
    EXPECT_EQ(ask(client, [&] { return client.port.gotorel(1, 1); }), -1);
    setWord(0);
    EXPECT_EQ(client.done + client.faults, 0);
}

} // namespace
