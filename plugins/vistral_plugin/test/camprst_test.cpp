/*
 * Checks presets that move several devices as one: a camera preset made of a motor preset and a
 * flash preset, the coupling of motors inside a motor preset, and a carriage of two axes. Most
 * tests run simulated motors on a manual clock: a start is answered first, and advancing the clock
 * then brings the axes to their targets and the callbacks to the client. Where an answer has to be
 * held back, a scripted server takes the place of the motor preset. Camera clients can share one
 * log, which also shows the order of messages between them.
 */
#include "ifaces/vistral_ifc/icamprst.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "platform/vorn/values/text.hpp"

#include <gmock/gmock.h>

#include <string>

namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;
using vorn::Mrcrd;
using vorn::Mstr;

/// A camera preset of the motor preset at 'axes' and of one lamp as its flashes.
const std::string lampCamera = R"(
    [flashsim.lamp]
    FlashPort = 'lamp'
    [anaprst.flashes]
    Device = [['flash1', 'lamp']]
    Preset = 'flashes'
    [camprst.camera]
    MotorPrst = 'axes'
    FlashPrst = 'flashes'
    Preset = 'camera')";

/// Two coupled axes of range 0 to 100 at full speed 100, and one lamp, as one camera preset.
const std::string camera = R"(modules = ['vistral_plugin']
    [motorsim.trav]
    MotCtrl = 'trav'
    NoLimit = false
    [motorsim.trig]
    MotCtrl = 'trig'
    NoLimit = false
    [motprst.axes]
    Device = [['trav', 'trav'], ['trig', 'trig']]
    DevCouple = [['trav', 'trig']]
    Preset = 'axes')" + lampCamera;

// Rows are appended as given, without a check for duplicates or unknown names, so refused requests
// can be built as well. An empty list gives a record that has its columns but no rows, which the
// tests use for "none of these devices".
Mrcrd presets(std::initializer_list<std::pair<const char*, double>> rows) {
    Mrcrd record(ipreset::rdfPresetDef());
    for (const auto& [dim, pos] : rows)
        record.append().set(ipreset::PresetDef::Dim, dim).set(ipreset::PresetDef::Pos, pos);
    return record;
}

/// A client of the camera preset that logs what it is told.
struct CameraClient {
    explicit CameraClient(Mstr& log, const char* name = "client") : log(log), name(name) {
        test::connect(port, "camera");
    }

    // Held by reference and owned by the test, so it must outlive the client. The name put before
    // each message tells apart clients that share it.
    Mstr& log;
    vorn::Str name;
    icamprst::Client port{{.cbRespond = [this](std::int16_t s) { note("answer " + std::to_string(s)); },
                           .cbBusy = [this](bool busy) { note(busy ? "busy" : "idle"); },
                           .cbDone = [this] { note("Done"); },
                           .cbFault = [this] { note("Fault"); }}};

    void note(const vorn::Str& what) { log.push_back(name + " " + what); }
    int start(const Mrcrd& axes, const Mrcrd& flashes) { return test::answer(port, port.start(axes, flashes)); }
    /// "trav,trig,flash1" as the query reads them.
    std::vector<double> query() {
        // The rows name the devices to be read, and the query fills in their positions. A refused
        // query returns an empty vector, which cannot match the three values a test expects.
        Mrcrd axes = presets({{"trav", 0}, {"trig", 0}}), flashes = presets({{"flash1", 0}});
        if (test::answer(port, port.query(&axes, &flashes)) != 0)
            return {};
        return {axes.get(0, ipreset::PresetDef::Pos), axes.get(1, ipreset::PresetDef::Pos),
                flashes.get(0, ipreset::PresetDef::Pos)};
    }
};

struct Camprst : testing::Test {
    // Each call connects a client of its own, so an axis can be read without disturbing the
    // preset. The -1 for a missing position lies outside the range of 0 to 100.
    double position(const char* axis) {
        imotor::Client motor;
        test::connect(motor, axis);
        return motor.getPosition().value_or(-1);
    }

    // Declared before the host, so the clock is in place when the simulated motors are created and
    // is still there when they are destroyed.
    vorn::ManualClock clock;
    test::Host host{camera};
    Mstr log;
};

TEST_F(Camprst, CoupledAxesArriveTogetherAndTheStarterHearsOneDone) {
    ASSERT_EQ(host.state("camera"), "stIdle");
    CameraClient client{log};
    EXPECT_EQ(client.port.getPoslist(), (Mstr{"trav", "trig"}));
    EXPECT_EQ(client.port.getReadylist(), (Mstr{"trav", "trig", "flash1"}));

    // At 100 units a second trav needs 1 s for its 100 units, while trig would need 0.5 s for its
    // 50. The coupling slows trig to 50 / 100 = 0.5 of full speed, so both take 1 s and stand at
    // 90 and 45 after 900 ms.
    ASSERT_EQ(client.start(presets({{"trav", 100}, {"trig", 50}}), presets({{"flash1", 0.5}})), 0);
    EXPECT_THAT(log, ElementsAre("client busy", "client answer 0"));
    imotor::Client trav, trig;
    test::connect(trav, "trav");
    test::connect(trig, "trig");
    EXPECT_EQ(trav.getSpeed(), 1.0);
    EXPECT_EQ(trig.getSpeed(), 0.5);
    clock.advance(900ms);
    EXPECT_EQ(trav.getPosition(), 90);
    EXPECT_EQ(trig.getPosition(), 45);
    log.clear();
    clock.advance(100ms);
    EXPECT_THAT(log, ElementsAre("client idle", "client Done"));
    EXPECT_THAT(client.query(), ElementsAre(100, 50, 0.5));

    // Where it stands already: Done all the same.
    log.clear();
    // The flashes are left out by an empty record, and no time has to pass: the whole sequence
    // from busy to Done is in the log once the start is answered.
    ASSERT_EQ(client.start(presets({{"trav", 100}, {"trig", 50}}), presets({})), 0);
    EXPECT_THAT(log, ElementsAre("client busy", "client answer 0", "client idle", "client Done"));
}

TEST_F(Camprst, AStartOfTheFlashesAloneEndsWithOneDone) {
    CameraClient client{log};
    ASSERT_EQ(client.start(presets({}), presets({{"flash1", 0.5}})), 0);
    test::settle();
    EXPECT_THAT(log, ElementsAre("client busy", "client answer 0", "client idle", "client Done"));
}

TEST_F(Camprst, AStartThatCannotBeCarriedOutIsRefusedAndMovesNothing) {
    CameraClient client{log};
    // The four requests are a position beyond the range of 100, the same axis twice, an axis that
    // is not configured, and a record without a position column.
    for (const Mrcrd& axes : {presets({{"trav", 150}}), presets({{"trav", 10}, {"trav", 20}}), presets({{"zoom", 1}}),
                              Mrcrd(vorn::Rcrddscr("Dim:string"), 1)})
        EXPECT_EQ(client.start(axes, presets({})), -1) << vorn::toText(axes);
    EXPECT_EQ(client.start(presets({}), presets({{"flash1", 1.2}})), -1); // the lamp refuses it
    // An axis that had been started in spite of the refusal would have moved visibly within this
    // second.
    clock.advance(1000ms);
    EXPECT_EQ(position("trav"), 0);
    EXPECT_THAT(client.query(), ElementsAre(0, 0, 0));
    EXPECT_EQ(host.state("camera"), "stIdle");
}

TEST_F(Camprst, ACancelStopsTheAxesWithoutAFaultToTheStarter) {
    CameraClient client{log}, other{log, "other"};
    ASSERT_EQ(client.start(presets({{"trav", 100}, {"trig", 50}}), presets({})), 0);
    EXPECT_EQ(other.start(presets({{"trav", 10}}), presets({})), -1);
    // The repeated start is answered with 0 but does not replace the target: trav later stands at
    // 30, beyond the 10 asked for here.
    EXPECT_EQ(client.start(presets({{"trav", 10}}), presets({})), 0); // its own, again: nothing new
    clock.advance(350ms);
    log.clear();
    EXPECT_EQ(test::answer(client.port, client.port.cancel()), 0);
    // Both clients hear that the preset is idle before the cancel is answered, and the starter
    // gets neither Done nor Fault.
    EXPECT_THAT(log, ElementsAre("client idle", "other idle", "client answer 0"));
    clock.advance(500ms);
    // The positions fit motors that move in steps of 100 ms: 350 ms hold three of them, which is 3
    // x 10 = 30 for trav and 3 x 5 = 15 for trig at half speed.
    EXPECT_EQ(position("trav"), 30);
    EXPECT_EQ(position("trig"), 15);
    EXPECT_EQ(test::answer(client.port, client.port.cancel()), 0); // nothing runs
}

TEST_F(Camprst, TheStartersDetachStopsTheAxes) {
    {
        CameraClient client{log};
        ASSERT_EQ(client.start(presets({{"trav", 100}, {"trig", 50}}), presets({})), 0);
        clock.advance(200ms);
    }
    // The client was destroyed at the end of the block. Its detach has to be handled before the
    // clock goes on, or the axes would move further than the 20 and 10 reached after 200 ms.
    test::settle();
    clock.advance(500ms);
    EXPECT_EQ(position("trav"), 20);
    EXPECT_EQ(position("trig"), 10);
    EXPECT_EQ(host.state("axes"), "stIdle");
}

TEST_F(Camprst, AnAxisThatClosesFaultsThePresetAndLeavesTheReadyList) {
    CameraClient client{log};
    ASSERT_EQ(client.start(presets({{"trav", 100}, {"trig", 50}}), presets({})), 0);
    log.clear();
    // Renaming the port of the simulated motor closes "trig", the name under which the motor
    // preset knows the axis, in the middle of the movement.
    ASSERT_TRUE(host.update("trig", {{"MotCtrl", vorn::Str("trig2")}}));
    test::settle();
    EXPECT_THAT(log, testing::Contains("client Fault"));
    EXPECT_EQ(client.port.getReadylist(), (Mstr{"trav", "flash1"}));
    clock.advance(500ms);
    // No time had passed before the close, so trav would be at about 50 by now if it had gone on.
    EXPECT_LT(position("trav"), 20); // stopped as well
}

/// A camera preset whose motor preset the test plays; its flashes are a lamp as above.
struct CamprstScripted : testing::Test {
    CamprstScripted() {
        test::serveAt(axes, "axes");
        host.configure("modules = ['vistral_plugin']" + lampCamera);
    }

    vorn::ManualClock clock;
    test::Host host;
    test::Script script;
    // A start is answered but never followed by Done or Fault, so the camera preset counts as
    // running until the test ends it. The calls are logged by name alone.
    ipreset::Server axes{
        {.getDevicelist = [] { return Mstr{"trav"}; },
         .getReadylist = [] { return Mstr{"trav"}; },
         .range_query = [this](const vorn::cltpctxt& client,
                               const vorn::Out<Mrcrd>&) { script.serve(client, "range_query", {}); },
         .start = [this](const vorn::cltpctxt& client, const Mrcrd&) { script.serve(client, "start", {}); },
         .cancel = [this](const vorn::cltpctxt& client) { script.serve(client, "cancel", {}); }}};
    Mstr log;
};

TEST_F(CamprstScripted, AStarterThatGoesDuringARangeQueryStopsTheAxesOnceTheQueryIsAnswered) {
    ASSERT_EQ(host.state("camera"), "stIdle");
    CameraClient starter{log}, other{log, "other"};
    ASSERT_EQ(starter.start(presets({{"trav", 10}}), presets({})), 0);
    EXPECT_THAT(script.take(), ElementsAre("start"));

    script.hold("range_query");
    Mrcrd ranges(ipreset::rdfRangeDef()), none(ipreset::rdfRangeDef());
    ranges.append().set(ipreset::RangeDef::Dim, vorn::Str("trav"));
    // Sent without waiting, since the answer is held back; the number is kept so that the answer
    // can be collected after the release.
    const int sent = other.port.range_query(&ranges, &none);
    test::settle();
    EXPECT_EQ(host.state("camera"), "stRngQuery");
    // The starter leaves while the preset is busy with another client's query. The axes must still
    // be cancelled, and the query must still be answered for the client that asked.
    starter.port.detach();
    test::settle();
    script.release("range_query");
    EXPECT_EQ(test::answer(other.port, sent), 0);
    EXPECT_THAT(script.take(), ElementsAre("range_query", "cancel"));
}

TEST(Motprst, PairsCoupleMotorsThroughOthersAndIgnoreUnknownNames) {
    vorn::ManualClock clock;
    test::Host host{R"(modules = ['vistral_plugin']
        [motorsim.m1]
        MotCtrl = 'm1'
        [motorsim.m2]
        MotCtrl = 'm2'
        [motorsim.m3]
        MotCtrl = 'm3'
        [motorsim.m4]
        MotCtrl = 'm4'
        [motprst.axes]
        Device = [['m1', 'm1'], ['m2', 'm2'], ['m3', 'm3'], ['m4', 'm4']]
        DevCouple = [['m1', 'm2'], ['m3', 'm2'], ['m4', 'm9']]
        Preset = 'axes')"};
    ipreset::Client preset;
    test::connect(preset, "axes");
    // m1 and m3 are both paired with m2 and so form one group of three. The longest way is 40,
    // which gives 40/40, 20/40 and 10/40 as speeds. The partner of m4 does not exist, so m4 keeps
    // full speed.
    ASSERT_EQ(test::answer(preset, preset.start(presets({{"m1", 40}, {"m2", 20}, {"m3", 10}, {"m4", 5}}))), 0);
    std::vector<double> speeds;
    for (const char* name : {"m1", "m2", "m3", "m4"}) {
        imotor::Client motor;
        test::connect(motor, name);
        speeds.push_back(motor.getSpeed().value_or(-1));
    }
    // Endless axes of range 100: the coupled ones share the time of the longest way, m4 goes alone.
    EXPECT_THAT(speeds, ElementsAre(1.0, 0.5, 0.25, 1.0));
}

} // namespace

namespace {

/// A carriage whose traverse goes 50 and whose web direction goes 30 units a second at full speed.
struct Vlcamprst : testing::Test {
    // The host is configured by its member initializer, so the carriage's port is already served
    // when the constructor body connects to it.
    Vlcamprst() { test::connect(preset, "carriage"); }

    vorn::ManualClock clock;
    test::Host host{R"(modules = ['vistral_plugin']
        [motorsim.trav]
        MotCtrl = 'trav'
        MaxSpeed = 50
        NoLimit = false
        [motorsim.trig]
        MotCtrl = 'trig'
        MaxSpeed = 30
        NoLimit = false
        [vlcamprst.carriage]
        Motor = [['trav', 'trav'], ['trig', 'trig']]
        Preset = 'carriage'
        DimTrav = 'trav'
        DimTrig = 'trig')"};
    Mstr log;
    ipreset::Client preset{
        {.cbDone = [this] { log.push_back("Done"); }, .cbFault = [this] { log.push_back("Fault"); }}};
};

TEST_F(Vlcamprst, TheWebDirectionArrivesWithTheTraverse) {
    // trav needs 100 / 50 = 2 s and trig 30 / 30 = 1 s, so trig runs at half speed. No couple is
    // configured here: DimTrav and DimTrig name the two axes.
    ASSERT_EQ(test::answer(preset, preset.start(presets({{"trav", 100}, {"trig", 30}}))), 0);
    imotor::Client trav, trig;
    test::connect(trav, "trav");
    test::connect(trig, "trig");
    EXPECT_EQ(trav.getSpeed(), 1.0);
    EXPECT_EQ(trig.getSpeed(), 0.5);
    clock.advance(3000ms);
    EXPECT_THAT(log, ElementsAre("Done"));
    EXPECT_FALSE(preset.getBusy().has_value()); // it keeps no lists
    EXPECT_EQ(test::answer(preset, preset.range_query(nullptr)), -1);
}

TEST_F(Vlcamprst, OnlyTheStarterCancelsAndItsCancelIsAnswered) {
    ipreset::Client other;
    test::connect(other, "carriage");
    ASSERT_EQ(test::answer(preset, preset.start(presets({{"trav", 100}}))), 0);
    EXPECT_EQ(test::answer(other, other.cancel()), -1);
    EXPECT_EQ(test::answer(preset, preset.cancel()), 0);
    EXPECT_EQ(host.state("carriage"), "stIdle");
    EXPECT_EQ(test::answer(preset, preset.start(presets({}))), 0); // no rows: no Done
    // The log covers the whole test, so this also shows that the cancel brought the starter no
    // Fault.
    EXPECT_THAT(log, IsEmpty());
}

} // namespace
