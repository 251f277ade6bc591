#include "platform/vorn/interfaces/ianain.hpp"
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/interfaces/idigout.hpp"
#include "plugins/candrv_plugin/test/canopen_fixture.hpp"

namespace {

/// Node 5 with a transmit PDO of eight bytes and a receive PDO of two, and the points on them.
class Points : public test::CanopenTest {
protected:
    void startPoints(const Str& points) {
        startNode("PdoCom = [{TxByteNr = 8, RxByteNr = 2}]\nGuardTime = 100\n" + points);
        nodes.send(five.pdo(0, {}));
        ASSERT_TRUE(runTo("stIdle", 5s));
        run(20ms);
    }

    template <class Client>
    struct Watch {
        explicit Watch(const Str& address) { test::attach(port, address); }
        int callbacks = 0;
        std::optional<int16_t> answer;
        int closes = 0;
        Client port{typename Client::Handlers{.cbClose = [this] { ++closes; },
                                              .cbRespond = [this](int16_t status) { answer = status; }}};
    };
};

TEST_F(Points, ADigitalInputFollowsItsBit) {
    startPoints(R"(
        [candigin.in]
        StatePort = "in"
        CANopen = "node5"
        Bit = 10
        [candigin.inv]
        StatePort = "inv"
        CANopen = "node5"
        Bit = 10
        Inv = true
    )");
    idigin::Client in;
    idigin::Client inv;
    int changes = 0;
    in.setHandlers({.cbState = [&](bool) { ++changes; }});
    in.attach("in");
    inv.attach("inv");
    test::settle();
    EXPECT_EQ(host->state("in"), "stIdle");
    EXPECT_EQ(in.getState(), false);
    EXPECT_EQ(inv.getState(), true);
    nodes.send(five.pdo(0, {0x00, 0x04}));
    run(10ms);
    EXPECT_EQ(in.getState(), true);
    EXPECT_EQ(inv.getState(), false);
    EXPECT_EQ(changes, 1);
    nodes.send(five.pdo(0, {0xFF, 0xFB, 0xFF}));
    run(10ms);
    EXPECT_EQ(in.getState(), false);
    EXPECT_EQ(changes, 2);
}

TEST_F(Points, TheFirstPdoGivesTheStartValueWithoutACallback) {
    startNode("PdoCom = [{TxByteNr = 2, RxByteNr = 0}]\nStartNodeTmr = false", R"(
        [candigin.in]
        StatePort = "in"
        CANopen = "node5"
        Bit = 10)");
    ASSERT_TRUE(runTo("stWaitStartNode", 5s));
    idigin::Client in;
    int changes = 0;
    in.setHandlers({.cbState = [&](bool) { ++changes; }});
    in.attach("in");
    nodes.send(five.pdo(0, {0x00, 0x04}));
    ASSERT_TRUE(runTo("stIdle", 100ms));
    run(20ms);
    EXPECT_EQ(in.getState(), true);
    EXPECT_EQ(changes, 0);
}

TEST_F(Points, AnAnalogueInputScalesItsBytes) {
    startPoints(R"(
        [cananain.ain]
        InpPort = "ain"
        CANopen = "node5"
        Byte = 2
        Length = 2
        Offset = 12
        Gain = 0.5
        [cananain.bad]
        InpPort = "bad"
        CANopen = "node5"
        Byte = 6
        Length = 4
        [cananain.three]
        InpPort = "three"
        CANopen = "node5"
        Length = 3
    )");
    EXPECT_EQ(host->state("bad"), "stFailure");
    EXPECT_EQ(host->state("three"), "stFailure");
    EXPECT_TRUE(host->traced("Byte position to big"));
    ianain::Client ain;
    int values = 0;
    ain.setHandlers({.cbValue = [&](double) { ++values; }});
    ain.attach("ain");
    test::settle();
    nodes.send(five.pdo(0, {0xFF, 0xFF, 0x00, 0x02}));
    run(10ms);
    EXPECT_EQ(ain.getValue(), 250.0);
    EXPECT_EQ(values, 1);
    EXPECT_TRUE(host->update("ain", {{"Gain", 1.0}}));
    test::settle();
    EXPECT_EQ(values, 2) << "a new gain is announced";

    // An emergency of the device hardware: the value is read by SDO.
    nodes.send(five.emergency(0x5000));
    run(30ms);
    EXPECT_EQ(values, 3);
    EXPECT_EQ(ain.getValue(), 0x0123 - 12.0);
    EXPECT_EQ(host->state("ain"), "stIdle");
}

TEST_F(Points, ADigitalOutputDrivesOnlyItsBit) {
    startPoints(R"(
        [candigout.out]
        CtrlPort = "out"
        CANopen = "node5"
        Bit = 9
        DefVal = true
        Inv = true
        [candigout.other]
        CtrlPort = "other"
        CANopen = "node5"
        Bit = 0
    )");
    idigout::Client out;
    idigout::Client other;
    std::optional<int16_t> answer;
    out.setHandlers({.cbRespond = [&](int16_t status) { answer = status; }});
    out.attach("out");
    other.attach("other");
    test::settle();
    EXPECT_EQ(five.received(0), (test::Bytes{0x00, 0x02})) << "bus bit 1";
    EXPECT_EQ(out.getState(), false);
    EXPECT_EQ(other.setState(true), 0);
    run(20ms);
    EXPECT_EQ(five.received(0), (test::Bytes{0x01, 0x02}));
    EXPECT_EQ(out.setState(true), 0);
    run(20ms);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(out.getState(), true);
    EXPECT_EQ(five.received(0), (test::Bytes{0x01, 0x00}));
    answer.reset();
    EXPECT_EQ(out.setState(true), 0);
    test::settle();
    EXPECT_EQ(answer, 0) << "the same state: no write";
}

TEST_F(Points, AnOutputEmergencyReopensTheOutputWithItsDefault) {
    startPoints(R"(
        [candigout.out]
        CtrlPort = "out"
        CANopen = "node5"
        Bit = 0
        [candigin.in]
        StatePort = "in"
        CANopen = "node5"
    )");
    idigout::Client out;
    int closes = 0;
    out.setHandlers({.cbClose = [&] { ++closes; }});
    out.attach("out");
    idigin::Client in;
    int inCloses = 0;
    in.setHandlers({.cbClose = [&] { ++inCloses; }});
    in.attach("in");
    test::settle();
    EXPECT_EQ(out.setState(true), 0);
    run(20ms);
    EXPECT_EQ(five.received(0), (test::Bytes{0x01, 0x00}));
    nodes.send(five.emergency(0x2310));
    run(30ms);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(out.isopen());
    EXPECT_EQ(out.getState(), false);
    EXPECT_EQ(five.received(0), (test::Bytes{0x00, 0x00})) << "the default again";
    EXPECT_EQ(inCloses, 1);
    nodes.send(five.emergency(0x1000));
    run(20ms);
    EXPECT_EQ(closes, 1) << "other classes of errors change nothing";
}

} // namespace

namespace {

TEST_F(Points, AnOutputWhoseClientLeavesWhileItsWriteWaitsIsSwitchedOff) {
    startPoints(R"(
        [candigout.out]
        CtrlPort = "out"
        CANopen = "node5"
        Bit = 0
    )");
    auto client = std::make_unique<idigout::Client>();
    client->attach("out");
    idigout::Client watcher;
    watcher.attach("out");
    test::settle();
    EXPECT_EQ(client->setState(true), 0);
    run(20ms);
    EXPECT_EQ(watcher.getState(), true);
    // The bus takes no frame for a while, so that the next write waits.
    can::VirtualBusControl control(bus);
    control.setMemberStatus(control.member("PCI1").slot, can::status::TransmitFull);
    run(10ms);
    EXPECT_EQ(client->setState(false), 0);
    EXPECT_EQ(client->setState(true), -1) << "one request at a time";
    run(10ms);
    client.reset();
    control.setMemberStatus(control.member("PCI1").slot, 0);
    run(40ms);
    EXPECT_EQ(watcher.getState(), false);
    EXPECT_EQ(five.received(0), (test::Bytes{0x00, 0x00}));
}

} // namespace
