/*
 * Ranks the web sides by their state for a sensor's search, with both sides together as the last
 * resort.
 */
#include "plugins/pmmeas_plugin/automatic/scheduling.hpp"

namespace pmmeas {

std::vector<SidesAllowed> sensor_side_passes(const WebState& left, const WebState& right) {
    const SidesAllowed both{true, true};
    if (left.state == right.state && (left.state != WebState::Waiting || left.count == right.count))
        return {both};
    // Left waiting 3 clocks and right waiting 5 gives left, right, both.
    const bool leftFirst =
        left.state == WebState::Ready || right.state == WebState::Disturbed ||
        (right.state != WebState::Ready && left.state != WebState::Disturbed && left.count < right.count);
    const SidesAllowed leftOnly{true, false}, rightOnly{false, true};
    if (leftFirst)
        return {leftOnly, rightOnly, both};
    return {rightOnly, leftOnly, both};
}

} // namespace pmmeas
