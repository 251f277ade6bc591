#include "ifaces/pmmeas_ifc/ipmmodul.hpp"
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/candrv_plugin/test/bus_fixture.hpp"
#include "plugins/candrv_plugin/test/motor_client.hpp"
#include "plugins/candrv_plugin/testing/canopen_bus.hpp"
#include "plugins/candrv_plugin/testing/control_unit.hpp"

namespace {

using test::Mover;

/// A press control unit behind two pairs of shared frames: 0x400 and 0x401 for its motors and print unit, 0x410 and
/// 0x411 for the heartbeat, with `aihbctrlfl` watching it.
class ControlUnitTest : public test::CanBusTest {
protected:
    static constexpr const char* frames = R"(
        [canmux.muxTra]
        CanMux = "muxTra"
        CanCtrl = "can"
        Id = 0x400
        Len = 8
        [canmux.muxRec]
        CanMux = "muxRec"
        CanCtrl = "can"
        Id = 0x401
        Len = 8
        Type = "Receive"
        [canmux.hbTra]
        CanMux = "hbTra"
        CanCtrl = "can"
        Id = 0x410
        Len = 8
        [canmux.hbRec]
        CanMux = "hbRec"
        CanCtrl = "can"
        Id = 0x411
        Len = 8
        Type = "Receive"
        [aihbctrlfl.hb]
        spHbMonitoring = "hb"
        HbRecTimeIf = "hbtime"
        HbRecCycMax = 500
        scpCanMuxTra = "hbTra"
        scpCanMuxRec = "hbRec"
    )";
    static constexpr const char* motor = R"(
        [aimotfl.mot]
        spMotor = "mot"
        MotId = 1
        scpCanMuxTra = "muxTra"
        scpCanMuxRec = "muxRec"
        scpHbMonitoring = "hb"
    )";

    void startUnit(const Str& objects, const Str& heartbeat = "") {
        host = start("", std::string(frames) + heartbeat + "\n" + objects);
        run(100ms);
    }

    /// Moves time in poll periods; the unit answers before each poll, and beats every `beat` when it is set.
    void run(std::chrono::milliseconds time) {
        for (auto end = now + time; now < end; now += 10ms) {
            if (beat && (now - beatStart) % *beat == 0ms)
                nodes.send({0x411, can::FrameType::Data, 8, {}});
            nodes.pump(now);
            clock.advance(10ms);
        }
    }

    bool runTo(std::string_view object, std::string_view state, std::chrono::milliseconds limit = 2s) {
        for (auto end = now + limit; now < end; run(10ms))
            if (host->state(object) == state)
                return true;
        return host->state(object) == state;
    }

    void beatEvery(std::optional<std::chrono::milliseconds> period) {
        beat = period;
        beatStart = now;
    }

    /// The frames that the host sent on `id`.
    std::vector<can::Frame> sentOn(uint32_t id) const {
        std::vector<can::Frame> frames;
        for (const can::Frame& frame : heard)
            if (frame.id == id)
                frames.push_back(frame);
        return frames;
    }

    test::CanopenBus nodes{bus};
    test::ControlUnit unit{0x400, 0x401};
    std::vector<can::Frame> heard;
    int joined = [this] {
        unit.motors[1].position = 200;
        nodes.join([this](const can::Frame& f) {
            heard.push_back(f);
            return unit.take(f);
        });
        return 0;
    }();
    std::optional<std::chrono::milliseconds> beat = 300ms;
    std::chrono::milliseconds beatStart{0};
    std::unique_ptr<test::Host> host;
    std::chrono::milliseconds now{0};
};

TEST_F(ControlUnitTest, TheHeartbeatGoesOutEveryPeriodAndItsLossStopsTheUnitsObjects) {
    startUnit(motor);
    ASSERT_TRUE(runTo("mot", "stIdle"));
    Mover client("mot");
    test::Operator panel;
    EXPECT_EQ(panel.text("hbtime").value(), "---");
    heard.clear();
    run(4000ms);
    const auto beats = sentOn(0x410);
    ASSERT_EQ(beats.size(), 2u) << "every 2000 ms";
    EXPECT_EQ(beats[0], (can::Frame{0x410, can::FrameType::Data, 8, {}}));
    EXPECT_TRUE(client.port.isopen());

    beatEvery(std::nullopt);
    run(300ms);
    nodes.send({0x411, can::FrameType::Data, 8, {1}});
    run(300ms);
    EXPECT_EQ(host->state("hb"), "stWaitRecHb") << "a message [01 00 ...] is no heartbeat";
    EXPECT_EQ(panel.text("hbtime").refresh().value(), "HB error");
    test::settle();
    EXPECT_FALSE(client.port.isopen()) << "the motor needs the heartbeat";

    heard.clear();
    beatEvery(300ms);
    ASSERT_TRUE(runTo("mot", "stIdle"));
    EXPECT_TRUE(client.port.isopen());
    EXPECT_EQ(client.opens, 2);
    ASSERT_FALSE(sentOn(0x400).empty());
    EXPECT_EQ(sentOn(0x400).front().data[1], 3) << "the limits are read again";
}

TEST_F(ControlUnitTest, TheDisplayShowsTheIntervalOfTheHeartbeats) {
    startUnit("", "Diag = 1");
    ASSERT_TRUE(runTo("hb", "stWait"));
    run(1s);
    test::Operator panel;
    EXPECT_EQ(panel.text("hbtime").refresh().value(), "0.30000 sec");
}

TEST_F(ControlUnitTest, AGotoIsOneRelativeAdjustmentFollowedUntilTheUnitIsReady) {
    startUnit(motor);
    ASSERT_TRUE(runTo("mot", "stIdle"));
    Mover client("mot");
    EXPECT_EQ(client.port.getPosition(), 200.0);
    EXPECT_EQ(client.port.getPosRange(), (vorn::Dpair{-1000, 1000}));
    heard.clear();
    ASSERT_EQ(client.port.gotoabs(200, 1), 0);
    run(30ms);
    EXPECT_EQ(client.answer, 0);
    EXPECT_EQ(client.done, 1) << "already there";
    ASSERT_EQ(client.port.gotorel(900, 1), 0);
    run(30ms);
    EXPECT_EQ(client.answer, -1) << "beyond the upper limit";
    EXPECT_TRUE(sentOn(0x400).empty());

    ASSERT_EQ(client.port.gotorel(300.7, 1), 0);
    run(30ms);
    EXPECT_EQ(client.answer, 0);
    EXPECT_EQ(sentOn(0x400), (std::vector<can::Frame>{{0x400, can::FrameType::Data, 8, {1, 0, 0x2C, 0x01}}}));
    ASSERT_EQ(client.port.gotorel(100, 1), 0);
    run(30ms);
    EXPECT_EQ(client.answer, 0) << "queued behind the running goto";
    nodes.send(unit.arrive(1));
    run(30ms);
    EXPECT_EQ(unit.adjustments, (std::vector<int32_t>{300, 100}));
    EXPECT_EQ(client.done, 1);
    nodes.send(unit.arrive(1));
    run(30ms);
    EXPECT_EQ(client.done, 2);
    EXPECT_EQ(client.port.getPosition(), 600.0);
}

TEST_F(ControlUnitTest, AStopWaitsUntilTheMotorStandsAndFaultsAnotherClientsGoto) {
    startUnit(motor);
    ASSERT_TRUE(runTo("mot", "stIdle"));
    Mover mover("mot"), stopper("mot");
    ASSERT_EQ(mover.port.gotorel(300, 1), 0);
    run(30ms);
    ASSERT_EQ(mover.answer, 0);
    ASSERT_EQ(stopper.port.stop(), 0);
    run(30ms);
    EXPECT_EQ(mover.faults, 1);
    EXPECT_FALSE(stopper.answer) << "the motor still moves";
    nodes.send(unit.arrive(1));
    run(30ms);
    EXPECT_EQ(stopper.answer, 0);
    EXPECT_EQ(mover.done + stopper.done + stopper.faults, 0);
    EXPECT_EQ(unit.adjustments, std::vector<int32_t>{300}) << "a stop sends nothing to the unit";
    ASSERT_EQ(stopper.port.stop(), 0);
    run(30ms);
    EXPECT_EQ(stopper.answer, 0) << "standing, without a job";
}

TEST_F(ControlUnitTest, AReadyReportThatStillMovesFaultsTheGoto) {
    startUnit(motor);
    ASSERT_TRUE(runTo("mot", "stIdle"));
    Mover client("mot");
    ASSERT_EQ(client.port.gotorel(100, 1), 0);
    run(30ms);
    ASSERT_EQ(client.answer, 0);
    unit.motors[1].status = test::ControlUnit::moving | test::ControlUnit::ready;
    nodes.send(unit.positionReport(1));
    run(30ms);
    EXPECT_EQ(client.faults, 1);
    EXPECT_EQ(client.done, 0);
    EXPECT_EQ(host->state("mot"), "stIdle");
}

TEST_F(ControlUnitTest, AChangedLimitReadsTheLimitsAgain) {
    startUnit(motor);
    ASSERT_TRUE(runTo("mot", "stIdle"));
    heard.clear();
    unit.motors[1].min = -1200;
    nodes.send(unit.limitReport(1, 1));
    run(30ms);
    ASSERT_TRUE(runTo("mot", "stIdle"));
    ASSERT_FALSE(sentOn(0x400).empty());
    EXPECT_EQ(sentOn(0x400).front().data[1], 3);
    Mover client("mot");
    EXPECT_EQ(client.port.getPosRange(), (vorn::Dpair{-1200, 1000}));
    nodes.send({0x401, can::FrameType::Data, 8, {2, 0, 5}});
    run(30ms);
    EXPECT_EQ(client.port.getPosition(), 200.0) << "another motor's report";
}

TEST_F(ControlUnitTest, APrintUnitPrintsWhileItReportsAPrintingCode) {
    unit.puStatus = 0x0103;
    startUnit(R"(
        [aipustatfl.pu]
        spPrintOn = "pu"
        scpCanMuxTra = "muxTra"
        scpCanMuxRec = "muxRec"
        scpHbMonitoring = "hb"
        PrnOnStates = [{Code = 0x0101}, {Code = 0x0103}]
    )");
    ASSERT_TRUE(runTo("pu", "stOperational"));
    idigin::Client pu;
    int changes = 0;
    pu.setHandlers({.cbState = [&](bool) { ++changes; }});
    pu.attach("pu");
    test::settle();
    EXPECT_EQ(pu.getState(), true);
    nodes.send({0x401, can::FrameType::Data, 8, {0, 0, 3, 1, 0}});
    run(20ms);
    EXPECT_EQ(pu.getState(), false) << "not enabled";
    nodes.send({0x401, can::FrameType::Data, 8, {0, 0, 2, 1, 1}});
    run(20ms);
    EXPECT_EQ(pu.getState(), false) << "not a printing code";
    nodes.send({0x401, can::FrameType::Data, 8, {0, 0, 1, 1, 1}});
    run(20ms);
    EXPECT_EQ(pu.getState(), true);
    EXPECT_EQ(changes, 2);
}

TEST_F(ControlUnitTest, ModuleChangesDuringASendGiveOneFurtherSend) {
    bool active = false;
    ipmmodul::Server module{{.getActive = [&] { return active; }}};
    test::serveAt(module, "module");
    startUnit(R"(
        [aistatfl.stat]
        scpAiAuto = "module"
        scpCanCtrl = "can"
        scpHbMonitoring = "hb"
        IdTx = 0x420
    )");
    ASSERT_TRUE(runTo("stat", "stIdle"));
    EXPECT_EQ(sentOn(0x420), (std::vector<can::Frame>{{0x420, can::FrameType::Data, 8, {1}}}));
    heard.clear();
    can::VirtualBusControl control(bus);
    control.setMemberStatus(control.member("PCI1").slot, can::status::TransmitFull);
    active = true;
    module.cbActive();
    run(20ms);
    module.cbActive();
    module.cbActive();
    run(20ms);
    control.setMemberStatus(control.member("PCI1").slot, 0);
    run(100ms);
    EXPECT_EQ(sentOn(0x420), (std::vector<can::Frame>{{0x420, can::FrameType::Data, 8, {1, 0, 0, 0, 0, 0, 1}},
                                                      {0x420, can::FrameType::Data, 8, {1, 0, 0, 0, 0, 0, 1}}}));
}

} // namespace
