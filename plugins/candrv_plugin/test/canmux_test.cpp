/*
 * Exercises the canmux object, through which several clients share one CAN frame, against a host
 * configured with a single `mux` for identifier 0x310 and 3 bytes. Each test picks the object's
 * type and looks at both ends: the answers and data that `MuxUser` clients collect through
 * callbacks, and the frames that `node`, another member of the same bus, reads or sends. What
 * depends on polling shows up after the test advances the fixture's clock.
 */
#include "ifaces/candrv_ifc/icanmux.hpp"
#include "plugins/candrv_plugin/test/bus_fixture.hpp"

namespace {

struct MuxUser {
    explicit MuxUser(const Str& address) { test::attach(port, address); }

    std::optional<int16_t> ask(const std::function<int()>& request) { return test::ask(*this, request); }

    candata buffer{};
    // The receive callback brings no data: it only says that `buffer` was filled. Each call
    // therefore copies `buffer` here, before a later frame can replace it.
    std::vector<candata> received;
    std::optional<int16_t> answer;
    // The handlers capture `this`, so a user must stay where it was built. Declared last, the port
    // is destroyed first, while the members its handlers touch still exist.
    icanmux::Client port{{.cbRespond = [this](int16_t status) { answer = status; },
                          .cbDataReceive = [this] { received.push_back(buffer); }}};
};

class Canmux : public test::CanBusTest {
protected:
    std::unique_ptr<test::Host> startMux(const Str& type) {
        return start("", R"(
            [canmux.mux]
            CanMux = "mux"
            CanCtrl = "can"
            Id = 0x310
            Len = 3
            Type = ")" + type +
                             "\"");
    }

    std::unique_ptr<can::Channel> node = peer();
};

TEST_F(Canmux, EveryWriterKeepsItsOwnBits) {
    auto host = startMux("Transmit");
    MuxUser a("mux");
    MuxUser b("mux");
    EXPECT_EQ(a.ask([&] { return a.port.mwrite({0x0F}, {0x05}); }), 0);
    EXPECT_EQ(b.ask([&] { return b.port.mwrite({0xF0}, {0x30}); }), 0);
    // The four results fit (old & ~mask) | data for each byte: (0x05 & ~0xF0) | 0x30 = 0x35, then
    // 0x00 | 0x81 = 0x81 under a zero mask, then 0x81 & ~0x01 = 0x80.
    EXPECT_EQ(b.ask([&] { return b.port.mwrite({}, {0x00, 0x81}); }), 0) << "a zero mask sets bits";
    EXPECT_EQ(a.ask([&] { return a.port.mwrite({0x00, 0x01}, {}); }), 0) << "zero data clears them";
    EXPECT_EQ(sent(*node), (std::vector<can::Frame>{{0x310, can::FrameType::Data, 3, {0x05}},
                                                    {0x310, can::FrameType::Data, 3, {0x35}},
                                                    {0x310, can::FrameType::Data, 3, {0x35, 0x81}},
                                                    {0x310, can::FrameType::Data, 3, {0x35, 0x80}}}));
    // A plain write has no mask and replaces all three bytes, the bits of the other client
    // included.
    EXPECT_EQ(a.ask([&] { return a.port.write({1, 2, 3}); }), 0);
    EXPECT_EQ(sent(*node), (std::vector<can::Frame>{{0x310, can::FrameType::Data, 3, {1, 2, 3}}}));
}

TEST_F(Canmux, AWriteWaitsForTheFrameBeforeItEvenWhenItsWriterLeft) {
    auto host = startMux("Transmit");
    can::VirtualBusControl control(bus);
    MuxUser a("mux");
    MuxUser b("mux");
    control.setMemberStatus(control.member("PCI1").slot, can::status::TransmitFull);
    clock.advance(10ms);
    EXPECT_EQ(a.ask([&] { return a.port.write({1}); }), std::nullopt) << "waits for room";
    // Aborting takes away the answer, not the frame: {1} still goes out first once there is room,
    // and `a` hears nothing of it.
    a.port.abort();
    test::settle();
    EXPECT_EQ(b.ask([&] { return b.port.write({3}); }), std::nullopt) << "waits behind the aborted frame";
    control.setMemberStatus(control.member("PCI1").slot, 0);
    clock.advance(20ms);
    test::settle();
    EXPECT_EQ(b.answer, 0);
    EXPECT_FALSE(a.answer);
    EXPECT_EQ(sent(*node),
              (std::vector<can::Frame>{{0x310, can::FrameType::Data, 3, {1}}, {0x310, can::FrameType::Data, 3, {3}}}));
}

TEST_F(Canmux, AReceivedFrameReachesEveryClientWithABuffer) {
    auto host = startMux("Receive");
    MuxUser a("mux");
    MuxUser b("mux");
    MuxUser deaf("mux");
    EXPECT_EQ(a.ask([&] { return a.port.rcv_enable(&a.buffer); }), 0);
    EXPECT_EQ(a.ask([&] { return a.port.rcv_enable(&b.buffer); }), -1) << "another buffer";
    EXPECT_EQ(b.ask([&] { return b.port.rcv_enable(&b.buffer); }), 0);
    // A Receive object refuses to send.
    EXPECT_EQ(a.ask([&] { return a.port.write({1}); }), -1);
    node->write({.id = 0x310, .length = 3, .data = {7, 8, 9}});
    clock.advance(10ms);
    EXPECT_EQ(a.received, (std::vector<candata>{{7, 8, 9}}));
    EXPECT_EQ(b.received, (std::vector<candata>{{7, 8, 9}}));
    EXPECT_TRUE(deaf.received.empty());
}

TEST_F(Canmux, ARemoteObjectAsksForTheFrame) {
    auto host = startMux("Remote");
    MuxUser a("mux");
    EXPECT_EQ(a.ask([&] { return a.port.rcv_enable(&a.buffer); }), 0);
    EXPECT_EQ(a.ask([&] { return a.port.write({}); }), 0);
    // The remote frame carries the configured length of 3 but no data; the node's data frame then
    // arrives like any received one.
    EXPECT_EQ(sent(*node), (std::vector<can::Frame>{{0x310, can::FrameType::Remote, 3, {}}}));
    node->write({.id = 0x310, .length = 3, .data = {4, 5, 6}});
    clock.advance(10ms);
    EXPECT_EQ(a.received, (std::vector<candata>{{4, 5, 6}}));
}

TEST_F(Canmux, RefusesAnUnknownType) {
    auto host = startMux("Update");
    // "Update" is a valid type, so the object starts; only the later change to "Send" is refused.
    EXPECT_EQ(host->state("mux"), "stIdle");
    EXPECT_FALSE(host->update("mux", {{"Type", "Send"}}));
    EXPECT_TRUE(host->traced("'Type' must be set to 'Transmit', 'Receive', 'Remote' or 'Update'"));
}

} // namespace
