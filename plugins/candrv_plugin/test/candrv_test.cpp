/*
 * Exercises the CAN driver on a virtual bus: raw clients claim identifiers, send and receive,
 * while a peer node supplies traffic and the bus control supplies faults. A received frame goes
 * from the peer through a poll into the client's record, and the receive callback copies it to the
 * list that the tests compare. Requests go through ask(), which yields nothing as long as no
 * answer has come. Receiving takes msg_enable as well as rcv_enable, and both again after the
 * channel was reopened.
 */
#include "plugins/candrv_plugin/test/bus_fixture.hpp"

namespace {

using Candrv = test::CanBusTest;
using test::RawClient;

TEST_F(Candrv, OpensTheMappedChannelWithTheBitTimingOfItsRate) {
    struct Case {
        Str settings;
        const char* channel;
        uint16_t word;
    };
    // PCI1 is the default channel and DevNr = 1 opens PCI2, whereas with USB the same number opens
    // USB1. A rate of 100 gets the same timing word as 250, and so does a configuration that names
    // no rate.
    for (const Case& c :
         {Case{"Hardware = 'PCI'\nBaudrate = 100", "PCI1", 0x011C},
          Case{"Hardware = 'PCI'\nBaudrate = 250", "PCI1", 0x011C},
          Case{"Hardware = 'PCI'\nBaudrate = 500", "PCI1", 0x001C}, Case{"Hardware = 'PCI'\nDevNr = 1", "PCI2", 0x011C},
          Case{"Hardware = 'USB'\nDevNr = 1", "USB1", 0x011C}}) {
        // The three channels share one virtual bus, so the member found by name tells which of
        // them the driver opened. The map has to be in the environment before the host starts.
        setenv("VORN_CAN", ("PCI1=virtual:" + bus + " PCI2=virtual:" + bus + " USB1=virtual:" + bus).c_str(), 1);
        can::VirtualBusControl control(bus);
        auto host = std::make_unique<test::Host>(R"(
            modules = ["candrv_plugin"]
            [candrv.can]
        )" + c.settings);
        EXPECT_EQ(host->state("can"), "stIdle") << c.settings;
        EXPECT_EQ(control.member(c.channel).bitTiming, c.word) << c.settings;
    }
}

TEST_F(Candrv, RefusesAnyOtherHardware) {
    for (const char* hardware : {"ISA", "", "pci"}) {
        // A new host for each value keeps the trace of one refusal from satisfying the check on
        // the next.
        auto host = start();
        EXPECT_FALSE(host->update("can", {{"Hardware", hardware}})) << hardware;
        EXPECT_TRUE(host->traced("'Hardware' must be set to 'PCI' or 'USB'"));
        EXPECT_EQ(host->state("can"), "stIdle");
    }
    // At start-up there is no earlier value to keep, so a missing Hardware throws instead of being
    // refused.
    EXPECT_THROW(test::Host(R"(
        modules = ["candrv_plugin"]
        [candrv.can]
    )"),
                 std::exception);
}

TEST_F(Candrv, StaysInFailureWhereTheChannelLeadsNowhere) {
    struct Case {
        const char* map;
        const char* printed;
    };
    for (const Case& c : {Case{"PCI2=virtual:x", "ERROR LoadLibrary \"PCI1\"\n"}, Case{"PCI1=socketcan:can0", ""},
                          Case{"PCI1=nonsense", "is not CHANNEL=BACKEND:TARGET"}}) {
        setenv("VORN_CAN", c.map, 1);
        ::testing::internal::CaptureStdout();
        auto host = start();
        EXPECT_THAT(::testing::internal::GetCapturedStdout(), ::testing::HasSubstr(c.printed));
        // The host itself comes up; the failure shows in the driver's state and in a port that
        // stays closed.
        EXPECT_EQ(host->state("can"), "stFailure") << c.map;
        RawClient client("can");
        EXPECT_FALSE(client.port.isopen());
    }
}

TEST_F(Candrv, GivesEachIdentifierToOneClient) {
    auto host = start();
    RawClient first("can");
    RawClient second("can");
    EXPECT_EQ(first.ask([&] { return first.port.msg_enable({{0x185, 1}, {0x205, 2}}); }), 0);
    EXPECT_EQ(first.ask([&] { return first.port.msg_enable({{0x185, 1}, {0x205, 2}}); }), 0) << "the same list again";
    // The shorter list is refused although it names nothing new: enabling again works with the
    // identical list.
    EXPECT_EQ(first.ask([&] { return first.port.msg_enable({{0x185, 1}}); }), -1) << "another list";
    // The taken identifier stands last in the list, so a driver that claims in order has two to
    // give back.
    EXPECT_EQ(second.ask([&] { return second.port.msg_enable({{0x186, 1}, {0x187, 1}, {0x185, 1}}); }), -1);
    EXPECT_EQ(second.ask([&] { return second.port.msg_enable({{0x800, 1}}); }), -1) << "beyond 11 bits";
    // Nothing of the refused list stayed claimed, so a third client may have all of it.
    RawClient third("can");
    EXPECT_EQ(third.ask([&] { return third.port.msg_enable({{0x186, 1}, {0x187, 1}, {0x800, 1}}); }), -1);
    EXPECT_EQ(third.ask([&] { return third.port.msg_enable({{0x186, 1}, {0x187, 1}}); }), 0);
    // A disable releases the identifiers whoever holds them.
    EXPECT_EQ(second.ask([&] { return second.port.msg_disable({{0x185, 1}}); }), 0);
    EXPECT_EQ(second.ask([&] { return second.port.msg_enable({{0x185, 1}}); }), 0);
}

TEST_F(Candrv, DeliversTheFramesOfAPollInOrderAndDropsUnclaimedOnes) {
    auto host = start();
    auto node = peer();
    RawClient client("can");
    EXPECT_EQ(client.ask([&] { return client.port.msg_enable({{0x185, 1}, {0x705, 0x10}}); }), 0);
    EXPECT_EQ(client.ask([&] { return client.port.rcv_enable(&client.record); }), 0);
    // Each round puts an unclaimed 0x186 ahead of a claimed 0x185. With the remote frame, 41
    // frames are queued for one poll and 20 + 1 = 21 arrive.
    for (uint8_t i = 0; i < 20; ++i) {
        node->write({.id = 0x186, .length = 1, .data = {i}});
        node->write({.id = 0x185, .length = 2, .data = {i, 0xAA}});
    }
    node->write({.id = 0x705, .type = can::FrameType::Remote, .length = 1});
    poll();
    ASSERT_EQ(client.frames.size(), 21u);
    for (uint8_t i = 0; i < 20; ++i)
        EXPECT_EQ(client.frames[i], (icandrv::Message{0x185, icandrv::Type::Receive, 2, {i, 0xAA}}));
    EXPECT_EQ(client.frames[20], (icandrv::Message{0x705, icandrv::Type::Remote, 1, {}}));
}

TEST_F(Candrv, SendsDataAndRemoteFrames) {
    auto host = start();
    auto node = peer();
    RawClient client("can");
    // The length decides, not the data: of the four bytes given, three go out.
    EXPECT_EQ(client.ask([&] { return client.port.msg_send({0x605, 2, 3, {1, 2, 3, 4}}); }), 0);
    EXPECT_EQ(client.ask([&] { return client.port.msg_send({0x705, icandrv::Type::Remote, 1, {}}); }), 0);
    // A classic CAN frame holds at most eight data bytes, so length 9 is refused; the empty queue
    // at the end shows that nothing of it was sent.
    EXPECT_EQ(client.ask([&] { return client.port.msg_send({0x605, 2, 9, {}}); }), -1);
    can::Frame frame;
    ASSERT_EQ(node->read(frame), 0u);
    EXPECT_EQ(frame, (can::Frame{0x605, can::FrameType::Data, 3, {1, 2, 3}}));
    ASSERT_EQ(node->read(frame), 0u);
    EXPECT_EQ(frame, (can::Frame{0x705, can::FrameType::Remote, 1, {}}));
    EXPECT_NE(node->read(frame) & can::status::QueueEmpty, 0u);
}

TEST_F(Candrv, AnswersASendOnAFullQueueOnceThereIsRoom) {
    auto host = start();
    auto node = peer();
    can::VirtualBusControl control(bus);
    RawClient client("can");
    RawClient other("can");
    control.setMemberStatus(control.member("PCI1").slot, can::status::TransmitFull);
    poll();
    // A full queue delays a send instead of failing it, so there is no answer yet, neither 0 nor
    // -1.
    EXPECT_EQ(client.ask([&] { return client.port.msg_send({0x605, 2, 1, {7}}); }), std::nullopt);
    EXPECT_EQ(host->state("can"), "stCanFail");
    EXPECT_EQ(other.ask([&] { return other.port.msg_send({0x606, 2, 1, {8}}); }), std::nullopt) << "held";
    poll();
    EXPECT_EQ(client.answer, std::nullopt);
    control.setMemberStatus(control.member("PCI1").slot, 0);
    poll();
    EXPECT_EQ(client.answer, 0);
    EXPECT_EQ(other.answer, 0);
    can::Frame frame;
    // The sends held back leave in the order in which they were asked for.
    ASSERT_EQ(node->read(frame), 0u);
    EXPECT_EQ(frame.id, 0x605u);
    ASSERT_EQ(node->read(frame), 0u);
    EXPECT_EQ(frame.id, 0x606u);
}

TEST_F(Candrv, ReopensTheChannelFiveSecondsAfterABusFaultClears) {
    auto host = start();
    auto node = peer();
    can::VirtualBusControl control(bus);
    RawClient client("can");
    EXPECT_EQ(client.ask([&] { return client.port.msg_enable({{0x185, 1}}); }), 0);
    EXPECT_EQ(client.ask([&] { return client.port.rcv_enable(&client.record); }), 0);
    int closes = 0;
    int opens = 0;
    // The set carries the answer and receive handlers too, since the later requests and frames of
    // this test rely on them.
    client.port.setHandlers({.cbOpen = [&] { ++opens; },
                             .cbClose = [&] { ++closes; },
                             .cbRespond = [&](int16_t status) { client.answer = status; },
                             .cbState = [&](int32_t state) { client.states.push_back(state); },
                             .cbReceive = [&] { client.frames.push_back(client.record); }});

    control.setMemberStatus(control.member("PCI1").slot, can::status::BusOff);
    poll();
    EXPECT_EQ(client.states, std::vector<int32_t>{3});
    EXPECT_EQ(client.port.getState(), 3);
    // The fault is gone at once, but the driver notices at its five-second state check: 4900 ms
    // pass without a poll, and the next 100 ms reopen the channel.
    control.setMemberStatus(control.member("PCI1").slot, 0);
    // This frame meets a channel that is not being polled and is not delivered later either; the
    // final count of 1 excludes it.
    node->write({.id = 0x185, .length = 1});
    clock.advance(4900ms);
    EXPECT_TRUE(client.frames.empty()) << "no poll while the fault lasts";
    clock.advance(100ms);
    EXPECT_TRUE(host->traced("DRIVER OK"));
    EXPECT_EQ(client.states, (std::vector<int32_t>{3, 0}));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(opens, 1);
    // The reopened channel forgot the client's identifiers.
    node->write({.id = 0x185, .length = 1});
    poll();
    EXPECT_TRUE(client.frames.empty());
    EXPECT_EQ(client.ask([&] { return client.port.msg_enable({{0x185, 1}}); }), 0);
    EXPECT_EQ(client.ask([&] { return client.port.rcv_enable(&client.record); }), 0);
    node->write({.id = 0x185, .length = 1});
    poll();
    EXPECT_EQ(client.frames.size(), 1u);
}

TEST_F(Candrv, AFailedSendStopsThePollUntilTheStateCheck) {
    auto host = start();
    auto node = peer();
    can::VirtualBusControl control(bus);
    RawClient client("can");
    control.setMemberStatus(control.member("PCI1").slot, can::status::NotResponding);
    // Unlike a full queue, this status fails the send at once, without waiting for a poll.
    EXPECT_EQ(client.ask([&] { return client.port.msg_send({0x605, 2, 1, {7}}); }), -1);
    EXPECT_EQ(client.port.getState(), 2);
    control.setMemberStatus(control.member("PCI1").slot, 0);
    clock.advance(5000ms);
    EXPECT_TRUE(host->traced("DRIVER OK"));
    EXPECT_EQ(host->state("can"), "stIdle");
    EXPECT_EQ(client.port.getState(), 0);
}

} // namespace

namespace {

TEST(CandrvPlugin, OffersItsApplicationClassesOnly) {
    // The plugin does not offer these names as classes, so a configuration section that uses one
    // makes the host's constructor throw.
    for (const char* name : {"canclt", "canopnclt", "canmuxclt", "canomanclt", "keybmsh", "keybdgc", "digincomb"})
        EXPECT_THROW(test::Host(Str("modules = ['candrv_plugin']\n[") + name + ".x]\n"), std::exception) << name;
    const Str classes[] = {"cananain", "cancodigin", "candigin", "candigout",
                           "candrv",   "canmux",     "canopen",  "canopnman"};
    // candrv throws without Hardware, so it is given one; cancodigin gets an Operation likewise,
    // and the other six start with an empty section.
    for (const Str& name : classes)
        EXPECT_NO_THROW(test::Host(Str("modules = ['candrv_plugin']\n[") + name + ".x]\n" +
                                   (name == "candrv"       ? "Hardware = 'USB'\n"
                                    : name == "cancodigin" ? "Operation = 'OR'\n"
                                                           : "")))
            << name;
}

} // namespace
