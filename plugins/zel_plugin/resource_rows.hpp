// The rows with which the plug-in's state machines begin: stIni checks the resources once, stRscFault waits for them,
// and stRscReady holds the working states; most classes enter it anew when the resources change. A class joins its own
// rows behind them.
#pragma once

#include "platform/vorn/fsm/join.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/state_traces.hpp"

#include <array>
#include <cstddef>

namespace zelrows {

using namespace vorn::rows;

using vorn::tablerows::join;

/// stIni, then stRscFault and stRscReady, whose first sub-state is `first`, both traced on entry; `leave` on leaving
/// stRscReady.
template <class T, class State>
constexpr std::array<StateRow<T, State>, 3> tracedResourceStates(State first, Call<T, void> leave = {}) {
    return {{{State::stIni},
             {State::stRscFault, top, leaf, traceEntry},
             {State::stRscReady, top, initial(first), traceEntry, leave}}};
}

/// Ready once the resources are checked, and back to stRscFault on a fault.
template <class T, class State>
constexpr auto readinessRows() {
    using R = Transition<T, State>;
    return std::array{
        R{State::stIni, evTrans, State::stRscReady, when(&vorn::applobjct::rsc_check)},
        R{State::stIni, evTrans, State::stRscFault},
        R{State::stRscFault, vorn::evRscReady, State::stRscReady},
        R{State::stRscReady, vorn::evRscFault, State::stRscFault},
    };
}

/// As `readinessRows`, and stRscReady anew on a change.
template <class T, class State>
constexpr auto resourceRows() {
    using R = Transition<T, State>;
    return join(readinessRows<T, State>(), std::array{R{State::stRscReady, vorn::evRscChange, State::stRscReady}});
}

} // namespace zelrows
