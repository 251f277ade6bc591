// The rows with which the job manager's and the service's tables begin, those of an edit tool's representative, and
// the states in which an edit session starts and stops its tools. A class joins its own rows with them; the actions
// are the class's own, handed in by its tables.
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

/// What an edit session does on entering the states in which it starts or stops its tools, and the states in which it
/// then waits for their answers: that wait settles at once when no answer is out.
template <class T>
struct ToolSteps {
    Call<T, void> start;
    Call<T, void> stop;
    Call<T, void> settle;
};

/// A session's stop of its tools and the wait for their answers, under stOperational.
template <class T, class State>
constexpr std::array<StateRow<T, State>, 2> toolStopStates(const ToolSteps<T>& steps, State stop, State check) {
    return {{{stop, State::stOperational, leaf, steps.stop}, {check, State::stOperational, leaf, steps.settle}}};
}

/// A session's start of its tools and the wait for their answers, then the stop of those that started when not all
/// did, and its wait.
template <class T, class State>
constexpr std::array<StateRow<T, State>, 4> toolStartStates(const ToolSteps<T>& steps, State start, State check,
                                                            State stop, State stopCheck) {
    const std::array<StateRow<T, State>, 2> starting{
        {{start, State::stOperational, leaf, steps.start}, {check, State::stOperational, leaf, steps.settle}}};
    return join(starting, toolStopStates(steps, stop, stopCheck));
}

} // namespace editing
