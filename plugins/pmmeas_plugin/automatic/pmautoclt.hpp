// A client of the automatic measurement: its measurement requests, keyed by (location, print unit), and the values it
// is sent, gathered per location.
#pragma once

#include "plugins/pmmeas_plugin/automatic/pmameasobj.hpp"

#include "platform/vorn/objects/objctreg.hpp"

#include <span>

namespace pmmeas {

/// The values of one client at one location: a register and an impression row for each of its requests there.
struct pmameasval {
    int32_t count = 0; ///< the client's counted requests at this location
    std::vector<RegSample> regValues;
    std::vector<ImpSample> impValues;
};

class pmautoclt {
public:
    /// Sets `Print` of each named request; unknown names are passed over.
    void setprint(std::span<const std::pair<vorn::Strpair, bool>> rows);
    /// Whether every id names one of its requests; also when there is none.
    bool mobjid_isvalid(std::span<const vorn::Strpair> ids) const;
    void clear();
    /// One value object for each location it has requests at, with a row for each of them there.
    void mvalreg_build();

    vorn::objctreg<vorn::Strpair, pmameasreq> requests; ///< keyed by (location, print unit)
    vorn::objctreg<vorn::Str, pmameasval> values;       ///< keyed by location
    bool awaiting = false;                              ///< awaiting the client's confirmation
};

} // namespace pmmeas
