// The rows with which an application object's machine waits for its resources: stIni decides at once, stRscFault
// waits for them, and stRscReady holds every working state. A table joins these with its own rows, so that it lists
// only what its class does once its resources are there.
#pragma once

#include "platform/vorn/fsm/tables.hpp"
#include "platform/vorn/objects/applobjct.hpp"

#include <array>
#include <tuple>

namespace vorn::rows {

/// The rows of several tables as one, in their order.
template <class Row, std::size_t... n>
constexpr std::array<Row, (n + ...)> join(const std::array<Row, n>&... parts) {
    return std::apply([](const auto&... rows) { return std::array<Row, (n + ...)>{rows...}; },
                      std::tuple_cat(parts...));
}

/// stIni, stRscFault and stRscReady, whose first sub-state is `first`.
template <class T, class State>
constexpr std::array<StateRow<T, State>, 3> resourceStates(State first, Call<T, void> entry = {},
                                                           Call<T, void> exit = {}) {
    return {{{State::stIni}, {State::stRscFault}, {State::stRscReady, top, initial(first), entry, exit}}};
}

/// What stRscFault does with a change of the resources: wait for them to be ready, or look again at once.
enum class OnChangeInFault { wait, recheck };

/// From stIni to stRscReady when the resources are there, else to stRscFault; back and forth as they come and go.
template <class T, class State, OnChangeInFault change = OnChangeInFault::wait>
constexpr auto resourceRows() {
    using R = Transition<T, State>;
    const R first = {State::stIni, evTrans, State::stRscReady, when(&applobjct::rsc_check)};
    const R fault = {State::stIni, evTrans, State::stRscFault};
    const R ready = {State::stRscFault, evRscReady, State::stRscReady};
    const R lost = {State::stRscReady, evRscFault, State::stRscFault};
    if constexpr (change == OnChangeInFault::wait)
        return std::array{first, fault, ready, lost};
    else
        return std::array{first, fault, ready,
                          R{State::stRscFault, evRscChange, State::stRscReady, when(&applobjct::rsc_check)}, lost};
}

} // namespace vorn::rows
