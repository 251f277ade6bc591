// The one readiness prelude of an application object's machine: the machine begins in a state that decides at once,
// waits in a fault state while its resources are missing, and holds every working state in a ready state. A table
// takes the prelude's three states and four rows and lists all of its own after them:
//
//     static constexpr auto states = join(resourceStates<T, State>({.first = stOperational}), rowsOf<S>({...}));
//     static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({...}));
//
// The three states are stIni, stRscFault and stRscReady unless `names` says otherwise.
#pragma once

#include "platform/vorn/fsm/join.hpp"
#include "platform/vorn/fsm/tables.hpp"
#include "platform/vorn/objects/applobjct.hpp"

#include <array>
#include <optional>

namespace vorn::rows {

/// The readiness states: where the machine begins and decides, where it waits for its resources, and the state that
/// holds every working state.
template <class State>
struct Readiness {
    State start = State::stIni;
    State fault = State::stRscFault;
    State ready = State::stRscReady;
};

/// The ready state's part: its first sub-state (none where it does the work itself), its entry and its exit.
template <class T, class State>
struct ReadyState {
    Readiness<State> names = {};
    std::optional<State> first = {};
    Call<T, void> entry = {};
    Call<T, void> exit = {};
};

/// The three readiness states.
template <class T, class State>
constexpr std::array<StateRow<T, State>, 3> resourceStates(const ReadyState<T, State>& ready) {
    const Readiness<State>& names = ready.names;
    return {{{names.start}, {names.fault}, {names.ready, top, ready.first, ready.entry, ready.exit}}};
}

/// The four readiness rows: from the start to the ready state when the resources are there, else to the fault state;
/// back and forth as they come and go.
template <class T, class State>
constexpr std::array<Transition<T, State>, 4> resourceRows(const Readiness<State>& names = {}) {
    using R = Transition<T, State>;
    return {{
        R{names.start, evTrans, names.ready, when(&applobjct::rsc_check)},
        R{names.start, evTrans, names.fault},
        R{names.fault, evRscReady, names.ready},
        R{names.ready, evRscFault, names.fault},
    }};
}

} // namespace vorn::rows
