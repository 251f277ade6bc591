/*
 * Turns the state of a unit's functions and impression sides into measurement requests, and
 * carries state changes into the rows reported to the outside. buildPlan works out the wanted
 * requests in `planned` and writes into reqmode and reqstt only what differs from `plan`; takePlan
 * then makes the wanted list the current one, so it has to follow a buildPlan. trial and restore
 * bracket a tentative change of functions, impression states and nominal values. The update
 * methods tell whether a row changed, and reportChanges turns three such answers into callbacks.
 */
#include "plugins/cicontrol_plugin/core/ciunit.hpp"

#include "ifaces/cicontrol_ifc/ciufct.hpp"

#include <algorithm>

namespace cicontrol {

namespace {

namespace Mode = ipmmeas::ReqmodeData;
namespace Print = ipmmeas::ReqsttData;

bool idleOrEstablishing(int16_t state) {
    return state == impIdle || state == impPrintEstablish;
}

} // namespace

ciunit::Trial ciunit::trial() const {
    Trial t{fct, imp, {}};
    for (int i = 0; i < registerFunctions; ++i)
        t.nominal[i] = reg[i].nominal;
    return t;
}

// Of the register state only the nominal values come back; valid, actual and correction stay as
// they are at the time of the call.
void ciunit::restore(const Trial& t) {
    fct = t.functions;
    imp = t.imp;
    for (int i = 0; i < registerFunctions; ++i)
        reg[i].nominal = t.nominal[i];
}

/// The impression states follow the impression function's sub-state: a restarted procedure starts anew, one that
/// ended is cleared.
void ciunit::impFollowUp(const ciufctdscr& before) {
    const ciufctdscr& now = fct[impressionFunction];
    // Switching off a function in fsInvalid leaves the impression sub-state alone, so this case is
    // recognised by the two states instead.
    if (now.substate == before.substate) {
        if (before.state == fsInvalid && now.state == fsDisabled)
            restartImpression();
        return;
    }
    if (now.substate == fssBusy)
        startImpression();
    else if (now.substate == fssIdle)
        for (ciuimpstate& s : imp)
            s.clear();
}

/// Only a side that has impression marks runs the procedure; the other stays idle, so that the procedure of a
/// one-sided unit completes with its side.
void ciunit::startImpression() {
    for (const Side side : {Left, Right}) {
        const std::uint8_t bit = side == Left ? mbImpLeft : mbImpRight;
        if (std::ranges::any_of(locations, [bit](const auto& l) { return (l.second.use & bit) != 0; }))
            imp[side].start();
    }
}

// The sides are cleared first because start() acts only in impIdle; otherwise a side halfway
// through would simply carry on.
void ciunit::restartImpression() {
    for (ciuimpstate& s : imp)
        s.clear();
    startImpression();
}

bool ciunit::buildPlan() {
    planned.clear();
    const ciufctdscr& impFct = fct[impressionFunction];
    const bool ownReference = *PuId == *RefPu;
    const bool anyRegOn = std::any_of(fct.begin(), fct.begin() + registerFunctions, [](auto& f) { return f.isOn(); });
    // One function that is on and not yet settled is enough: with three at fssDone and one at
    // fssBusy the register mode below is 1, not 2.
    const bool anyRegBusy = std::any_of(fct.begin(), fct.begin() + registerFunctions,
                                        [](auto& f) { return f.isOn() && f.substate != fssDone; });
    for (auto& [id, loc] : locations) {
        const bool left = (loc.use & mbImpLeft) && impFct.state == fsWorking;
        const bool right = (loc.use & mbImpRight) && impFct.state == fsWorking;
        // Only the sides that the location has marks for can block it. With Left in
        // impAniloxCurve, a location with left impression marks loses its register measurement,
        // while one without impression marks keeps it.
        const bool regPossible = impFct.state != fsInvalid && (!left || idleOrEstablishing(imp[Left].state)) &&
                                 (!right || idleOrEstablishing(imp[Right].state));
        const bool regRequested = anyRegOn && regPossible && !ownReference;
        int16_t regMode = 0;
        // The second mark is not measured while the impression procedure runs.
        if ((loc.use & mbRegister) &&
            (loc.hasUsage(*UsageReg, "first") || (loc.hasUsage(*UsageReg, "second") && impFct.substate != fssBusy)) &&
            regRequested)
            regMode = anyRegBusy ? 1 : 2;
        int16_t impMode = 0;
        bool print = true;
        if (left || right) {
            // A side without marks here counts as idle, so it cannot force mode 1.
            const bool allIdle = (!left || imp[Left].state == impIdle) && (!right || imp[Right].state == impIdle);
            impMode = allIdle ? 2 : 1;
            const auto searching = [](int16_t s) { return s == impAniloxCurve || s == impPrintcylCurve; };
            if ((left && searching(imp[Left].state)) || (right && searching(imp[Right].state)))
                print = false;
        }
        // Mode 1 outranks 2, and 2 outranks 0: regMode 2 with impMode 1 gives 1. The reference
        // unit's request below takes this combined mode too.
        const int16_t mode = regMode == 1 || impMode == 1 ? 1 : regMode == 2 || impMode == 2 ? 2 : 0;
        if (mode != 0)
            planned.push_back({{id, *PuId}, mode, print});
        if (regMode != 0 && !ownReference)
            planned.push_back({{id, *RefPu}, mode, true});
        loc.planned = (regMode != 0 ? mbRegister : 0) | (left ? mbImpLeft : 0) | (right ? mbImpRight : 0);
    }
    reqmode = Mrcrd(ipmmeas::rdfReqmodeData());
    reqstt = Mrcrd(ipmmeas::rdfReqsttData());
    // Only differences are written. If plan holds A with mode 1 and B with mode 2, and planned
    // holds A and C with mode 1, this loop writes C with 1, the next one writes B with 0, and A
    // gets no row.
    for (const ciumeasreq& r : planned) {
        const ciumeasreq* now = findRequest(plan, r.id);
        if (!now || now->mode != r.mode)
            reqmode.append().set(Mode::MobjId, r.id).set(Mode::Mode, r.mode);
    }
    for (const ciumeasreq& r : plan)
        if (!findRequest(planned, r.id))
            reqmode.append().set(Mode::MobjId, r.id).set(Mode::Mode, int16_t(0));
    // Requests on the reference unit are skipped, as their print flag is fixed at true. A dropped
    // request gets no row here; its mode 0 in reqmode is all that tells of it.
    for (const ciumeasreq& r : planned) {
        if (r.id.second != *PuId)
            continue;
        const ciumeasreq* now = findRequest(plan, r.id);
        if (!now || now->print != r.print)
            reqstt.append().set(Print::MobjId, r.id).set(Print::Print, r.print);
    }
    return true;
}

// A second call without a new buildPlan would leave plan empty while the locations keep their
// bits.
void ciunit::takePlan() {
    std::swap(plan, planned);
    planned.clear();
    for (auto& [id, loc] : locations)
        loc.current = loc.planned;
}

// startup(false) changes only the state, so enable and sub-state can hold old values; an
// unavailable function therefore reports 0 for both.
int16_t ciunit::reported(int function, int16_t value) const {
    return fct[function].state == fsNone ? int16_t(0) : value;
}

namespace {

/// Writes each function's value into its row where it differs; true when any did.
template <class T>
bool updateRows(vorn::Mrcrd& rows, vorn::Field<vorn::Str> id, vorn::Field<T> field, auto value) {
    bool any = false;
    for (auto row : rows) {
        const vorn::Str name = row[id];
        const int function = name == ciuImp ? impressionFunction : ciufct_regfct(name);
        if (function < 0)
            continue;
        const T now = static_cast<T>(value(function));
        // The comparison is made in the field's own type, after the cast, so an unchanged row is
        // not written and causes no callback.
        if (row[field] != now) {
            row.set(field, now);
            any = true;
        }
    }
    return any;
}

} // namespace

bool ciunit::updateEnable() {
    return updateRows(enableData, iciunit::EnableData::FctId, iciunit::EnableData::Enable,
                      [this](int i) { return reported(i, fct[i].enable) != 0; });
}

bool ciunit::updateState() {
    return updateRows(stateData, iciunit::StateData::FctId, iciunit::StateData::State,
                      [this](int i) { return fct[i].state; });
}

bool ciunit::updateFctState() {
    return updateRows(fctstateData, iciunit::FctStateData::FctId, iciunit::FctStateData::State,
                      [this](int i) { return reported(i, fct[i].substate); });
}

void ciunit::reportChanges(bool enable, bool state, bool fctstate) {
    if (enable)
        spUnit.cbEnable();
    if (fctstate)
        spUnit.cbFctState();
    if (state)
        spUnit.cbState();
}

} // namespace cicontrol
