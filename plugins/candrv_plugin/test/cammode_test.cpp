/*
 * Plays both ends of a camera's mode switch over CANopen: a client asks for a mode, and the tests
 * answer as the camera by sending its mode byte. Bit 7 is the request on the way out and the
 * acknowledgement on the way back, and the low bit is the mode, so 0x81 asks for mode 1. The
 * change ends when the camera drops bit 7 again; the client's answer is then read from the
 * fixture's fields.
 */
#include "platform/vorn/interfaces/idigout.hpp"
#include "plugins/candrv_plugin/test/canopen_fixture.hpp"

namespace {

/// Node 5, a camera with PDO 4 of eight bytes each way, and its mode switch.
class CameraMode : public test::CanopenTest {
protected:
    void startSwitch(const Str& settings = "") {
        startNode(R"(
            PdoCom = [{TxByteNr = 8, RxByteNr = 8}, {TxByteNr = 8, RxByteNr = 8}, {TxByteNr = 8, RxByteNr = 8},
                      {TxByteNr = 8, RxByteNr = 8}]
            [cammode.mode]
            CtrlPort = "mode"
            CANopen = "node5"
        )" + settings);
        // The client attaches after these three seconds, so what the switch does at start-up has
        // happened before a test looks.
        run(3s);
        client.attach("mode");
        test::settle();
    }

    /// The camera reports this mode byte.
    void camera(uint8_t byte) {
        // PDOs count from 0 here, so index 3 is PDO 4.
        nodes.send(five.pdo(3, {0, byte}));
        run(20ms);
    }

    /// Byte 1 of PDO 4 as the camera last received it.
    std::optional<uint8_t> written() const {
        const test::Bytes bytes = five.received(3);
        return bytes.size() > 1 ? std::optional<uint8_t>(bytes[1]) : std::nullopt;
    }

    // 0x505 is 0x500 plus node 5, the identifier of PDO 4 towards the camera.
    int writes() const { return static_cast<int>(std::ranges::count(five.heard(), 0x505u, &can::Frame::id)); }

    std::optional<int16_t> answer;
    int states = 0;
    idigout::Client client{
        {.cbRespond = [this](int16_t status) { answer = status; }, .cbState = [this](bool) { ++states; }}};
};

TEST_F(CameraMode, AChangeIsAHandshakeAndEndsByWithdrawingTheRequestBit) {
    startSwitch();
    ASSERT_EQ(host->state("mode"), "stIdle");
    EXPECT_EQ(writes(), 0) << "a camera in mode 0 is left alone at the start";
    ASSERT_EQ(client.setState(true), 0);
    run(20ms);
    EXPECT_EQ(written(), 0x81);
    // The mode already matches, but without bit 7 this does not count as an acknowledgement.
    camera(0x01);
    EXPECT_FALSE(answer) << "no acknowledgement yet";
    camera(0x81);
    camera(0x81);
    EXPECT_FALSE(answer);
    camera(0x01);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(states, 1);
    EXPECT_EQ(written(), 0x01);
    EXPECT_EQ(client.getState(), true);

    const int before = writes();
    answer.reset();
    ASSERT_EQ(client.setState(true), 0);
    run(20ms);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(writes(), before) << "the mode it has";
}

TEST_F(CameraMode, ACameraThatTakesAnotherModeRefusesTheChange) {
    startSwitch();
    ASSERT_EQ(client.setState(true), 0);
    run(20ms);
    camera(0x81);
    // The acknowledgement ends with mode 0 instead of 1, so the answer is -1 and the written byte
    // falls back to 0x00.
    camera(0x00);
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(states, 0);
    EXPECT_EQ(client.getState(), false);
    EXPECT_EQ(written(), 0x00);
}

TEST_F(CameraMode, ACameraThatDoesNotAnswerIsGivenUpAfterFiveSeconds) {
    startSwitch();
    ASSERT_EQ(client.setState(true), 0);
    run(4900ms);
    EXPECT_FALSE(answer);
    run(200ms);
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(written(), 0x00) << "the request bit is withdrawn";
    EXPECT_EQ(host->state("mode"), "stIdle");
}

TEST_F(CameraMode, OperationBringsTheCameraToTheDefaultMode) {
    startSwitch("DefVal = true");
    // No client has asked for anything yet; DefVal alone raised the request.
    EXPECT_EQ(written(), 0x81);
    camera(0x81);
    camera(0x01);
    EXPECT_EQ(written(), 0x01);
    EXPECT_EQ(host->state("mode"), "stIdle");
    EXPECT_EQ(client.getState(), true);
}

TEST_F(CameraMode, AChangeThatAnEmergencyCutsShortIsRefused) {
    startSwitch();
    ASSERT_EQ(client.setState(true), 0);
    run(20ms);
    // The change is acknowledged but unfinished here, so the emergency has to answer it as well as
    // close the port.
    camera(0x81);
    nodes.send(five.emergency(0x5000, 0x01));
    run(20ms);
    EXPECT_FALSE(client.isopen());
    EXPECT_EQ(answer, -1);
}

} // namespace
