// The marker output, with its control and its overrun view.
#include "ifaces/trigger_ifc/itrgdelay.hpp"
#include "ifaces/zel_ifc/izelmarkctrl.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/zel_plugin/marker/lanes.hpp"
#include "plugins/zel_plugin/test/operator_fixture.hpp"

namespace {

using namespace izelresult::DefectClass;
using testing::ElementsAre;
using testing::IsEmpty;
using vorn::Mstr;
using vorn::Str;

TEST(Lanes, ARectangleMarksFromTheLaneWhereItStarts) {
    // Bit n stands for lane n, and the three lanes are each 100 wide from -100 on. A right edge of
    // exactly 100 already touches lane 2. A rectangle that starts left of the area, at -105, marks
    // nothing, whereas one that runs out on the right is merely cut.
    const struct {
        double x0, x1;
        unsigned lanes;
    } cases[] = {{20, 30, 0b010},   {-10, 110, 0b111}, {-105, -50, 0},   {0, 100, 0b110},
                 {150, 900, 0b100}, {200, 210, 0},     {-100, -1, 0b001}};
    for (const auto& c : cases)
        EXPECT_EQ(lanesOf({c.x0, 0, c.x1, 1}, {-100, 0, 200, 50}, 3), Lanes(c.lanes)) << c.x0;
    // An empty area cannot be divided into lanes and gives none.
    EXPECT_EQ(lanesOf({0, 0, 1, 1}, {}, 3), Lanes());
}

TEST(Lanes, TheDefectLengthIsCountedInWholeFormats) {
    EXPECT_EQ(defectVerifyOf(100, 300), 1);
    // 100 / 30 = 3.33 is rounded up to 4 formats. The result is at least 1, also for a format
    // length of 0, and at most 32767, the largest 16-bit signed value.
    EXPECT_EQ(defectVerifyOf(100, 30), 4);
    EXPECT_EQ(defectVerifyOf(100, 0), 1);
    EXPECT_EQ(defectVerifyOf(999999, 1), 32767);
}

/// Three lanes; three formats in a row switch a marker. Format n starts at 1000 n, and the markers are 400 further on.
struct Marker : OperatorFixture {
    // The format is 300 wide, so a lane takes 100: a defect at x = 10 falls into lane 0 (left),
    // one at 120 into lane 1 (mid) and one at 210 into lane 2 (right).
    Marker() : OperatorFixture({0, 0, 300, 50}) {
        test::serveAt(delay, "delay");
        // Distances are divided by ResV to get positions: 200 / 0.5 = 400 for the front distance
        // and 300 / 0.5 = 600 for the reverse one. The rows of OutLaneAssign are deliberately not
        // in lane order.
        host.configure(R"([zelmarker.marker]
            spMarkCtrl = "markctrl"
            spPosOverrun = "overrun"
            scpFormat = "core.format"
            scpResult = "core.result"
            scpTrgDelay = "delay"
            NofLanes = 3
            DistCamMarkerFront = 200
            DistCamMarkerRev = 300
            ResV = 0.5
            ErrLevel = 1
            OutLaneAssign = [{OutId = "right", Lane = 2}, {OutId = "left", Lane = 0}, {OutId = "mid", Lane = 1}]
            ClassNumbAssign = [{ClassName = "reg", Class = 1}, {ClassName = "flaw", Class = 4}])");
    }

    // Turns the output rows into one entry each, "+" for on and "-" for off, and hands them to the
    // script together with the position. A push is therefore recorded as "push +left,-mid 6600"
    // and can be held or refused by the tests.
    void push(const vorn::cltpctxt& client, const vorn::Mrcrd& outputs, uint64_t position) {
        Mstr rows;
        for (const auto output : outputs)
            rows.push_back((output[itrgdelay::Output::StateOn] ? "+" : "-") + output[itrgdelay::Output::OutId]);
        trigger.serve(client, "push", {}, rows, position);
    }

    /// Formats with a chosen defect at each of these places across the web.
    void run(int count, const std::vector<double>& places = {}) {
        std::vector<test::Defect> defects;
        // The magnitude 2 lies above ErrLevel = 1, and Flaw is the class that switchOn() chooses,
        // so these defects count for marking.
        for (const double x : places)
            defects.push_back({"a", 2, Flaw, {x, 0, x + 10, 5}});
        run(count, test::Changes{.updated = defects});
    }

    // The format information goes out before the result that refers to it, because the result
    // carries only the id and the position has to be looked up. The counter runs on between calls,
    // so consecutive runs join without a gap.
    void run(int count, const test::Changes& changes) {
        for (; count > 0; --count, ++format) {
            // The second argument is the end of the format: format 1 ends at 2000 and, being 1000
            // long, starts at 1000.
            core.sendFormat(format, 1000 * (format + 1), 1000);
            core.sendResult(format, changes);
        }
    }

    int32_t format = 1;
    uint32_t overrun = 0;
    // Must stay in front of `delay`, whose initialiser takes a handler from it; members are
    // initialised in the order of their declaration.
    test::Script trigger;
    itrgdelay::Server delay{{.getOutList =
                                 [] {
                                     return Mstr{"left", "mid", "right"};
                                 },
                             .getPosOverrun = [this] { return overrun; },
                             .push = vorn::method(this, &Marker::push),
                             .clear = trigger.handler("clear")}};
};

struct Marking : Marker {
    Marking() {
        test::connect(control, "markctrl");
        switchOn();
    }

    void switchOn() {
        // "unknown" has no row in ClassNumbAssign and must not keep "flaw" from being chosen.
        // "reg" is left out, so defects of class Register do not count.
        test::answer(control, control.classfilter({"unknown", "flaw"}));
        test::answer(control, control.enable(true));
    }

    izelmarkctrl::Client control;
};

TEST_F(Marking, ARunOfDefectiveFormatsIsMarkedFromItsFirstFormatToTheFirstCleanOne) {
    run(2, {120});
    EXPECT_THAT(trigger.take(), IsEmpty());
    run(3, {120});
    // Format 3 completes the run, but the position is that of format 1: 1000 + 400. Formats 4 and
    // 5 change nothing and send nothing.
    EXPECT_THAT(trigger.take(), ElementsAre("push +mid 1400"));
    run(2, {10});
    EXPECT_THAT(trigger.take(), IsEmpty());
    // With Konter set, DistCamMarkerRev applies. The counts survive this update: formats 6 to 8
    // make up the run for the left lane and the clean run for the middle one, so both change in
    // one push at 6000 + 600.
    host.update("marker", {{"Konter", true}});
    run(1, {10});
    EXPECT_THAT(trigger.take(), ElementsAre("push +left,-mid 6600"));
}

TEST_F(Marking, TheTraceShowsTheLanesAndTheTrafficOfTheResultPort) {
    testing::internal::CaptureStderr();
    run(2, {120});
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr("\"core.result\": "));
    EXPECT_TRUE(host.traced("marker.enter_stRscReady"));
    // Lane 1 has seen two defective formats, one short of switching its marker on.
    EXPECT_TRUE(host.traced("LaneOnCnt=[0 2 0 ]"));
}

TEST_F(Marking, OnlyChosenClassesAboveTheErrorLevelCount) {
    // "weak" fails because its magnitude only equals the error level, "other" because its class is
    // not chosen. Only "counted", at 1.1 and in lane 2, is left.
    run(3, test::Changes{.begun = {{"weak", 1, Flaw, {10, 0, 20, 5}},
                                   {"other", 9, Register, {110, 0, 120, 5}},
                                   {"counted", 1.1, Flaw, {210, 0, 220, 5}}}});
    EXPECT_THAT(trigger.take(), ElementsAre("push +right 1400"));
}

TEST_F(Marking, ChangesThatComeWhileTheUnitIsBusyAreSentAfterwards) {
    trigger.hold("push");
    run(3, {120});
    run(1);
    // Mid is due to go off from format 4 (4400) and left to come on from format 5 (5400). Both
    // wait for the held push and then leave as a single one, with the position of the later
    // change.
    run(3, {10});
    trigger.release("push");
    EXPECT_THAT(trigger.take(), ElementsAre("push +mid 1400", "push +left,-mid 5400"));
}

TEST_F(Marking, AChangeThatIsOvertakenWhileTheUnitIsBusyIsNeverSent) {
    trigger.hold("push");
    run(3, {120});
    // Formats 4 to 6 would switch mid off, but formats 7 to 9 switch it on again before the unit
    // answers. The unit still has mid on, so there is nothing left to send.
    run(3);
    run(3, {120});
    trigger.release("push");
    EXPECT_THAT(trigger.take(), ElementsAre("push +mid 1400"));
}

TEST_F(Marking, NothingIsSentWithoutAPosition) {
    host.update("marker", {{"ResV", 0.0}});
    run(3, {120});
    host.update("marker", {{"ResV", 0.5}});
    // The reset forgets the positions of formats 1 to 3. After format 5 the run of three would
    // begin at format 3, which is not found; after format 6 it begins at format 4, giving 4000 +
    // 400.
    delay.cbPosReset();
    run(2, {120});
    EXPECT_TRUE(host.traced("formatId=3 not found."));
    EXPECT_THAT(trigger.take(), IsEmpty());
    run(1, {120});
    EXPECT_THAT(trigger.take(), ElementsAre("push +mid 4400"));
}

TEST_F(Marking, FormatIdsThatStartAgainGetTheirNewPositions) {
    run(5);
    for (int id = 1; id <= 3; ++id) {
        // Id 1 now ends at 91000 and starts at 90000, hence 90400. Its old position from run(5)
        // would have given 1400.
        core.sendFormat(id, 90'000 + 1000 * id, 1000);
        core.sendResult(id, {.updated = {{"a", 2, Flaw, {0, 0, 5, 5}}}});
    }
    EXPECT_THAT(trigger.take(), ElementsAre("push +left 90400"));
}

TEST_F(Marking, SwitchingOffClearsTheUnitAndSwitchingOnMarksWhatIsStillDefective) {
    run(3, {120});
    test::answer(control, control.enable(false));
    // Formats are counted while marking is off. One more after switching on therefore completes
    // the run from format 4 in both lanes, and the push carries 4000 + 400 although mid has been
    // defective since format 1.
    run(2, {120, 10});
    test::answer(control, control.enable(true));
    EXPECT_THAT(trigger.take(), ElementsAre("push +mid 1400", "clear"));
    run(1, {120, 10});
    EXPECT_THAT(trigger.take(), ElementsAre("push +left,+mid 4400"));
}

TEST_F(Marking, WhatHappensWhileARequestIsOutstandingIsActedOnAfterwards) {
    trigger.hold("push");
    run(3, {120});
    // The client leaves and the result port closes and reopens, all before the push is answered.
    // The unit must still be cleared and the results enabled once more.
    control.detach();
    core.result.close();
    // Drops the requests recorded so far, so that only those after the reopening are compared
    // below.
    core.take();
    core.result.open();
    trigger.release("push");
    EXPECT_THAT(trigger.take(), ElementsAre("push +mid 1400", "clear"));
    EXPECT_THAT(core.take(), ElementsAre("enable 1 0:0"));
}

TEST_F(Marking, ARefusedPushFailsAndTheRestartClearsTheUnit) {
    trigger.refuse("push");
    run(3, {120});
    EXPECT_EQ(host.state("marker"), "stFailure");
    // The changed setting restarts the class out of its failure. Two lanes are enough for stIdle
    // although "right" stays assigned to lane 2: rows for lanes beyond NofLanes are allowed.
    host.update("marker", {{"NofLanes", 2}});
    EXPECT_EQ(host.state("marker"), "stIdle");
    EXPECT_THAT(trigger.take(), ElementsAre("push +mid 1400", "clear"));
}

TEST_F(Marker, IsReadyOnlyWhileEveryLaneAndEveryOutputIsAssigned) {
    // The delay unit offers three outputs. The rows break one condition each: more lanes than
    // rows, a lane without a row, more lanes than the unit has outputs, and an output of the unit
    // without a row. The fault texts are compared with the trace, so their spelling has to match
    // it.
    const struct {
        int lanes;
        const char *rows, *fault;
    } cases[] = {{4, "{left,0}{mid,1}{right,2}", "NofLanes greater than sizeof(OutLaneAssign)"},
                 {3, "{left,0}{mid,3}{right,2}", "Lane 1 not found"},
                 {4, "{left,0}{mid,1}{right,2}{more,3}", "not enough ouputs."},
                 {2, "{left,0}{mid,1}", "right not assigned"}};
    const auto assign = [&](int lanes, const Str& rows) {
        host.update("marker", {{"NofLanes", lanes}, {"OutLaneAssign", test::rows("{OutId:string,Lane:int16}" + rows)}});
        return host.state("marker");
    };
    for (const auto& c : cases) {
        EXPECT_EQ(assign(c.lanes, c.rows), "stRscFault") << c.fault;
        EXPECT_TRUE(host.traced(c.fault)) << c.fault;
        // The valid assignment in between shows that the class recovers from the fault, and gives
        // the next case a working start.
        EXPECT_EQ(assign(3, cases[0].rows), "stIdle") << c.fault;
    }
}

TEST_F(Marker, OverrunsAreShownInMillimetres) {
    host.configure(R"([zeloverrunview.view]
        scpPosOverrun = "overrun"
        PosOverrunMaxDspIf = "max"
        PosOverrunAvgDspIf = "avg"
        PosOverrunLstDspIf = "last"
        PosOverrunCntDspIf = "count")");
    const auto figures = [&] { return Mstr{shown("last"), shown("avg"), shown("max"), shown("count")}; };
    EXPECT_THAT(figures(), ElementsAre("\\0 mm", "\\0 mm", "\\0 mm", "\\0"));
    for (const uint32_t units : {200, 100, 40, 4, 4, 4, 4, 4, 4, 4, 4, 5}) {
        // The callback carries no figure; it is fetched through getPosOverrun, so the value has to
        // be set first.
        overrun = units;
        delay.cbPosOverrun();
    }
    // At 0.5 mm per unit the last overrun is 2.5, shown as 3, and the largest 100. The average
    // covers the last ten values only: (40 + 8 * 4 + 5) / 10 = 7.7 units, or 3.85 mm, shown as 4.
    // The count includes all twelve.
    EXPECT_THAT(figures(), ElementsAre("\\3 mm", "\\4 mm", "\\100 mm", "\\12"));

    // Restarting the marker sets the overrun count back to zero.
    host.update("marker", {{"NofLanes", 2}});
    EXPECT_EQ(shown("count"), "\\0");
}

const vorn::Strpair job1Table{"job1", "ZelMarkerParam"};
// Fixes the order in which the row texts below are read: {1,0,0,1,0} means register and flaw.
const Str columns = "RegisterActive:bool,StreakActive:bool,ColourActive:bool,FlawActive:bool,SporadicActive:bool";

void createControl(test::Host& host, const Str& marker) {
    Str text = "[zelmarkerctrl.control]\nDataPort = 'database'\nJobDataBase = 'job1'\nscpMarkCtrl = '" + marker + "'\n";
    // Each key gets an activator such as "On.key" and a display named "On", which is how press()
    // and shown() address them.
    for (const char* key : {"On", "Reg", "Strk", "Col", "Flw", "Sprd"})
        text += fmt::format("Marker{0}ActIf = '{0}.key'\nMarker{0}DspIf = '{0}'\n", key);
    host.configure(text + R"(MarkerRegStr = "reg"
        MarkerStrkStr = "streak"
        MarkerColStr = "colour"
        MarkerFlwStr = "flaw"
        MarkerSprdStr = "sporadic")");
}

TEST_F(Marker, TheOperatorsKeysMarkUntilTheNextRestart) {
    createControl(host, "markctrl");
    press("Flw.key");
    press("On.key");
    EXPECT_EQ(shown("On"), "ACTIVE");
    trigger.take();
    run(3, {120});
    EXPECT_THAT(trigger.take(), ElementsAre("push +mid 1400"));

    host.update("marker", {{"NofLanes", 2}});
    // The restart switches marking off but keeps the chosen classes, so the operator has to press
    // only On again.
    EXPECT_EQ(shown("On"), "INACTIVE");
    EXPECT_EQ(shown("Flw"), "ACTIVE");
    run(3, {120});
    // Each() also holds for an empty list, so the check for at least one request is needed beside
    // it.
    EXPECT_THAT(trigger.take(), testing::AllOf(testing::Not(IsEmpty()), testing::Each("clear")));
}

struct MarkerControl : OperatorFixture {
    MarkerControl() {
        test::serveAt(port, "scripted");
        createControl(host, "scripted");
    }

    // Replaces the row directly in the database, past the control, in two steps that are both
    // table changes.
    void storeByOthers(const Str& row) {
        db.erase(job1Table);
        db.insert(job1Table, test::rows("{" + columns + "}" + row));
    }

    test::Script marker;
    izelmarkctrl::Server port{{.enable = marker.handler("enable"), .classfilter = marker.handler("classes")}};
    test::Database db;
};

TEST_F(MarkerControl, ClassKeysRewriteTheJobsRow) {
    EXPECT_THAT(marker.take(), ElementsAre("classes ", "enable 0"));
    // The second press of Sprd takes the first one back, which leaves flaw and register. The names
    // are sent in column order, not in the order of the key presses.
    for (const char* key : {"Flw.key", "Sprd.key", "Reg.key", "Sprd.key"})
        press(key);
    EXPECT_EQ(marker.take().back(), "classes reg,flaw");
    EXPECT_EQ(db.text(job1Table, columns), "{1,0,0,1,0}");

    // Each job has its own row: job2 starts with no class chosen, and its key leaves the row of
    // job1 alone.
    host.update("control", {{"JobDataBase", "job2"}});
    EXPECT_EQ(shown("Reg"), "INACTIVE");
    press("Col.key");
    EXPECT_EQ(db.text({"job2", job1Table.second}, columns), "{0,0,1,0,0}");
    EXPECT_EQ(db.text(job1Table, columns), "{1,0,0,1,0}");
}

TEST_F(MarkerControl, TableChangesAreLoadedOnceEvenIfTheyComeWhileItIsBusy) {
    marker.hold("enable");
    press("On.key");
    marker.take();
    storeByOthers("{0,1,1,0,1}");
    marker.release("enable");
    // Erasing and inserting while the request was held lead to a single load. On is not part of
    // the table and keeps its state.
    EXPECT_THAT(marker.take(), ElementsAre("classes streak,colour,sporadic"));
    EXPECT_EQ(shown("Strk"), "ACTIVE");
    EXPECT_EQ(shown("On"), "ACTIVE");
}

TEST_F(MarkerControl, AKeyThatHadNoEffectIsTakenBack) {
    marker.refuse("enable");
    press("On.key");
    EXPECT_EQ(shown("On"), "INACTIVE");

    press("Col.key");
    db.begin();
    db.erase(job1Table); // locks the table
    press("Reg.key");
    // Takes back the erasure, so the row with Col is there again. The Reg key, pressed during the
    // lock, was neither stored nor left on.
    db.cancel();
    EXPECT_EQ(shown("Reg"), "INACTIVE");
    EXPECT_EQ(shown("Col"), "ACTIVE");
    EXPECT_EQ(db.text(job1Table, columns), "{0,0,1,0,0}");
}

TEST_F(MarkerControl, AJobWithoutTheTableFailsUntilAnotherIsChosen) {
    host.update("control", {{"JobDataBase", "Jobman"}});
    EXPECT_EQ(host.state("control"), "stFailure");
    host.update("control", {{"JobDataBase", "job1"}});
    EXPECT_EQ(press("On.key"), 0);
}

} // namespace
