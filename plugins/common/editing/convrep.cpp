/*
 * Runs a converter's closed, idle and converting states from two constant tables and keeps its
 * last answer beside them.
 */
#include "plugins/common/editing/convrep.hpp"

#include "platform/vorn/fsm/tables.hpp"

namespace editing {

convrep::convrep(vorn::Str channel, bool open) : channel_(std::move(channel)), openAtStart_(open) {
    fsm_.start();
}

void convrep::rsp(std::int16_t code) {
    // Stored in any state and before the event, so the code is already in place when the machine
    // becomes idle.
    answer_ = code;
    fsm_.event(evRsp);
}

vorn::Tables convrep::tables() {
    using namespace vorn::rows;
    using T = convrep;
    // clang-format off
    static constexpr StateRow<T, State> states[] = {
        {stInit},
        {stClosed},
        {stOpen,       top,    initial(stIdle)},
        {stIdle,       stOpen},
        {stConverting, stOpen},
    };
    // The guarded stInit row stands before the unguarded one, which takes the closed case. evClose
    // on stOpen also ends a running conversion, because stConverting lies inside stOpen.
    static constexpr Transition<T, State> transitions[] = {
        {stInit,       vorn::evTrans, stOpen,   when(&T::openAtStart)},
        {stInit,       vorn::evTrans, stClosed},
        {stClosed,     evOpen,        stOpen},
        {stOpen,       evClose,       stClosed},
        {stIdle,       evConvert,     stConverting},
        {stConverting, evRsp,         stIdle},
        {stConverting, evAbort,       stIdle,   then(&T::give_up)},
    };
    // clang-format on
    return tablesOf<states, transitions>(this);
}

} // namespace editing
