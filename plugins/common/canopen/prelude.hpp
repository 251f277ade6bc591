// The resource preludes with which every class of this plug-in begins its state machine. They wait until all
// required client ports are connected, then open the class's resources, and fall back when a port is lost.
//
// Form A (stStart, stRscCntFail, stRscCntOk, stInitRsc, stFailure, stReady) opens in one action, or in steps of one
// request each; form B (stIni, stRscFault, stRscReady) leaves everything after readiness to the class. A class joins
// the prelude's rows in front of its own:
//
//     static constexpr auto states = join(prelude::formAStates<T, States<State>>(&T::open_rsc, &T::close_rsc,
//                                         stOperational), std::array{StateRow<T, States<State>>{stOperational, ...}});
//     static constexpr auto transitions = join(prelude::formARows<T, States<State>>(&T::open_check), std::array{...});
//
// The states that the forms and most nodes share are those of `Common`; a class's own enumeration holds the rest.
#pragma once

#include "platform/vorn/fsm/join.hpp"
#include "platform/vorn/fsm/tables.hpp"
#include "platform/vorn/objects/applobjct.hpp"

#include <array>

namespace canbus::prelude {

using namespace vorn::rows;
using vorn::evRscChange;
using vorn::evRscFault;
using vorn::evRscReady;

using vorn::tablerows::join;

/// The states of both forms, and those in which most nodes prepare their messages and run.
enum Common {
    stStart,
    stRscCntFail,
    stRscCntOk,
    stInitRsc,
    stFailure,
    stReady,
    stIni,
    stRscFault,
    stRscReady,
    stPdoAttach,
    stMsgEnable,
    stRcvEnable,
    stInitOk,
    stOperational,
    stEmcError,
    stCanFail
};

/// The state type of a class whose own enumeration `Own` holds its states beyond `Common`; `States<Own>::stReady`
/// names the common state.
template <class Own>
struct States : vorn::rows::StateOf<Common, Own> {
    using vorn::rows::StateOf<Common, Own>::StateOf;
    using enum Common;
};

/// One step of a stepped initialisation: its state sends one request on entry and moves on when it is answered.
template <class T, class State>
struct Step {
    State state;
    Call<T, void> request;
};

/// The steps of a node that receives PDOs: `attach` subscribes to them in stPdoAttach, `enable` starts their
/// reception in stRcvEnable.
template <class T, class State>
constexpr std::array<Step<T, State>, 2> pdoSteps(Call<T, void> attach, Call<T, void> enable) {
    return {{{State::stPdoAttach, attach}, {State::stRcvEnable, enable}}};
}

/// Form A's states. `open` is the entry of stInitRsc in the simple form; a stepped class gives `firstStep`. A class
/// whose machine begins in another state than stStart names it as `first`.
template <class T, class State>
constexpr std::array<StateRow<T, State>, 6> formAStates(Call<T, void> open, Call<T, void> close, State working,
                                                        std::optional<State> firstStep = {},
                                                        State first = State::stStart) {
    return {{
        {first},
        {State::stRscCntFail},
        {State::stRscCntOk, top, initial(State::stInitRsc)},
        {State::stInitRsc, State::stRscCntOk, firstStep, open},
        {State::stFailure, State::stRscCntOk},
        {State::stReady, State::stRscCntOk, initial(working), none, close},
    }};
}

/// Form A for a node that attaches its PDOs (stPdoAttach) and then enables their reception (stRcvEnable) first in
/// its initialisation; `close` on leaving stReady.
template <class T, class State>
constexpr auto pdoStates(Call<T, void> close, State working, Call<T, void> attach, Call<T, void> enable) {
    using S = StateRow<T, State>;
    return join(formAStates<T, State>(none, close, working, State::stPdoAttach),
                std::array{S{State::stPdoAttach, State::stInitRsc, leaf, attach},
                           S{State::stRcvEnable, State::stInitRsc, leaf, enable}});
}

/// Form A's rows that wait for the resources; a class with an initialisation of its own adds the rest. `first` is
/// the state in which the machine begins.
template <class T, class State>
constexpr auto formAReadinessRows(State first) {
    using R = Transition<T, State>;
    return std::array{
        R{first, evTrans, State::stRscCntOk, when(&vorn::applobjct::rsc_check)},
        R{first, evTrans, State::stRscCntFail},
        R{State::stRscCntFail, evRscReady, State::stRscCntOk},
        R{State::stRscCntOk, evRscFault, State::stRscCntFail},
    };
}

template <class T, class State>
constexpr auto formAReadinessRows() {
    return formAReadinessRows<T, State>(State::stStart);
}

/// Form A's rows in the simple form: the open check decides at once between stReady and stFailure.
template <class T, class State>
constexpr auto formARows(Call<T, bool> check) {
    using R = Transition<T, State>;
    return join(formAReadinessRows<T, State>(), std::array{
                                                    R{State::stInitRsc, evTrans, State::stReady, when(check)},
                                                    R{State::stInitRsc, evTrans, State::stFailure},
                                                    R{State::stFailure, evRscChange, State::stInitRsc},
                                                    R{State::stReady, evRscChange, State::stInitRsc},
                                                });
}

/// The step states of a stepped initialisation and the state that checks them, children of stInitRsc.
template <class T, class State, std::size_t N>
constexpr std::array<StateRow<T, State>, N + 1> stepStates(const std::array<Step<T, State>, N>& steps, State check) {
    // Named out here: GCC 12 fails on a state that a using-enum declaration brings, named inside the lambda.
    const State parent = State::stInitRsc;
    return [&]<std::size_t... i>(std::index_sequence<i...>) {
        return std::array<StateRow<T, State>, N + 1>{
            StateRow<T, State>{steps[i].state, parent, leaf, steps[i].request}..., StateRow<T, State>{check, parent}};
    }
    (std::make_index_sequence<N>());
}

/// Form A's rows in the stepped form: each answer leads to the next step, the last one's to `checkState` with the
/// action `succeeded`, which leaves for stReady when the open check passes and else for stFailure. A refusal ends
/// in stFailure, in stReady too.
template <class T, class State, std::size_t N, class Event>
constexpr auto steppedRows(const std::array<Step<T, State>, N>& steps, State checkState, Event rspOk, Event rspFail,
                           Call<T, void> succeeded, Call<T, bool> check) {
    using R = Transition<T, State>;
    const auto next = [&]<std::size_t... i>(std::index_sequence<i...>) {
        return std::array<R, N - 1>{R{steps[i].state, rspOk, steps[i + 1].state}...};
    }
    (std::make_index_sequence<N - 1>());
    return join(join(formARows<T, State>(check), std::array{R{State::stInitRsc, rspFail, State::stFailure},
                                                            R{State::stReady, rspFail, State::stFailure}}),
                join(next, std::array{R{steps[N - 1].state, rspOk, checkState, then(succeeded)},
                                      R{checkState, evTrans, State::stReady, when(check), leaving(State::stInitRsc)},
                                      R{checkState, evTrans, State::stFailure}}));
}

/// Form B's states; the class's states follow as children of stRscReady.
template <class T, class State>
constexpr std::array<StateRow<T, State>, 3> formBStates(State first, Call<T, void> close = {}) {
    return {{
        {State::stIni},
        {State::stRscFault},
        {State::stRscReady, top, initial(first), none, close},
    }};
}

template <class T, class State>
constexpr auto formBRows() {
    using R = Transition<T, State>;
    return std::array{
        R{State::stIni, evTrans, State::stRscReady, when(&vorn::applobjct::rsc_check)},
        R{State::stIni, evTrans, State::stRscFault},
        R{State::stRscFault, evRscReady, State::stRscReady},
        R{State::stRscReady, evRscFault, State::stRscFault},
    };
}

} // namespace canbus::prelude
