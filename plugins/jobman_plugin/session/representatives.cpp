/*
 * Follows edit tools through a table-driven state machine and turns process level changes into
 * callbacks. Requests and answers reach a tool's machine as events, with the stored answer code
 * deciding whether a start succeeded. A process remembers the level last followed, so repeated
 * notices do nothing.
 */
#include "plugins/jobman_plugin/session/representatives.hpp"

#include "platform/vorn/fsm/tables.hpp"

namespace jobs {

jobetrep::jobetrep(vorn::Str channel, bool open, std::int16_t state)
    : toolState(state), channel_(std::move(channel)), openAtStart_(open) {
    fsm_.start();
}

// The code is stored before the event because the guard `failed` reads it: while starting, -1
// leads back to idle, 0 to started.
void jobetrep::rsp(std::int16_t code) {
    answer_ = code;
    fsm_.event(evRsp);
}

vorn::Tables jobetrep::tables() {
    using namespace vorn::rows;
    using T = jobetrep;
    // clang-format off
    static constexpr StateRow<T, State> states[] = {
        {stInit},
        {stClosed},
        {stOpen,     top,    initial(stIdle)},
        {stIdle,     stOpen},
        {stStarting, stOpen},
        {stStarted,  stOpen},
        {stStopping, stOpen},
    };
    // Closing is declared on `stOpen` alone and so covers its four substates.
    static constexpr Transition<T, State> transitions[] = {
        {stInit,     vorn::evTrans, stOpen,     when(&T::openAtStart)},
        {stInit,     vorn::evTrans, stClosed},
        {stClosed,   evOpen,        stOpen},
        {stOpen,     evClose,       stClosed},
        {stIdle,     evStart,       stStarting},
        {stStarting, evRsp,         stIdle,     when(&T::failed)},
        {stStarting, evRsp,         stStarted},
        {stStarting, evAbort,       stIdle},
        {stStarted,  evStop,        stStopping},
        {stStopping, evRsp,         stIdle},
        {stStopping, evAbort,       stIdle},
    };
    // clang-format on
    return tablesOf<states, transitions>(this);
}

void jobproc::define(vorn::Str type, Callback halt, Callback run) {
    type_ = std::move(type);
    halt_ = std::move(halt);
    run_ = std::move(run);
    level_ = icopctrl::Level::lvNone;
}

void jobproc::level_chg() {
    const std::int16_t level = process.level();
    if (level == level_)
        return;
    // Any other level calls nothing but is still stored, so a return to `lvRun` calls `run_`
    // again.
    const Callback& current = level == icopctrl::Level::lvNone  ? halt_
                              : level == icopctrl::Level::lvRun ? run_
                                                                : Callback();
    if (current)
        current();
    // Stored last: if a callback throws, the old level stays and the next notice tries again.
    level_ = level;
}

} // namespace jobs
