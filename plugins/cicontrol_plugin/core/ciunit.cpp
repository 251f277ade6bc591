/*
 * Controls the register and the impression of one print unit, from the measuring locations to the
 * motors. Start-up works out which controls are possible, picks the locations that serve them and
 * builds the records that clients read. Client requests are first tried on the live function
 * states; if the measuring plan would change, the old states return and the request waits in
 * `pendingReq` for the state machine. Answers of the evaluation modules become corrections and
 * entries in `toMove`. Callbacks store their data before they raise an event, since the handling
 * of the event relies on it.
 */
#include "plugins/cicontrol_plugin/core/ciunit.hpp"

#include "ifaces/cicontrol_ifc/ciufct.hpp"
#include "plugins/cicontrol_plugin/classes.hpp"

#include <algorithm>
#include <cmath>

namespace cicontrol {

namespace {

namespace Loc = ipmmeas::MeasLoc;
namespace Acq = ipmmeas::Acquire;

// These two are the values of a register usage; start-up ties each of them to one pair of register
// functions.
constexpr const char* first = "first";
constexpr const char* second = "second";

/// The five functions in the order of the records.
vorn::Str functionId(int function) {
    // The impression function has an index of its own outside the register table, so it must be
    // picked out before the table is indexed.
    return function == impressionFunction ? vorn::Str(ciuImp) : vorn::Str(ciuRegisterFunctions[function]);
}

// Compares with a tolerance, so that rounding alone does not set off a callback to the clients.
bool changed(double a, double b) {
    return !vorn::nearlyEqual(a, b);
}

} // namespace

ciunit::ciunit() {
    for (int i = 0; i < registerFunctions; ++i)
        fct[i].kind = ciufctdscr::Kind::Register;
    fct[impressionFunction].kind = ciufctdscr::Kind::Impression;
}

// The handlers hold the motor by reference, so it has to outlive them.
imotor::Client::Handlers ciunit::motorHandlers(Motor& motor, bool anilox) {
    // A motor that closes while it moves ends the wait for its answer.
    return {.cbClose =
                [this, &motor] {
                    // A motor that nobody waits for may close without spoiling the adjustment. The
                    // flag is set before the answer is passed on, so whatever that answer sets off
                    // already sees the failure.
                    if (oplist.contains(motor))
                        adjustFailed = true;
                    oplist.answered(motor, -1);
                },
            .cbRespond = [this, &motor, anilox](int16_t status) { motor_cbRespond(motor, anilox, status); },
            .cbMove = [this, &motor, anilox](bool moving) { motor_cbMove(motor, anilox, moving); }};
}

// The nominal values are kept in one array but served in pairs: entries 0 and 1 as the position, 2
// and 3 as the deformation. The setters and the evaluation answers use the same split.
iciunit::Server::Handlers ciunit::unitHandlers() {
    return {.getKeyunit = [this] { return *PuId == *RefPu; },
            .getMeasloc = [this] { return measloc; },
            .getFctState = [this] { return fctstateData; },
            .getState = [this] { return stateData; },
            .getEnable = [this] { return enableData; },
            .getAdjust = [this] { return adjust; },
            .getImpRef = [this] { return impref; },
            .getRegPosNom =
                [this] {
                    return vorn::Dpair{reg[0].nominal, reg[1].nominal};
                },
            .getRegDefNom =
                [this] {
                    return vorn::Dpair{reg[2].nominal, reg[3].nominal};
                },
            .setRegPosNom = on(&ciunit::spUnit_setRegPosNom),
            .setRegDefNom = on(&ciunit::spUnit_setRegDefNom),
            .enable = on(&ciunit::spUnit_enable),
            .activate = on(&ciunit::spUnit_activate),
            .adjust = on(&ciunit::spUnit_adjust),
            .capture =
                [this](const cltpctxt& client, const Mstr&) {
                    diagn(".spUnit_capture()\n");
                    client.respond(0);
                },
            .undefine = on(&ciunit::spUnit_undefine),
            .setzero = on(&ciunit::spUnit_setzero)};
}

// Configuration

/// A motor port names both sides or none.
bool ciunit::attr_check() {
    for (const auto* motors : {&mcpAnilox, &mcpPrintcyl}) {
        const vorn::Mstrpair& pairs = motors->pairs().next();
        if (pairs.empty())
            continue;
        // A list with only "le" is rejected and an empty one passes, because the rest of the class
        // looks motors up by exactly these two names.
        const auto named = [&](const char* name) {
            return std::ranges::any_of(pairs, [name](const Strpair& p) { return p.first == name; });
        };
        if (!named("le") || !named("ri"))
            return false;
    }
    return true;
}

void ciunit::attr_postupd() {
    protocol.define(*Protfile);
}

// Callbacks

void ciunit::scpMeas_cbOpen() {
    diagn(".scpMeas_cbOpen()\n");
    rsc_change();
}

void ciunit::scpMeas_cbClose() {
    diagn(".scpMeas_cbClose()\n");
    rsc_change();
}

void ciunit::scpMeas_cbRespond(int16_t status) {
    diagn(".scpMeas_cbRespond(): %d\n", status);
    measStatus = status;
    fsm_event(evMeasRsp);
}

void ciunit::scpMeas_cbState(int16_t state) {
    diagn(".scpMeas_cbState() %d\n", state);
    fsm_event(evMeasState);
}

void ciunit::scpMeas_cbAcquire(const Mrcrd&) {
    diagn(".scpMeas_cbAcquire()\n");
    fsm_event(evMeasAcquire);
}

void ciunit::scpMeas_cbMeasure(const ipmmeas::Measure&) {
    diagn(".scpMeas_cbMeasure()\n");
    measReceived = true;
    fsm_event(evMeasure);
}

// A failed evaluation sets all four corrections to zero, so that those of an earlier measurement
// cannot be carried out again. It counts as done either way, and the event follows in both cases.
void ciunit::scpRegeval_cbRespond(int16_t status) {
    diagn(".scpRegeval_cbRespond(): %d\n", status);
    const bool ok = status >= 0;
    reg[0].correction = ok ? posCorr.first : 0;
    reg[1].correction = ok ? posCorr.second : 0;
    reg[2].correction = ok ? defCorr.first : 0;
    reg[3].correction = ok ? defCorr.second : 0;
    regEvalDue = false;
    fsm_event(evRevalRsp);
}

void ciunit::scpImpeval_cbRespond(int16_t status) {
    diagn(".scpImpeval_cbRespond(): %d\n", status);
    // `evalSide` tells which side this answer belongs to. The evaluation is no longer due even if
    // it failed; flags and increments then keep their former values.
    impEvalDue[evalSide] = false;
    ciuimpstate& s = imp[evalSide];
    if (status >= 0) {
        s.flags = evalResult.Flags;
        s.aniloxInc = evalResult.AniloxInc;
        s.printcylInc = evalResult.PrintcylInc;
        s.evalres_process();
        // The print cylinder need not have motors: impression control asks only for the anilox rollers.
        if (s.aniloxInc != 0) {
            if (Motor* m = motorOf(true, evalSide)) {
                m->data.move = s.aniloxInc;
                // The anilox motor goes to the front of the queue and is removed first, so it is
                // never queued twice. A queue of print cylinder then anilox becomes anilox then
                // print cylinder.
                std::erase(toMove, m);
                toMove.insert(toMove.begin(), m);
            }
        }
        if (s.printcylInc != 0) {
            if (Motor* m = motorOf(false, evalSide)) {
                // Only the print cylinder's increment is scaled: with a `PcylScale` of 0.5 an
                // increment of 20 becomes a move of 10.
                m->data.move = *PcylScale * s.printcylInc;
                if (std::ranges::find(toMove, m) == toMove.end())
                    toMove.push_back(m);
            }
        }
    }
    fsm_event(evIevalRsp);
}

void ciunit::scpRegadj_cbRespond(int16_t status) {
    diagn(".mcpRegadj_cbRespond(): %d\n", status);
    if (status < 0)
        adjustFailed = true;
    fsm_event(evRadjRsp);
}

void ciunit::motor_cbRespond(Motor& motor, bool anilox, int16_t status) {
    diagn(anilox ? ".mcpAnilox_cbRespond(): %d\n" : ".mcpPrintcyl_cbRespond(): %d\n", status);
    // A negative answer counts as a failed adjustment only while the motor is being waited for.
    if (status < 0 && oplist.contains(motor))
        adjustFailed = true;
    oplist.answered(motor, status);
}

void ciunit::motor_cbMove(Motor& motor, bool anilox, bool moving) {
    const double position = motor.getPosition().value_or(0);
    // The position served to clients is updated only when the motor comes to rest, while the
    // protocol gets a line at the start as well as at the end.
    if (!moving) {
        const Str device{anilox ? (motor.name == "le" ? ciuAnlxLAdj : ciuAnlxRAdj)
                                : (motor.name == "le" ? ciuPcylLAdj : ciuPcylRAdj)};
        namespace A = iciunit::AdjustData;
        if (auto row = adjust[adjust.find(A::DevId, device)]) {
            row.set(A::Position, position);
            spUnit.cbAdjust();
        }
    }
    protocol.writeLine("ADJUST %s%s %s %d %f", anilox ? "Anilox" : "Printcyl", motor.name == "le" ? "L" : "R", *PuId,
                       int(moving), position);
}

// Returns null when the unit has no motor on that side, so each caller has to check.
ciunit::Motor* ciunit::motorOf(bool anilox, Side side) const {
    return (anilox ? mcpAnilox : mcpPrintcyl).find(side == Left ? "le" : "ri");
}

// Start-up

void ciunit::startup() {
    const bool regControl = !RefPu->empty();
    // Impression control needs anilox motors, a print form, and that form in the evaluation
    // module's list. The module is asked only when the first two hold, and no reply counts as an
    // empty list.
    const bool impControl = mcpAnilox.size() > 0 && !PfId->empty() && [&] {
        const Mstr list = scpImpeval.getPflist().value_or(Mstr{});
        return std::ranges::find(list, *PfId) != list.end();
    }();
    failFlag = false;
    locations.clear();
    if ((regControl || impControl) && scpMeas.isopen()) {
        for (auto row : scpMeas.getMeasloc().value_or(Mrcrd{})) {
            const Mstr pulist = row[Loc::Pulist];
            const auto lists = [&](const Str& unit) { return std::ranges::find(pulist, unit) != pulist.end(); };
            // Register control compares this unit with the reference unit, so a location has to
            // list both. With register control on, this also applies to locations that would serve
            // the impression alone.
            if (!lists(*PuId) || (regControl && !lists(*RefPu)))
                continue;
            ciumeasloc loc;
            loc.usage = row[Loc::Usage];
            loc.location = row[Loc::Location];
            loc.lane = row[Loc::LaneId];
            std::uint8_t use = 0;
            if (regControl && (loc.hasUsage(*UsageReg, first) || loc.hasUsage(*UsageReg, second)))
                use |= mbRegister;
            if (impControl && std::ranges::any_of(loc.usage, [&](const Strpair& u) { return u.first == *UsageImp; })) {
                const int16_t side = row[Loc::Side];
                // The two masks overlap in the value 2: a side of 1 sets only the left use, 4 only
                // the right one, 2 sets both and 0 neither.
                if (side & 3)
                    use |= mbImpLeft;
                if (side & 6)
                    use |= mbImpRight;
            }
            // A location that serves neither control is dropped, so it appears neither in the
            // served record nor in the acquire list.
            if (!use)
                continue;
            loc.use = use;
            const Str id = row[Loc::MlocId];
            protocol.writeLine("MEASLOC %s %s %f %f", *PuId, id, loc.location.x, loc.location.y);
            locations.emplace_back(id, std::move(loc));
        }
    }
    const auto carries = [&](const char* value) {
        return std::ranges::any_of(locations, [&](const auto& l) {
            return (l.second.use & mbRegister) && l.second.hasUsage(*UsageReg, value);
        });
    };
    if (!regControl) {
        for (ciuregstate& r : reg)
            r.clear();
    } else {
        // Functions 0 and 1 depend on a location with the first register usage, 2 and 3 on one
        // with the second, so one pair can be available without the other.
        fct[0].startup(carries(first));
        fct[1].startup(carries(first));
        fct[2].startup(carries(second));
        fct[3].startup(carries(second));
    }
    if (impControl)
        fct[impressionFunction].startup(
            std::ranges::any_of(locations, [](const auto& l) { return (l.second.use & mbImpression) != 0; }));
    else
        fct[impressionFunction].clear();

    namespace M = iciunit::MeaslocData;
    // This record and those below are built from scratch, so that no row of an earlier
    // configuration survives.
    measloc = Mrcrd(iciunit::rdfMeaslocData());
    for (const auto& [id, loc] : locations)
        measloc.append()
            .set(M::MlocId, id)
            .set(M::LaneId, loc.lane)
            .set(M::Usage, loc.usage)
            .set(M::Location, loc.location);

    namespace A = iciunit::AdjustData;
    adjust = Mrcrd(iciunit::rdfAdjustData());
    for (const auto device : ciuRegisterDevices)
        adjust.append().set(A::DevId, Str(device)).set(A::Position, 0.0);
    for (const bool anilox : {true, false}) {
        const Motors& motors = anilox ? mcpAnilox : mcpPrintcyl;
        // Without motors of this kind there are no rows for its devices, and `motor_cbMove` then
        // finds nothing to update. A missing single motor still gets a row, with position 0.
        if (motors.size() == 0)
            continue;
        for (const Side side : {Left, Right}) {
            const Motor* m = motorOf(anilox, side);
            const auto device =
                anilox ? (side == Left ? ciuAnlxLAdj : ciuAnlxRAdj) : (side == Left ? ciuPcylLAdj : ciuPcylRAdj);
            adjust.append().set(A::DevId, Str(device)).set(A::Position, m ? m->getPosition().value_or(0) : 0.0);
        }
    }

    enableData = Mrcrd(iciunit::rdfEnableData());
    stateData = Mrcrd(iciunit::rdfStateData());
    fctstateData = Mrcrd(iciunit::rdfFctStateData());
    // The three function records share the order of `fct`, with the impression function at its own
    // index.
    for (int i = 0; i < functionCount; ++i) {
        enableData.append()
            .set(iciunit::EnableData::FctId, functionId(i))
            .set(iciunit::EnableData::Enable, reported(i, fct[i].enable) != 0);
        stateData.append().set(iciunit::StateData::FctId, functionId(i)).set(iciunit::StateData::State, fct[i].state);
        fctstateData.append()
            .set(iciunit::FctStateData::FctId, functionId(i))
            .set(iciunit::FctStateData::State, reported(i, fct[i].substate));
    }

    acqlist = Mrcrd(ipmmeas::rdfAcquire());
    for (const auto& [id, loc] : locations) {
        Mstr usage;
        if (loc.use & mbRegister)
            usage.push_back(*UsageReg);
        if (loc.use & mbImpression)
            usage.push_back(*UsageImp);
        // For register control the reference unit is acquired at the same location too, with an
        // empty usage list. If location M serves both controls, the unit is U2 and the reference
        // U1, the rows are {M, U2} with both usages and {M, U1} with none. The reference unit
        // itself needs no second row.
        acqlist.append().set(Acq::MobjId, Strpair{id, *PuId}).set(Acq::UsgType, usage);
        if ((loc.use & mbRegister) && *PuId != *RefPu)
            acqlist.append().set(Acq::MobjId, Strpair{id, *RefPu}).set(Acq::UsgType, Mstr{});
    }
}

void ciunit::clearConfiguration() {
    locations.clear();
    // Reset together with the locations, so that none of the old ones stays current.
    currentLoc = nullptr;
    measloc = Mrcrd(iciunit::rdfMeaslocData());
    adjust = Mrcrd(iciunit::rdfAdjustData());
    enableData = Mrcrd(iciunit::rdfEnableData());
    stateData = Mrcrd(iciunit::rdfStateData());
    fctstateData = Mrcrd(iciunit::rdfFctStateData());
    acqlist = Mrcrd(ipmmeas::rdfAcquire());
    for (ciuregstate& r : reg)
        r.clear();
    fct[impressionFunction].clear();
}

void ciunit::release() {
    diagn(".leave_stRscReady()\n");
    // Running work is aborted while the locations and records it may rely on still exist.
    abort_all();
    clearConfiguration();
}

// Writes one line for each configured motor with its motion and position at this moment. `tag`
// becomes part of the format text, so it must not contain a percent sign.
void ciunit::writeMotorLines(const char* tag) {
    for (const bool anilox : {true, false})
        for (const Motor& m : anilox ? mcpAnilox : mcpPrintcyl)
            protocol.writeLine(Str(tag) + " %s%s %s %d %f", anilox ? "Anilox" : "Printcyl", m.name == "le" ? "L" : "R",
                               *PuId, int(m.getMove().value_or(false)), m.getPosition().value_or(0));
}

// The service

void ciunit::spUnit_enable(const cltpctxt& client, const Mstr& off, const Mstr& on) {
    diagn(".spUnit_enable()\n");
    switchFunctions(client, Change::Enable, off, on);
}

void ciunit::spUnit_activate(const cltpctxt& client, const Mstr& off, const Mstr& on) {
    diagn(".spUnit_activate()\n");
    switchFunctions(client, Change::Activate, off, on);
}

void ciunit::spUnit_undefine(const cltpctxt& client, const Mstr& functions) {
    diagn(".spUnit_undefine()\n");
    // The functions to undefine travel as the off list, so they are counted with -1 like those to
    // be switched off.
    switchFunctions(client, Change::Undefine, functions, {});
}

/// Tries the change on the functions: a change of the plan waits for the measurement module's answer, and only then
/// is the change made for good; otherwise it is made at once.
void ciunit::switchFunctions(const cltpctxt& client, Change change, const Mstr& off, const Mstr& on) {
    // The snapshot makes the trial possible: the change is applied to the live functions because
    // `buildPlan` works from them, and it is taken back if the plan fails or has to wait.
    const Trial before = trial();
    acc.clear();
    acc.modify(off, -1);
    acc.modify(on, +1);
    applyAccumulator(change);
    impFollowUp(before.functions[impressionFunction]);
    if (!buildPlan()) {
        restore(before);
        acc.clear();
        client.respond(-1);
        return;
    }
    if (planChanges()) {
        restore(before);
        // The request is stored before the event and gets no answer here. `acc` is not cleared on
        // this path, unlike on the other two, so the requested change is still at hand when the
        // event is handled.
        pendingReq = client;
        fsm_event(change == Change::Enable ? evEnable : change == Change::Activate ? evActivate : evUndefine);
        return;
    }
    finishChange(change, before);
    acc.clear();
    client.respond(0);
}

void ciunit::applyAccumulator(Change change) {
    for (int i = 0; i < functionCount; ++i) {
        const int a = acc.counter[i];
        switch (change) {
        case Change::Enable: fct[i].updenable(a); break;
        case Change::Activate: fct[i].updstate(a); break;
        case Change::Undefine: fct[i].updfctstate(a); break;
        }
    }
}

/// The new functions stand: records, callbacks and the plan follow.
void ciunit::finishChange(Change change, const Trial& before) {
    // The short-circuit matters: the enable record is brought up to date only for an enable
    // request, and the state record is left alone by an undefine. The sub-states are updated for
    // all three kinds.
    const bool enable = change == Change::Enable && updateEnable();
    const bool fctstate = updateFctState();
    const bool state = change != Change::Undefine && updateState();
    reportChanges(enable, state, fctstate);
    takePlan();
    const int16_t wasState = before.functions[impressionFunction].state;
    const int16_t isState = fct[impressionFunction].state;
    // Marks the start of impression control in the protocol: only an activate that takes the
    // function out of fsAvailable, into fsWorking or fsDisabled, writes the motor positions.
    if (change == Change::Activate && wasState == fsAvailable && (isState == fsDisabled || isState == fsWorking))
        writeMotorLines("MOTBEGIN");
}

void ciunit::spUnit_adjust(const cltpctxt& client, const Mstr& devices, double d) {
    diagn(".spUnit_adjust(): incr %f\n", d);
    // Devices are handled one after another and change live data, so the state before the first
    // one is kept for a failure further down the list.
    const Trial before = trial();
    if (d == 0) {
        client.respond(0);
        return;
    }
    // Undoes what earlier devices have left behind. If a register device has stored a correction
    // and the next device is an anilox motor that does not exist, the correction must not be
    // carried out later.
    const auto fail = [&] {
        restore(before);
        for (ciuregstate& r : reg)
            r.correction = 0;
        for (auto* motors : {&mcpAnilox, &mcpPrintcyl})
            for (Motor& m : *motors)
                m.data.clear();
        toMove.clear();
        acc.clear();
        client.respond(-1);
    };
    toMove.clear();
    acc.clear();
    bool substateChanged = false;
    for (const Str& device : devices) {
        const bool aniloxDevice = device == ciuAnlxLAdj || device == ciuAnlxRAdj;
        if (aniloxDevice || device == ciuPcylLAdj || device == ciuPcylRAdj) {
            const Side side = device == ciuAnlxLAdj || device == ciuPcylLAdj ? Left : Right;
            Motor* m = motorOf(aniloxDevice, side);
            // The motors of the impression cannot be moved by hand while its function is busy with
            // them, and a missing motor fails the whole request instead of being skipped.
            if (fct[impressionFunction].substate == fssBusy || !m)
                return fail();
            m->data.move = d;
            if (std::ranges::find(toMove, m) == toMove.end())
                toMove.push_back(m);
            continue;
        }
        const auto known = std::ranges::find(ciuRegisterDevices, device);
        // An unknown device is passed over and does not fail the request.
        if (known == ciuRegisterDevices.end())
            continue;
        const int i = int(known - ciuRegisterDevices.begin());
        switch (fct[i].state) {
        case fsInvalid: break;
        // A working function gets a new target instead of a plain move: a nominal of 10 with an
        // increment of 5 becomes 15. While the module measures, a finished function turns busy
        // again and no direct correction is set; otherwise the correction is 5 at once. The
        // reference unit is left alone, as it is measured against itself.
        case fsWorking:
            if (*PuId == *RefPu)
                break;
            reg[i].nominal += d;
            if (scpMeas.getState().value_or(0) == ipmmeas::State::Measuring) {
                if (fct[i].substate == fssDone) {
                    fct[i].substate = fssBusy;
                    acc.counter[i] = -1;
                    substateChanged = true;
                }
            } else {
                reg[i].correction = d;
            }
            break;
        default: reg[i].correction = d; break;
        }
    }
    const bool move = !toMove.empty() || reg_correction() || substateChanged;
    if (substateChanged) {
        const bool built = buildPlan();
        // The sub-states change for good once the measurement module takes the plan.
        fct = before.functions;
        if (!built)
            return fail();
    }
    // The callbacks wait until the plan can no longer fail, so that clients do not hear of nominal
    // values that `fail` would take back.
    if (changed(before.nominal[0], reg[0].nominal) || changed(before.nominal[1], reg[1].nominal))
        spUnit.cbRegPosNom();
    if (changed(before.nominal[2], reg[2].nominal) || changed(before.nominal[3], reg[3].nominal))
        spUnit.cbRegDefNom();
    // Reached for instance when only the nominal of a function that is still busy was shifted
    // while measuring: nothing has to move now, and the request succeeds.
    if (!move) {
        acc.clear();
        client.respond(0);
        return;
    }
    pendingReq = client;
    // Cleared before the event, so that an earlier failure does not count against this request.
    // The client is answered later through `pendingReq`.
    adjustFailed = false;
    fsm_event(substateChanged ? evMeasreq : evAdjust);
}

void ciunit::spUnit_setRegPosNom(const cltpctxt& client, const vorn::Dpair& nominal) {
    diagn(".spUnit_setRegPosNom(): side %f, length %f\n", nominal.first, nominal.second);
    const double side = reg[0].nominal, length = reg[1].nominal;
    // Only a working function takes the new value; for another one it is ignored and the answer is
    // still 0. The pair causes one callback at most, even when both values change.
    if (fct[0].state == fsWorking)
        reg[0].nominal = nominal.first;
    if (fct[1].state == fsWorking)
        reg[1].nominal = nominal.second;
    if (changed(side, reg[0].nominal) || changed(length, reg[1].nominal))
        spUnit.cbRegPosNom();
    client.respond(0);
}

void ciunit::spUnit_setRegDefNom(const cltpctxt& client, const vorn::Dpair& nominal) {
    diagn(".spUnit_setRegDefNom(): width %f, skew %f\n", nominal.first, nominal.second);
    const double width = reg[2].nominal, skew = reg[3].nominal;
    // Same rule for width and skew, each checked by its own function: with only skew working, the
    // width keeps its nominal value.
    if (fct[2].state == fsWorking)
        reg[2].nominal = nominal.first;
    if (fct[3].state == fsWorking)
        reg[3].nominal = nominal.second;
    if (changed(width, reg[2].nominal) || changed(skew, reg[3].nominal))
        spUnit.cbRegDefNom();
    client.respond(0);
}

void ciunit::spUnit_setzero(const cltpctxt& client, const Mstr& functions) {
    diagn(".spUnit_setzero()\n");
    acc.clear();
    acc.modify(functions, +1);
    // Noted before the loop, because afterwards a value just reset looks like one that was zero
    // all along.
    const bool pos = reg[0].nominal != 0 || reg[1].nominal != 0;
    const bool def = reg[2].nominal != 0 || reg[3].nominal != 0;
    // A function that is on keeps its nominal value. If function 0 is named, is off and has a
    // nominal of 12, it goes to 0 and the position callback follows.
    for (int i = 0; i < registerFunctions; ++i)
        if (acc.counter[i] > 0 && !fct[i].isOn())
            reg[i].nominal = 0;
    if (pos)
        spUnit.cbRegPosNom();
    if (def)
        spUnit.cbRegDefNom();
    client.respond(0);
    acc.clear();
}

} // namespace cicontrol

const vorn::ApplClass class_ciunit = vorn::applclass<cicontrol::ciunit>("ciunit");
