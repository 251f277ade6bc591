// The trigger unit's driver in a host, against a scripted unit behind its CANopen port, worked through its server
// ports as its clients do.
#include "ifaces/trigger_ifc/iencoder.hpp"
#include "ifaces/trigger_ifc/ilinecam.hpp"
#include "ifaces/trigger_ifc/itesttrg.hpp"
#include "ifaces/trigger_ifc/itrgctrl.hpp"
#include "ifaces/trigger_ifc/itrgdelay.hpp"
#include "ifaces/trigger_ifc/itrgsync.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/trigger_plugin/testing/scripted_unit.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using vorn::Mstr;

const char* const ports = R"(
    scpCANopen = "tcu.can"
    spTrgEnc = "tcu.enc"
    spTrgCtrl = "tcu.ctrl"
    spTrgSync = "tcu.sync"
    spTrgTest = "tcu.test"
    spLineCam = "tcu.line"
    spTrgDelay = "tcu.delay"
)";

vorn::Mrcrd rows(std::string_view text) {
    return vorn::fromText<vorn::Mrcrd>(text).value();
}

/// The writes of the start-up with every attribute at its default, up to the delay mode.
Mstr defaultWrites() {
    // Entries read object=value/size in the order of sending. 0x2100 is written as 0 here and as 1
    // only at the very end of a start-up, which the tests append themselves because cameras and
    // sensors come in between.
    Mstr writes{"pdo_attach {} {2,3,4}",
                "rcv_enable",
                "0x2100=0/1",
                "0x2101=0/2",
                "0x2102=0/2",
                "0x2105=0/2",
                "0x2106=1/2",
                "0x2104=0/1",
                "0x2116=0/2",
                "0x2200=0/2",
                "0x2201=1000/4",
                "0x2202=2/2",
                "0x2203=0/2",
                "0x2204=1/2",
                "0x2205=1/2",
                "0x2206=999/4",
                "0x2207=10000/4",
                "0x2208=1000/4"};
    // One write for each sub-index from 1 to 16, after the 18 fixed entries above; a test that
    // inserts camera writes counts on that number.
    for (int sub = 1; sub <= 16; ++sub)
        writes.push_back(fmt::format("0x2132.{}=-1/4", sub));
    writes.insert(writes.end(), {"0x2131=50/4", "0x2130=0/2"});
    return writes;
}

// The scripted unit is declared before the host, so it exists when the driver starts and is
// destroyed after it. The host is optional because each test first chooses its attributes.
struct Driver : testing::Test {
    test::ScriptedUnit unit;
    std::optional<test::Host> host;

    // The attributes land in the driver's own section behind the ports, so they must be plain key
    // lines of that section.
    void start(const std::string& attributes = {}) {
        host.emplace(fmt::format("modules = [\"trigger_plugin\"]\n[tcutrigdrv.tcu]\n{}\n{}", ports, attributes));
    }
    /// Speed, state and whatever else the configuration waits for.
    void report() {
        // Both reports are needed to leave stWaitInit. The arguments of state are the response
        // word, a flag that the web moves, and the format clock.
        unit.speed(0);
        unit.state(0, 1, 0);
    }
};

TEST_F(Driver, ConfiguresTheUnitInOrderAndOpensAfterSpeedAndState) {
    start();
    // Without cameras and sensors the closing 0x2100=1 follows the defaults directly.
    Mstr expected = defaultWrites();
    expected.push_back("0x2100=1/1");
    EXPECT_THAT(unit.take(), ElementsAreArray(expected));
    EXPECT_EQ(host->state("tcu"), "stWaitInit");

    iencoder::Client encoder;
    encoder.attach("tcu.enc");
    // Speed alone does not open the ports; the driver still waits for the first state report.
    unit.speed(8300);
    EXPECT_EQ(host->state("tcu"), "stWaitInit");
    EXPECT_FALSE(encoder.isopen());
    unit.state(0, 0, 7);
    EXPECT_EQ(host->state("tcu"), "stIdle");
    // The client learns of the opened port asynchronously, hence the polling, while the driver's
    // own state changes at once.
    ASSERT_TRUE(test::runUntil([&] { return encoder.isopen(); }));
    EXPECT_EQ(encoder.getResolution(), 1000u);
    EXPECT_EQ(encoder.getFormatClock(), 7u);
    // The web stands: no speed, whatever the unit last measured.
    EXPECT_EQ(encoder.getSpeedAcc(), (vorn::Dpair{0, 0}));
    unit.state(0, 1, 7);
    // The 8300 reported earlier was kept while the web stood and now counts, divided by 100: 83.
    EXPECT_EQ(encoder.getSpeedAcc(), (vorn::Dpair{83, 0}));
}

// The table mixes good and refused entries: camera id 9 lies beyond the last camera id 4 and
// sensor id 7 beyond the last sensor id 6, while "off" is valid but inactive. Only cam1, gate and
// mark should therefore be configured and listed.
const char* const cameraAndSensors = R"(
    GatFctName = "gate"
    FrmFctName = "mark"
    CtrlCamTracks = [{Name = "cam1", Id = 1, OutId = 2}, {Name = "cam9", Id = 9, OutId = 1}]
    TriggerSync = [{Function = "gate", SensId = 3, Activ = true, EncId = 0, Input = 1, Polarity = 0},
                   {Function = "mark", SensId = 4, Activ = true, EncId = 1, Input = 2, Polarity = 1},
                   {Function = "off", SensId = 5, Activ = false},
                   {Function = "far", SensId = 7, Activ = true}]
    TestCamNames = [{Name = "t1", Id = 0}]
)";

TEST_F(Driver, ConfiguresCamerasAndSensorsAndWaitsForTheirReports) {
    start(cameraAndSensors);
    Mstr expected = defaultWrites();
    // Index 18 is the place behind 0x2208 and before the sixteen 0x2132 writes. A new entry among
    // the fixed defaults moves it. Camera 1 has base 0x2520, and the base object itself is written
    // last, after its settings.
    expected.insert(expected.begin() + 18, {"0x2521=2/2", "0x2522=0/2", "0x2520=1/1"});
    // Sensor 3 has base 0x2360 and sensor 4 has 0x2380; the third object of each takes Input, here
    // 1 and 2. The inactive and the refused sensor cause no writes.
    expected.insert(expected.end(), {"0x2361=2/2", "0x2362=0/2", "0x2363=1/2", "0x2364=0/2", "0x2381=1/2", "0x2382=1/2",
                                     "0x2383=2/2", "0x2384=1/2", "0x2100=1/1"});
    EXPECT_THAT(unit.take(), ElementsAreArray(expected));
    EXPECT_TRUE(host->traced("Function=far\tid=7\t INACTIVE"));

    report();
    // Sensors report under 0x0100 and cameras under 0x0200, each with its id and value. Even when
    // all of them have reported, the driver goes on waiting until 0x0400 arrives.
    unit.notify(0x0100, 3, 2);
    unit.notify(0x0100, 4, 0);
    unit.notify(0x0200, 1, 100);
    EXPECT_EQ(host->state("tcu"), "stWaitInit");
    unit.notify(0x0400, 0, 0);
    EXPECT_EQ(host->state("tcu"), "stIdle");

    itrgsync::Client sync;
    test::connect(sync, "tcu.sync");
    EXPECT_THAT(sync.getSyncList().value(), ElementsAre("gate", "mark"));
    itrgctrl::Client ctrl;
    test::connect(ctrl, "tcu.ctrl");
    EXPECT_THAT(ctrl.getCamlist().value(), ElementsAre("cam1"));
}

// A driver that has finished its start-up, with one connected synchronisation client. The client
// is a member of the derived fixture, so it is destroyed before the host and the unit that it
// talks to.
struct Operating : Driver {
    itrgsync::Client sync{{.cbDone = [this] { ++done; }}};
    int done = 0;

    // Kept apart from SetUp because a change of attributes can start the driver anew, after which
    // the unit has to report everything again.
    void reportAll() {
        report();
        unit.notify(0x0100, 3, 2);
        unit.notify(0x0100, 4, 0);
        unit.notify(0x0200, 1, 100);
        unit.notify(0x0400, 0, 0);
    }

    void SetUp() override {
        start(cameraAndSensors);
        reportAll();
        ASSERT_EQ(host->state("tcu"), "stIdle") << vorn::toText(host->takeTraces());
        // Drops the start-up writes, so that each test sees only the commands it causes itself.
        unit.take();
        test::connect(sync, "tcu.sync");
    }
};

TEST_F(Operating, AGateIsTwoCommandsEachAcknowledgedByItsOwnResponseWord) {
    // The 0 says only that the request was accepted; its result comes later and is fetched with
    // test::answer.
    EXPECT_EQ(sync.gate_set("gate", 247, 50), 0);
    ASSERT_TRUE(test::runUntil([&] { return host->state("tcu") == "stWaitTcuRsp"; }));
    // Commands are recorded as word, unit id and parameter; 0x800a is command 0x0A with the toggle
    // set.
    EXPECT_THAT(unit.take(), ElementsAre("cmd 0x800a 3 247"));
    unit.state(0x0A0C); // the toggle differs: not the answer
    unit.state(0x8A08); // another step
    EXPECT_THAT(unit.take(), ElementsAre());
    unit.state(0x8A0C);
    // The second command goes out only after the first is acknowledged, and with the toggle
    // cleared, so a late repeat of the first response cannot match it.
    EXPECT_THAT(unit.take(), ElementsAre("cmd 0x000b 3 50"));
    // The word matches 0x0B0C apart from its status bits, so it does end the command, but the
    // status 1 turns the whole request into -1.
    unit.state(0x0B0D); // status 1
    EXPECT_EQ(test::answer(sync), -1);
    EXPECT_EQ(host->state("tcu"), "stIdle");

    // The next command carries the toggle again; an acknowledgement before the transport's answer counts too.
    unit.autoAck = true;
    // One search takes three commands, and the toggle alternates through them: set, clear, set.
    EXPECT_EQ(test::answer(sync, sync.sync_find("gate", 50, -50, 4)), 0);
    EXPECT_THAT(unit.take(), ElementsAre("cmd 0x800e 3 50", "cmd 0x000f 3 -50", "cmd 0x8010 3 4"));
}

TEST_F(Operating, UnknownNamesAndValuesThatDoNotFitAreRefusedAndSendNothing) {
    itrgctrl::Client ctrl;
    test::connect(ctrl, "tcu.ctrl");
    itesttrg::Client test;
    test::connect(test, "tcu.test");
    // With 1000 increments a position runs from 0 to 999, so 1000 is refused here and 999 is
    // accepted below.
    EXPECT_EQ(test::answer(ctrl, ctrl.pos_abs("cam1", 1000)), -1);
    EXPECT_EQ(test::answer(ctrl, ctrl.pos_abs("cam9", 10)), -1);
    EXPECT_EQ(test::answer(sync, sync.gate_set("nothing", 1, 1)), -1);
    // The value is scaled by 10000 before sending, as 2.5 becoming 25000 below shows; 1e300 and
    // NaN have no 32-bit result.
    EXPECT_EQ(test::answer(test, test.activate("t1", 1e300)), -1);
    EXPECT_EQ(test::answer(test, test.activate("t1", std::nan(""))), -1);
    EXPECT_EQ(test::answer(ctrl, ctrl.pos_adj("cam1", 1)), -1);
    EXPECT_THAT(unit.take(), ElementsAre());

    unit.autoAck = true;
    EXPECT_EQ(test::answer(ctrl, ctrl.pos_abs("cam1", 999)), 0);
    EXPECT_EQ(test::answer(test, test.activate("t1", 2.5)), 0);
    // The list is worked through in order and not checked beforehand: the gate is switched on, the
    // unknown name ends the request with -1, and mark is not reached.
    EXPECT_EQ(test::answer(sync, sync.sync_enable({"gate", "nothing", "mark"})), -1);
    EXPECT_THAT(unit.take(), ElementsAre("cmd 0x8001 1 999", "cmd 0x0006 0 25000", "cmd 0x8008 3 0"));
}

TEST_F(Operating, TrackedUnitsReportTheirChangesToTheClientsThatFollowThem) {
    // Declared before the client, which is given its address to fill in, so that the record
    // outlives the client.
    itrgctrl::Status position;
    int positions = 0;
    itrgctrl::Client ctrl{{.cbPosition = [&] { ++positions; }}};
    test::connect(ctrl, "tcu.ctrl");
    EXPECT_EQ(test::answer(ctrl, ctrl.register_(&position)), 0);
    // Attaching reports the current value at once: 100, from the camera's report at start-up.
    EXPECT_EQ(test::answer(ctrl, ctrl.attach({"cam1"}, {})), 0);
    EXPECT_EQ(positions, 1);
    EXPECT_EQ(position.Position, 100u);
    // Repeating the known value causes no callback, so the count rises by one for the two
    // notifications.
    unit.notify(0x0200, 1, 100); // unchanged
    unit.notify(0x0200, 1, 321);
    EXPECT_EQ(positions, 2);
    EXPECT_EQ(position.Name, "cam1");
    EXPECT_EQ(position.Position, 321u);
    std::uint32_t queried = 0;
    EXPECT_EQ(test::answer(ctrl, ctrl.pos_query("cam1", &queried)), 0);
    EXPECT_EQ(queried, 321u);

    std::vector<itrgsync::SyncState> states;
    itrgsync::Client follower{{.cbSyncState = [&](const itrgsync::SyncState& state) { states.push_back(state); }}};
    test::connect(follower, "tcu.sync");
    // Here the second list names the sensors to follow, whereas attach of the camera client above
    // takes them in the first.
    EXPECT_EQ(test::answer(follower, follower.notify_enable({}, {"mark"})), 0);
    unit.notify(0x0100, 4, 3);
    unit.notify(0x0100, 3, 1); // not followed
    // The first state is the one told on enabling, still 0 from the start-up, and the second is
    // the change to 3. Sensor 3 also changed, but this client does not follow it.
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].SyncFail, 0);
    EXPECT_EQ(states[1].Name, "mark");
    EXPECT_EQ(states[1].SyncFail, 3);

    // There is no zero position until the unit has notified one.
    EXPECT_FALSE(sync.getZeroPos());
    unit.notify(0x0700, 0, 4711);
    EXPECT_EQ(sync.getZeroPos(), 4711u);
    unit.notify(0x0300, 0, 1); // no such notification
    unit.notify(0x0500, 0, 0);
    // Only 0x0500 counts as done; the unknown 0x0300 before it is passed over.
    EXPECT_EQ(done, 1);
}

TEST_F(Operating, ADetachedClientsSensorsGoOffAndItsSearchIsCancelledAnsweredToNobody) {
    unit.autoAck = true;
    {
        // The inner scope ends the client's life, and its destruction is the detach that the test
        // is about.
        itrgsync::Client leaving;
        test::connect(leaving, "tcu.sync");
        EXPECT_EQ(test::answer(leaving, leaving.sync_enable({"gate", "mark"})), 0);
        EXPECT_THAT(unit.take(), ElementsAre("cmd 0x8008 3 0", "cmd 0x0008 4 0"));
    }
    // Both conditions are needed: the driver may still be idle before the detach arrives, and the
    // third command may be seen before it is acknowledged. The commands are 0x09 for each sensor
    // that the client had switched on, then 0x11 for the search.
    ASSERT_TRUE(test::runUntil([&] { return unit.seen().size() == 3 && host->state("tcu") == "stIdle"; }));
    EXPECT_THAT(unit.take(), ElementsAre("cmd 0x8009 3 0", "cmd 0x0009 4 0", "cmd 0x8011 0 0"));
}

TEST_F(Operating, ADetachedTestClientsCamerasGoOffAfterTheCommandItLeftBehind) {
    {
        itesttrg::Client leaving;
        test::connect(leaving, "tcu.test");
        EXPECT_EQ(test::answer(leaving, leaving.attach({"t1"}, {})), 0);
        EXPECT_EQ(leaving.activate("t1", 1), 0);
        // The client must leave while its command is unacknowledged, so the scope ends only in
        // stWaitTcuRsp.
        ASSERT_TRUE(test::runUntil([&] { return host->state("tcu") == "stWaitTcuRsp"; }));
    }
    // The trace proves that the detach has arrived, yet only the activation has been sent:
    // switching off has to wait for the command in progress.
    EXPECT_TRUE(test::runUntil([&] { return host->traced(".spTrgTest_abort()"); }));
    EXPECT_THAT(unit.take(), ElementsAre("cmd 0x8006 0 10000"));
    // Automatic acknowledgement is for the commands to come; the one already outstanding needs the
    // explicit ack.
    unit.autoAck = true;
    unit.ack();
    ASSERT_TRUE(test::runUntil([&] { return unit.seen().size() == 1 && host->state("tcu") == "stIdle"; }));
    EXPECT_THAT(unit.take(), ElementsAre("cmd 0x0007 0 0"));
}

TEST_F(Operating, ADelayClientsAbortClearsTheEventsAfterTheCommandInProgress) {
    itrgdelay::Client delay;
    test::connect(delay, "tcu.delay");
    EXPECT_EQ(sync.zeropos_activate(), 0);
    ASSERT_TRUE(test::runUntil([&] { return host->state("tcu") == "stWaitTcuRsp"; }));
    EXPECT_EQ(delay.clear(), 0); // held while the driver is busy
    // Aborting while clear is still held leaves a single 0x1e to send, not one for each call.
    delay.abort();
    EXPECT_TRUE(test::runUntil([&] { return host->traced("spTrgDelay_abort"); }));
    unit.autoAck = true;
    unit.ack();
    // The other client's command is not disturbed by the abort and still gets its own answer, 0.
    EXPECT_EQ(test::answer(sync), 0);
    ASSERT_TRUE(test::runUntil([&] { return unit.seen().size() == 2 && host->state("tcu") == "stIdle"; }));
    EXPECT_THAT(unit.take(), ElementsAre("cmd 0x8013 0 0", "cmd 0x001e 0 0"));
}

TEST_F(Operating, DelayEventsSwitchTheAssignedOutputs) {
    // Changing the output assignment starts the driver anew, so the unit must report again before
    // the ports can be used.
    EXPECT_TRUE(host->update(
        "tcu", {{"DelayOutpAssign", rows("{Name:string,Output:int16,TCUoutput:int32}{lamp,3,7}{horn,0,2}")}}));
    reportAll();
    ASSERT_EQ(host->state("tcu"), "stIdle");
    itrgdelay::Client delay;
    test::connect(delay, "tcu.delay");
    EXPECT_THAT(delay.getOutList().value(), ElementsAre("lamp", "horn"));
    unit.take();
    unit.autoAck = true;
    vorn::Mrcrd events = rows("{OutId:string,StateOn:bool}{lamp,1}{horn,0}{bell,1}");
    EXPECT_EQ(test::answer(delay, delay.push(events, (std::uint64_t(1) << 32) + 9)), 0);
    // The 64-bit position is sent in halves, low 9 and then high 1. The last parameter holds
    // outputs to switch on in its low 16 bits and those to switch off in the high ones: lamp on
    // output 3 gives 8, horn off output 0 gives 65536, together 65544. The unknown bell is traced
    // and left out, and the push still succeeds.
    EXPECT_THAT(unit.take(), ElementsAre("cmd 0x801b 0 9", "cmd 0x001c 0 1", "cmd 0x801d 0 65544"));
    EXPECT_TRUE(host->traced(".spTrgDelay_push ERROR  bell  not found."));
}

TEST_F(Operating, TheLineCountIsReportedOnceItsHighHalfCame) {
    std::vector<std::uint64_t> counts;
    ilinecam::Client line{{.cbCptLineCnt = [&](std::uint64_t count) { counts.push_back(count); }}};
    test::connect(line, "tcu.line");
    // The low half alone is held back, since combined with an outdated high half it would give a
    // wrong count.
    unit.notify(0x0800, 0, 5);
    EXPECT_TRUE(counts.empty());
    unit.notify(0x0900, 0, 1);
    EXPECT_THAT(counts, ElementsAre((std::uint64_t(1) << 32) + 5));

    // Capture sources change without a new start-up.
    EXPECT_TRUE(host->update("tcu", {{"TrigInpAssign", rows("{Name:string,Id:int16}{in2,2}")}}));
    EXPECT_EQ(host->state("tcu"), "stIdle");
    EXPECT_THAT(line.getCptSrcList().value(), ElementsAre("in2"));
    unit.autoAck = true;
    EXPECT_EQ(test::answer(line, line.enable_cpt("in2")), 0);
    // A name that is not in the source list still answers 0 but sends another command, 0x1a with
    // parameter 0, instead of 0x19 with the source's id.
    EXPECT_EQ(test::answer(line, line.enable_cpt("in9")), 0);
    bool enabled = false;
    EXPECT_EQ(test::answer(line, line.enable_outp(true)), 0);
    enabled = line.getOutpEnable().value();
    EXPECT_TRUE(enabled);
    EXPECT_THAT(unit.take(), ElementsAre("cmd 0x8019 0 2", "cmd 0x001a 0 0", "cmd 0x8017 0 1"));
}

TEST_F(Operating, TheUnitsErrorClosesThePortsAndItsRecoveryStartsItAnew) {
    iencoder::Client encoder;
    test::connect(encoder, "tcu.enc");
    // The code is 0x5000, low byte first, and the fourth byte decides: 2 leaves the driver idle, 1
    // is the unit's error.
    unit.emergency({0x00, 0x50, 0, 2, 0, 0, 0, 0});
    EXPECT_EQ(host->state("tcu"), "stIdle");
    unit.emergency({0x00, 0x50, 0, 1, 0, 0, 0, 0});
    EXPECT_EQ(host->state("tcu"), "stEmcError");
    EXPECT_TRUE(test::runUntil([&] { return !encoder.isopen(); }));
    unit.take();
    // Code 0 is the recovery. The complete start-up runs again, and the driver then waits for
    // fresh reports, as the old ones no longer count.
    unit.emergency({0, 0, 0, 9, 0, 0, 0, 0});
    const Mstr restarted = unit.take();
    ASSERT_FALSE(restarted.empty());
    EXPECT_EQ(restarted.front(), "pdo_attach {} {2,3,4}");
    EXPECT_EQ(restarted.back(), "0x2100=1/1");
    EXPECT_EQ(host->state("tcu"), "stWaitInit");
}

} // namespace
