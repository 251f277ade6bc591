/*
 * Tests the simulated CANopen devices themselves, so that tests built on them can rely on their
 * answers. A raw client of `candrv` sends a frame, `exchange` lets the devices react, and the
 * returned messages are compared byte by byte. Node 5 is on the bus in each fixture test, and one
 * test adds node 20 as a trigger unit. The last test needs no bus and hands frames straight to a
 * device.
 */
#include "plugins/candrv_plugin/test/bus_fixture.hpp"
#include "plugins/candrv_plugin/testing/canopen_bus.hpp"
#include "plugins/candrv_plugin/testing/trigger_unit.hpp"

namespace {

using test::RawClient;

/// The simulated devices, driven through `candrv` as the CANopen classes drive them.
class CanopenDevice : public test::CanBusTest {
protected:
    void SetUp() override {
        CanBusTest::SetUp();
        host = start();
        nodes = std::make_unique<test::CanopenBus>(bus);
        five = &nodes->add(5, test::ObjectDictionary().setText({0x1008, 0}, "press io"));
        // The identifiers are a base plus the node number: 0x085, 0x185, 0x585 and 0x705 belong to
        // node 5, and 0x294, 0x394 and 0x594 to node 20 (0x14). The 1 is the type that the
        // expected messages carry.
        EXPECT_EQ(client->ask([&] {
            return client->port.msg_enable(
                {{0x085, 1}, {0x185, 1}, {0x585, 1}, {0x705, 1}, {0x294, 1}, {0x394, 1}, {0x594, 1}});
        }),
                  0);
        EXPECT_EQ(client->ask([&] { return client->port.rcv_enable(&client->record); }), 0);
    }

    /// Sends the frame, lets the devices answer and polls.
    std::vector<icandrv::Message> exchange(const icandrv::Message& message) {
        // Cleared first, so the result holds only what came after this message. The order matters:
        // the frame must be on the bus before the devices are pumped, and their answers before the
        // poll.
        client->frames.clear();
        EXPECT_EQ(client->ask([&] { return client->port.msg_send(message); }), 0);
        nodes->pump();
        poll();
        return client->frames;
    }

    std::unique_ptr<test::Host> host;
    std::unique_ptr<test::CanopenBus> nodes;
    // Owned by `nodes`; valid only as long as that bus exists.
    test::CanopenDevice* five = nullptr;
    // Built with the fixture, before `SetUp` starts the host, and destroyed before `nodes` and
    // `host`.
    std::unique_ptr<RawClient> client = std::make_unique<RawClient>("can");
};

TEST_F(CanopenDevice, BootsAfterAResetAndAnswersGuardingWithAToggle) {
    using M = icandrv::Message;
    EXPECT_EQ(exchange({0x000, 2, 2, {0x81, 5}}), (std::vector<M>{{0x705, 1, 1, {0x00}}}));
    // A guarding answer is the state plus a toggle in bit 7: 0x7F is pre-operational with toggle
    // 0, 0xFF the same state with toggle 1. After the start command the state is 0x05, with the
    // toggle back at 0.
    EXPECT_EQ(exchange({0x705, 0x10, 1, {}}), (std::vector<M>{{0x705, 1, 1, {0x7F}}}));
    EXPECT_EQ(exchange({0x705, 0x10, 1, {}}), (std::vector<M>{{0x705, 1, 1, {0xFF}}}));
    EXPECT_EQ(exchange({0x000, 2, 2, {0x01, 0}}), std::vector<M>{}) << "start all: no answer";
    EXPECT_EQ(exchange({0x705, 0x10, 1, {}}), (std::vector<M>{{0x705, 1, 1, {0x05}}}));
    // The first answer, 0x85, still has the toggle that is due after 0x05. The second repeats 0x85
    // where 0x05 would be due, and that is the error a master has to notice.
    five->wrongToggle = true;
    EXPECT_EQ(exchange({0x705, 0x10, 1, {}}), (std::vector<M>{{0x705, 1, 1, {0x85}}}));
    EXPECT_EQ(exchange({0x705, 0x10, 1, {}}), (std::vector<M>{{0x705, 1, 1, {0x85}}}));
    EXPECT_EQ(exchange({0x000, 2, 2, {0x81, 6}}), std::vector<M>{}) << "another node's reset";
}

TEST_F(CanopenDevice, ServesObjectsUnlessRefusedOrSilent) {
    using M = icandrv::Message;
    // The index travels low byte first, so 0x08, 0x10 is 0x1008. The text has 8 characters, too
    // many for one answer, so the device announces a segmented upload with its size.
    EXPECT_EQ(exchange({0x605, 2, 8, {0x40, 0x08, 0x10, 0x00}}),
              (std::vector<M>{{0x585, 1, 8, {0x41, 0x08, 0x10, 0x00, 8, 0, 0, 0}}}));
    five->refused.insert({0x1008, 0});
    EXPECT_EQ(exchange({0x605, 2, 8, {0x40, 0x08, 0x10, 0x00}}),
              (std::vector<M>{{0x585, 1, 8, {0x80, 0x08, 0x10, 0x00, 0x00, 0x00, 0x02, 0x06}}}));
    // Silence covers guarding as well as object access.
    five->silent = true;
    EXPECT_EQ(exchange({0x705, 0x10, 1, {}}), std::vector<M>{});
}

TEST_F(CanopenDevice, AnswersAControlPdoWithTheScriptedStatus) {
    // The script echoes the first byte and adds 0x40, so {0x0F, 0x00} on 0x205 comes back as
    // {0x0F, 0x40} on 0x185. Slots count from 0.
    five->onReceivePdo = [&](int slot, const test::Bytes& data) {
        return test::CanopenDevice::Frames{five->pdo(slot, {data[0], 0x40})};
    };
    EXPECT_EQ(exchange({0x205, 2, 2, {0x0F, 0x00}}), (std::vector<icandrv::Message>{{0x185, 1, 2, {0x0F, 0x40}}}));
    EXPECT_EQ(five->received(0), (test::Bytes{0x0F, 0x00}));
    nodes->send(five->emergency(0x2310, 0x01, {1, 2}));
    poll();
    // The error code goes low byte first (0x2310 as 0x10, 0x23), then the register, then the extra
    // bytes padded with zeros to a length of 8.
    EXPECT_EQ(client->frames.back(), (icandrv::Message{0x085, 1, 8, {0x10, 0x23, 0x01, 1, 2, 0, 0, 0}}));
}

TEST_F(CanopenDevice, ProducesTheHeartbeatThatItsDictionaryAsksFor) {
    const icandrv::Message beat{0x705, 1, 1, {0x7F}};
    // The write's answer, then the first beat at once.
    EXPECT_EQ(exchange({0x605, 2, 8, {0x2B, 0x17, 0x10, 0x00, 100, 0}}),
              (std::vector<icandrv::Message>{{0x585, 1, 8, {0x60, 0x17, 0x10, 0x00}}, beat}));
    client->frames.clear();
    // Pump times are absolute. With a period of 100 ms only the calls at 100 and 200 find a beat
    // due; those at 50, 99 and 150 add nothing, hence two beats.
    for (int ms : {50, 99, 100, 150, 200})
        nodes->pump(std::chrono::milliseconds(ms));
    poll();
    EXPECT_EQ(client->frames, (std::vector<icandrv::Message>(2, beat)));
}

TEST_F(CanopenDevice, TheTriggerUnitReportsSpeedAndStateWhenActivated) {
    using M = icandrv::Message;
    test::CanopenDevice& device = nodes->add(20, test::TriggerUnit::unitObjects({}));
    test::TriggerUnit unit(device);
    const M speed{0x294, 1, 8, {}}, state{0x394, 1, 8, {}};
    // Writes one byte to object 0x2100.0 of node 20, which turns the unit's reports on or off.
    const auto write = [](std::uint8_t value) { return M{0x614, 2, 8, {0x2F, 0x00, 0x21, 0x00, value}}; };
    const M written{0x594, 1, 8, {0x60, 0x00, 0x21, 0x00}};
    EXPECT_EQ(exchange(write(0)), std::vector<M>{written}) << "deactivated for its configuration";
    EXPECT_EQ(exchange({0x614, 2, 8, {0x2B, 0x01, 0x21, 0x00, 1, 0}}),
              (std::vector<M>{{0x594, 1, 8, {0x60, 0x01, 0x21, 0x00}}}));
    // Activation sends one speed and one state report right after the write's answer; the earlier
    // writes brought only their answers.
    EXPECT_EQ(exchange(write(1)), (std::vector<M>{written, speed, state}));
}

TEST(CanopenDeviceRecord, KeepsTheLatestFramesItHeardAndNoMore) {
    constexpr std::size_t kept = 10'000; // so that a device on a bus for days does not grow
    test::CanopenDevice device(5, test::ObjectDictionary().setText({0x1008, 0}, "press io"));
    const can::Frame guard{0x705, can::FrameType::Remote, 1, {}};
    const can::Frame reset{0x000, can::FrameType::Data, 2, {0x81, 5}};
    for (std::size_t n = 0; n < 3 * kept; ++n)
        device.take(guard);
    // `take` returns the device's answers directly. The reset is the newest frame, so of the
    // 30,000 guard requests 9,999 remain beside it.
    EXPECT_EQ(device.take(reset).size(), 1u) << "the boot-up message";
    ASSERT_EQ(device.heard().size(), kept);
    EXPECT_EQ(device.heard().back(), reset);
    EXPECT_EQ(std::ranges::count(device.heard(), guard), kept - 1);
}

} // namespace
