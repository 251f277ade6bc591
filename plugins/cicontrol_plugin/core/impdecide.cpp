/*
 * Decides one evaluation of the impression procedure: from the form, the limits and the current
 * step it derives flags and the two motor increments. The functions keep no memory between calls,
 * so the caller supplies the count, the curve mark and the earlier blocks in the Step. impDecide
 * selects the rule by the step's state, and the flags it returns determine which state the caller
 * enters next.
 */
#include "plugins/cicontrol_plugin/core/impdecide.hpp"

#include <cmath>

namespace cicontrol {

namespace {

namespace F = iciimpeval::Flags;

using Result = iciimpeval::Result;

Result result(int flags, double anilox, double printcyl) {
    return {static_cast<std::int16_t>(flags), anilox, printcyl};
}

bool good(const ImpLimits& l, const iciimpeval::ImpValues& v) {
    return v.SuccCnt == v.TotalCnt && v.StddevFt < l.StddevMax && v.CovrgHt1 > l.CovrgNomHt1 &&
           v.CovrgHt2 > l.CovrgNomHt2;
}

Result establish(const ImpForm& f, const ImpLimits& l, const iciimpeval::Step& s) {
    const auto& v = s.Latest;
    // With SuccTotalMin 0.5 and TotalCnt 10, five successes are needed. The first test rules out 0
    // of 0, which would pass the second.
    const bool established = v.SuccCnt >= 1 && v.SuccCnt >= v.TotalCnt * l.SuccTotalMin;
    // Undecided evaluations move both increments forward. Counting from 0 with EstablishMax 3, the
    // fourth failure decides without F::Established, which leads to impFail.
    if (!established)
        return s.Count < l.EstablishMax ? result(0, f.AniloxFwd + l.AniloxOffs, f.PrintcylFwd + l.PrintcylOffs)
                                        : result(F::Decided, 0, 0);
    if (good(l, v))
        return result(F::Decided | F::Established | F::Good, -f.AniloxRev, 0);
    return result(F::Decided | F::Established, f.AniloxFwd, 0);
}

/// The coverage changes are signed: a falling coverage is always stable.
Result overpress(const ImpForm& f, const ImpLimits& l, const iciimpeval::Step& s) {
    const auto& v = s.Latest;
    const auto& p = s.Previous;
    const bool isGood = good(l, v);
    // The deviation limit is relative to the previous block: from 2.0 with StddevThrshld1 0.1 the
    // change must stay below 0.2. A previous deviation of 0 can never count as stable.
    const bool stable = v.SuccCnt != 0 && p.SuccCnt != 0 &&
                        std::abs(v.StddevFt - p.StddevFt) < p.StddevFt * l.StddevThrshld1 &&
                        v.CovrgHt1 - p.CovrgHt1 < l.CovrgThrshld1 && v.CovrgHt2 - p.CovrgHt2 < l.CovrgThrshld1;
    const bool decided = stable || isGood || s.Count >= l.OverpressMax;
    const int flags = (decided ? F::Decided : 0) | (isGood ? F::Good : 0) | (stable ? F::Stable : 0);
    const bool anilox = s.State == impAniloxOverpress;
    if (!decided)
        return anilox ? result(flags, f.AniloxFwd, 0) : result(flags, 0, f.PrintcylFwd);
    // Stable means the last forward step brought no gain, so it is taken back along with the
    // normal reverse. AniloxFwd 4 and AniloxRev 1 give -5 in the anilox state.
    if (isGood && stable)
        return anilox ? result(flags, -f.AniloxRev - f.AniloxFwd, 0) : result(flags, -f.AniloxRev, -f.PrintcylFwd);
    if (isGood)
        return result(flags, -f.AniloxRev, 0);
    // From the anilox state this undoes the last step and already makes the first one of
    // impPrintcylOverpress, which follows.
    if (stable)
        return anilox ? result(flags, -f.AniloxFwd, f.PrintcylFwd) : result(flags, -f.AniloxRev, -f.PrintcylFwd);
    return result(flags, 0, 0);
}

Result curve(const ImpForm& f, const ImpLimits& l, const iciimpeval::Step& s) {
    const auto& v = s.Latest;
    const double d0 = s.Reference.StddevFt;
    const bool worse = v.SuccCnt < v.TotalCnt || v.StddevFt > d0 * l.StddevThrshld2 || v.CovrgHt1 < l.CovrgNomHt1 ||
                       v.CovrgHt2 < l.CovrgNomHt2 || l.Simul;
    // Coverage exactly at its nominal value ends the search but does not count as worse.
    const bool ended = s.Count >= l.CurveMax || l.Simul || v.StddevFt > d0 * l.StddevThrshld3 ||
                       v.CovrgHt1 <= l.CovrgNomHt1 || v.CovrgHt2 <= l.CovrgNomHt2;
    const bool late = s.Count >= l.CurveMin;
    const bool anilox = s.State == impAniloxCurve;
    // The return past the curve point, and one step further back.
    const auto back = [&](int flags) {
        // evalres_process replaces the state's own increment with the travel, but -PrintcylRev
        // stays and is the first step of the printcyl curve.
        return anilox ? result(flags, f.AniloxRev + f.PRW, -f.PrintcylRev) : result(flags, 0, f.PrintcylRev + f.PDZ);
    };
    const auto onward = [&](int flags) {
        return anilox ? result(flags, -f.AniloxRev, 0) : result(flags, 0, -f.PrintcylRev);
    };
    if (!s.CurveSeen) {
        // A block without any success ends the search at once, while a merely worse one does so
        // only from CurveMin on.
        if (v.SuccCnt == 0 || (worse && late))
            return back(F::Decided | F::CurvePoint);
        if (worse)
            return onward(F::CurvePoint);
        // Ending without a curve point leaves the curve mark unset, which decidedState turns into
        // impFail.
        if (late && ended)
            return result(F::Decided, 0, 0);
        return onward(0);
    }
    // After an early curve point the steps go on until CurveMin: with CurveMin 4 and the point at
    // count 2, count 3 still moves onward and count 4 goes back.
    if (v.SuccCnt == 0 || late)
        return back(F::Decided);
    return onward(0);
}

} // namespace

// The names are indexed by state value, so their order must match the values; a state out of range
// gives an empty text.
const char* impStateName(std::int16_t state) {
    static const char* const names[] = {"impIdle",
                                        "impPrintEstablish",
                                        "impAniloxOverpress",
                                        "impPrintcylOverpress",
                                        "impAniloxCurve",
                                        "impPrintcylCurve",
                                        "impFail"};
    return state >= 0 && state <= impFail ? names[state] : "";
}

iciimpeval::Result impDecide(const ImpForm& form, const ImpLimits& limits, const iciimpeval::Step& step) {
    switch (step.State) {
    case impPrintEstablish: return establish(form, limits, step);
    case impAniloxOverpress:
    case impPrintcylOverpress: return overpress(form, limits, step);
    case impAniloxCurve:
    case impPrintcylCurve: return curve(form, limits, step);
    default: return {};
    }
}

} // namespace cicontrol
