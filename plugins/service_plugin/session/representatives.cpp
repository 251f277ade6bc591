/*
 * Follows one edit tool through requests and answers. A request moves it from idle or started into
 * a waiting state, and `rsp` stores the code before raising the event, because the guard on a
 * start reads it. A start that succeeds sets the hold, which outlasts the stop and ends with the
 * answer to a commit or cancel, with a close or with an abort.
 */
#include "plugins/service_plugin/session/representatives.hpp"

#include "platform/vorn/fsm/tables.hpp"

namespace service {

serviceetrep::serviceetrep(vorn::Str channel, bool open) : channel_(std::move(channel)), openAtStart_(open) {
    fsm_.start();
}

void serviceetrep::rsp(std::int16_t code) {
    answer_ = code;
    fsm_.event(evRsp);
}

bool serviceetrep::isWaiting() const {
    return fsm_.in(stStarting) || fsm_.in(stStopping) || fsm_.in(stApply) || fsm_.in(stCancel) || fsm_.in(stCommit);
}

// The waiting state has to be tested before the event leaves it. A tool that awaits nothing keeps
// its last answer.
void serviceetrep::abort() {
    if (isWaiting())
        answer_ = -1;
    held_ = false;
    fsm_.event(evAbort);
}

vorn::Tables serviceetrep::tables() {
    using namespace vorn::rows;
    using T = serviceetrep;
    // clang-format off
    static constexpr StateRow<T, State> states[] = {
        {stInit},
        {stClosed},
        {stOpen,     top,    initial(stIdle)},
        {stIdle,     stOpen},
        {stStarting, stOpen},
        {stStarted,  stOpen},
        {stStopping, stOpen},
        {stApply,    stOpen},
        {stCancel,   stOpen},
        {stCommit,   stOpen},
    };
    // For the same state and event the guarded row stands first: a start answered with -1 returns
    // to idle, one answered with 0 is held.
    static constexpr Transition<T, State> transitions[] = {
        {stInit,     vorn::evTrans, stOpen,     when(&T::openAtStart)},
        {stInit,     vorn::evTrans, stClosed},
        {stClosed,   evOpen,        stOpen},
        {stOpen,     evClose,       stClosed,   then(&T::release)},
        {stOpen,     evAbort,       stIdle},
        {stIdle,     evStart,       stStarting},
        {stIdle,     evCancel,      stCancel},
        {stIdle,     evCommit,      stCommit},
        {stStarting, evRsp,         stIdle,     when(&T::failed)},
        {stStarting, evRsp,         stStarted,  then(&T::hold)},
        {stStarted,  evStop,        stStopping},
        {stStarted,  evApply,       stApply},
        {stStopping, evRsp,         stIdle},
        {stApply,    evRsp,         stStarted},
        {stCancel,   evRsp,         stIdle,     then(&T::release)},
        {stCommit,   evRsp,         stIdle,     then(&T::release)},
    };
    // clang-format on
    return tablesOf<states, transitions>(this);
}

} // namespace service
