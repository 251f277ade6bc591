/*
 * Runs complete ciunit objects in a test host and watches them from outside, with the measurement
 * and the motors played by scripts. A request or a played measurement goes in, the loop settles,
 * and the tests then compare the client's states and answers with the lines the scripts recorded.
 * Taking a script's log empties it, so an expectation covers what came since the last take. The
 * register fixtures get their configuration from registerUnitConfig; the impression fixtures write
 * their own, with a form table and a protocol file. Played partners must be set up before the host
 * starts, because the unit acquires its marks then.
 */
#include "ifaces/cicontrol_ifc/iciunit.hpp"
#include "platform/testing/files.hpp"
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "plugins/cicontrol_plugin/test/register_unit.hpp"
#include "plugins/cicontrol_plugin/test/scripted_measurement.hpp"
#include "plugins/cicontrol_plugin/test/scripted_motor.hpp"

#include <gmock/gmock.h>

// Declared by hand with C linkage; the host is given the returned module to build the configured
// objects from.
extern "C" const vorn::Module* cicontrol_plugin_getmodule();

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vorn::Mrcrd;
using vorn::Mstr;

// The impression function ciuImp is left out, so the fifth column of the states stays 0 throughout
// the register fixtures.
const Mstr registerFunctions{"ciuSPos", "ciuLPos", "ciuSDef", "ciuLDef"};

/// A view of one unit: it notes the callbacks and the measurements.
struct UnitClient {
    // State, enable, adjust and nominal callbacks share one list to show their order; measurements
    // and answers have lists of their own.
    std::vector<std::string> calls;
    std::vector<iciunit::Measure> measures;
    std::vector<int16_t> answers;
    // Declared after the lists its callbacks fill, so it is destroyed before them and no callback
    // can reach a dead list.
    iciunit::Client port{{.cbRespond = [this](int16_t status) { answers.push_back(status); },
                          .cbState = [this](const Mrcrd&) { calls.push_back("State"); },
                          .cbFctState = [this](const Mrcrd&) { calls.push_back("FctState"); },
                          .cbEnable = [this](const Mrcrd&) { calls.push_back("Enable"); },
                          .cbAdjust = [this](const Mrcrd&) { calls.push_back("Adjust"); },
                          .cbRegPosNom = [this](const vorn::Dpair&) { calls.push_back("RegPosNom"); },
                          .cbRegDefNom = [this](const vorn::Dpair&) { calls.push_back("RegDefNom"); },
                          .cbMeasure = [this](const iciunit::Measure& m) { measures.push_back(m); }},
                         vorn::Delivery::MainLoop};

    // The port must be complete before it is connected, which is why this stands in the body.
    explicit UnitClient(const std::string& address) { test::connect(port, address); }

    /// The answer of a request, once the loop has come to rest.
    std::optional<int16_t> ask(int sent) {
        // The request is an argument and so has already been sent here. Clearing now drops older
        // answers without losing the new one, because answers are delivered from the main loop and
        // not inside the call.
        answers.clear();
        // A negative number means the request was not sent. The empty result differs from an
        // answer of -1, so a test that expects a refusal does not pass on a request that never
        // left.
        if (sent < 0)
            return std::nullopt;
        test::settle();
        // Still empty after settling when, for example, a script holds the request that the unit
        // waits for.
        if (answers.empty())
            return std::nullopt;
        return answers.front();
    }
    /// The states or sub-states of the five functions, as the unit reports them.
    std::vector<int16_t> column(const std::optional<Mrcrd>& rows) const {
        // A missing record counts as an empty one. The result then has no elements, and a
        // comparison with five values fails instead of reading through an empty optional.
        std::vector<int16_t> out;
        for (auto row : rows.value_or(Mrcrd{}))
            out.push_back(row[iciunit::StateData::State]);
        return out;
    }
    // The values run in the order ciuSPos, ciuLPos, ciuSDef, ciuLDef, ciuImp: 0 is not available,
    // 1 available, 2 activated but disabled, 3 working, 4 invalid.
    std::vector<int16_t> states() const { return column(port.getState()); }
    // Sub-states arrive in rows of the same layout, under the field State, so one reader serves
    // both. 1 is correcting or running, 2 settled or completed.
    std::vector<int16_t> substates() const { return column(port.getFctState()); }
};

/// PU2 registers against PU1 by two marks, L1 ("first") and L2 ("second"), through a real register evaluation and
/// drive whose motors are played.
struct RegisterUnit : ::testing::Test {
    // The members are ordered by lifetime: the played partners outlive the host, and the host
    // outlives the view connected to it.
    test::ScriptedMeasurement meas{"meas"};
    test::ScriptedMotor side{"mside"}, length{"mlength"}, skew{"mskew"};
    std::unique_ptr<test::Host> host;
    std::unique_ptr<UnitClient> view;

    // The marks must be in place before run(). With start set to false a derived fixture can first
    // script how the measurement reacts to the acquire.
    explicit RegisterUnit(const char* unit = "PU2", bool start = true) {
        meas.addLocation("L1", {"PU1", "PU2"}, {{"reg", "first"}});
        meas.addLocation("L2", {"PU1", "PU2"}, {{"reg", "second"}});
        meas.addLocation("L9", {"PU1", "PU3"}, {{"reg", "first"}}); // another unit's
        if (start)
            run(unit);
    }

    // Starts the unit anew and may be called again within a test. Pass false for connect when just
    // the host's state matters, as for a unit expected to fail.
    void run(const char* unit, bool connect = true) {
        view.reset();
        // Without this the new host would be constructed while the old one still lived, since the
        // assignment destroys the old one last.
        host.reset();
        host = std::make_unique<test::Host>(*cicontrol_plugin_getmodule(), test::registerUnitConfig(unit));
        test::settle();
        if (connect)
            view = std::make_unique<UnitClient>("unit2");
    }

    // Leaves all four functions working and drops the request line and the callbacks this caused,
    // so that a test sees its own effects alone.
    void activate() {
        ASSERT_EQ(view->ask(view->port.activate({}, registerFunctions)), 0);
        (void)meas.script.take();
        view->calls.clear();
    }
    // PU1 lies at {0, 0}, so the deviation of a mark is the point passed in, length first and side
    // second. The success count applies to PU2's mark at L1 alone; the default of 5 matches the
    // total of 5 samples.
    void measureBoth(vorn::Dpnt first, vorn::Dpnt second, int16_t success = 5) {
        meas.measure("L1", {{"PU2", 5, success, first}, {"PU1", 5, 5, {0, 0}}});
        meas.measure("L2", {{"PU2", 5, 5, second}, {"PU1", 5, 5, {0, 0}}});
    }
};

// PU2's marks are acquired with the usage "reg", those of its reference PU1 with an empty one. L9
// is missing because PU2 has no mark there.
TEST_F(RegisterUnit, AcquiresItsMarksWithThoseOfItsReferenceAndActivatesThroughThePlan) {
    EXPECT_EQ(host->state("pu2"), "stIdle");
    EXPECT_THAT(view->states(), ElementsAre(1, 1, 1, 1, 0));
    EXPECT_EQ(view->port.getKeyunit(), false);
    EXPECT_EQ(view->port.getMeasloc()->size(), 2u);
    EXPECT_EQ(view->port.getAdjust()->size(), 4u);
    EXPECT_THAT(meas.script.take(),
                ElementsAre("acquire  {MobjId:strpair,UsgType:mstr}{L1:PU2,reg}{L1:PU1,}{L2:PU2,reg}{L2:PU1,}"));

    // Keeps the plan unanswered, to show the time between request and answer. ask() would not do
    // here, since it expects the answer after one settling.
    meas.script.hold("request");
    ASSERT_EQ(view->port.activate({}, registerFunctions), 0);
    test::settle();
    EXPECT_THAT(view->states(), ElementsAre(1, 1, 1, 1, 0)) << "nothing changes before the plan is taken";
    meas.script.release("request");
    EXPECT_THAT(view->answers, ElementsAre(0));
    EXPECT_THAT(view->states(), ElementsAre(3, 3, 3, 3, 0));
    EXPECT_THAT(view->substates(), ElementsAre(1, 1, 1, 1, 0));
    // The plan has two records: the modes cover the marks of both units, the print flags just
    // those of PU2.
    EXPECT_THAT(meas.script.take(),
                ElementsAre("request {MobjId:strpair,Mode:int16}{L1:PU2,1}{L1:PU1,1}{L2:PU2,1}{L2:PU1,1} "
                            "{MobjId:strpair,Print:bool}{L1:PU2,1}{L2:PU2,1}"));
    // The sub-states are told before the states.
    EXPECT_THAT(view->calls, ElementsAre("FctState", "State"));

    EXPECT_EQ(view->ask(view->port.activate({}, registerFunctions)), 0) << "no change: answered at once";
    EXPECT_THAT(meas.script.take(), IsEmpty());
}

struct KeyUnit : RegisterUnit {
    KeyUnit() : RegisterUnit("PU1") {}
};

// PU1 is in all three locations, so it acquires L9 too, and no row with an empty usage appears. A
// manual step on a working function is answered with 0 although neither the nominal nor the motor
// moves.
TEST_F(KeyUnit, TakesNoReferenceMarksAndIgnoresManualStepsOfItsWorkingFunctions) {
    EXPECT_EQ(view->port.getKeyunit(), true);
    EXPECT_THAT(meas.script.take(),
                ElementsAre("acquire  {MobjId:strpair,UsgType:mstr}{L1:PU1,reg}{L2:PU1,reg}{L9:PU1,reg}"));
    EXPECT_EQ(view->ask(view->port.activate({}, registerFunctions)), 0);
    EXPECT_THAT(meas.script.take(), IsEmpty()) << "the reference is not measured against itself";
    EXPECT_EQ(view->ask(view->port.adjust({"ciuSPosAdj"}, 5)), 0);
    EXPECT_EQ(view->port.getRegPosNom(), (vorn::Dpair{0, 0}));
    EXPECT_THAT(side.script.take(), IsEmpty());
}

// Starts nothing by itself, because the refusal has to be scripted before the unit's first
// acquire.
struct OccupiedUnit : RegisterUnit {
    OccupiedUnit() : RegisterUnit("PU2", false) {}
};

// The same refusal has two outcomes. With a row that shows who holds the usage, the unit idles
// with its functions off; without one it fails.
TEST_F(OccupiedUnit, WorksOnWithEveryFunctionOffWhenAnotherHoldsItsUsageAndFailsOtherwise) {
    meas.script.refuse("acquire");
    // This row says that the usage "reg" of PU2's mark at L2 is already taken, which explains the
    // refusal.
    meas.acquired.append()
        .set(ipmmeas::Acquire::MobjId, vorn::Strpair{"L2", "PU2"})
        .set(ipmmeas::Acquire::UsgType, Mstr{"reg"});
    run("PU2");
    EXPECT_EQ(host->state("pu2"), "stIdle");
    EXPECT_THAT(view->states(), ElementsAre(0, 0, 0, 0, 0));

    // The refusal still stands, but the empty record no longer gives a reason for it.
    meas.acquired = Mrcrd(ipmmeas::rdfAcquire());
    run("PU2", false);
    EXPECT_EQ(host->state("pu2"), "stFailure");
}

// Neither the states nor the callbacks may show a change that was refused, so the plan is agreed
// with the measurement before the functions move.
TEST_F(RegisterUnit, AChangeThatTheMeasurementRefusesIsNotMade) {
    meas.script.refuse("request");
    EXPECT_EQ(view->ask(view->port.activate({}, registerFunctions)), -1);
    EXPECT_THAT(view->states(), ElementsAre(1, 1, 1, 1, 0));
    EXPECT_THAT(view->calls, IsEmpty());
    meas.script.refuse("request", false);
    EXPECT_EQ(view->ask(view->port.activate({}, registerFunctions)), 0) << "the same plan is sent again";
    // The first list names the functions to switch off, the second those to switch on. ciuSPos
    // therefore drops from 3 to 2 and the others stay at 3.
    EXPECT_EQ(view->ask(view->port.enable({"ciuSPos"}, {})), 0);
    EXPECT_THAT(view->states(), ElementsAre(2, 3, 3, 3, 0));
}

TEST_F(RegisterUnit, ARequestThatWaitsWhenTheMeasurementGoesAwayIsAnsweredAsFailed) {
    meas.script.hold("request");
    ASSERT_GE(view->port.activate({}, registerFunctions), 0);
    test::settle();
    // The held request can no longer be answered by the measurement, so the unit has to answer its
    // client itself. Losing the measurement leaves the unit idle, unlike losing a motor, which is
    // a resource fault.
    meas.port.close();
    test::settle();
    EXPECT_THAT(view->answers, ElementsAre(-1));
    EXPECT_EQ(host->state("pu2"), "stIdle");
    EXPECT_THAT(view->states(), ElementsAre(0, 0, 0, 0, 0)) << "no marks without the measurement";
}

// The second mark gives the position: its length of 60 is answered by a move of -60, its side of
// 80 stays uncorrected. The two marks lie 40 apart in both coordinates, and the skew motor goes
// 40.
TEST_F(RegisterUnit, CorrectsLengthAndSkewOutsideTheirDeadBandsAndConfirmsEachMeasurement) {
    activate();
    measureBoth({100, 40}, {60, 80});
    EXPECT_THAT(side.script.take(), IsEmpty()) << "side 80 is inside its dead band of 80";
    EXPECT_THAT(length.script.take(), ElementsAre("gotorel -60 1"));
    EXPECT_THAT(skew.script.take(), ElementsAre("gotorel 40 1"));
    const auto log = meas.script.take();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].substr(0, 8), "confirm ");
    EXPECT_EQ(log[1].substr(0, 8), "confirm ");
    ASSERT_EQ(view->measures.size(), 2u);
    EXPECT_FALSE(view->measures[0].RegisterReceived) << "the second mark is still missing";
    EXPECT_TRUE(view->measures[1].RegisterReceived);
    EXPECT_EQ(view->measures[1].Register.Deviation, (vorn::Dpnt{60, 80}));
    // Side position alone has settled; the other three functions are still correcting.
    EXPECT_THAT(view->substates(), ElementsAre(2, 1, 1, 1, 0));
    EXPECT_EQ(host->state("pu2"), "stIdle");
}

TEST_F(RegisterUnit, AUnitWhoseConfirmIsRefusedLetsTheMeasurementGoOnWithoutIt) {
    activate();
    meas.script.refuse("confirm");
    // Taken as a difference, so that aborts counted earlier do not matter.
    const int before = meas.aborts;
    meas.measure("L1", {{"PU2", 5, 5, {0, 0}}, {"PU1", 5, 5, {0, 0}}});
    EXPECT_EQ(host->state("pu2"), "stFailure");
    EXPECT_EQ(meas.aborts, before + 1) << "so that the measurement does not wait for its confirm";
}

TEST_F(RegisterUnit, ASettledMeasurementMonitorsAndAFailedOneInvalidates) {
    // Bands of 1000 hold every deviation used here, the largest being 100, so the first complete
    // measurement settles all four functions.
    ASSERT_TRUE(host->update(
        "regeval",
        {{"DeadBandPosS", 1000.0}, {"DeadBandPosL", 1000.0}, {"DeadBandDefS", 1000.0}, {"DeadBandDefL", 1000.0}}));
    activate();
    measureBoth({100, 40}, {60, 80});
    EXPECT_THAT(view->substates(), ElementsAre(2, 2, 2, 2, 0));
    const auto log = meas.script.take();
    ASSERT_EQ(log.size(), 2u);
    // Settled marks are measured in mode 2, and the print record has no rows.
    EXPECT_EQ(log[1], "confirm {MobjId:strpair,Mode:int16}{L1:PU2,2}{L1:PU1,2}{L2:PU2,2}{L2:PU1,2} "
                      "{MobjId:strpair,Print:bool}");
    EXPECT_THAT(length.script.take(), IsEmpty());

    // No success on PU2's first mark is enough to turn all four functions invalid, though the
    // second mark is measured well.
    measureBoth({100, 40}, {60, 80}, 0);
    EXPECT_THAT(view->states(), ElementsAre(4, 4, 4, 4, 0));
}

// Uses the deviations that move length and skew in the dead-band test above. Here the motors rest
// and the sub-states stay at 1, so the measurement does not count as settled either.
TEST_F(RegisterUnit, OnlyMeasuresWhileTheInputIsSet) {
    bool set = true;
    idigin::Server input{{.getState = [&] { return set; }}};
    test::serveAt(input, "measonly");
    // The input is attached to a running unit; the settling that follows lets the connection come
    // up before the functions are activated.
    ASSERT_TRUE(host->update("pu2", {{"scpMeasonly", vorn::Str("measonly")}}));
    test::settle();
    activate();
    measureBoth({100, 40}, {60, 80});
    EXPECT_THAT(length.script.take(), IsEmpty());
    EXPECT_THAT(skew.script.take(), IsEmpty());
    EXPECT_THAT(view->substates(), ElementsAre(1, 1, 1, 1, 0));
}

// Where a manual step goes depends on the function: one that is merely available moves its motor,
// one that works while the measurement is measuring shifts its nominal.
TEST_F(RegisterUnit, AManualAdjustMovesTheDriveAndAnswersItsOutcome) {
    EXPECT_EQ(view->ask(view->port.adjust({"ciuLPosAdj"}, 25)), 0) << "an available function moves its motor";
    EXPECT_THAT(length.script.take(), ElementsAre("gotorel 25 1"));
    length.arrive();

    EXPECT_EQ(view->ask(view->port.adjust({"ciuAnlxLAdj"}, 5)), -1) << "no anilox motors";
    // A step of zero succeeds without a motor command.
    EXPECT_EQ(view->ask(view->port.adjust({"ciuLPosAdj"}, 0.0)), 0);
    EXPECT_THAT(length.script.take(), IsEmpty());

    length.script.refuse("gotorel");
    EXPECT_EQ(view->ask(view->port.adjust({"ciuLPosAdj"}, 5)), -1) << "the motor refused";

    activate();
    // Set directly in the played measurement; together with the activation it selects the nominal
    // instead of the motor.
    meas.state = ipmmeas::State::Measuring;
    EXPECT_EQ(view->ask(view->port.adjust({"ciuSPosAdj"}, 7)), 0);
    // The nominal pair has side first, whereas the measured points in these tests have length
    // first.
    EXPECT_EQ(view->port.getRegPosNom(), (vorn::Dpair{7, 0}))
        << "while measuring, a working function moves its nominal";
    EXPECT_THAT(side.script.take(), IsEmpty());
}

// An answer of 0 does not mean the value was taken: setRegPosNom on functions that are not working
// and setzero on working ones both succeed and leave the nominals alone.
TEST_F(RegisterUnit, NominalsAreTakenForWorkingFunctionsOnly) {
    EXPECT_EQ(view->ask(view->port.setRegPosNom({5, 6})), 0);
    EXPECT_EQ(view->port.getRegPosNom(), (vorn::Dpair{0, 0}));
    activate();
    EXPECT_EQ(view->ask(view->port.setRegPosNom({5, 6})), 0);
    EXPECT_EQ(view->port.getRegPosNom(), (vorn::Dpair{5, 6}));
    EXPECT_EQ(view->ask(view->port.setzero(registerFunctions)), 0);
    EXPECT_EQ(view->port.getRegPosNom(), (vorn::Dpair{5, 6})) << "working functions keep theirs";
    test::settle();
    // Counted since activate() cleared the list: two notifications, though the value changed once.
    EXPECT_THAT(view->calls, ElementsAre("RegPosNom", "RegPosNom"));
}

} // namespace

namespace {

// The motor steps expected below derive from this row: 10 and 20 for the anilox, 30 and 40 for the
// print cylinder before scaling, and the extra travel of 5 and 7 past the curve points.
constexpr const char* impForms = "{PfId:string,PRW:double,PDZ:double,AniloxFwd:double,AniloxRev:double,"
                                 "PrintcylFwd:double,PrintcylRev:double}{F1,5,7,10,20,30,40}";

/// PU2 controls its impression by one mark of both sides, L3, with anilox and print-cylinder motors on each side.
struct ImpressionUnit : ::testing::Test {
    // Declared first, so the directory outlives the host that writes its protocol into it.
    test::TempDir dir;
    test::ScriptedMeasurement meas{"meas"};
    test::ScriptedMotor aniloxL{"anl"}, aniloxR{"anr"}, pcylL{"pcl"}, pcylR{"pcr"};
    std::unique_ptr<test::Host> host;
    std::unique_ptr<UnitClient> view;

    // A side of 2 gives the mark both sides, 1 the left one. Without register marks the reference
    // unit is left empty as well.
    explicit ImpressionUnit(int16_t side = 2, bool printCylinders = true, bool withRegister = false) {
        if (withRegister) {
            meas.addLocation("L1", {"PU1", "PU2"}, {{"reg", "first"}});
            meas.addLocation("L2", {"PU1", "PU2"}, {{"reg", "second"}});
        }
        meas.addLocation("L3", {"PU1", "PU2"}, {{"imp", "x"}}, side);
        std::string config = std::string(R"(
            [ciregeval.regeval]
            spEval = "regeval"
            [ciimpeval.impeval]
            AniloxOffs = 1
            PrintcylOffs = 2
            StddevMax = 5
            StddevThrshld1 = 0.1
            StddevThrshld2 = 2
            StddevThrshld3 = 3
            CovrgNomHt1 = 0.5
            CovrgNomHt2 = 0.4
            CovrgThrshld1 = 0.05
            EstablishMax = 1
            OverpressMax = 3
            CurveMax = 5
            ImpFormCfg = ")") +
                             impForms + R"("
            spEval = "impeval"
            [ciadjust.adjust2]
            spAdjust = "adjust2"
            [ciunit.pu2]
            PuId = "PU2"
            RefPu = ")" + std::string(withRegister ? "PU1" : "") +
                             R"("
            PfId = "F1"
            UsageReg = "reg"
            UsageImp = "imp"
            PcylScale = 2
            Protfile = ')" + (dir / "prot.txt").string() +
                             R"('
            mcpAnilox = [["le", "anl"], ["ri", "anr"]]
            scpMeas = "meas"
            scpRegeval = "regeval"
            scpImpeval = "impeval"
            scpRegadj = "adjust2"
            spUnit = "unit2")";
        // Appended last, so the line falls into the section [ciunit.pu2]; a section added before
        // it would take the motors away from the unit.
        if (printCylinders)
            config += "\nmcpPrintcyl = [[\"le\", \"pcl\"], [\"ri\", \"pcr\"]]";
        host = std::make_unique<test::Host>(*cicontrol_plugin_getmodule(), config);
        test::settle();
        view = std::make_unique<UnitClient>("unit2");
    }

    // Plays one impression mark of 10 samples, with a standard deviation and two coverages. Zeros
    // throughout stand for a print that is not there.
    void measure(int16_t success, double stddev, double c1, double c2) {
        meas.measure("L3", {}, {{"PU2", 10, success, stddev, c1, c2}});
    }
    // Collects the commands in the order left anilox, right anilox, left and right print cylinder,
    // and also finishes the moves under way. Tests call it between measurements for that effect
    // even when they ignore the lines.
    std::vector<std::string> moves() {
        std::vector<std::string> all;
        for (auto* m : {&aniloxL, &aniloxR, &pcylL, &pcylR}) {
            for (const auto& line : m->script.take())
                all.push_back(line);
            if (m->moving)
                m->arrive();
        }
        return all;
    }
    // Picks the fifth word of each protocol line: the nested searches find the fourth blank, and
    // the tag runs from there to the next one. "a b c d MEAS PU2" gives "MEAS ". A line needs at
    // least four blanks for this.
    std::string protocolTags() const {
        std::string tags;
        for (const std::string& line : vorn::Mstr(split(test::readFile(dir / "prot.txt")))) {
            const auto words = line.find(' ', line.find(' ', line.find(' ', line.find(' ') + 1) + 1) + 1);
            tags += line.substr(words + 1, line.find(' ', words + 1) - words - 1) + " ";
        }
        return tags;
    }
    // A final newline adds no empty line: "a\nb\n" and "a\nb" both give a and b. Without that
    // newline the length is too large and substr cuts it at the end of the text.
    static vorn::Mstr split(const std::string& text) {
        vorn::Mstr lines;
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t end = text.find('\n', at);
            lines.push_back(text.substr(at, end - at));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return lines;
    }
};

// Each step follows from the form row and PcylScale 2: the print cylinder goes forward by 2 x 30 =
// 60 and back by 2 x 40 = 80. Both sides get the same commands because one mark feeds them the
// same values.
TEST_F(ImpressionUnit, RunsBothSidesThroughTheProcedureToItsEnd) {
    EXPECT_THAT(view->states(), ElementsAre(0, 0, 0, 0, 1));
    EXPECT_EQ(view->port.getAdjust()->size(), 8u);
    ASSERT_EQ(view->ask(view->port.activate({}, {"ciuImp"})), 0);
    EXPECT_THAT(view->states(), ElementsAre(0, 0, 0, 0, 3));
    EXPECT_THAT(view->substates(), ElementsAre(0, 0, 0, 0, 1));
    (void)meas.script.take();

    measure(8, 2, 0.6, 0.5); // printed, not all samples: anilox forward
    EXPECT_THAT(moves(), ElementsAre("gotorel 10 1", "gotorel 10 1"));
    measure(8, 2.1, 0.62, 0.52); // stable: anilox back, print cylinder forward
    EXPECT_THAT(moves(), ElementsAre("gotorel -10 1", "gotorel -10 1", "gotorel 60 1", "gotorel 60 1"));
    (void)meas.script.take();
    measure(8, 2.1, 0.62, 0.52); // stable again: both back
    EXPECT_THAT(moves(), ElementsAre("gotorel -20 1", "gotorel -20 1", "gotorel -60 1", "gotorel -60 1"));
    EXPECT_THAT(meas.script.take(),
                ElementsAre("confirm {MobjId:strpair,Mode:int16} {MobjId:strpair,Print:bool}{L3:PU2,0}"))
        << "no print while the curve is searched";
    measure(0, 0, 0, 0); // the anilox curve point: back past it
    // 25 is the last step back of 20 undone plus 5 beyond it.
    EXPECT_THAT(moves(), ElementsAre("gotorel 25 1", "gotorel 25 1", "gotorel -80 1", "gotorel -80 1"));
    (void)meas.script.take();
    measure(0, 0, 0, 0); // the print-cylinder curve point
    // Likewise 80 + 2 x 7 = 94.
    EXPECT_THAT(moves(), ElementsAre("gotorel 94 1", "gotorel 94 1"));
    EXPECT_THAT(view->states(), ElementsAre(0, 0, 0, 0, 3));
    // The function stays in state 3 when the procedure ends; completion shows in the sub-state 2.
    EXPECT_THAT(view->substates(), ElementsAre(0, 0, 0, 0, 2));
    EXPECT_THAT(meas.script.take(),
                ElementsAre("confirm {MobjId:strpair,Mode:int16}{L3:PU2,2} {MobjId:strpair,Print:bool}{L3:PU2,1}"));
    const std::string tags = protocolTags();
    // The blank after the tag keeps MEAS from matching MEASLOC.
    for (const char* tag : {"MEASLOC", "MOTBEGIN", "MEAS", "ADJUST"})
        EXPECT_NE(tags.find(std::string(tag) + " "), std::string::npos) << tag << " in " << tags;
    EXPECT_NE(test::readFile(dir / "prot.txt").find("MEAS PU2 L3 impPrintcylCurve impIdle"), std::string::npos);
}

// A missing print after the interruption brings 11 and 64, the steps that belong to establishing
// the print, which proves that the procedure did not go on from the anilox overpress.
TEST_F(ImpressionUnit, StartsAgainFromEstablishingThePrintWhenTheMeasurementStops) {
    ASSERT_EQ(view->ask(view->port.activate({}, {"ciuImp"})), 0);
    measure(8, 2, 0.6, 0.5);
    EXPECT_THAT(moves(), ElementsAre("gotorel 10 1", "gotorel 10 1")) << "on to the anilox overpress";
    meas.setState(ipmmeas::State::NotReady);
    meas.setState(ipmmeas::State::Ready);
    measure(0, 0, 0, 0);
    EXPECT_THAT(moves(), ElementsAre("gotorel 11 1", "gotorel 11 1", "gotorel 64 1", "gotorel 64 1"));
}

// EstablishMax is 1, so the first missing print still brings a step, 10 + 1 = 11 and 2 x (30 + 2)
// = 64, and the second one ends the procedure as invalid.
TEST_F(ImpressionUnit, FailsWhenThePrintIsNotEstablishedInTime) {
    ASSERT_EQ(view->ask(view->port.activate({}, {"ciuImp"})), 0);
    measure(0, 0, 0, 0);
    EXPECT_THAT(moves(), ElementsAre("gotorel 11 1", "gotorel 11 1", "gotorel 64 1", "gotorel 64 1"))
        << "forward by Af + AniloxOffs and PcylScale x (Pf + PrintcylOffs)";
    (void)meas.script.take();
    measure(0, 0, 0, 0);
    EXPECT_THAT(moves(), IsEmpty());
    EXPECT_THAT(view->states(), ElementsAre(0, 0, 0, 0, 4));
    EXPECT_THAT(meas.script.take(), ElementsAre("confirm {MobjId:strpair,Mode:int16}{L3:PU2,0} "
                                                "{MobjId:strpair,Print:bool}"))
        << "the mark leaves the plan";
    EXPECT_NE(test::readFile(dir / "prot.txt").find("impPrintEstablish impFail"), std::string::npos);
    EXPECT_EQ(view->ask(view->port.adjust({"ciuAnlxRAdj"}, 3)), -1) << "the failed procedure still holds the motors";
    // Deactivating is what frees the motors after a failure; the sub-state returns to 0 and the
    // manual step then goes through.
    ASSERT_EQ(view->ask(view->port.activate({"ciuImp"}, {})), 0);
    EXPECT_THAT(view->substates(), ElementsAre(0, 0, 0, 0, 0));
    EXPECT_EQ(view->ask(view->port.adjust({"ciuAnlxRAdj"}, 3)), 0);
    EXPECT_THAT(moves(), ElementsAre("gotorel 3 1"));
}

struct RegisterAndImpressionUnit : ImpressionUnit {
    RegisterAndImpressionUnit() : ImpressionUnit(2, true, true) {}
};

// L2 is in neither record of the request, though all four register functions are activated. With
// one mark left, a measurement carries no register data.
TEST_F(RegisterAndImpressionUnit, TakesTheSecondMarkOutOfThePlanWhileTheProcedureRuns) {
    (void)meas.script.take();
    ASSERT_EQ(view->ask(view->port.activate({}, {"ciuSPos", "ciuLPos", "ciuSDef", "ciuLDef", "ciuImp"})), 0);
    EXPECT_THAT(meas.script.take(), ElementsAre("request {MobjId:strpair,Mode:int16}{L1:PU2,1}{L1:PU1,1}{L3:PU2,1} "
                                                "{MobjId:strpair,Print:bool}{L1:PU2,1}{L3:PU2,1}"));
    meas.measure("L1", {{"PU2", 5, 5, {10, 10}}, {"PU1", 5, 5, {0, 0}}});
    ASSERT_EQ(view->measures.size(), 1u);
    EXPECT_FALSE(view->measures[0].RegisterReceived) << "no register data while the procedure runs";
    EXPECT_EQ(view->measures[0].Register.TotalCnt, 0);
}

struct LeftImpressionWithoutPrintCylinders : ImpressionUnit {
    LeftImpressionWithoutPrintCylinders() : ImpressionUnit(1, false) {}
};

TEST_F(LeftImpressionWithoutPrintCylinders, CompletesTheProcedureOfItsOnlySide) {
    ASSERT_EQ(view->ask(view->port.activate({}, {"ciuImp"})), 0);
    // The same five measurements that take both sides to the end. The success count travels as a
    // double to fit the array and is cast back.
    for (const auto& [success, stddev, c1, c2] : std::vector<std::array<double, 4>>{
             {8, 2, 0.6, 0.5}, {8, 2.1, 0.62, 0.52}, {8, 2.1, 0.62, 0.52}, {0, 0, 0, 0}, {0, 0, 0, 0}}) {
        measure(int16_t(success), stddev, c1, c2);
        (void)moves();
    }
    EXPECT_THAT(view->substates(), ElementsAre(0, 0, 0, 0, 2));
    EXPECT_EQ(view->ask(view->port.adjust({"ciuAnlxLAdj"}, 3)), 0) << "the motors are free again";
}

TEST_F(LeftImpressionWithoutPrintCylinders, MovesOnlyTheLeftAniloxAndRefusesAManualStepDuringTheProcedure) {
    ASSERT_EQ(view->ask(view->port.activate({}, {"ciuImp"})), 0);
    measure(0, 0, 0, 0);
    EXPECT_THAT(moves(), ElementsAre("gotorel 11 1"));
    EXPECT_EQ(view->ask(view->port.adjust({"ciuAnlxLAdj"}, 3)), -1);
    // Four functions for the register motors and two for the anilox; print cylinders would make it
    // eight.
    EXPECT_EQ(view->port.getAdjust()->size(), 6u);
    EXPECT_EQ(host->state("pu2"), "stIdle");
}

} // namespace

namespace {

TEST_F(ImpressionUnit, AMotorThatGoesAwayEndsTheWaitForItsMove) {
    // Keeps the move unanswered, so that the motor can vanish while the unit still waits for it.
    aniloxL.script.hold("gotorel");
    ASSERT_GE(view->port.adjust({"ciuAnlxLAdj"}, 3), 0);
    test::settle();
    aniloxL.port.close();
    test::settle();
    EXPECT_THAT(view->answers, ElementsAre(-1));
    EXPECT_EQ(host->state("pu2"), "stRscFault");

    aniloxL.script.release("gotorel");
    aniloxL.port.open();
    test::settle();
    EXPECT_EQ(host->state("pu2"), "stIdle");
    view = std::make_unique<UnitClient>("unit2");
    EXPECT_EQ(view->ask(view->port.adjust({"ciuAnlxLAdj"}, 3)), 0);
    // Two lines, because the command held before the fault was recorded too and the log has not
    // been taken since.
    EXPECT_THAT(aniloxL.script.take(), ElementsAre("gotorel 3 1", "gotorel 3 1"));
}

} // namespace
