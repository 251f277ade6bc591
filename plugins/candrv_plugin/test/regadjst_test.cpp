#include "ifaces/cicontrol_ifc/iregadjst.hpp"
#include "plugins/candrv_plugin/test/bus_fixture.hpp"
#include "plugins/candrv_plugin/testing/start_node.hpp"

namespace {

using Data = std::array<uint8_t, 8>;

struct AdjustUser {
    explicit AdjustUser(const Str& address) { test::attach(port, address); }
    int move(double s, double l) { return port.move({s, l}, {}, {}, {}); }

    std::optional<int16_t> answer;
    std::vector<std::string> events;
    iregadjst::Client port{{.cbRespond = [this](int16_t status) { answer = status; },
                            .cbActive = [this](bool active) { events.push_back(active ? "active" : "idle"); },
                            .cbReady = [this] { events.push_back("ready"); },
                            .cbFault = [this] { events.push_back("fault"); }}};
};

/// Two register units (3 on 0x300, 5 on 0x305) behind the start multiplexer on 0x100, guarded on 0x101.
class RegisterUnits : public test::CanBusTest {
protected:
    void startUnits(const Str& guarding = "") {
        host = start("", R"(
            [motschiavistrt.strt]
            spStrtMux = "strt"
            scpCanCtrl = "can"
            IdIn = 0x100
            IdOut = 0x101
            Sendtime = 200
        )" + guarding + R"(
            [motschiavi.s3]
            spRegAdjst = "s3"
            scpCanCtrl = "can"
            scpCanMux = "strt"
            CanId = 0x300
            UnitId = 3
            [motschiavi.s5]
            spRegAdjst = "s5"
            scpCanCtrl = "can"
            scpCanMux = "strt"
            CanId = 0x305
            UnitId = 5
        )");
        run(150ms);
        if (!guarding.empty())
            return;
        run(150ms);
        ASSERT_EQ(host->state("s3"), "stIdle");
        ASSERT_EQ(host->state("s5"), "stIdle");
        EXPECT_EQ(on(0x100), (std::vector<Data>{{0x14, 0x00, 0x01, 0x00}})) << "both start on their stop messages";
        frames.clear();
    }

    void run(std::chrono::milliseconds time) {
        for (auto end = now + time; now < end; now += 10ms) {
            test::settle();
            poll();
            for (const can::Frame& frame : sent(*node)) {
                frames.push_back(frame);
                for (const can::Frame& answer : startNode.take(frame))
                    node->write(answer);
            }
        }
        test::settle();
    }
    /// The data of the frames on `id` since the last call.
    std::vector<Data> on(uint16_t id) {
        std::vector<Data> found;
        std::vector<can::Frame> rest;
        for (const can::Frame& frame : frames)
            (frame.id == id ? (found.push_back(frame.data), void()) : rest.push_back(frame));
        frames = rest;
        return found;
    }

    /// The start node; silent until a test lets it answer the guarding.
    test::StartNode startNode = [] {
        test::StartNode node{0x100, 0x101};
        node.silent = true;
        return node;
    }();
    std::unique_ptr<can::Channel> node = peer();
    std::unique_ptr<test::Host> host;
    std::chrono::milliseconds now{0};
    std::vector<can::Frame> frames;
};

TEST_F(RegisterUnits, AMoveSendsItsCountsAndIsReadyAfterItsTime) {
    startUnits();
    AdjustUser s3{"s3"};
    ASSERT_EQ(s3.move(400, 200), 0);
    run(10ms);
    EXPECT_EQ(s3.answer, 0);
    EXPECT_EQ(on(0x300), (std::vector<Data>{{0x14, 0x00, 0x0A, 0x00}})) << "twentieths of the steps";
    EXPECT_EQ(s3.events, (std::vector<std::string>{"active"}));
    const auto taken = now;
    ASSERT_EQ(s3.move(40, 0), 0) << "added to the running move";
    run(200ms);
    EXPECT_EQ(on(0x100), (std::vector<Data>{{0x04, 0x00, 0x00, 0x00}})) << "the start bit of unit 3";
    while (std::ranges::count(s3.events, "ready") == 0 && now - taken < 5s)
        run(10ms);
    EXPECT_EQ(on(0x300), (std::vector<Data>{{0x02, 0x00, 0x00, 0x00}})) << "the added steps went out after 1850 ms";
    EXPECT_GE(now - taken, 1840ms + 410ms) << "and took their own 160 ms plus the send time";
    EXPECT_EQ(s3.events, (std::vector<std::string>{"active", "idle", "ready"}));
}

TEST_F(RegisterUnits, StartBitsWithinTheSendTimeShareOneMessageWhoseToggleAlternates) {
    startUnits();
    AdjustUser s3{"s3"};
    AdjustUser s5{"s5"};
    ASSERT_EQ(s3.move(20, 0), 0);
    run(50ms);
    ASSERT_EQ(s5.move(20, 0), 0);
    run(200ms);
    EXPECT_EQ(on(0x100), (std::vector<Data>{{0x14, 0x00, 0x00, 0x00}})) << "bits 3 and 5, toggle 0";
    run(600ms);
    ASSERT_EQ(s3.move(20, 0), 0);
    run(300ms);
    EXPECT_EQ(on(0x100), (std::vector<Data>{{0x04, 0x00, 0x01, 0x00}}));

    // A stop ends the move with cbFault and starts the unit on a zero message.
    AdjustUser other{"s3"};
    ASSERT_EQ(s3.move(2000, 0), 0);
    run(20ms);
    other.port.stop();
    run(10ms);
    EXPECT_EQ(other.answer, 0);
    EXPECT_EQ(s3.events.back(), "fault");
    EXPECT_EQ(on(0x300).back(), (Data{}));
    ASSERT_EQ(s3.move(0, 0), 0);
    test::settle();
    EXPECT_EQ(s3.events.back(), "ready") << "a move of nothing is ready at once";
}

TEST_F(RegisterUnits, ASilentNodeClosesTheStartPortAndIsAskedAgain) {
    startUnits("Guardtime = 100\n");
    EXPECT_EQ(on(0x101).size(), 1u) << "the first guarding request";
    EXPECT_EQ(host->state("s3"), "stRscCntFail") << "the start port opens with the node's answer";
    node->write({0x101, can::FrameType::Data, 1, {0x01}});
    run(20ms);
    EXPECT_EQ(host->state("strt"), "stIdle");
    run(150ms);
    EXPECT_EQ(host->state("s3"), "stIdle");
    run(200ms);
    EXPECT_GE(on(0x101).size(), 1u) << "guarded every 100 ms";
    run(100ms);
    EXPECT_EQ(host->state("strt"), "stWaitOnNode") << "300 ms without an answer";
    run(300ms);
    EXPECT_GE(on(0x101).size(), 1u) << "the request is repeated";
    node->write({0x101, can::FrameType::Data, 1, {0x01}});
    run(20ms);
    EXPECT_EQ(host->state("strt"), "stIdle");
}

TEST_F(RegisterUnits, AnAnsweringNodeStaysGuardedAndStartBitsDueDuringARequestGoOut) {
    startUnits("Guardtime = 100\n");
    startNode.silent = false;
    node->write({0x101, can::FrameType::Data, 1, {0x01}});
    run(200ms);
    ASSERT_EQ(host->state("s3"), "stIdle");
    AdjustUser s3{"s3"};
    // The send time (200 ms) ends in every phase of the guarding period once, also while a request is on its way.
    for (int phase = 0; phase < 10; ++phase) {
        run(std::chrono::milliseconds(10 * phase + 10));
        on(0x100);
        ASSERT_EQ(s3.move(20, 0), 0) << "phase " << phase;
        run(300ms);
        EXPECT_EQ(on(0x100).size(), 1u) << "phase " << phase;
        run(200ms);
    }
    EXPECT_EQ(host->state("strt"), "stIdle");
}

} // namespace
