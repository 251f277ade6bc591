/*
 * The tests run `dgcprotman` against the simulated controller and look at both ends: the command
 * frames that the controller recorded and the answer that a ProtClient got. Each one calls
 * startDgc before it opens its client, and sets beforehand what the first report must already
 * carry. Bus traffic then moves only inside ask and run.
 */
#include "plugins/candrv_plugin/test/dgc_fixture.hpp"
#include "plugins/candrv_plugin/test/press_fixture.hpp"

namespace {

using test::DgcController;
using test::ProtClient;

/// The dgc controller and `dgcprotman`, started by each test.
class Dgcprotman : public test::DgcTest {
protected:
    // ASSERT_TRUE returns from this helper alone: if the manager does not become idle, the test is
    // marked failed but its body still runs.
    void startDgc(const Str& objects = "") { ASSERT_TRUE(startManager(objects)); }

    static vorn::mdata bytes(std::initializer_list<uint8_t> values) { return values; }
};

TEST_F(Dgcprotman, AWriteIsOneCommandAnsweredWhenTheControllerIsDone) {
    startDgc();
    ProtClient client("dgc");
    EXPECT_EQ(ask(client, [&] { return client.port.write(7, 3, 1, bytes({0x34, 0x12})); }), 0);
    // Byte 0 is the handshake, bytes 1 and 2 the index with its low byte first, and the data
    // starts at byte 3, filled up with zeros. The arguments 3 and 1 do not show in the frame.
    EXPECT_EQ(controller.commands, (std::vector<test::Bytes>{{2, 7, 0, 0x34, 0x12, 0, 0, 0}}));
    controller.commands.clear();
    EXPECT_EQ(ask(client, [&] { return client.port.write(0x0102, 0, 0, bytes({1, 2, 3, 4})); }), 0);
    EXPECT_EQ(controller.commands, (std::vector<test::Bytes>{{1, 2, 1, 1, 2, 3, 4, 0}, {2, 2, 1, 1, 2, 3, 4, 0}}))
        << "the done bit of the last command is reset first";
    controller.failing = true;
    EXPECT_EQ(ask(client, [&] { return client.port.write(9, 0, 0, bytes({1})); }), -1);
}

TEST_F(Dgcprotman, RefusesReadsAndOddSizes) {
    startDgc();
    ProtClient client("dgc");
    EXPECT_EQ(ask(client, [&] { return client.port.read(1, 1, 0, &client.data, 2); }), -1);
    EXPECT_EQ(ask(client, [&] { return client.port.write(1, 0, 0, bytes({1, 2, 3})); }), -1);
    EXPECT_TRUE(controller.commands.empty());
}

TEST_F(Dgcprotman, AControllerThatTakesNoCommandsHasWritesAnsweredWithoutSending) {
    // Set before the start, because the report that startManager sends must already carry it.
    controller.accepting = false;
    startDgc();
    ProtClient client("dgc");
    EXPECT_EQ(ask(client, [&] { return client.port.write(7, 0, 0, bytes({0x34, 0x12})); }), 0);
    EXPECT_TRUE(controller.commands.empty());
}

TEST_F(Dgcprotman, TellsItsClientsOfEachNewStatusByte) {
    startDgc();
    int changes = 0;
    ProtClient client("dgc");
    client.port.setHandlers(
        {.cbRespond = [&](int16_t status) { client.answer = status; }, .cbState = [&](uint32_t) { ++changes; }});
    controller.status = DgcController::busy;
    nodes.send(controller.report());
    run(20ms);
    nodes.send(controller.report());
    run(20ms);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(client.port.getState(), DgcController::busy);
}

TEST_F(Dgcprotman, AReportThatChangesTheHandshakeEndsNoWait) {
    startDgc();
    ProtClient client("dgc");
    // The controller now leaves the command unfinished, so the manager stays in its wait and the
    // reports below are the only ones that can end it. The write is called directly, since ask
    // would wait for an answer.
    controller.finishing = false;
    ASSERT_EQ(client.port.write(7, 0, 0, bytes({1})), 0);
    run(50ms);
    EXPECT_EQ(host->state("dgc"), "stWaitDone");
    // The done bit comes in the same report as a changed handshake, so it does not count yet. Only
    // the third report, equal to the second, gives the answer.
    controller.status = DgcController::done;
    controller.accepting = false;
    nodes.send(controller.report());
    run(20ms);
    EXPECT_FALSE(client.answer);
    controller.accepting = true;
    nodes.send(controller.report());
    run(20ms);
    EXPECT_FALSE(client.answer) << "the handshake changed again";
    nodes.send(controller.report());
    run(20ms);
    EXPECT_EQ(client.answer, 0);
}

} // namespace
