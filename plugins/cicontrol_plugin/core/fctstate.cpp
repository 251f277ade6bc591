/*
 * Steps the functions of a print unit and the impression procedure of a side from state to state.
 * In one cycle of a side, measval_deliver shifts in the new block, evalres_process uses the
 * answered flags and increments to keep the reference and the curve travel, and promote chooses
 * the next state and resets the increments. That order matters, since promote reads the flags and
 * the curve mark left by the steps before it.
 */
#include "plugins/cicontrol_plugin/core/fctstate.hpp"

#include "ifaces/cicontrol_ifc/ciufct.hpp"

#include <cmath>

namespace cicontrol {

namespace F = iciimpeval::Flags;

// A function that is already available keeps its state, so a repeated startup does not switch off
// a working one.
void ciufctdscr::startup(bool available) {
    if (!available)
        state = fsNone;
    else if (state == fsNone)
        state = fsAvailable;
}

void ciufctdscr::shutdown() {
    if (state != fsNone)
        state = fsAvailable;
    if (substate == fssBusy)
        substate = fssIdle;
}

// In fsAvailable only the flag changes; updstate reads it later to choose between fsWorking and
// fsDisabled.
void ciufctdscr::updenable(int a) {
    if (state == fsNone)
        return;
    if (a > 0 && !enable) {
        enable = true;
        if (state == fsDisabled)
            state = fsWorking;
    } else if (a < 0 && enable) {
        enable = false;
        if (isOn())
            state = fsDisabled;
    }
    // A disabled register function that was settled is judged anew when it comes back.
    if (kind == Kind::Register && state != fsNone && !enable && substate == fssDone)
        substate = fssBusy;
}

void ciufctdscr::updstate(int a) {
    const std::int16_t before = state;
    if (a > 0 && state == fsAvailable)
        state = enable ? fsWorking : fsDisabled;
    else if (a < 0 && state != fsNone && state != fsAvailable)
        state = fsAvailable;
    if (state == before)
        return;
    // A register function starts over at each activation, whereas an impression function at
    // fssDone keeps it through switching on and off.
    if (kind == Kind::Register)
        substate = state == fsAvailable ? fssIdle : fssBusy;
    else if (state == fsAvailable && substate == fssBusy)
        substate = fssIdle;
    else if (substate == fssIdle)
        substate = fssBusy;
}

std::int16_t ciufctdscr::updfctstate(int a) {
    const std::int16_t before = substate;
    if (a < 0 && state != fsNone && state != fsInvalid)
        substate = state == fsAvailable ? fssIdle : fssBusy;
    return before;
}

// Names that neither lookup knows are ignored. Calls add up, so +1 and -1 for the same function
// cancel to 0, which changes nothing in updenable or updstate.
void ciufctacc::modify(const vorn::Mstr& functions, int delta) {
    std::array<bool, functionCount> marked{};
    for (const vorn::Str& name : functions) {
        if (const int reg = ciufct_regfct(name); reg >= 0)
            marked[reg] = true;
        else if (ciufct_impfct(name) == 0)
            marked[impressionFunction] = true;
    }
    for (int i = 0; i < functionCount; ++i)
        if (marked[i])
            counter[i] += delta;
}

void ciuimpstate::measval_deliver(const iciimpeval::ImpValues& block) {
    if (state == impIdle)
        return;
    // The old block must move on before it is overwritten, or the evaluation would compare a block
    // with itself and find no change.
    previous = latest;
    latest = block;
}

void ciuimpstate::evalres_process() {
    const bool decided = flags & F::Decided;
    switch (state) {
    case impPrintEstablish:
        if (decided && (flags & F::Established))
            reference = latest;
        break;
    case impAniloxOverpress:
    case impPrintcylOverpress:
        // The reference follows the latest block until stability is found. With blocks A and B
        // undecided and C stable, B remains the reference.
        if (!(decided && (flags & F::Stable)))
            reference = latest;
        break;
    case impAniloxCurve:
    case impPrintcylCurve: {
        // From the curve point on, the travel sums magnitudes, and the deciding increment is
        // replaced by the sum. Increments -2 and -2, then a deciding 5, give a movement of 9.
        double& increment = state == impAniloxCurve ? aniloxInc : printcylInc;
        if (flags & F::CurvePoint)
            curve = true;
        if (curve)
            curveTravel += std::abs(increment);
        if (decided)
            increment = curveTravel;
        break;
    }
    default: break;
    }
}

namespace {

// Expects F::Decided to be set. An overpress state that ran into its limit, neither good nor
// stable, ends in impFail.
std::int16_t decidedState(const ciuimpstate& s) {
    switch (s.state) {
    case impPrintEstablish:
        if (!(s.flags & F::Established))
            return impFail;
        return s.flags & F::Good ? impAniloxCurve : impAniloxOverpress;
    case impAniloxOverpress:
        if (s.flags & F::Good)
            return impAniloxCurve;
        return s.flags & F::Stable ? impPrintcylOverpress : impFail;
    case impPrintcylOverpress: return s.flags & (F::Good | F::Stable) ? impAniloxCurve : impFail;
    case impAniloxCurve: return s.curve ? impPrintcylCurve : impFail;
    case impPrintcylCurve: return s.curve ? impIdle : impFail;
    default: return s.state;
    }
}

} // namespace

void ciuimpstate::promote(adsprot& protocol, const vorn::Str& text1, const vorn::Str& text2) {
    if (state == impIdle)
        return;
    // A failed side stays here until it is cleared; zero increments keep it from asking for
    // further movement, and no line is written.
    if (state == impFail) {
        aniloxInc = printcylInc = 0;
        return;
    }
    const std::int16_t old = state;
    if (!(flags & F::Decided)) {
        ++step;
    } else {
        state = decidedState(*this);
        step = 1;
        // decidedState has already read the curve mark, so it can be reset now; kept, it would
        // make the second curve state look as if its point had been found.
        if (state == impAniloxCurve || (state == impPrintcylCurve && old == impAniloxCurve)) {
            if (state == impPrintcylCurve)
                curve = false;
            curveTravel = 0;
        }
    }
    protocol.writeLine("MEAS %s %s %s %s %f %f %d %d %f %f %f %d %d %f %f %f %d %d %f %f %f", text1, text2,
                       impStateName(old), state == old ? "-" : impStateName(state), aniloxInc, printcylInc,
                       latest.SuccCnt, latest.TotalCnt, latest.StddevFt, latest.CovrgHt1, latest.CovrgHt2,
                       previous.SuccCnt, previous.TotalCnt, previous.StddevFt, previous.CovrgHt1, previous.CovrgHt2,
                       reference.SuccCnt, reference.TotalCnt, reference.StddevFt, reference.CovrgHt1,
                       reference.CovrgHt2);
    // Done after the line is written, so the protocol shows the block really measured. The next
    // delivery then makes the reference the previous block.
    if (((old == impAniloxOverpress || old == impPrintcylOverpress) && state == impAniloxCurve) ||
        (old == impAniloxCurve && state == impPrintcylCurve))
        latest = reference;
    if (state == impIdle)
        clear();
    else
        aniloxInc = printcylInc = 0;
}

} // namespace cicontrol
