/*
 * Boils a print unit's function records down to two display flags. Each report replaces its own
 * record and then recomputes both flags from the three records and the stored locations, so onopen
 * has to supply the rest first. The result tells whether a flag flipped, not whether a record
 * changed.
 */
#include "plugins/cicontrol_plugin/core/webpuchn.hpp"

#include "ifaces/cicontrol_ifc/ciufct.hpp"

#include <utility>

namespace cicontrol {

bool ciwebpuchn::onopen(const vorn::Mrcrd& states, const vorn::Mrcrd& fctstates, const vorn::Mrcrd& enables,
                        const vorn::Mstr& regLocations, const vorn::Mstr& impLocations) {
    regmlocs = regLocations;
    impmlocs = impLocations;
    staterec = states;
    fctstaterec = fctstates;
    enablerec = enables;
    return update();
}

bool ciwebpuchn::onState(const vorn::Mrcrd& states) {
    staterec = states;
    return update();
}

bool ciwebpuchn::onFctState(const vorn::Mrcrd& fctstates) {
    fctstaterec = fctstates;
    return update();
}

bool ciwebpuchn::onEnable(const vorn::Mrcrd& enables) {
    enablerec = enables;
    return update();
}

bool ciwebpuchn::update() {
    namespace St = iciunit::StateData;
    namespace Fs = iciunit::FctStateData;
    namespace En = iciunit::EnableData;
    int enabled = 0, unsettledCount = 0;
    for (std::size_t i = 0; i < staterec.size(); ++i) {
        const auto row = std::as_const(staterec)[i];
        const vorn::Str fctId = row[St::FctId];
        const std::int16_t state = row[St::State];
        const std::int16_t substate = std::as_const(fctstaterec)[i][Fs::State];
        const bool relevant =
            (ciufct_regfct(fctId) >= 0 && !regmlocs.empty()) || (ciufct_impfct(fctId) == 0 && !impmlocs.empty());
        if (!relevant)
            continue;
        const bool enable = std::as_const(enablerec)[enablerec.find(En::FctId, fctId)][En::Enable];
        if (state == 0 || !enable)
            continue;
        ++enabled;
        // Unsettled means state 4, or state 3 with a sub-state other than 2. A function in state 3
        // with sub-state 2 therefore counts as enabled and settled, and so does one in state 1.
        if (state == 4 || (state == 3 && substate != 2))
            ++unsettledCount;
    }
    // Compared before the flags are overwritten. Going from one enabled function to three changes
    // nothing, as only zero or more than zero matters.
    const bool changed = anyenabled != (enabled > 0) || unsettled != (unsettledCount > 0);
    anyenabled = enabled > 0;
    unsettled = unsettledCount > 0;
    return changed;
}

void ciwebpuchn::clear() {
    regmlocs.clear();
    impmlocs.clear();
    staterec.clear();
    fctstaterec.clear();
    enablerec.clear();
    anyenabled = unsettled = false;
}

// The new state is stored even when the unit has no enabled function, so the same state reported
// again later gives false.
bool ciwebpuchn::onWebstate(std::int16_t state) {
    if (state == webstate)
        return false;
    webstate = state;
    return anyenabled;
}

} // namespace cicontrol
