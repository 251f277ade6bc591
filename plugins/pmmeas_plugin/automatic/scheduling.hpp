// The order in which a sensor tries the web sides when it chooses its next array to measure.
#pragma once

#include "plugins/pmmeas_plugin/automatic/pmapunit.hpp"

#include <vector>

namespace pmmeas {

/// The web sides an array may depend on in one pass over a sensor's arrays.
struct SidesAllowed {
    bool left = false;
    bool right = false;
    bool operator==(const SidesAllowed&) const = default;
};

/// Both sides at once when the sensor's two sides are alike; else first the side that is ready, or the one waiting
/// the fewer clocks, then the other, then both.
std::vector<SidesAllowed> sensor_side_passes(const WebState& left, const WebState& right);

} // namespace pmmeas
