/*
 * Turns one measurement of a print mark into results that its unit can use, in two steps. The read
 * step starts from what is measured now, compares the unit's row with that of the reference unit
 * for the register, and drops the kinds for which a row or a count is missing. The evaluate step
 * starts from the bits received and withdraws what the impression states forbid, so it must follow
 * the read.
 */
#include "plugins/cicontrol_plugin/core/measloc.hpp"

#include "plugins/cicontrol_plugin/core/impdecide.hpp"

#include <algorithm>

namespace cicontrol {

bool ciumeasloc::hasUsage(const vorn::Str& type, const vorn::Str& value) const {
    return std::ranges::find(usage, vorn::Strpair{type, value}) != usage.end();
}

std::uint8_t ciumeasloc::measdata_read(const ipmmeas::Measure& data, const vorn::Str& puId, const vorn::Str& refPu) {
    namespace Reg = ipmmeas::RegValue;
    namespace Imp = ipmmeas::ImpValue;
    measuredName.clear();
    reg = {};
    imp = {};
    std::uint8_t bits = current;
    if (bits & mbRegister) {
        const auto own = data.Register[data.Register.find(Reg::PuId, puId)];
        const auto ref = data.Register[data.Register.find(Reg::PuId, refPu)];
        if (own && ref && own[Reg::TotalCnt] > 0 && ref[Reg::TotalCnt] > 0) {
            // The weaker of the two rows sets both counts: 10 measured with 8 successes against 8
            // with 7 gives 8 and 7. Without a success the deviation keeps the zero set above.
            reg.TotalCnt = std::min(own[Reg::TotalCnt], ref[Reg::TotalCnt]);
            reg.SuccCnt = std::min(own[Reg::SuccCnt], ref[Reg::SuccCnt]);
            if (reg.SuccCnt >= 1) {
                const vorn::Dpnt a = own[Reg::Position];
                const vorn::Dpnt b = ref[Reg::Position];
                reg.Deviation = {a.x - b.x, a.y - b.y};
            }
        } else {
            bits &= ~mbRegister;
        }
    }
    // Both sides share one row, so left and right are dropped together.
    if (bits & mbImpression) {
        const auto row = data.Impression[data.Impression.find(Imp::PuId, puId)];
        if (row && row[Imp::TotalCnt] > 0)
            imp = {row[Imp::TotalCnt], row[Imp::SuccCnt], row[Imp::StddevFt], row[Imp::CovrgHt1], row[Imp::CovrgHt2]};
        else
            bits &= ~mbImpression;
    }
    if (bits)
        measuredName = data.Unit;
    received = bits;
    accepted = 0;
    return received;
}

void ciumeasloc::measdata_evaluate(std::int16_t left, std::int16_t right) {
    accepted = received;
    // A register result counts only while no procedure is past establishing the print, nor before it is printed.
    const auto allows = [this](std::uint8_t side, std::int16_t state) {
        return !(received & side) || state == impIdle || (state == impPrintEstablish && imp.SuccCnt >= 1);
    };
    // This must come before the loop below, which clears side bits of `received` that `allows`
    // still tests: a received side in state 6 blocks the register here, but would no longer do so
    // afterwards.
    if (!(reg.SuccCnt >= 1 && allows(mbImpLeft, left) && allows(mbImpRight, right)))
        accepted &= ~mbRegister;
    for (const auto& [side, state] : {std::pair{mbImpLeft, left}, std::pair{mbImpRight, right}}) {
        if (state == impIdle || state == impFail) {
            received &= ~side;
            accepted &= ~side;
        }
    }
}

} // namespace cicontrol
