// What the web view keeps of each print unit: copies of its functions' records and measuring locations, and the two
// flags that decide how the unit is shown in the web state display.
#pragma once

#include "ifaces/cicontrol_ifc/iciunit.hpp"
#include "platform/vorn/values/record.hpp"

#include <cstdint>

namespace cicontrol {

/// A function is relevant when the unit has measuring locations of its kind: register locations for the four
/// register functions, impression locations for the impression. The operations that can change the flags return
/// whether one of them did.
struct ciwebpuchn {
    vorn::Mstr regmlocs; ///< the unit's register measuring locations
    vorn::Mstr impmlocs; ///< and its impression ones
    vorn::Mrcrd staterec{iciunit::rdfStateData()};
    vorn::Mrcrd fctstaterec{iciunit::rdfFctStateData()};
    vorn::Mrcrd enablerec{iciunit::rdfEnableData()};
    std::int16_t webstate = 0; ///< last web state reported to the unit
    bool anyenabled = false;   ///< a relevant function is available and enabled
    bool unsettled = false;    ///< a relevant, enabled function has no valid measurement or is correcting
    bool prepared = false;     ///< the view's own: the unit is in the view

    bool onopen(const vorn::Mrcrd& states, const vorn::Mrcrd& fctstates, const vorn::Mrcrd& enables,
                const vorn::Mstr& regLocations, const vorn::Mstr& impLocations);
    bool onState(const vorn::Mrcrd& states);
    bool onFctState(const vorn::Mrcrd& fctstates);
    bool onEnable(const vorn::Mrcrd& enables);
    /// A sub-state is taken from the row at the same place as the state's row.
    bool update();
    /// Keeps the web state and the view's flag.
    void clear();
    /// A changed web state matters only for a unit with an enabled function.
    bool onWebstate(std::int16_t state);
    void webstate_reset() { webstate = 0; }
};

} // namespace cicontrol
