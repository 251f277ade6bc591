#include "plugins/jobman_plugin/session/representatives.hpp"

#include "plugins/common/editing/edit_rows.hpp"

namespace jobs {

jobetrep::jobetrep(vorn::Str channel, bool open, std::int16_t state)
    : toolState(state), channel_(std::move(channel)), openAtStart_(open) {
    fsm_.start();
}

void jobetrep::rsp(std::int16_t code) {
    answer_ = code;
    fsm_.event(evRsp);
}

vorn::Tables jobetrep::tables() {
    using namespace editing;
    using T = jobetrep;
    // clang-format off
    static constexpr Transition<T, State> ownRows[] = {
        {stOpen,     evClose,       stClosed},
        {stIdle,     evStart,       stStarting},
        {stStarting, evRsp,         stIdle,   when(&T::failed)},
        {stStarting, evRsp,         stStarted},
        {stStarted,  evStop,        stStopping},
        {stStopping, evRsp,         stIdle},
    };
    // clang-format on
    static constexpr auto states = toolStates<T, State>();
    static constexpr auto transitions = join(toolOpenRows<T, State>(evOpen, &T::openAtStart), std::to_array(ownRows));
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
    const Callback& current = level == icopctrl::Level::lvNone  ? halt_
                              : level == icopctrl::Level::lvRun ? run_
                                                                : Callback();
    if (current)
        current();
    level_ = level;
}

} // namespace jobs
