#include "plugins/candrv_plugin/test/press_fixture.hpp"

namespace {

namespace pb = canbus::pb;
using test::ProtClient;

class Pbprotman : public test::PbPressTest {
protected:
    static vorn::mdata word(int16_t value) {
        vorn::mdata bytes(2);
        std::memcpy(bytes.data(), &value, 2);
        return bytes;
    }
};

TEST_F(Pbprotman, OpensOnlyAfterTheStartTelegramAndThreeSilentSeconds) {
    startPress();
    ProtClient client("prot");
    ASSERT_TRUE(runTo("prot", "stCheckSilence"));
    EXPECT_EQ(nmt(), (std::vector<can::Frame>{{0, can::FrameType::Data, 2, {0x81, 0x01}},
                                              {0, can::FrameType::Data, 2, {0x01, 0x01}}}));
    run(2900ms);
    EXPECT_EQ(host->state("prot"), "stCheckSilence");
    EXPECT_FALSE(client.port.isopen());
    run(200ms);
    EXPECT_EQ(host->state("prot"), "stIdle");
    EXPECT_TRUE(client.port.isopen());

    test::RawClient other("can");
    for (uint16_t id : {0x201, 0x208, 0x181, 0x188, 0x081})
        EXPECT_EQ(other.ask([&] { return other.port.msg_enable({{id, icandrv::Type::Receive}}); }), -1) << id;
    EXPECT_EQ(other.ask([&] { return other.port.msg_enable({{0x209, icandrv::Type::Receive}}); }), 0);
}

TEST_F(Pbprotman, WithoutTheResetEmergencyTheNodeStartsAfterOneSecond) {
    press.resetEmergency = false;
    startPress();
    ASSERT_TRUE(runTo("prot", "stWaitResetNode"));
    run(900ms);
    EXPECT_EQ(nmt().size(), 1u);
    run(200ms);
    EXPECT_EQ(nmt().size(), 2u);
}

TEST_F(Pbprotman, APressThatSpeaksDuringTheSilenceStartsTheSetUpAgain) {
    startPress();
    ASSERT_TRUE(runTo("prot", "stCheckSilence"));
    run(1s);
    press.block[4] = 9;
    for (const can::Frame& f : press.telegram(0))
        nodes.send(f);
    run(20ms);
    ASSERT_GE(nmt().size(), 3u);
    EXPECT_EQ(nmt()[2], (can::Frame{0, can::FrameType::Data, 2, {0x81, 0x01}})) << "reset again";
    operate();
}

TEST_F(Pbprotman, AFirstWriteResetsTheRequestBlockAndTheControlWordFirst) {
    startPress();
    operate();
    ProtClient client("prot");
    heard.clear();
    EXPECT_EQ(ask(client, [&] { return client.port.write(3, 10, 1, word(0x1234)); }), 0);
    std::vector<can::Frame> expected;
    for (uint8_t i = 0; i < 7; ++i)
        expected.push_back(frame(0x201u + i, {0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(i + 1)}));
    expected.push_back(frame(0x208, {0, 5, 0, 0, 0, 0, 0, 8}));
    for (uint8_t i = 0; i < 7; ++i)
        expected.push_back(frame(0x201u + i, {0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(i + 9)}));
    expected.back().data = {0, 0, 0x12, 0x34, 0, 0, 0, 15};
    expected.push_back(frame(0x208, {0, 3, 0, 0, 0, 0, 0, 0x10}));
    EXPECT_EQ(press.heard, expected);

    press.heard.clear();
    press.block[5] = 0x0E0E;
    EXPECT_EQ(ask(client, [&] { return client.port.read(3, 3, 1, &client.data, 2); }), 0);
    EXPECT_EQ(press.controlWords, (std::vector<uint16_t>{5, 3, 0, 3})) << "the same command: a neutral word first";
    EXPECT_EQ(client.data, word(0x0E0E));
    EXPECT_EQ(press.heard.back(), frame(0x208, {0, 3, 0, 0, 0, 0, 0, 0})) << "a read sends no counter";
}

TEST_F(Pbprotman, AReadOfTheBlockGivesTheAcknowledgingTelegram) {
    startPress();
    operate();
    ProtClient client("prot");
    for (int i = 0; i < pb::words; ++i)
        press.block[i] = static_cast<int16_t>(100 + i);
    EXPECT_EQ(ask(client, [&] { return client.port.read(2, 0, 0, &client.data, 40); }), 0);
    ASSERT_EQ(client.data.size(), 40u);
    pb::Block block;
    std::memcpy(block.data(), client.data.data(), 40);
    EXPECT_EQ(block, press.block);
}

TEST_F(Pbprotman, RefusesArgumentsOutsideTheBlock) {
    startPress();
    operate();
    ProtClient client("prot");
    struct Case {
        int16_t idx, sidx;
        int32_t size;
    };
    for (const Case c : {Case{0, 0, 2}, Case{0, 0, 38}, Case{1, 0, 4}, Case{11, 0, 2}, Case{1, 2, 2}, Case{-1, 0, 2}})
        EXPECT_EQ(ask(client, [&] { return client.port.read(1, c.idx, c.sidx, &client.data, c.size); }), -1)
            << c.idx << " " << c.sidx << " " << c.size;
    EXPECT_EQ(ask(client, [&] { return client.port.write(1, 0, 0, word(1)); }), -1);
    EXPECT_EQ(ask(client, [&] { return client.port.write(1, 1, 0, {1, 2, 3, 4}); }), -1);
    EXPECT_TRUE(press.heard.empty());
}

TEST_F(Pbprotman, AnEndFrameAheadOfItsTelegramIsCompletedByTheLastFrame) {
    startPress();
    operate();
    ProtClient client("prot");
    press.onControl = [&](uint16_t word) {
        auto frames = press.telegram(word);
        std::rotate(frames.begin(), frames.end() - 1, frames.end());
        return frames;
    };
    EXPECT_EQ(ask(client, [&] { return client.port.read(4, 1, 0, &client.data, 2); }), 0);
}

TEST_F(Pbprotman, ATelegramWithACounterGapAcknowledgesNothingAndTheTimeOutStartsAgain) {
    startPress("", "TimeOutTime = 300");
    operate();
    ProtClient client("prot");
    press.onControl = [&](uint16_t word) {
        auto frames = press.telegram(word);
        frames[3].data[7] += 1;
        return frames;
    };
    EXPECT_EQ(ask(
                  client, [&] { return client.port.read(4, 1, 0, &client.data, 2); }, 290ms),
              std::nullopt);
    const std::size_t before = nmt().size();
    run(30ms);
    test::settle();
    EXPECT_EQ(client.closes, 1) << "the request ends with the port";
    EXPECT_FALSE(client.answer);
    ASSERT_GT(nmt().size(), before);
    EXPECT_EQ(nmt()[before], (can::Frame{0, can::FrameType::Data, 2, {0x80, 0x01}}));
    press.onControl = nullptr;
    operate();
    EXPECT_EQ(ask(client, [&] { return client.port.read(4, 1, 0, &client.data, 2); }), 0);
}

TEST_F(Pbprotman, AClientThatAbortsBeforeItsOwnFramesGetsNoAnswerAndNothingMoreIsSent) {
    startPress();
    operate();
    ProtClient client("prot");
    press.onControl = [](uint16_t) { return test::PbPress::Frames{}; };
    ASSERT_EQ(client.port.write(3, 1, 0, word(7)), 0);
    run(50ms);
    EXPECT_EQ(host->state("prot"), "stWaitResetCntrlWord");
    client.port.abort();
    test::settle();
    for (const can::Frame& f : press.telegram(5))
        nodes.send(f);
    run(50ms);
    EXPECT_FALSE(client.answer);
    EXPECT_EQ(press.heard.size(), 8u) << "the reset of the block and the neutral word only";
    EXPECT_EQ(host->state("prot"), "stIdle");
}

TEST_F(Pbprotman, TheCountersOfOneTransferStayBelow8000) {
    startPress();
    operate();
    ProtClient client("prot");
    std::vector<uint16_t> starts;          ///< the counter of each transfer's first request frame
    for (int job = 0; job < 1010; ++job) { // eight counters each
        press.heard.clear();
        ASSERT_EQ(ask(client, [&] { return client.port.write(static_cast<int16_t>(3 + job % 2), 1, 0, word(1)); }), 0);
        ASSERT_FALSE(press.heard.empty());
        starts.push_back(pb::counterOf(candata{press.heard[0].data[0], press.heard[0].data[1], 0, 0, 0, 0,
                                               press.heard[0].data[6], press.heard[0].data[7]}));
        for (const can::Frame& f : press.heard)
            ASSERT_LT(f.data[6] << 8 | f.data[7], 8000);
    }
    EXPECT_NE(std::ranges::find(starts.begin() + 1, starts.end(), 1), starts.end()) << "a transfer started at 1 again";
}

TEST_F(Pbprotman, EmergenciesAreToldByTheirClass) {
    startPress();
    operate();
    nodes.send(press.emergency(0x1000));
    run(20ms);
    EXPECT_EQ(host->state("prot"), "stEmcError");
    nodes.send(press.emergency(0x0000));
    run(20ms);
    EXPECT_NE(host->state("prot"), "stEmcError");
    operate();
    const std::size_t before = nmt().size();
    nodes.send(press.emergency(0x8110));
    run(20ms);
    EXPECT_EQ(nmt().size(), before + 2) << "a communication error sets the node up again at once";
}

} // namespace
