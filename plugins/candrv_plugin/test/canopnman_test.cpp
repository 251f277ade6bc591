#include "ifaces/candrv_ifc/icanopnman.hpp"
#include "plugins/candrv_plugin/test/bus_fixture.hpp"

namespace {

/// A `canopen` object's view of the network manager.
struct NmtClient {
    NmtClient() { test::attach(port, "nmt"); }

    std::optional<int16_t> ask(const std::function<int()>& request) { return test::ask(*this, request); }

    std::optional<int16_t> answer;
    icanopnman::Client port{{.cbRespond = [this](int16_t status) { answer = status; }}};
};

class Canopnman : public test::CanBusTest {
protected:
    std::unique_ptr<test::Host> startWith(const Str& settings) {
        return start("", R"(
            [canopnman.nmt]
            CanOpenMan = "nmt"
            CanCtrl = "can"
        )" + settings);
    }

    std::unique_ptr<can::Channel> node = peer();
};

TEST_F(Canopnman, SendsTheCommandsOfEachClientsNode) {
    auto host = startWith("");
    EXPECT_EQ(host->state("nmt"), "stIdle");
    NmtClient five;
    NmtClient nobody;
    EXPECT_EQ(five.ask([&] { return five.port.node_attach(5); }), 0);
    EXPECT_EQ(five.ask([&] { return five.port.node_attach(5); }), 0) << "the same node again";
    EXPECT_EQ(five.ask([&] { return five.port.node_attach(6); }), -1);
    struct Case {
        std::function<int()> request;
        uint8_t specifier;
    };
    for (const Case& c :
         {Case{[&] { return five.port.ResetNode(); }, 0x81}, Case{[&] { return five.port.SetOperational(); }, 0x01},
          Case{[&] { return five.port.SetPrepared(); }, 0x02},
          Case{[&] { return five.port.SetPreOperational(); }, 0x80},
          Case{[&] { return five.port.ResetComm(); }, 0x82}}) {
        EXPECT_EQ(five.ask(c.request), 0);
        EXPECT_EQ(sent(*node), (std::vector<can::Frame>{{0x000, can::FrameType::Data, 2, {c.specifier, 5}}}));
    }
    EXPECT_EQ(nobody.ask([&] { return nobody.port.SetOperational(); }), 0);
    EXPECT_EQ(sent(*node), (std::vector<can::Frame>{{0x000, can::FrameType::Data, 2, {0x01, 0xFF}}}));
    EXPECT_EQ(five.ask([&] { return five.port.node_detach(); }), 0);
    EXPECT_EQ(five.ask([&] { return five.port.node_attach(6); }), 0);
}

TEST_F(Canopnman, ResetsTheNodeOfAClientThatAborts) {
    auto host = startWith("");
    NmtClient five;
    EXPECT_EQ(five.ask([&] { return five.port.node_attach(5); }), 0);
    five.port.abort();
    test::settle();
    EXPECT_EQ(sent(*node), (std::vector<can::Frame>{{0x000, can::FrameType::Data, 2, {0x81, 5}}}));
    EXPECT_EQ(five.ask([&] { return five.port.ResetNode(); }), 0);
    EXPECT_EQ(sent(*node), (std::vector<can::Frame>{{0x000, can::FrameType::Data, 2, {0x81, 0xFF}}}))
        << "node forgotten";
}

TEST_F(Canopnman, SendsItsHeartbeatEveryPeriod) {
    auto host = startWith("HeartBeat = 100\nNode = 127");
    NmtClient client;
    EXPECT_EQ(client.port.getHeartBeat(), 100);
    EXPECT_EQ(client.port.getNodeId(), 127);
    const can::Frame beat{0x77F, can::FrameType::Data, 1, {5}};
    EXPECT_EQ(sent(*node), std::vector<can::Frame>{beat}) << "the first at once";
    clock.advance(99ms);
    EXPECT_TRUE(sent(*node).empty());
    clock.advance(1ms);
    EXPECT_EQ(sent(*node), std::vector<can::Frame>{beat});
    clock.advance(300ms);
    EXPECT_EQ(sent(*node), (std::vector<can::Frame>{beat, beat, beat}));
}

TEST_F(Canopnman, WithoutAHeartbeatClaimsOnlyTheCommandIdentifier) {
    auto host = startWith("Node = 127");
    NmtClient client;
    EXPECT_EQ(client.port.getHeartBeat(), 0);
    clock.advance(1000ms);
    EXPECT_TRUE(sent(*node).empty());
    test::RawClient other("can");
    EXPECT_EQ(other.ask([&] { return other.port.msg_enable({{0x77F, 2}}); }), 0);
    EXPECT_EQ(other.ask([&] { return other.port.msg_enable({{0x000, 2}}); }), -1);
}

TEST_F(Canopnman, RefusesCommandsWhileTheBusIsDownAndBeatsAgainAfterwards) {
    auto host = startWith("HeartBeat = 100");
    can::VirtualBusControl control(bus);
    NmtClient client;
    sent(*node);
    control.setMemberStatus(control.member("PCI1").slot, can::status::BusOff);
    clock.advance(10ms);
    EXPECT_EQ(host->state("nmt"), "stCanFail");
    EXPECT_EQ(client.port.ResetNode(), -1) << "the port is closed";
    control.setMemberStatus(control.member("PCI1").slot, 0);
    clock.advance(5000ms);
    // The channel was reopened; the manager enabled its identifiers again and beats on.
    EXPECT_TRUE(host->reaches("nmt", "stIdle"));
    EXPECT_FALSE(sent(*node).empty());
    EXPECT_EQ(client.ask([&] { return client.port.node_attach(5); }), 0);
    EXPECT_EQ(client.ask([&] { return client.port.ResetNode(); }), 0);
}

} // namespace

namespace {

TEST_F(Canopnman, ACommandWhileAnotherWaitsFollowsItsConfirmation) {
    auto host = startWith("");
    can::VirtualBusControl control(bus);
    NmtClient five;
    NmtClient six;
    EXPECT_EQ(five.ask([&] { return five.port.node_attach(5); }), 0);
    EXPECT_EQ(six.ask([&] { return six.port.node_attach(6); }), 0);
    control.setMemberStatus(control.member("PCI1").slot, can::status::TransmitFull);
    clock.advance(10ms);
    EXPECT_EQ(five.ask([&] { return five.port.SetOperational(); }), std::nullopt) << "waits for room";
    EXPECT_EQ(six.ask([&] { return six.port.SetOperational(); }), std::nullopt) << "waits behind it";
    EXPECT_EQ(sent(*node), (std::vector<can::Frame>{})) << "nothing taken yet";
    control.setMemberStatus(control.member("PCI1").slot, 0);
    clock.advance(20ms);
    test::settle();
    EXPECT_EQ(five.answer, 0);
    EXPECT_EQ(six.answer, 0);
    EXPECT_EQ(sent(*node), (std::vector<can::Frame>{{0x000, can::FrameType::Data, 2, {0x01, 5}},
                                                    {0x000, can::FrameType::Data, 2, {0x01, 6}}}));
}

TEST_F(Canopnman, ARefusedFrameFailsItUntilTheChannelIsOpenedAgain) {
    auto host = startWith("");
    can::VirtualBusControl control(bus);
    NmtClient five;
    EXPECT_EQ(five.ask([&] { return five.port.node_attach(5); }), 0);
    // Bus off before the next poll: the driver refuses the frame rather than holding it.
    control.setMemberStatus(control.member("PCI1").slot, can::status::BusOff);
    EXPECT_NE(five.ask([&] { return five.port.ResetNode(); }), 0);
    EXPECT_EQ(host->state("nmt"), "stFailure");
    EXPECT_EQ(five.port.ResetNode(), -1) << "the port is closed";
    control.setMemberStatus(control.member("PCI1").slot, 0);
    clock.advance(5000ms);
    EXPECT_TRUE(host->reaches("nmt", "stIdle"));
    sent(*node);
    EXPECT_EQ(five.ask([&] { return five.port.node_attach(5); }), 0);
    EXPECT_EQ(five.ask([&] { return five.port.ResetNode(); }), 0);
    EXPECT_EQ(sent(*node), (std::vector<can::Frame>{{0x000, can::FrameType::Data, 2, {0x81, 5}}}));
}

TEST_F(Canopnman, AHeartbeatDueDuringACommandFollowsItsConfirmation) {
    auto host = startWith("HeartBeat = 100");
    can::VirtualBusControl control(bus);
    NmtClient five;
    EXPECT_EQ(five.ask([&] { return five.port.node_attach(5); }), 0);
    clock.advance(50ms);
    sent(*node);
    control.setMemberStatus(control.member("PCI1").slot, can::status::TransmitFull);
    clock.advance(10ms);
    EXPECT_EQ(five.ask([&] { return five.port.ResetNode(); }), std::nullopt) << "waits for room";
    clock.advance(100ms); // the heartbeat falls due meanwhile
    control.setMemberStatus(control.member("PCI1").slot, 0);
    clock.advance(10ms);
    EXPECT_EQ(five.answer, 0);
    EXPECT_EQ(sent(*node), (std::vector<can::Frame>{{0x000, can::FrameType::Data, 2, {0x81, 5}},
                                                    {0x77F, can::FrameType::Data, 1, {5}}}));
}

} // namespace
