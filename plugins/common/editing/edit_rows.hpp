// The rows with which the job manager's and the service's tables begin, and those of an edit tool's representative.
// A class joins its own rows behind them; the actions are the class's own, handed in by its tables.
#pragma once

#include "platform/vorn/fsm/join.hpp"
#include "platform/vorn/fsm/tables.hpp"

#include <array>

namespace editing {

using namespace vorn::rows;
using vorn::tablerows::join;

/// stIni and stFault, then stReady, in which the manager registers with the coordinator (stInitCopReg) and then
/// declares its processes (stInitProcs).
template <class T, class State>
constexpr std::array<StateRow<T, State>, 5> managerStates(Call<T, void> enterReady, Call<T, void> leaveReady,
                                                          Call<T, void> copRegister, Call<T, void> initProc) {
    return {{{State::stIni},
             {State::stFault},
             {State::stReady, top, initial(State::stInitCopReg), enterReady, leaveReady},
             {State::stInitCopReg, State::stReady, leaf, copRegister},
             {State::stInitProcs, State::stReady, leaf, initProc}}};
}

/// Ready once the resources are checked and back to stFault on a fault; a failed registration is a fault, and the
/// first process to declare follows it.
template <class T, class State, class Event>
constexpr std::array<Transition<T, State>, 6> managerRows(Event copRsp, Call<T, bool> copFailed,
                                                          Call<T, bool> nextProc) {
    return {{{State::stIni, vorn::evTrans, State::stReady, when(&T::rsc_check)},
             {State::stIni, vorn::evTrans, State::stFault},
             {State::stFault, vorn::evRscReady, State::stReady},
             {State::stReady, vorn::evRscFault, State::stFault},
             {State::stInitCopReg, copRsp, State::stFault, when(copFailed)},
             {State::stInitCopReg, copRsp, State::stInitProcs, when(nextProc)}}};
}

/// stInit chooses stOpen or stClosed; in stOpen a tool is idle, starting, started for the session or stopping.
template <class T, class State>
constexpr std::array<StateRow<T, State>, 7> toolStates() {
    return {{{State::stInit},
             {State::stClosed},
             {State::stOpen, top, initial(State::stIdle)},
             {State::stIdle, State::stOpen},
             {State::stStarting, State::stOpen},
             {State::stStarted, State::stOpen},
             {State::stStopping, State::stOpen}}};
}

/// Open or closed as the channel was when the session was set up, and open again on `opens`.
template <class T, class State, class Event>
constexpr std::array<Transition<T, State>, 3> toolOpenRows(Event opens, Call<T, bool> openAtStart) {
    return {{{State::stInit, vorn::evTrans, State::stOpen, when(openAtStart)},
             {State::stInit, vorn::evTrans, State::stClosed},
             {State::stClosed, opens, State::stOpen}}};
}

} // namespace editing
