/*
 * The tests put keyboards and joystick axes on node 5 and play the node's part. Input goes in as
 * transmit PDOs, where slot 0 is PDO 1, and comes out as key records or axis values; LED requests
 * are checked in the receive PDO bytes of the same slot. Axes also configure the node over SDO at
 * start, which the fixture records in `writes`. Every test calls startDevices before it attaches a
 * client.
 */
#include "ifaces/candrv_ifc/ikeybio.hpp"
#include "platform/vorn/interfaces/ianain.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/test/canopen_fixture.hpp"

namespace {

/// Node 5 with PDOs 1 to 4 of eight bytes each way, and operator devices on it.
class OperatorDevices : public test::CanopenTest {
protected:
    void startDevices(const Str& objects) {
        startNode(R"(
            PdoCom = [{TxByteNr = 8, RxByteNr = 8}, {TxByteNr = 8, RxByteNr = 8}, {TxByteNr = 8, RxByteNr = 8},
                      {TxByteNr = 8, RxByteNr = 8}]
        )");
        // The module must be added before the objects are configured, since they name its classes.
        // Each PDO is then reported once, so that a test's own report is a change against a known
        // state.
        host->add(module);
        host->configure(objects);
        for (int slot = 0; slot < 4; ++slot)
            nodes.send(five.pdo(slot, {}));
        run(3s);
    }

    const vorn::Module module{"keyboards", {class_keybmsh, class_keybdgc}};

    using Write = std::pair<test::ObjectAddress, test::Bytes>;
    /// The joysticks' configuration writes, in order.
    std::vector<Write> writes;
    // The member exists for its initializer, which hooks the node before any test body starts the
    // host, so the writes made at start are caught. It stands after `writes`, which the hook
    // fills. Indexes below 0x2200, such as the PDO parameters, are left out.
    int hooked = [this] {
        five.onEvent = [this](const test::NodeEvent& event) {
            if (event.kind == test::NodeEvent::Kind::Written && event.address.index >= 0x2200)
                writes.emplace_back(event.address, event.value);
        };
        return 0;
    }();
};

// A client that keeps each key change. The port reports through the one `record` given to
// register_, which the next change overwrites, so cbKeyState copies it at once. The record is
// declared before the port and so outlives it.
struct KeyClient {
    explicit KeyClient(const Str& address) { test::attach(port, address); }
    ikeybio::KeyState record;
    std::vector<ikeybio::KeyState> keys;
    std::optional<int16_t> answer;
    int leds = 0;
    ikeybio::Client port{{.cbRespond = [this](int16_t status) { answer = status; },
                          .cbKeyState = [this] { keys.push_back(record); },
                          .cbLedState = [this] { ++leds; }}};
};

TEST_F(OperatorDevices, AKeyboardReportsEachChangedKeyInKeyOrder) {
    startDevices(R"(
        [keybmsh.keys]
        KeybPort = "keys"
        CANopen = "node5"
        Id = 3
        Keys = [{Name = "K0"}, {Name = "K1"}, {Name = "K2"}, {Name = "K3"}, {Name = "K4"}]
        LEDs = [{Name = "L0"}, {Name = "L1"}, {Name = "L2"}]
    )");
    ASSERT_EQ(host->state("keys"), "stIdle");
    KeyClient client("keys"), silent("keys");
    ASSERT_EQ(client.port.register_(&client.record), 0);
    run(20ms);
    // Byte 1 holds bits 8 to 15, so 0b0101 is bits 8 and 10, the keys K1 and K3 of keyboard 3.
    nodes.send(five.pdo(0, {0, 0b0101}));
    run(20ms);
    ASSERT_EQ(client.keys.size(), 2u);
    EXPECT_EQ(client.keys[0], (ikeybio::KeyState{"K1", 1}));
    EXPECT_EQ(client.keys[1], (ikeybio::KeyState{"K3", 1}));
    EXPECT_TRUE(silent.keys.empty()) << "no registered record";
    // K1 and K3 stay pressed in this report, so K0 is the only change: byte 6, bit 2 is 6 * 8 + 2
    // = 50.
    nodes.send(five.pdo(0, {0, 0b0101, 0, 0, 0, 0, 0x04}));
    run(20ms);
    EXPECT_EQ(client.keys.back(), (ikeybio::KeyState{"K0", 1})) << "key 0 is bit 50";
    EXPECT_EQ(client.port.getKeyState("K3"), 1);
    EXPECT_EQ(client.port.getKeyState("K9"), std::nullopt);

    // Any state but 0 lights the LED, yet the port keeps the number itself. The 0 returned here
    // only says that the request went out; the result comes in cbRespond.
    ASSERT_EQ(client.port.setLedState("L0", 5), 0);
    run(30ms);
    EXPECT_EQ(client.answer, 0);
    EXPECT_EQ(five.received(0).at(1), 0x01) << "LED 0 of keyboard 3 is bit 8";
    EXPECT_EQ(client.leds, 1);
    EXPECT_EQ(client.port.getLedState("L0"), 5);
    // L2 is bit 10, so byte 1 becomes 0x05, and clearing L0 afterwards must leave 0x04.
    ASSERT_EQ(client.port.setLedState("L2", 1), 0);
    run(30ms);
    ASSERT_EQ(client.port.setLedState("L0", 0), 0);
    run(30ms);
    EXPECT_EQ(five.received(0).at(1), 0x04) << "state 0 clears its bit alone";
    EXPECT_EQ(client.leds, 3);
    client.answer.reset();
    // An unknown name is not refused by the call but by the answer, which was reset so that the
    // earlier 0 cannot be mistaken for it.
    ASSERT_EQ(client.port.setLedState("nothing", 1), 0);
    run(20ms);
    EXPECT_EQ(client.answer, -1);
}

TEST_F(OperatorDevices, TheDgcKeyboardTakesItsSlotOfItsPdo) {
    startDevices(R"(
        [keybdgc.keys]
        KeybPort = "keys"
        CANopen = "node5"
        Id = 6
        Keys = [{Name = "K0"}]
        LEDs = [{Name = "L0"}, {Name = "L1"}, {Name = "L2"}, {Name = "L3"}, {Name = "L4"}]
    )");
    ASSERT_EQ(host->state("keys"), "stIdle");
    KeyClient client("keys");
    ASSERT_EQ(client.port.register_(&client.record), 0);
    run(20ms);
    // The same bytes go out in PDO 1 and then in PDO 2, so only the slot decides. Value 0x08 in
    // byte 2 is bit 2 * 8 + 3 = 19.
    nodes.send(five.pdo(0, {0, 0, 0x08}));
    run(20ms);
    EXPECT_TRUE(client.keys.empty()) << "keyboard 6 is in PDO 2";
    nodes.send(five.pdo(1, {0, 0, 0x08}));
    run(20ms);
    ASSERT_EQ(client.keys.size(), 1u);
    EXPECT_EQ(client.keys[0], (ikeybio::KeyState{"K0", 1})) << "key 0 is bit 19";
    ASSERT_EQ(client.port.setLedState("L4", 1), 0);
    run(30ms);
    EXPECT_EQ(five.received(1).at(2), 0x10) << "LED 4 is bit 20";
}

TEST_F(OperatorDevices, AnEmergencyOfTheNodeClosesTheKeyboardUntilCodeZero) {
    startDevices(R"(
        [keybmsh.keys]
        KeybPort = "keys"
        CANopen = "node5"
    )");
    KeyClient client("keys");
    // Not every code other than zero closes the port: 0x0010 leaves it open, 0x1000 closes it.
    nodes.send(five.emergency(0x0010));
    run(20ms);
    EXPECT_TRUE(client.port.isopen());
    nodes.send(five.emergency(0x1000));
    run(20ms);
    EXPECT_FALSE(client.port.isopen());
    nodes.send(five.emergency(0x0000));
    run(20ms);
    EXPECT_TRUE(client.port.isopen());
}

TEST_F(OperatorDevices, AJoystickAxisConfiguresItselfAndReportsItsDeflection) {
    startDevices(R"(
        [joystick.x]
        JoyPort = "x"
        CANopen = "node5"
        Id = 1
        Type = "X"
        DeadBand = 20
        Steps = 100
        Rotate = 90
        FullScale = 76
    )");
    // Joystick 1 has index 0x2200, and its X axis takes the odd sub-indexes. The comparison also
    // fixes the order of the writes and that there are no others.
    EXPECT_EQ(writes, (std::vector<Write>{{{0x2200, 1}, {102}},
                                          {{0x2200, 3}, {100}},
                                          {{0x2200, 5}, {3}},
                                          {{0x2200, 7}, {122}},
                                          {{0x2200, 9}, {122}}}));
    ianain::Client axis;
    int changes = 0;
    axis.setHandlers({.cbValue = [&](double) { ++changes; }});
    axis.attach("x");
    test::settle();
    // The deflection of this axis is byte 4 of PDO 4, a signed byte divided by Steps: 0x9C is
    // -100, which gives -1.0, and 0x32 is 50, which gives 0.5.
    nodes.send(five.pdo(3, {0, 0, 0, 0, 0x9C}));
    run(20ms);
    EXPECT_EQ(axis.getValue(), -1.0);
    nodes.send(five.pdo(3, {0, 0, 0, 0, 0x32}));
    run(20ms);
    EXPECT_EQ(axis.getValue(), 0.5);
    // The same deflection again calls no handler, so two changes remain.
    nodes.send(five.pdo(3, {0, 0, 0, 0, 0x32}));
    run(20ms);
    EXPECT_EQ(changes, 2);
}

TEST_F(OperatorDevices, TheYAxisOfTheSecondJoystickTakesTheEvenSubIndexesAndTheShiftedRotation) {
    startDevices(R"(
        [joystick.y]
        JoyPort = "y"
        CANopen = "node5"
        Id = 2
        Type = "Y"
        Rotate = 90
    )");
    // DeadBand, Steps and FullScale are left at their defaults here, which give the same bytes as
    // the settings of the X axis test. Rotate is 90 in both, but is written as 3 there and as 0
    // here.
    EXPECT_EQ(writes, (std::vector<Write>{{{0x2201, 2}, {102}},
                                          {{0x2201, 4}, {100}},
                                          {{0x2201, 6}, {0}},
                                          {{0x2201, 8}, {122}},
                                          {{0x2201, 10}, {122}}}));
    ianain::Client axis;
    axis.attach("y");
    test::settle();
    // Byte 4, where the X axis of joystick 1 reads, holds another value, so an axis that took the
    // wrong byte would show -1.0.
    nodes.send(five.pdo(3, {0, 0x32, 0, 0, 0x9C}));
    run(20ms);
    EXPECT_EQ(axis.getValue(), 0.5) << "data byte 1";
}

} // namespace
