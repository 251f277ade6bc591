/*
 * Runs the print unit's state machine from acquiring its marks to confirming a measurement. A
 * measurement is stored and split into register and impression parts, each part is evaluated, the
 * register drive moves first and the motors after it, and then a new plan is built and confirmed.
 * Requests for adjustments or function changes start from the idle state and share the same
 * sending and moving steps. The steps talk to each other through members: the due flags, the
 * corrections, `toMove`, `measStatus` and `adjustFailed` are set in one state and read by the
 * guards or finish methods of a later one.
 */
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/cicontrol_plugin/core/ciunit.hpp"

#include "ifaces/cicontrol_ifc/ciufct.hpp"
#include "plugins/cicontrol_plugin/core/deadband.hpp"

#include <algorithm>

namespace cicontrol {

namespace Acq = ipmmeas::Acquire;

namespace {

// The result points into the vector, so it holds only as long as the vector is not changed. An id
// without a location gives null.
ciumeasloc* findLocation(std::vector<std::pair<vorn::Str, ciumeasloc>>& locations, const vorn::Str& id) {
    for (auto& [name, loc] : locations)
        if (name == id)
            return &loc;
    return nullptr;
}

} // namespace

/// A request that the port refuses at once is answered like a failed one.
void ciunit::sendOrFail(int sent, Event answer) {
    if (sent >= 0)
        return;
    // The guards and finish methods read the outcome from `measStatus`, not from the event, so it
    // must be set before the event is raised. The same goes for `adjustFailed` below.
    if (answer == evMeasRsp)
        measStatus = -1;
    if (answer == evRadjRsp)
        adjustFailed = true;
    fsm_event(answer);
}

// Acquiring the marks

void ciunit::acquire() {
    sendOrFail(scpMeas.acquire({}, acqlist), evMeasRsp);
}

/// Another client holds one of the usages of the unit's objects.
bool ciunit::usage_occupied() const {
    // Only a failed acquire can be a conflict. The state table asks this guard before
    // `meas_failed`, so a conflict leads to operation with the functions off and other failures
    // lead to `stFailure`.
    if (measStatus >= 0)
        return false;
    // Without a list from the measurement nothing can match, and the failure then counts as an
    // ordinary one.
    const Mrcrd held = scpMeas.getAcquire().value_or(Mrcrd{});
    for (auto mine : acqlist) {
        const Strpair id = mine[Acq::MobjId];
        const Mstr types = mine[Acq::UsgType];
        for (auto other : held) {
            // A conflict needs the same object and at least one common usage type. If the unit
            // wants types A and B on an object and the list shows B and C there, B is enough; the
            // same types on another object do not count.
            if (Strpair(other[Acq::MobjId]) != id)
                continue;
            const Mstr theirs = other[Acq::UsgType];
            if (std::ranges::any_of(types, [&](const Str& t) { return std::ranges::find(theirs, t) != theirs.end(); }))
                return true;
        }
    }
    return false;
}

/// The unit works on with every function reported off.
void ciunit::acquire_setdown() {
    fct[impressionFunction].clear();
    for (auto row : enableData)
        row.set(iciunit::EnableData::Enable, false);
    for (auto row : stateData)
        row.set(iciunit::StateData::State, int16_t(0));
    for (auto row : fctstateData)
        row.set(iciunit::FctStateData::State, int16_t(0));
}

// Shared by four states. Which finish method handles the answer depends on the state that sent the
// plan, not on anything stored here.
void ciunit::send_plan() {
    sendOrFail(scpMeas.request(reqmode, reqstt), evMeasRsp);
}

// Also reached with an empty acquire list or after `acquire_setdown`, so clients can connect to a
// unit that measures nothing.
void ciunit::enter_stOperational() {
    diagn(".enter_stOperational()\n");
    spUnit.open();
}

void ciunit::leave_stOperational() {
    diagn(".leave_stOperational()\n");
    // A request that waits for the measurement or the motors gets its answer before the service closes.
    if (pendingReq)
        pendingReq->respond(-1);
    spUnit.close();
    for (auto* motors : {&mcpAnilox, &mcpPrintcyl})
        for (Motor& m : *motors)
            m.data.clear();
    toMove.clear();
    oplist.clear();
    // `currentLoc` points into `locations`, so it is dropped before the vector is emptied.
    currentLoc = nullptr;
    pendingReq.reset();
    locations.clear();
    plan.clear();
    planned.clear();
    // Each record is built anew from its own descriptor, which drops the rows and keeps the
    // layout. `acqlist` is not among them.
    for (Mrcrd* r : {&reqmode, &reqstt, &measloc, &adjust, &enableData, &stateData, &fctstateData, &impref})
        *r = Mrcrd(r->descriptor());
    acc.clear();
    regReceived = false;
    impReceived = {};
    regEvalDue = false;
    impEvalDue = {};
    for (int i = 0; i < registerFunctions; ++i) {
        reg[i].shutdown();
        fct[i].shutdown();
    }
    fct[impressionFunction].shutdown();
    for (ciuimpstate& s : imp)
        s.clear();
    measReceived = false;
}

// Clearing both lists along with the aborts keeps a motor move of the broken-off cycle from being
// started or waited for later.
void ciunit::abort_all() {
    toMove.clear();
    oplist.clear();
    scpMeas.abort();
    scpRegadj.abort();
    mcpAnilox.abort();
    mcpPrintcyl.abort();
}

// A measurement

void ciunit::meas_process() {
    // Read once per measurement, so the whole cycle works with one value. A closed port counts as
    // not measuring only.
    measOnly = scpMeasonly.isopen() && scpMeasonly.getState().value_or(false);
    diagn(".meas_process(): %s\n", *PuId);
    // Must come before anything below changes the impression states, because `meas_finish`
    // compares against this copy to see what the cycle changed.
    entry = trial();
    const ipmmeas::Measure data = scpMeas.getMeasure();
    currentName = data.Unit;
    currentLoc = findLocation(locations, data.Unit);
    // Data of an unknown location, or data that cannot be read, is not evaluated or passed to the
    // views. The lines after this block still run, so the measurement counts as consumed.
    if (currentLoc && currentLoc->measdata_read(data, *PuId, *RefPu)) {
        ciumeasloc& loc = *currentLoc;
        loc.measdata_evaluate(imp[Left].state, imp[Right].state);
        if (loc.received & mbRegister) {
            ciumeasloc* firstMark = nullptr;
            ciumeasloc* secondMark = nullptr;
            for (auto& [name, l] : locations) {
                if (l.hasUsage(*UsageReg, "first"))
                    firstMark = &l;
                if (l.hasUsage(*UsageReg, "second"))
                    secondMark = &l;
            }
            // With no second mark, or one whose `current` lacks the register bit, the first mark
            // serves as both. The checks below then need only one measurement, and the same
            // deviation is used twice.
            if (!secondMark || !(secondMark->current & mbRegister))
                secondMark = firstMark;
            if (firstMark) {
                // Two marks can arrive in separate measurements. After the first one only its bit
                // is set, so nothing is evaluated and the bit stays; when the second arrives both
                // are set and the pair is handled once.
                regReceived = (firstMark->received & mbRegister) && (secondMark->received & mbRegister);
                if (regReceived) {
                    regEvalDue = (firstMark->accepted & mbRegister) && (secondMark->accepted & mbRegister);
                    // If either mark was received but not accepted, the default values are stored
                    // and `valid` becomes false, so no evaluation is started for this pair.
                    const RegisterValues v = regEvalDue
                                                 ? registerValues(firstMark->reg.Deviation, secondMark->reg.Deviation)
                                                 : RegisterValues{};
                    const double actual[] = {v.side, v.length, v.width, v.skew};
                    for (int i = 0; i < registerFunctions; ++i) {
                        reg[i].valid = regEvalDue;
                        reg[i].actual = actual[i];
                    }
                    // Both bits are taken back together, so the next evaluation needs a fresh
                    // measurement of each mark instead of pairing a new one with an old one.
                    for (ciumeasloc* mark : {firstMark, secondMark}) {
                        mark->received &= ~mbRegister;
                        mark->accepted &= ~mbRegister;
                    }
                }
            }
        }
        for (const Side side : {Left, Right}) {
            const std::uint8_t bit = side == Left ? mbImpLeft : mbImpRight;
            impReceived[side] = loc.received & bit;
            impEvalDue[side] = loc.accepted & bit;
            if (impEvalDue[side])
                imp[side].measval_deliver(loc.imp);
        }
        // The impression bits can go at once, since `impReceived` and `impEvalDue` now carry them
        // through the cycle.
        loc.received &= ~mbImpression;
        loc.accepted &= ~mbImpression;

        iciunit::Measure record;
        record.MlocId = data.Unit;
        // While the impression function is busy, the register part of the record keeps its
        // defaults and the views get only the impression values.
        if (fct[impressionFunction].substate != fssBusy) {
            record.Register = loc.reg;
            record.RegisterReceived = regReceived;
        }
        record.Impression = loc.imp;
        record.ImpressionReceived = impReceived[Left] || impReceived[Right];
        spUnit.cbMeasure(record);
    }
    toMove.clear();
    oplist.clear();
    // `stCheckMeas` uses this flag to pick up a measurement that came in while the unit was not
    // idle. Left set, it would send the same measurement through the cycle again.
    measReceived = false;
}

void ciunit::reg_evaluate() {
    double deviation[registerFunctions];
    // A function that is off asks for no correction. For one that is on, a nominal of 0.10 and an
    // actual of 0.04 give a deviation of 0.06.
    for (int i = 0; i < registerFunctions; ++i)
        deviation[i] = fct[i].isOn() ? reg[i].nominal - reg[i].actual : 0.0;
    // The state waits for an answer, so a call refused at once is passed to the response handler
    // by hand. The results land in `posCorr` and `defCorr`.
    if (scpRegeval.exec({deviation[0], deviation[1]}, {deviation[2], deviation[3]}, &posCorr, &defCorr) < 0)
        scpRegeval_cbRespond(-1);
}

// Handles one side per entry, the left first. The state is entered again while `impEvalDue` is
// still set for a side, so the flag of the side in `evalSide` has to be cleared between two
// passes.
void ciunit::imp_evaluate() {
    evalSide = impEvalDue[Left] ? Left : Right;
    // A print form without steps leaves the state's last result as it was.
    const ciuimpstate& s = imp[evalSide];
    evalResult = {s.flags, s.aniloxInc, s.printcylInc};
    if (scpImpeval.exec(*PfId, imp[evalSide].evaluationStep(), &evalResult) < 0)
        scpImpeval_cbRespond(-1);
}

/// Functions that are on apply their correction unless the unit only measures.
void ciunit::reg_move() {
    // Gives 0 only for a function that is on while the unit only measures. A function that is off
    // gets 1 even then, so a correction set for it by a request is still applied.
    const auto apply = [this](int i) { return int16_t(!fct[i].isOn() || !measOnly); };
    sendOrFail(scpRegadj.move({reg[0].correction, reg[1].correction}, {apply(0), apply(1)},
                              {reg[2].correction, reg[3].correction}, {apply(2), apply(3)}),
               evRadjRsp);
}

/// A move refused at once comes back as a failed answer.
void ciunit::motors_start() {
    oplist.clear();
    // Taking the list out of `toMove` leaves it empty, so no move is started twice. A refused move
    // does not stop the others; if all are refused, `oplist` is empty and the table skips the
    // waiting state.
    for (Motor* m : std::exchange(toMove, {}))
        if (oplist.ask(*m, [](Motor& c) { return c.gotorel(c.data.move, 1.0); }) < 0)
            adjustFailed = true;
}

bool ciunit::reg_correction() const {
    return std::ranges::any_of(reg, [](const ciuregstate& r) { return r.correction != 0; });
}

bool ciunit::imp_increment() const {
    return std::ranges::any_of(imp, [](const ciuimpstate& s) { return s.aniloxInc != 0 || s.printcylInc != 0; });
}

void ciunit::resetCycle() {
    for (ciuregstate& r : reg)
        r.correction = 0;
    for (auto* motors : {&mcpAnilox, &mcpPrintcyl})
        for (Motor& m : *motors)
            m.data.clear();
}

void ciunit::meas_finish() {
    diagn(".meas_finish()\n");
    const bool impressionSeen = impReceived[Left] || impReceived[Right];
    if (regReceived) {
        const ciufctdscr& i = fct[impressionFunction];
        for (int f = 0; f < registerFunctions; ++f) {
            if (!fct[f].isOn())
                continue;
            if (!reg[f].valid) {
                // Without a valid value the function turns invalid, except while the impression
                // procedure is working and busy. Its substate is left alone in both cases.
                fct[f].state = i.state == fsWorking && i.substate == fssBusy ? fsWorking : fsInvalid;
            } else {
                fct[f].state = fsWorking;
                // Done means that this measurement asked for nothing more: a correction of 0.02
                // gives busy, and a later measurement with 0 gives done. This has to be decided
                // before the correction is zeroed below.
                fct[f].substate = impressionSeen || reg[f].correction != 0 || measOnly ? fssBusy : fssDone;
            }
            reg[f].correction = 0;
        }
    }
    bool promoted = false;
    for (const Side side : {Left, Right}) {
        if (!impReceived[side])
            continue;
        const int16_t before = imp[side].state;
        imp[side].promote(protocol, *PuId, currentName);
        promoted = promoted || imp[side].state != before;
    }
    if (promoted) {
        // One failed side is enough to make the function invalid, but both sides must be idle
        // before it is done. With one side idle and the other still in progress, nothing changes
        // here.
        if (imp[Left].state == impFail || imp[Right].state == impFail)
            fct[impressionFunction].state = fsInvalid;
        else if (imp[Left].state == impIdle && imp[Right].state == impIdle)
            fct[impressionFunction].substate = fssDone;
    }
    impFollowUp(entry.functions[impressionFunction]);
    reportChanges(false, updateState(), updateFctState());
    resetCycle();
    currentLoc = nullptr;
    // The guard `processing` reads these flags to tell a measurement cycle from a request. If they
    // stayed set, the next adjustment would end here instead of in `adjust_finish`, and its client
    // would get no answer.
    regReceived = false;
    impReceived = {};
}

void ciunit::confirm_prepare() {
    // The flag is the only way to report the failure, as the table checks `fail_flag` before it
    // goes on to the confirm.
    if (!buildPlan())
        failFlag = true;
}

void ciunit::confirm() {
    diagn(".ipmmeas_confirm()\n");
    sendOrFail(scpMeas.confirm(reqmode, reqstt), evMeasRsp);
}

/// The pending request learns whether every move of it was accepted.
void ciunit::adjust_finish() {
    resetCycle();
    if (pendingReq)
        pendingReq->respond(adjustFailed ? -1 : 0);
    pendingReq.reset();
    adjustFailed = false;
}

// Runs between the measurement's answer and the moves. The function states and the plan are taken
// over only if the measurement agreed.
void ciunit::measreq_finish() {
    diagn(".measreq_finish()\n");
    if (measStatus >= 0) {
        for (int i = 0; i < registerFunctions; ++i)
            fct[i].updfctstate(acc.counter[i]);
        if (updateFctState())
            spUnit.cbFctState();
        takePlan();
    } else {
        // The client is not answered yet. The flag is kept until `adjust_finish`, which responds
        // once after the moves and then reports the failure.
        adjustFailed = true;
    }
    acc.clear();
}

void ciunit::changeFinish(Change change) {
    diagn(change == Change::Enable     ? ".enable_finish()\n"
          : change == Change::Activate ? ".activate_finish()\n"
                                       : ".undefine_finish()\n");
    if (measStatus >= 0) {
        // The copy has to be taken before the accumulator is applied, because the follow-up and
        // the reporting work from the difference.
        const Trial before = trial();
        applyAccumulator(change);
        impFollowUp(before.functions[impressionFunction]);
        finishChange(change, before);
    }
    // The client gets the measurement's own status. On a negative one nothing was applied, so the
    // functions stand as they did before the request.
    if (pendingReq)
        pendingReq->respond(measStatus);
    pendingReq.reset();
    acc.clear();
}

/// The measurement has stopped: a running impression procedure starts again from establishing the print.
void ciunit::stop() {
    if (fct[impressionFunction].substate == fssBusy)
        restartImpression();
    for (auto& [id, loc] : locations)
        loc.clearData();
}

// Rows for the same state and event depend on their order: the guarded ones come first and the
// unguarded one is the remaining case. `stRegadj` leads on to `stImpadjStart`, so one request or
// measurement can move both the register drive and the motors; with nothing in `toMove` the motor
// states are passed through. With two accepted moves, the first answer leads through
// `stImpadjDecr` back to `stImpadj`, and the second empties `oplist` and leads to `stCheckProc`.
vorn::Tables ciunit::tables() {
    using namespace vorn::rows;
    using T = ciunit;
    using S = StateRow<T, State>;
    using R = Transition<T, State>;
    // clang-format off
    static constexpr auto states = join(resourceStates<T, State>({.first = stStartup, .exit = &T::release}), rowsOf<S>({
        {stStartup,     stRscReady,    leaf,               &T::startup},
        {stAcquire,     stRscReady,    leaf,               &T::acquire},
        {stOperational, stRscReady,    initial(stIdle),    &T::enter_stOperational, &T::leave_stOperational},
        {stIdle,        stOperational, leaf,               &T::run,                 &T::halt},
        {stCheckStop,   stOperational},
        {stMeasure,     stOperational, leaf,               &T::meas_process},
        {stConfirmPrep, stOperational, leaf,               &T::confirm_prepare},
        {stConfirm,     stOperational, leaf,               &T::confirm},
        {stImpEval,     stOperational, leaf,               &T::imp_evaluate},
        {stRegEval,     stOperational, leaf,               &T::reg_evaluate},
        {stMeasreq,     stOperational, leaf,               &T::send_plan},
        {stImpadjStart, stOperational, leaf,               &T::motors_start},
        {stImpadj,      stOperational},
        {stImpadjDecr,  stOperational, leaf,               &T::motors_decr},
        {stCheckProc,   stOperational},
        {stCheckMeas,   stOperational},
        {stRegadj,      stOperational, leaf,               &T::reg_move},
        {stUndefine,    stOperational, leaf,               &T::send_plan},
        {stActivate,    stOperational, leaf,               &T::send_plan},
        {stEnable,      stOperational, leaf,               &T::send_plan},
        {stFailure,     stRscReady,    leaf,               &T::abort_meas},
    }));
    static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
        {stStartup,     evTrans,     stFailure,     when(&T::fail_flag)},
        {stStartup,     evTrans,     stOperational, when(&T::acqlist_empty)},
        {stStartup,     evTrans,     stAcquire},
        {stAcquire,     evRscChange, stStartup,     then(&T::abort_meas)},
        {stAcquire,     evMeasRsp,   stOperational, when(&T::usage_occupied), then(&T::acquire_setdown)},
        {stAcquire,     evMeasRsp,   stFailure,     when(&T::meas_failed),    then(&T::clearConfiguration)},
        {stAcquire,     evMeasRsp,   stOperational},
        {stOperational, evRscChange, stStartup,     then(&T::abort_all)},
        {stIdle,        evEnable,    stEnable},
        {stIdle,        evActivate,  stActivate},
        {stIdle,        evUndefine,  stUndefine},
        {stIdle,        evAdjust,    stRegadj,      when(&T::reg_correction)},
        {stIdle,        evAdjust,    stImpadjStart},
        {stIdle,        evMeasreq,   stMeasreq},
        {stIdle,        evMeasure,   stMeasure},
        {stIdle,        evMeasState, stCheckStop},
        {stCheckStop,   evTrans,     stIdle,        when(&T::meas_stopped),   then(&T::stop)},
        {stCheckStop,   evTrans,     stIdle},
        {stMeasure,     evTrans,     stRegEval,     when(&T::reg_eval_due)},
        {stMeasure,     evTrans,     stImpEval,     when(&T::imp_eval_due)},
        {stMeasure,     evTrans,     stConfirmPrep, then(&T::meas_finish)},
        {stConfirmPrep, evTrans,     stFailure,     when(&T::fail_flag),      leaving(stOperational)},
        {stConfirmPrep, evTrans,     stConfirm},
        {stConfirm,     evMeasRsp,   stFailure,     when(&T::meas_failed),    leaving(stOperational)},
        {stConfirm,     evMeasRsp,   stCheckStop,   then(&T::confirm_finish)},
        {stImpEval,     evIevalRsp,  stImpEval,     when(&T::imp_eval_due)},
        {stImpEval,     evIevalRsp,  stRegadj,      when(&T::reg_correction)},
        {stImpEval,     evIevalRsp,  stImpadjStart, when(&T::imp_increment)},
        {stImpEval,     evIevalRsp,  stConfirmPrep, then(&T::meas_finish)},
        {stRegEval,     evRevalRsp,  stImpEval,     when(&T::imp_eval_due)},
        {stRegEval,     evRevalRsp,  stRegadj,      when(&T::reg_correction)},
        {stRegEval,     evRevalRsp,  stConfirmPrep, then(&T::meas_finish)},
        {stMeasreq,     evMeasRsp,   stRegadj,      when(&T::reg_correction), then(&T::measreq_finish)},
        {stMeasreq,     evMeasRsp,   stImpadjStart, then(&T::measreq_finish)},
        {stImpadjStart, evTrans,     stCheckProc,   when(&T::oplist_empty)},
        {stImpadjStart, evTrans,     stImpadj},
        {stImpadj,      evImotRsp,   stImpadjDecr},
        {stImpadjDecr,  evTrans,     stCheckProc,   when(&T::oplist_empty)},
        {stImpadjDecr,  evTrans,     stImpadj},
        {stCheckProc,   evTrans,     stConfirmPrep, when(&T::processing),     then(&T::meas_finish)},
        {stCheckProc,   evTrans,     stCheckMeas,   then(&T::adjust_finish)},
        {stCheckMeas,   evTrans,     stMeasure,     when(&T::meas_received)},
        {stCheckMeas,   evTrans,     stCheckStop},
        {stRegadj,      evRadjRsp,   stImpadjStart},
        {stUndefine,    evMeasRsp,   stCheckMeas,   then(&T::undefine_finish)},
        {stActivate,    evMeasRsp,   stCheckMeas,   then(&T::activate_finish)},
        {stEnable,      evMeasRsp,   stCheckMeas,   then(&T::enable_finish)},
        {stFailure,     evRscChange, stStartup},
    }));
    // clang-format on
    return tablesOf<states, transitions>(this);
}

} // namespace cicontrol
