// The rows with which an application object's machine waits for its resources: stIni decides at once, stRscFault
// waits for them, and stRscReady holds every working state. A table joins these with its own rows, so that it lists
// only what its class does once its resources are there.
#pragma once

#include "platform/vorn/fsm/join.hpp"
#include "platform/vorn/fsm/tables.hpp"
#include "platform/vorn/objects/applobjct.hpp"

#include <array>
#include <optional>
#include <tuple>

namespace vorn::rows {

/// stIni, the state `fault` that waits for the resources and the state `ready` that holds every working state, whose
/// first sub-state is `first` (`leaf` where it has none).
template <class T, class State>
constexpr std::array<StateRow<T, State>, 3> readinessStates(State fault, State ready, std::optional<State> first,
                                                            Call<T, void> entry = {}, Call<T, void> exit = {}) {
    return {{{State::stIni}, {fault}, {ready, top, first, entry, exit}}};
}

/// What stRscFault does with a change of the resources: wait for them to be ready, or look again at once.
enum class OnChangeInFault { wait, recheck };

/// From stIni to `ready` when the resources are there, else to `fault`; back and forth as they come and go.
template <class T, class State, OnChangeInFault change = OnChangeInFault::wait>
constexpr auto readinessRows(State fault, State ready) {
    using R = Transition<T, State>;
    const auto rows = std::array{
        R{State::stIni, evTrans, ready, when(&applobjct::rsc_check)},
        R{State::stIni, evTrans, fault},
        R{fault, evRscReady, ready},
        R{ready, evRscFault, fault},
    };
    if constexpr (change == OnChangeInFault::wait)
        return rows;
    else
        return std::array{rows[0], rows[1], rows[2], R{fault, evRscChange, ready, when(&applobjct::rsc_check)},
                          rows[3]};
}

/// The readiness states under their usual names stRscFault and stRscReady.
template <class T, class State>
constexpr auto resourceStates(std::optional<State> first, Call<T, void> entry = {}, Call<T, void> exit = {}) {
    return readinessStates<T, State>(State::stRscFault, State::stRscReady, first, entry, exit);
}

/// The readiness rows between stRscFault and stRscReady.
template <class T, class State, OnChangeInFault change = OnChangeInFault::wait>
constexpr auto resourceRows() {
    return readinessRows<T, State, change>(State::stRscFault, State::stRscReady);
}

/// The rows of an object without working states of its own, whose stRscReady does the work on entry and exit: a
/// change of the resources enters stRscReady anew.
template <class T, class State>
constexpr auto readyOnlyRows() {
    return join(resourceRows<T, State>(),
                std::array{Transition<T, State>{State::stRscReady, evRscChange, State::stRscReady}});
}

/// The states of an object whose one working state is stOperational, a leaf of stRscReady entered and left by `entry`
/// and `exit`.
template <class T, class State>
constexpr auto operationalStates(Call<T, void> entry, Call<T, void> exit) {
    return join(resourceStates<T, State>(State::stOperational),
                std::array{StateRow<T, State>{State::stOperational, State::stRscReady, leaf, entry, exit}});
}

/// Its rows: a change of the resources enters stOperational anew.
template <class T, class State>
constexpr auto operationalRows() {
    return join(resourceRows<T, State>(),
                std::array{Transition<T, State>{State::stOperational, evRscChange, State::stOperational}});
}

} // namespace vorn::rows
