/*
 * Runs the automatic mark measurement in a test host whose ports are scripted, and checks what it
 * asks of the sensor and what it tells its clients. A switch activates it, a controller acquires
 * an object and requests it, the sensor reports arrival and then samples, and the controller
 * confirms the delivered measure. The sensor's script logs requests until take() empties it, so
 * the checks depend on the order of the calls. The later tests bring in job tables from a
 * database, a second sensor, a sensor with its own evaluation and a mirrored one.
 */
#include "ifaces/jobman_ifc/iarchacc.hpp"
#include "ifaces/machine_ifc/iwebdrive.hpp"
#include "ifaces/machine_ifc/iwebmon2.hpp"
#include "ifaces/pmmeas_ifc/ipmauto.hpp"
#include "ifaces/pmmeas_ifc/ipmmeas.hpp"
#include "ifaces/pmmeas_ifc/ipmsens.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/common/testing/camera_capture.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/mark_evaluation.hpp"
#include "plugins/common/testing/mark_job.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"
#include "plugins/common/testing/web_machine.hpp"
#include "plugins/common/testing/working_folder.hpp"
#include "plugins/pmmeas_plugin/automatic/records.hpp"
#include "plugins/pmmeas_plugin/evaluation/measvalue.hpp"
#include "plugins/pmmeas_plugin/tables.hpp"
#include "plugins/pmmeas_plugin/testing/sample_job.hpp"

#include <gmock/gmock.h>

// Gives the tests the module itself, so that host.add() can take its classes without a plug-in
// being loaded by name.
extern "C" const vorn::Module* pmmeas_plugin_getmodule();

namespace pmmeas {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vorn::cltpctxt;
using vorn::Dpnt;
using vorn::Mrcrd;
using vorn::Strpair;

/// A mark sensor whose results the test writes: every request is logged and granted unless the script says
/// otherwise.
struct ScriptedSensor {
    test::Script script;
    // The buffer that the measurement hands over when it registers. measure() writes into it, so a
    // test may call measure() only after the registration.
    vorn::Buffer<ipmsens::Result> result;
    int16_t state = 1;
    ipmsens::Server port{{
        .getState = [this] { return state; },
        .register_ =
            [this](const cltpctxt& client, const vorn::Buffer<ipmsens::Result>& buffer) {
                result = buffer;
                // Answered directly and not through the script, so a registration never shows up
                // in the logged requests.
                client.respond(0);
            },
        .ptdefine = [this](const cltpctxt& client, const Mrcrd&, const Mrcrd&,
                           const Mrcrd&) { script.serve(client, "ptdefine", {}); },
        .preset =
            [this](const cltpctxt& client, const vorn::Drect& window, const vorn::Str& illumination, bool search) {
                // The window's corners, the illumination and the search flag become the words of
                // the log line; a search reads as a trailing 1, a plain approach as a trailing 0.
                script.serve(client, "preset", {}, window.x0, window.y0, window.x1, window.y1, illumination, search);
            },
        .restore = script.handler("restore"),
        .cancel = script.handler("cancel"),
        .meason = script.handler("meason"),
        .measoff = script.handler("measoff"),
        .acquire = script.handler("acquire"),
    }};
    explicit ScriptedSensor(const char* address = "sensor") { test::serveAt(port, address); }

    // Reports that the last movement is done, be it a preset or a restore. The reply to the
    // request alone does not move the cycle on; it waits for this.
    void arrive() {
        port.cbDone();
        test::settle();
    }

    /// One evaluated picture: PU1 at its place, PU2 shifted by `shift` (µm), PU3 on PU1.
    void measure(Dpnt shift, int16_t status = 0) {
        // The callback below carries no data, so the shared buffer has to be filled before it is
        // raised.
        ipmsens::Result& r = *result.get();
        r.State = status;
        r.BottomLeft = {0, 57200};
        r.TopRight = {75200, 0};
        r.Values = Mrcrd(MeasValue::descriptor());
        // PU1 and PU3 share this place and PU2 lies at it plus the shift. Measured against PU1,
        // the shift is therefore what the register of PU2 must show, whatever the place itself.
        const Dpnt at{1000, 2000};
        for (auto [unit, position] : {std::pair{"PU1", at}, {"PU2", at + shift}, {"PU3", at}})
            r.Values.append()
                .set(MeasValue::PuId, unit)
                .set(MeasValue::RegState, int16_t(status < 0 ? 2 : 1))
                .set(MeasValue::Position, position);
        port.cbMeasure();
        test::settle();
    }
};

/// The measurement on the sample press's ports.
const std::string settings = test::automaticPorts + R"(
    mcpWebmonL = [["PU1", "monL"], ["PU2", "monL"], ["PU3", "monL"]]
    mcpWebmonR = [["PU1", "monR"], ["PU2", "monR"], ["PU3", "monR"]])" +
                             test::automaticFigures;

// REVERS is a placeholder that configured() fills in. The marks span 34 by 16 mm and are 1 mm
// large; with the array at (-300, 100) mm the sensor window runs from -300.5 to -265.5 across the
// web and from 99.5 to 116.5 along it, the figures that the preset lines below repeat.
const std::string jobTables = R"(
    LanePart = [{Lane = "L1", Left = 0.0, Right = 1.0}]
    PmSensorCfg = [{SensId = "sensor1", Side = "", Revers = REVERS, xDir = 1, yDir = 1}]
    PrintFormCfg = [{PfId = "F1", ProdSide = "", PuId = "PU1"}, {PfId = "F2", ProdSide = "", PuId = "PU2"},
                    {PfId = "F3", ProdSide = "", PuId = "PU3"}]
    PmgrpPformCfg = [{PfId = "F1", PiId = "PI1", PgId = "G1"}, {PfId = "F2", PiId = "PI1", PgId = "G2"},
                     {PfId = "F3", PiId = "PI1", PgId = "G3"}]
    PmArrayInstCfg = [
        {PiId = "PI1", PaId = "PA1", SensId = "sensor1", Position = [-300.0, 100.0], Direction = 1, IllumId = "day", Role = [["Register", "C1"]]}]
    PmUsageCfg = [{PpId = "PP1", PaId = "PA1", Feature = "Register", Couple = "C1"}])" +
                              test::keyAndRegisterPatterns + R"(,
        {PpId = "PP1", PaId = "PA1", PmId = "C1", Role = "Register"},
        {PpId = "PP1", PaId = "PA1", PmId = "C2", Role = "Register"},
        {PpId = "PP1", PaId = "PA1", PmId = "C3", Role = "Register"}])" +
                              test::keyAndRegisterMarks + R"(,
        {PmId = "C1", TypId = "reg", PgId = "G3", Position = [30000.0, 12000.0]},
        {PmId = "C2", TypId = "reg", PgId = "G3", Position = [34000.0, 12000.0]},
        {PmId = "C3", TypId = "reg", PgId = "G3", Position = [32000.0, 16000.0]}]
    PmTypeCfg = [{TypId = "reg", Shape = "circle", Extension = [1000.0, 1000.0], Coverage = 1.0}])";

/// The sample job on those: one array instance on one sensor, four alignment marks of the key unit PU1 and three
/// register marks each of PU2 and PU3.
std::string configured(bool revers) {
    std::string text = settings + jobTables;
    // Replaces the first match, six letters long; if the placeholder were gone, replace() would
    // throw instead of leaving a wrong table.
    text.replace(text.find("REVERS"), 6, revers ? "true" : "false");
    return text;
}

/// A print-unit controller: it acquires PU2 at the array and asks for its register.
struct Controller {
    // Measures in the order of their arrival. The tests count them to show that a result is
    // delivered once and to the right client.
    std::vector<ipmmeas::Measure> measures;
    ipmmeas::Client port{{.cbMeasure = [this](const ipmmeas::Measure& m) { measures.push_back(m); }},
                         vorn::Delivery::MainLoop};
    void connect() { test::connect(port, "meas"); }

    // One row for PU2 at PI1. With an empty usage the row names the object without claiming a
    // usage of it.
    static Mrcrd objects(const vorn::Mstr& usage) {
        Mrcrd rows(records::acquire());
        rows.append().set(records::MobjId, Strpair{"PI1", "PU2"}).set(records::UsgType, usage);
        return rows;
    }
    // In the tests mode 0 ends the request, 1 asks for a measurement and 2 asks for one in each
    // cycle. request() and confirm() take the same table.
    static Mrcrd modes(int16_t mode) {
        Mrcrd rows({records::MobjId, records::Mode});
        rows.append().set(records::MobjId, Strpair{"PI1", "PU2"}).set(records::Mode, mode);
        return rows;
    }
    // An empty table with the right columns: these tests ask for no prints.
    static Mrcrd prints() { return Mrcrd({records::MobjId, records::Print}); }

    // Releases and acquires in one call and returns the answer, 0 for granted and -1 for refused.
    int acquire(const vorn::Mstrpair& release, const Mrcrd& rows) {
        return test::answer(port, port.acquire(release, rows));
    }
    int request(int16_t mode) { return test::answer(port, port.request(modes(mode), prints())); }
    int confirm(int16_t mode) { return test::answer(port, port.confirm(modes(mode), prints())); }
};

// The operator's side: whoever activates the measurement holds it until the same client
// deactivates it.
struct Switch {
    ipmauto::Client port{{}, vorn::Delivery::MainLoop};
    int activate(bool on) { return test::answer(port, port.activate(on)); }
};

struct Automatic : ::testing::Test {
    ScriptedSensor sensor;
    test::ScriptedMonitor left{"monL"}, right{"monR"};
    test::ScriptedWebDrive drive;
    // Declared after the scripted ports, so the host is built once they are served and destroyed
    // before they are; the two clients below go before the host.
    test::PressHost host;
    Switch operatorSwitch;
    Controller pu2;

    // The module has to be added before the configuration, which creates objects of its classes.
    explicit Automatic(bool revers = false) {
        host.add(*pmmeas_plugin_getmodule());
        host.configure(configured(revers));
    }

    void SetUp() override {
        // The clients connect once the job is built. SetUp leaves the measurement active and PU2
        // acquired but nothing requested, so a test's request is what starts the first cycle.
        ASSERT_TRUE(host.reaches("auto", "stIdle")) << host.state("auto");
        test::connect(operatorSwitch.port, "auto");
        pu2.connect();
        ASSERT_EQ(operatorSwitch.activate(true), 0);
        ASSERT_EQ(pu2.acquire({}, Controller::objects({"Register"})), 0);
    }

    /// Requests mode 1 and leads the cycle up to the camera's arrival.
    void startMeasuring(int16_t mode = 1) {
        ASSERT_EQ(pu2.request(mode), 0);
        // The start comes some time after the request is answered, hence the wait for the process
        // state. The settling after it lets the requests reach the sensor's log.
        ASSERT_TRUE(test::runUntil([this] { return process() == "Ready 2"; })) << "the cycle started";
        test::settle();
    }

    static vorn::Str process() { return test::processState({"PmAuto", ""}); }
};

TEST_F(Automatic, OffersTheLocationsAndTheObjectsThatClientsHold) {
    const Mrcrd locations = pu2.port.getMeasloc().value();
    ASSERT_EQ(locations.size(), 1u);
    EXPECT_EQ(locations.get(0, records::MlocId), "PI1");
    EXPECT_EQ(locations.get(0, records::Pulist), (vorn::Mstr{"PU1", "PU2", "PU3"}));
    EXPECT_EQ(locations.get(0, records::AlignPu), (vorn::Mstr{"PU1"}));
    EXPECT_EQ(locations.get(0, records::Usage), (vorn::Mstrpair{{"Register", "C1"}}));
    EXPECT_EQ(locations.get(0, records::Side), 5) << "a single lane depends on both sides";
    const Mrcrd acquired = pu2.port.getAcquire().value();
    ASSERT_EQ(acquired.size(), 1u);
    EXPECT_EQ(acquired.get(0, records::MobjId), (Strpair{"PI1", "PU2"}));

    Controller other;
    other.connect();
    // A usage of an object has one holder at a time. The next call fails for another reason:
    // Colour is free, but the array does not offer it.
    EXPECT_EQ(other.acquire({}, Controller::objects({"Register"})), -1) << "the usage is held";
    EXPECT_EQ(other.acquire({}, Controller::objects({"Colour"})), -1) << "not a feature of the array";
    EXPECT_EQ(pu2.acquire({{"PI1", "PU2"}}, Controller::objects({})), -1) << "all rows cancel out";
    // Acquiring comes before requesting; both attempts of this client were refused, so it holds
    // nothing.
    EXPECT_EQ(other.request(1), -1) << "not its object";
    EXPECT_EQ(pu2.port.getState(), ipmmeas::State::Ready);
}

TEST_F(Automatic, OneClientHoldsTheSwitch) {
    EXPECT_EQ(operatorSwitch.activate(true), 0) << "the same client again";
    Switch other;
    test::connect(other.port, "auto");
    EXPECT_EQ(other.activate(true), -1);
    EXPECT_EQ(other.activate(false), -1) << "it is not the holder: nothing changes";
    // The refused calls left the switch with its holder: the state is still Waiting and not
    // Inactive.
    EXPECT_EQ(operatorSwitch.port.getState(), ipmauto::State::Waiting);
    EXPECT_EQ(operatorSwitch.activate(false), 0);
    EXPECT_EQ(operatorSwitch.port.getState(), ipmauto::State::Inactive);
    EXPECT_EQ(other.activate(true), 0);
}

TEST_F(Automatic, AClientThatNeverConfirmsHoldsTheCycleUntilItAborts) {
    startMeasuring();
    sensor.arrive();
    // Three good samples complete the measurement, and the measure is delivered without a further
    // call.
    for (int i = 0; i < 3; ++i)
        sensor.measure({150, -80});
    ASSERT_EQ(pu2.measures.size(), 1u);
    // Empties the log, so that the check after the abort sees nothing but what the abort caused.
    sensor.script.take();
    pu2.port.abort();
    test::settle();
    EXPECT_THAT(sensor.script.take(), ElementsAre("restore")) << "its requests went with it";
    // The sensor is given back only after it has finished the restore, which is why "acquire 0"
    // needs this arrival.
    sensor.arrive();
    EXPECT_THAT(sensor.script.take(), ElementsAre("acquire 0"));
    EXPECT_EQ(process(), "Idle 2");
    // The abort takes the client's acquired objects as well as its requests.
    EXPECT_TRUE(pu2.port.getAcquire().value().empty());
}

TEST_F(Automatic, MeasuresTheRequestedUnitOnceAndWaitsForTheConfirmation) {
    // It is connected but requests nothing, and so must not receive the measure meant for pu2.
    Controller bystander;
    bystander.connect();
    startMeasuring();
    EXPECT_EQ(pu2.port.getState(), ipmmeas::State::Measuring);
    EXPECT_EQ(operatorSwitch.port.getState(), ipmauto::State::Running);
    EXPECT_EQ(process(), "Ready 2");
    // The window: x = 17000 / 1000 - 300 = -283, y = 8000 / 1000 + 100 = 108; 35 x 17 mm.
    EXPECT_THAT(sensor.script.take(), ElementsAre("acquire 1", "ptdefine", "preset -300.5 99.5 -265.5 116.5 day 0"));

    sensor.arrive();
    EXPECT_THAT(sensor.script.take(), ElementsAre("meason 0 0:0"));
    for (int i = 0; i < 3; ++i)
        sensor.measure({150, -80});
    EXPECT_THAT(sensor.script.take(), ElementsAre("measoff"));
    ASSERT_EQ(pu2.measures.size(), 1u);
    EXPECT_TRUE(bystander.measures.empty()) << "only the client that asked hears of it";
    const ipmmeas::Measure& m = pu2.measures.front();
    EXPECT_EQ(m.Unit, "PI1");
    ASSERT_EQ(m.Register.size(), 1u);
    EXPECT_EQ(m.Register.get(0, records::PuId), "PU2");
    EXPECT_EQ(m.Register.get(0, records::TotalCnt), 3);
    EXPECT_EQ(m.Register.get(0, records::SuccCnt), 3);
    // PU2 was found at (1150, 1920) and PU1 at (1000, 2000). The delivered position is their
    // difference, not a place in the picture.
    EXPECT_NEAR(m.Register.get(0, records::Position).x, 150, 1e-9);
    EXPECT_NEAR(m.Register.get(0, records::Position).y, -80, 1e-9);

    // A sample that arrives after "measoff" must neither be counted nor lead to a second measure.
    sensor.measure({150, -80});
    test::settle();
    EXPECT_THAT(sensor.script.take(), IsEmpty()) << "nothing more until the confirmation";
    EXPECT_EQ(pu2.measures.size(), 1u);

    // Mode 0 confirms the measure and withdraws the request. With no other request left the cycle
    // ends: first the restore, then the release of the sensor.
    ASSERT_EQ(pu2.confirm(0), 0);
    test::settle();
    EXPECT_THAT(sensor.script.take(), ElementsAre("restore")) << "nothing else is wanted";
    sensor.arrive();
    EXPECT_THAT(sensor.script.take(), ElementsAre("acquire 0"));
    EXPECT_EQ(process(), "Idle 2");
    EXPECT_EQ(operatorSwitch.port.getState(), ipmauto::State::Waiting);
    EXPECT_EQ(pu2.port.getState(), ipmmeas::State::Ready);
}

TEST_F(Automatic, AControllerThatAlsoHoldsItsReferenceGetsBothRowsInOneMeasure) {
    Mrcrd reference(records::acquire());
    // An empty usage list makes PU1 an object that can be requested but that nobody holds
    // exclusively; that is why pu3 can acquire it too.
    reference.append().set(records::MobjId, Strpair{"PI1", "PU1"}).set(records::UsgType, vorn::Mstr{});
    ASSERT_EQ(pu2.acquire({}, reference), 0) << "an object without usage types";
    EXPECT_EQ(pu2.port.getAcquire().value().size(), 1u) << "only objects held for a usage are listed";
    Controller pu3;
    pu3.connect();
    EXPECT_EQ(pu3.acquire({}, reference), 0) << "it is no usage that another client could hold";

    Mrcrd modes({records::MobjId, records::Mode});
    // Both objects go into one request, so they are measured on the same samples and arrive
    // together.
    for (const char* unit : {"PU2", "PU1"})
        modes.append().set(records::MobjId, Strpair{"PI1", unit}).set(records::Mode, int16_t(1));
    ASSERT_EQ(test::answer(pu2.port, pu2.port.request(modes, Controller::prints())), 0);
    ASSERT_TRUE(test::runUntil([this] { return process() == "Ready 2"; }));
    test::settle();
    sensor.arrive();
    for (int i = 0; i < 3; ++i)
        sensor.measure({150, -80});
    ASSERT_EQ(pu2.measures.size(), 1u);
    EXPECT_TRUE(pu3.measures.empty()) << "it asked for nothing";
    const Mrcrd& rows = pu2.measures.front().Register;
    ASSERT_EQ(rows.size(), 2u);
    for (size_t row = 0; row < 2; ++row) {
        EXPECT_EQ(rows.get(row, records::TotalCnt), 3);
        EXPECT_EQ(rows.get(row, records::SuccCnt), 3);
    }
    // The order of the rows is left open. find() gives the row count for a missing unit, so the
    // assertions guard the reads below.
    const size_t own = rows.find(records::PuId, "PU2"), ref = rows.find(records::PuId, "PU1");
    ASSERT_LT(own, 2u);
    ASSERT_LT(ref, 2u);
    // The comparison uses the difference of the two rows, so it holds wherever the zero of the
    // delivered positions lies.
    EXPECT_NEAR(rows.get(own, records::Position).x - rows.get(ref, records::Position).x, 150, 1e-9);
    EXPECT_NEAR(rows.get(own, records::Position).y - rows.get(ref, records::Position).y, -80, 1e-9);
}

TEST_F(Automatic, AOncePerCycleRequestIsMeasuredAgainEveryCycleTimeOnlyWhileCyclic) {
    // A short cycle time keeps the wait for the second cycle brief.
    ASSERT_TRUE(host.update("auto", {{"CycleTime", int32_t(1)}}));
    ASSERT_EQ(test::answer(operatorSwitch.port, operatorSwitch.port.setCyclic(true)), 0);
    // One whole cycle from arrival to release. An ASSERT in here leaves the lambda but not the
    // test, so the counts after each call are checked as well.
    const auto measureOnce = [this] {
        sensor.script.take();
        sensor.arrive();
        for (int i = 0; i < 3; ++i)
            sensor.measure({150, -80});
        sensor.script.take();
        // Confirming with mode 2 takes the measure but keeps the request for the next cycle. Mode
        // 0 would drop it, and the second cycle would never start.
        ASSERT_EQ(pu2.confirm(2), 0);
        test::settle();
        EXPECT_THAT(sensor.script.take(), ElementsAre("restore")) << "measured once in this cycle";
        sensor.arrive();
        EXPECT_THAT(sensor.script.take(), ElementsAre("acquire 0"));
        EXPECT_EQ(process(), "Idle 2");
    };
    startMeasuring(2);
    measureOnce();
    ASSERT_EQ(pu2.measures.size(), 1u);
    ASSERT_TRUE(test::runUntil([this] { return process() == "Ready 2"; })) << "the next cycle";
    test::settle();
    measureOnce();
    ASSERT_EQ(pu2.measures.size(), 2u);

    ASSERT_EQ(test::answer(operatorSwitch.port, operatorSwitch.port.setCyclic(false)), 0);
    // The request still stands, so this shows that the cyclic switch alone holds it back. A check
    // that nothing happens has to wait out its full time.
    EXPECT_FALSE(test::runUntil([this] { return process() == "Ready 2"; }, std::chrono::milliseconds(1500)));
    EXPECT_THAT(sensor.script.take(), IsEmpty());
}

TEST_F(Automatic, ADisturbedWebDelaysTheSamplesAndAStandstillCancelsTheCycle) {
    // The disturbance is reported before the start: the sensor still moves to its place, and only
    // the sampling is held back.
    left.report(1);
    startMeasuring();
    sensor.script.take();
    sensor.arrive();
    EXPECT_THAT(sensor.script.take(), IsEmpty()) << "the web is disturbed at the sensor";
    // The end of the disturbance starts the sampling by itself; no second arrival is needed.
    left.report(0);
    EXPECT_THAT(sensor.script.take(), ElementsAre("meason 0 0:0"));

    // One sample of the three needed, so the standstill finds an unfinished measurement, and
    // nothing may be delivered from it.
    sensor.measure({150, -80});
    drive.move(false);
    // A standstill gives the sensor back at once, without the restore that a completed cycle goes
    // through.
    EXPECT_THAT(sensor.script.take(), ElementsAre("measoff", "acquire 0"));
    EXPECT_EQ(process(), "Idle 2");
    EXPECT_EQ(pu2.port.getState(), ipmmeas::State::NotReady);
    EXPECT_EQ(operatorSwitch.port.getState(), ipmauto::State::Waiting);
    EXPECT_TRUE(pu2.measures.empty());
}

TEST_F(Automatic, MarksNotFoundAtAllAreSearchedForAndMeasuredAgainWhereTheSearchFindsThem) {
    // Any negative status counts as failed; this one is -32768, and measure() then also marks each
    // unit as not found.
    constexpr int16_t failed = int16_t(0x8000);
    startMeasuring();
    sensor.script.take();
    sensor.arrive();
    sensor.script.take();
    for (int i = 0; i < 5; ++i)
        sensor.measure({150, -80}, failed);
    EXPECT_THAT(sensor.script.take(), ElementsAre("measoff", "ptdefine", "preset -300.5 99.5 -265.5 116.5 day 1"))
        << "SamplesMax failed samples start a search";
    sensor.arrive();
    EXPECT_THAT(sensor.script.take(), ElementsAre("meason 0 0:0"));
    // One good sample is enough to end the search. It serves to find the marks and not to measure
    // them.
    sensor.measure({150, -80});
    EXPECT_THAT(sensor.script.take(), ElementsAre("measoff", "ptdefine", "preset -300.5 99.5 -265.5 116.5 day 0"))
        << "found: measured again";
    sensor.arrive();
    sensor.script.take();
    for (int i = 0; i < 3; ++i)
        sensor.measure({150, -80});
    ASSERT_EQ(pu2.measures.size(), 1u);
    // The register holds the three samples of the second approach; with the search's good sample
    // in it the count would be 4.
    EXPECT_EQ(pu2.measures[0].Register.get(0, records::SuccCnt), 3);
}

TEST_F(Automatic, ASearchThatFindsNothingDeliversAFailedRegister) {
    constexpr int16_t failed = int16_t(0x8000);
    startMeasuring();
    sensor.arrive();
    for (int i = 0; i < 5; ++i)
        sensor.measure({150, -80}, failed);
    sensor.arrive();
    sensor.script.take();
    sensor.measure({150, -80}, failed);
    ASSERT_EQ(pu2.measures.size(), 1u);
    // The count starts afresh with the search: its one failed sample is reported, not the five
    // that led to it.
    EXPECT_EQ(pu2.measures[0].Register.get(0, records::TotalCnt), 1);
    EXPECT_EQ(pu2.measures[0].Register.get(0, records::SuccCnt), 0);
    // The sampling stops, and there is no restore yet because the measure still waits for its
    // confirmation.
    EXPECT_THAT(sensor.script.take(), ElementsAre("measoff"));
}

TEST_F(Automatic, ASensorThatFailsEndsTheCycleInsteadOfWaiting) {
    sensor.script.refuse("preset");
    ASSERT_EQ(pu2.request(1), 0);
    // Being idle at the end would not prove that a cycle had run at all, so the test waits for the
    // trace of its finish.
    ASSERT_TRUE(test::runUntil([this] { return host.traced(".finish()"); }));
    test::settle();
    // The sensor had been acquired before the preset was refused, so it has to be released all the
    // same. There is no "measoff", since no sampling had begun.
    EXPECT_THAT(sensor.script.take(),
                ElementsAre("acquire 1", "ptdefine", "preset -300.5 99.5 -265.5 116.5 day 0", "acquire 0"));
    EXPECT_EQ(process(), "Idle 2");
    EXPECT_EQ(operatorSwitch.port.getState(), ipmauto::State::Waiting) << "a later trigger starts afresh";

    sensor.script.refuse("preset", false);
    // The request of pu2 outlived the failed cycle: the trigger starts a new one without a second
    // request.
    ASSERT_EQ(test::answer(operatorSwitch.port, operatorSwitch.port.trigger()), 0);
    ASSERT_TRUE(test::runUntil([this] { return process() == "Ready 2"; }));
    test::settle();
    sensor.script.take();
    sensor.arrive();
    EXPECT_THAT(sensor.script.take(), ElementsAre("meason 0 0:0"));
    // The callback names no state; it makes the measurement ask getState(), so the value has to be
    // set first.
    sensor.state = 7;
    sensor.port.cbState();
    test::settle();
    EXPECT_THAT(sensor.script.take(), ElementsAre("measoff", "acquire 0")) << "a failed grab does not wait for ever";
    EXPECT_EQ(process(), "Idle 2");
}

TEST_F(Automatic, DeactivatingDuringACycleIsAnsweredWhenItHasEnded) {
    startMeasuring();
    sensor.script.take();
    sensor.script.hold("cancel");
    // Calls the port directly, because Switch::activate() would wait for an answer that cannot
    // come while "cancel" is held.
    ASSERT_EQ(operatorSwitch.port.activate(false), 0);
    test::settle();
    EXPECT_THAT(sensor.script.take(), ElementsAre("cancel"));
    EXPECT_EQ(operatorSwitch.port.getState(), ipmauto::State::Running) << "not answered yet";
    sensor.script.release("cancel");
    // Waits for the answer to the call above. It comes once the sensor has answered the cancel and
    // the cycle has been wound up.
    ASSERT_EQ(test::answer(operatorSwitch.port), 0);
    EXPECT_EQ(operatorSwitch.port.getState(), ipmauto::State::Inactive);
    EXPECT_THAT(sensor.script.take(), ElementsAre("acquire 0"));
    EXPECT_EQ(process(), "Idle 2");
}

TEST(AutomaticStartup, ASensorThatTheMonitorsDoNotKnowFailsTheBuildAndAnEmptyJobPasses) {
    ScriptedSensor sensor;
    test::ScriptedMonitor left{"monL"}, right{"monR"};
    // The monitor then offers no place for sensor1, so the web at that sensor could not be watched
    // and the model is refused.
    left.locations = {"elsewhere"};
    test::ScriptedWebDrive drive;
    test::PressHost host;
    host.add(*pmmeas_plugin_getmodule());
    host.configure(configured(false));
    EXPECT_TRUE(host.reaches("auto", "stFailure"));

    // An update builds the model again, so the failure is not final. With no array instance there
    // is no sensor left to look up in the monitors.
    ASSERT_TRUE(host.update("auto", {{"PmArrayInstCfg", Mrcrd(tables::rdfPmArrayInstDef())}}));
    ASSERT_TRUE(host.reaches("auto", "stIdle"));
    Controller client;
    client.connect();
    EXPECT_TRUE(client.port.getMeasloc().value().empty());
    EXPECT_TRUE(client.port.getAcquire().value().empty());
    // Aborting with nothing acquired must do no harm to the empty model.
    client.port.abort();
    test::settle();
    EXPECT_EQ(host.state("auto"), "stIdle") << "an empty model is no failure";
    EXPECT_FALSE(host.update("auto", {{"SamplesMax", int16_t(2)}, {"SamplesReg", int16_t(3)}}))
        << "fewer samples at most than needed";
}

/// The sample job as the array converter writes it into the machine, and the configuration brings it here from there.
constexpr const char* jobData = R"(
    [job1.PmArrayInst]
    rows = [{PiId = "PI1", PaId = "PA1", SensId = "sensor1", IllumId = "day", Position = [-300.0, 100.0], Role = [["Register", "C1"]]}]
    [job1.PmArray]
    rows = [{PaId = "PA1"}]
    [job1.PmUsage]
    rows = [{PpId = "PP1", PaId = "PA1", Feature = "Register", Couple = "C1"}]
    [job1.PmPattern]
    rows = [{PpId = "PP1", PaId = "PA1", PmId = "A1", Role = "Alignment"}, {PpId = "PP1", PaId = "PA1", PmId = "A2", Role = "Alignment"},
            {PpId = "PP1", PaId = "PA1", PmId = "A3", Role = "Alignment"}, {PpId = "PP1", PaId = "PA1", PmId = "B1", Role = "Register"}]
    [job1.PmMark]
    rows = [{PmId = "A1", TypId = "reg", PgId = "G1", Position = [0.0, 0.0]}, {PmId = "A2", TypId = "reg", PgId = "G1", Position = [20000.0, 0.0]},
            {PmId = "A3", TypId = "reg", PgId = "G1", Position = [0.0, 8000.0]}, {PmId = "B1", TypId = "reg", PgId = "G2", Position = [30000.0, 0.0]}]
    [job1.PmType]
    rows = [{TypId = "reg", Shape = "circle", Extension = [1000.0, 1000.0], Coverage = 1.0}]
    [job1.PrintProcess]
    rows = [{Konter = "front"}]
    [System.PrintForm]
    rows = [{PfId = "F1", PuId = "PU1"}, {PfId = "F2", PuId = "PU2"}]
    [System.PmgrpPform]
    rows = [{PfId = "F1", PiId = "PI1", PgId = "G1"}, {PfId = "F2", PiId = "PI1", PgId = "G2"}]
    [System.CfgAssign]
    rows = [
        {ObjClass = "pmauto", ObjName = "auto", AttrType = "mrcrd", AttrName = "PmArrayInstCfg", Node = "test", QryId = 3501},
        {ObjClass = "pmauto", ObjName = "auto", AttrType = "mrcrd", AttrName = "PmUsageCfg", Node = "test", QryId = 3502},
        {ObjClass = "pmauto", ObjName = "auto", AttrType = "mrcrd", AttrName = "PmPatternCfg", Node = "test", QryId = 3503},
        {ObjClass = "pmauto", ObjName = "auto", AttrType = "mrcrd", AttrName = "PmMarkCfg", Node = "test", QryId = 3504},
        {ObjClass = "pmauto", ObjName = "auto", AttrType = "mrcrd", AttrName = "PmTypeCfg", Node = "test", QryId = 3505},
        {ObjClass = "pmauto", ObjName = "auto", AttrType = "mrcrd", AttrName = "PrintFormCfg", Node = "test", QryId = 3506},
        {ObjClass = "pmauto", ObjName = "auto", AttrType = "mrcrd", AttrName = "PmgrpPformCfg", Node = "test", QryId = 3507},
        {ObjClass = "pmauto", ObjName = "auto", AttrType = "mrcrd", AttrName = "PmSensorCfg", Node = "test", QryId = 3508},
        {ObjClass = "pmauto", ObjName = "auto", AttrType = "mrcrd", AttrName = "LanePart", Node = "test", QryId = 3509}]
)";

TEST(AutomaticJobData, TheArrayConvertersRolesGiveTheLocationTheCouplesOfItsFeatures) {
    ScriptedSensor sensor;
    test::ScriptedMonitor left{"monL"}, right{"monR"};
    test::ScriptedWebDrive drive;
    // The database starts with the job's tables; the measurement is configured without any and
    // gets them through the assignments in System.CfgAssign.
    test::PressHost host{jobData};
    host.add(*pmmeas_plugin_getmodule());
    host.configure(R"(
        modules = ["jobman_plugin"]
        [convai.convai]
        scpData = "database"
        spCtrl = "convai"
        SysArch = "System"
        SelArch = "Selection"
        SensorCfg = [{SensorId = "sensor1", Side = "", CamId = "cam"}]
    )");
    host.configure(settings);
    ASSERT_TRUE(host.reaches("auto", "stIdle")) << "an empty job: " << host.state("auto");

    // The machine's one sensor, whose row the converter sets.
    test::Database db;
    // Erased first, so that the inserted row is the one sensor the converter finds.
    ASSERT_EQ(db.erase({"System", "PmSensor"}), 0);
    ASSERT_EQ(db.insert({"System", "PmSensor"}, test::rows("{SensId:string,xDir:int16,yDir:int16}{sensor1,1,1}")), 0);
    // The converter works inside this transaction. Its rows count for others after the commit, and
    // the transfer managers are added after that, so they meet a complete job.
    db.tan = db.begin();
    iarchacc::Client converter;
    test::connect(converter, "convai");
    ASSERT_EQ(test::answer(converter, converter.exec(db.tan, "job1")), 0);
    ASSERT_EQ(db.commit(), 0);
    host.addTransferManagers();

    Controller client;
    client.connect();
    // Being idle is not enough, since the measurement was idle with its empty job before; the one
    // location shows that the new tables have arrived.
    ASSERT_TRUE(test::runUntil([&] {
        return host.state("auto") == "stIdle" && client.port.getMeasloc().value().size() == 1;
    })) << host.state("auto");
    const Mrcrd locations = client.port.getMeasloc().value();
    EXPECT_EQ(locations.get(0, records::MlocId), "PI1");
    EXPECT_EQ(locations.get(0, records::Pulist), (vorn::Mstr{"PU1", "PU2"}));
    EXPECT_EQ(locations.get(0, records::Usage), (vorn::Mstrpair{{"Register", "C1"}}));
    EXPECT_EQ(client.acquire({}, Controller::objects({"Register"})), 0);
}

TEST(AutomaticTwoSensors, AfterTheFirstSensorsLastArrayTheNextCycleRunsAtOnceOnTheSecond) {
    ScriptedSensor first, second{"sensor2"};
    test::ScriptedMonitor left{"monL"}, right{"monR"};
    test::ScriptedWebDrive drive;
    test::PressHost host;
    host.add(*pmmeas_plugin_getmodule());
    std::string text = configured(false);
    // Insists that the text is found: a silent miss would leave the one-sensor job and make the
    // later checks fail for no visible reason.
    const auto replace = [&text](const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replace(R"(mcpSensor = [["sensor1", "sensor"]])", R"(mcpSensor = [["sensor1", "sensor"], ["sensor2", "sensor2"]])");
    replace(R"(PmSensorCfg = [{SensId = "sensor1", Side = "", Revers = false, xDir = 1, yDir = 1}])",
            R"(PmSensorCfg = [{SensId = "sensor1", Revers = false, xDir = 1, yDir = 1},
                             {SensId = "sensor2", Revers = false, xDir = 1, yDir = 1}])");
    replace(R"(PmArrayInstCfg = [)", R"(PmArrayInstCfg = [
        {PiId = "PI2", PaId = "PA1", SensId = "sensor2", Position = [300.0, 100.0], Direction = 1, IllumId = "day"},)");
    // PI2 gets the groups of PU1 and PU2 but not G3. Its marks end at y = 8 mm instead of 16, so
    // the second window is 9 mm high, from 99.5 to 108.5, and runs from 299.5 to 334.5 across.
    replace(R"({PfId = "F3", PiId = "PI1", PgId = "G3"}])", R"({PfId = "F3", PiId = "PI1", PgId = "G3"},
                     {PfId = "F1", PiId = "PI2", PgId = "G1"}, {PfId = "F2", PiId = "PI2", PgId = "G2"}])");
    host.configure(text);
    ASSERT_TRUE(host.reaches("auto", "stIdle")) << host.state("auto");
    Switch operatorSwitch;
    test::connect(operatorSwitch.port, "auto");
    Controller pu2;
    pu2.connect();
    ASSERT_EQ(operatorSwitch.activate(true), 0);
    Mrcrd both(records::acquire());
    for (const char* location : {"PI1", "PI2"})
        both.append().set(records::MobjId, Strpair{location, "PU2"}).set(records::UsgType, vorn::Mstr{"Register"});
    // One client holds the same unit at both places, so one request can span two sensors.
    ASSERT_EQ(pu2.acquire({}, both), 0);
    Mrcrd modes({records::MobjId, records::Mode});
    for (const char* location : {"PI1", "PI2"})
        modes.append().set(records::MobjId, Strpair{location, "PU2"}).set(records::Mode, int16_t(1));
    ASSERT_EQ(test::answer(pu2.port, pu2.port.request(modes, Controller::prints())), 0);
    ASSERT_TRUE(test::runUntil([&] { return test::processState({"PmAuto", ""}) == "Ready 2"; }));
    test::settle();

    // The instance at -300 mm lies on sensor1, which is offered first.
    EXPECT_THAT(first.script.take(), ElementsAre("acquire 1", "ptdefine", "preset -300.5 99.5 -265.5 116.5 day 0"));
    // The sensors are used one after the other: the second is not even acquired while the first is
    // at work.
    EXPECT_THAT(second.script.take(), IsEmpty());
    first.arrive();
    for (int i = 0; i < 3; ++i)
        first.measure({150, -80});
    // The confirmation names PI1 alone, so the request for PI2 stands and keeps the measurement
    // going.
    ASSERT_EQ(pu2.confirm(0), 0) << "PI1 is wanted no more";
    test::settle();
    first.arrive();
    EXPECT_THAT(first.script.take(), ElementsAre("meason 0 0:0", "measoff", "restore", "acquire 0"));
    // PU3 prints nothing at PI2, so its pattern ends below PU2's marks.
    EXPECT_THAT(second.script.take(), ElementsAre("acquire 1", "ptdefine", "preset 299.5 99.5 334.5 108.5 day 0"))
        << "the halted process runs again for the second sensor";
    // PI2 has been approached but not sampled, so a single measure exists so far.
    ASSERT_EQ(pu2.measures.size(), 1u);
    EXPECT_EQ(pu2.measures[0].Unit, "PI1");
}

TEST(AutomaticWithItsSensor, MeasuresTheShiftOfAPrintUnitInTheCamerasPictures) {
    test::WorkingFolder folder;
    // The camera and the grabber take the place of the scripted sensor: the sensor and the
    // evaluation are now the module's own, and pictures go in where results did before.
    test::ScriptedCamera camera;
    test::ScriptedGrabber grabber;
    test::ScriptedMonitor left{"monL"}, right{"monR"};
    test::ScriptedWebDrive drive;
    test::PressHost host;
    host.add(*pmmeas_plugin_getmodule());
    host.configure(test::evalConfig + test::sensorConfig + configured(false));
    ASSERT_TRUE(host.reaches("auto", "stIdle")) << host.state("auto");
    Switch operatorSwitch;
    test::connect(operatorSwitch.port, "auto");
    Controller pu2;
    pu2.connect();
    ASSERT_EQ(operatorSwitch.activate(true), 0);
    ASSERT_EQ(pu2.acquire({}, Controller::objects({"Register"})), 0);
    ASSERT_EQ(pu2.request(1), 0);
    // The log's last entry shows that the camera has been told to move; an arrival reported
    // earlier would belong to no movement.
    ASSERT_TRUE(test::runUntil([&] { return !camera.log.empty() && camera.log.back().starts_with("start"); }));
    test::settle();
    camera.port.cbDone();
    test::settle();

    const vorn::image picture = sample::printed(false).picture;
    for (int taken = 0; taken < 3; ++taken) {
        // A picture is handed over only after the sensor has asked for it.
        ASSERT_TRUE(test::runUntil([&] { return host.traced(".scpGrab_cbRespond() 0"); })) << taken;
        // Clears the traces, so that the next round waits for a new grab and does not find this
        // one again.
        host.takeTraces();
        grabber.port.grab_result(grabber.port.clients().front(), picture);
        grabber.port.cbDone();
    }
    ASSERT_TRUE(test::runUntil([&] { return !pu2.measures.empty(); }));
    const Mrcrd& reg = pu2.measures.front().Register;
    EXPECT_EQ(reg.get(0, records::TotalCnt), 3);
    EXPECT_EQ(reg.get(0, records::SuccCnt), 3);
    // The position comes from pixels here, so the tolerance is 30 µm and not the 1e-9 of the tests
    // that write the results themselves.
    EXPECT_NEAR(reg.get(0, records::Position).x, 150, 30);
    EXPECT_NEAR(reg.get(0, records::Position).y, -80, 30);
}

// TEST_F needs a fixture without constructor arguments, hence a type of its own for the reversed
// sensor.
struct Mirrored : Automatic {
    Mirrored() : Automatic(true) {}
};

TEST_F(Mirrored, AMirroredSensorTurnsTheCrossWebDeviation) {
    startMeasuring();
    // The window is the usual one mirrored across the web: -300.5 to -265.5 becomes 265.5 to
    // 300.5, with the ends swapped so that the smaller comes first. The range along the web stays.
    EXPECT_THAT(sensor.script.take(), ElementsAre("acquire 1", "ptdefine", "preset 265.5 99.5 300.5 116.5 day 0"));
    sensor.arrive();
    for (int i = 0; i < 3; ++i)
        sensor.measure({150, -80});
    ASSERT_EQ(pu2.measures.size(), 1u);
    // The sensor sees PU2 at +150, but its x axis runs against that of the web, so the client gets
    // -150; y keeps its sign.
    EXPECT_NEAR(pu2.measures[0].Register.get(0, records::Position).x, -150, 1e-9);
    EXPECT_NEAR(pu2.measures[0].Register.get(0, records::Position).y, -80, 1e-9);
}

} // namespace
} // namespace pmmeas
