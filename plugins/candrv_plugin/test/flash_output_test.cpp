/*
 * The tests run `flashctrl` as an analogue output whose value ends up as one bit of receive PDO 1.
 * They compare the bytes that node 5 received with the answers, value callbacks and open state
 * that the client sees. Each test starts the flash first, then attaches and settles before it sets
 * a value. Faults come from the node as emergencies, or from the bus through the status of one of
 * its members.
 */
#include "platform/vorn/interfaces/ianaout.hpp"
#include "plugins/candrv_plugin/test/canopen_fixture.hpp"

namespace {

/// Node 5 with PDO 1 of eight bytes each way, and the flash on it.
class FlashOutput : public test::CanopenTest {
protected:
    // The settings are appended to the section of the flash, so they must be its own keys, unless
    // they open another section.
    void startFlash(const Str& settings) {
        startNode(R"(
            PdoCom = [{TxByteNr = 8, RxByteNr = 8}]
            [flashctrl.flash]
            CtrlPort = "flash"
            CANopen = "node5"
        )" + settings);
        run(3s);
    }

    // Gives nullopt both when the request did not go out and when no answer came within 200 ms.
    // The old answer is dropped first, so that it cannot pass for the new one.
    std::optional<int16_t> set(double value) {
        answer.reset();
        if (client.setValue(value) != 0)
            return std::nullopt;
        for (auto end = now + 200ms; now < end && !answer; run(10ms))
            test::settle();
        return answer;
    }

    std::optional<int16_t> answer;
    int values = 0;
    // Declared last and so destroyed first: its handlers write to the members above.
    ianaout::Client client{{.cbRespond = [this](int16_t status) { answer = status; }, .cbValue = [this] { ++values; }}};
};

TEST_F(FlashOutput, AValueAboveZeroSetsTheBitAndTheValueIsKept) {
    startFlash("BitNorm = 16\nBitInv = 63");
    ASSERT_EQ(host->state("flash"), "stIdle");
    EXPECT_EQ(five.received(0), (test::Bytes{0, 0, 0, 0, 0, 0, 0, 0})) << "DefVal 0 clears the bit at connection";
    EXPECT_TRUE(host->traced("flash.enter_stInitRsc()"));
    EXPECT_TRUE(host->traced("flash.enter_stReady"));
    client.attach("flash");
    test::settle();
    ASSERT_TRUE(client.isopen());

    ASSERT_EQ(set(50.0), 0);
    EXPECT_EQ(five.received(0), (test::Bytes{0, 0, 0x01, 0, 0, 0, 0, 0})) << "bit 16 is byte 2, bit 0";
    EXPECT_EQ(client.getValue(), 50.0);
    EXPECT_EQ(values, 1);
    ASSERT_EQ(set(50.0), 0);
    EXPECT_EQ(values, 1) << "the value it has";
    // A value that is not above zero clears the bit but is kept as given, not as 0.
    ASSERT_EQ(set(-1.0), 0);
    EXPECT_EQ(five.received(0).at(2), 0);
    EXPECT_EQ(client.getValue(), -1.0);
}

TEST_F(FlashOutput, ARotatedUnitUsesItsOtherBitAndItsDefaultAtConnection) {
    startFlash("BitNorm = 16\nBitInv = 63\nRotation = 180\nDefVal = 20.0");
    ASSERT_EQ(host->state("flash"), "stIdle");
    EXPECT_EQ(five.received(0), (test::Bytes{0, 0, 0, 0, 0, 0, 0, 0x80})) << "bit 63 is byte 7, bit 7";
    client.attach("flash");
    test::settle();
    // The client has set nothing: this is DefVal, which is above zero and therefore set the bit at
    // connection.
    EXPECT_EQ(client.getValue(), 20.0);
}

TEST_F(FlashOutput, AFaultOfTheUnitClosesThePortUntilItRecovers) {
    startFlash("BitNorm = 16");
    client.attach("flash");
    test::settle();
    nodes.send(five.emergency(0xFF00, 0x01, {0x20}));
    run(20ms);
    EXPECT_TRUE(client.isopen()) << "another manufacturer code";
    // Code and register are those of the emergency before; only the manufacturer byte 0x10 instead
    // of 0x20 makes it a fault of this unit.
    nodes.send(five.emergency(0xFF00, 0x01, {0x10}));
    run(20ms);
    EXPECT_FALSE(client.isopen());
    nodes.send(five.emergency(0x0000, 0x01));
    run(20ms);
    EXPECT_FALSE(client.isopen()) << "the error register is still set";
    nodes.send(five.emergency(0x0000));
    run(20ms);
    EXPECT_TRUE(client.isopen());
}

TEST_F(FlashOutput, AValueThatTheBusRefusesIsRefused) {
    startFlash("BitNorm = 16");
    client.attach("flash");
    test::settle();
    can::VirtualBusControl control(bus);
    control.setMemberStatus(control.member("PCI1").slot, can::status::NotResponding);
    // The failed write is answered with -1 rather than left without answer, and no value callback
    // follows.
    EXPECT_EQ(set(50.0), -1);
    EXPECT_EQ(values, 0);
}

TEST_F(FlashOutput, AClientThatLeavesWhileItsValueIsWrittenHasTheBitSwitchedOff) {
    startFlash("BitNorm = 16");
    client.attach("flash");
    test::settle();
    // The bit must be set first, or finding it clear at the end would prove nothing.
    ASSERT_EQ(set(20.0), 0);
    can::VirtualBusControl control(bus);
    const uint32_t slot = control.member("PCI1").slot;
    // A full transmit queue holds up the write of 50.0, so that the client can leave before it is
    // through.
    control.setMemberStatus(slot, can::status::TransmitFull);
    run(20ms);
    ASSERT_EQ(client.setValue(50.0), 0);
    run(20ms);
    client.abort();
    test::settle();
    control.setMemberStatus(slot, 0);
    run(100ms);
    EXPECT_EQ(five.received(0).at(2), 0);
    EXPECT_EQ(client.getValue(), 0.0) << "the value tells what the bit was last written for";
}

} // namespace
