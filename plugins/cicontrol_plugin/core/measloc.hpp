// What a print-unit controller keeps of one measuring location (a print mark of its unit), the entries of its
// measurement request plan, and the data of each of its impression motors.
#pragma once

#include "ifaces/cicontrol_ifc/iciunit.hpp"
#include "ifaces/pmmeas_ifc/ipmmeas.hpp"
#include "platform/vorn/values/basic.hpp"

#include <cstdint>
#include <vector>

namespace cicontrol {

/// What a location is used for, is measured for, or delivered: register, impression left, impression right.
enum MeasBits : std::uint8_t { mbRegister = 1, mbImpLeft = 2, mbImpRight = 4, mbImpression = mbImpLeft | mbImpRight };

struct ciumeasloc {
    vorn::Dpnt location{};
    vorn::Str lane;
    vorn::Mstrpair usage;
    vorn::Str measuredName; ///< as the last measurement read named it
    iciunit::RegValues reg{};
    iciimpeval::ImpValues imp{};
    std::uint8_t use = 0;
    std::uint8_t current = 0; ///< what the measurement module measures for this unit now
    std::uint8_t planned = 0; ///< the same in the plan being built
    std::uint8_t received = 0;
    std::uint8_t accepted = 0;

    bool hasUsage(const vorn::Str& type, const vorn::Str& value) const;
    /// Reads the unit's data against its reference unit, for what is measured now. The bits received.
    std::uint8_t measdata_read(const ipmmeas::Measure& data, const vorn::Str& puId, const vorn::Str& refPu);
    /// Accepts what the impression states of the two sides allow.
    void measdata_evaluate(std::int16_t left, std::int16_t right);
    void clearData() { received = accepted = 0; }
};

/// One object of a measurement plan: the (location, print unit) pair, how it is measured and whether the unit
/// prints. Mode 1 for active correction, 2 for monitoring.
struct ciumeasreq {
    vorn::Strpair id;
    std::int16_t mode = 0;
    bool print = false;
};
using ciumeasplan = std::vector<ciumeasreq>;

inline const ciumeasreq* findRequest(const ciumeasplan& plan, const vorn::Strpair& id) {
    for (const ciumeasreq& r : plan)
        if (r.id == id)
            return &r;
    return nullptr;
}

/// An impression motor of the controller: the distance of its next move.
struct ciunitchn {
    double move = 0;
    void clear() { move = 0; }
};

} // namespace cicontrol
