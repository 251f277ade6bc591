// The rows with which every machine class begins: wait in the fault state until all its resources are ready, and
// fall back when one is lost. The class names its three states, as its tables call them, and joins its own rows:
//
//     static constexpr auto transitions = join(machine::readinessRows<T>(stIni, stFault, stReady), std::array{...});
#pragma once

#include "platform/vorn/fsm/tables.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "plugins/common/canopen/prelude.hpp"

#include <array>

namespace machine {

using canbus::prelude::join;

template <class T, class State>
constexpr std::array<vorn::rows::Transition<T, State>, 4> readinessRows(State ini, State fault, State ready) {
    using namespace vorn::rows;
    using R = Transition<T, State>;
    return {R{ini, evTrans, ready, when(&vorn::applobjct::rsc_check)}, R{ini, evTrans, fault},
            R{fault, vorn::evRscReady, ready}, R{ready, vorn::evRscFault, fault}};
}

/// Two doubles are the same value when they differ by less than 2^-52 of the larger magnitude.
inline bool sameValue(double a, double b) {
    return std::abs(a - b) <= 2.220446e-16 * std::max(std::abs(a), std::abs(b));
}

} // namespace machine
