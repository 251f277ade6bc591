// The states that the classes of the CAN plug-in share, and the names under which they take the readiness prelude
// of platform/vorn/objects/resource_rows.hpp. A class begins in one of two forms:
//
// Form B takes the prelude under its usual names (stIni, stRscFault, stRscReady); the class's states lie in
// stRscReady. Form A takes it under the names of `formA` (stStart, stRscCntFail, stRscCntOk), and the class lists
// stInitRsc, in which it opens its resources, stFailure and stReady below stRscCntOk itself:
//
//     static constexpr auto states = join(resourceStates<T, St>({.names = formA<St>, .first = stInitRsc}),
//                                         rowsOf<S>({{stInitRsc, stRscCntOk, leaf, &T::open_rsc}, ...}));
//     static constexpr auto transitions = join(resourceRows<T, St>(formA<St>), rowsOf<R>({...}));
#pragma once

#include "platform/vorn/fsm/join.hpp"
#include "platform/vorn/fsm/tables.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"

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

/// Form A's readiness states.
template <class State>
inline constexpr Readiness<State> formA{
    .start = State::stStart, .fault = State::stRscCntFail, .ready = State::stRscCntOk};

} // namespace canbus::prelude
