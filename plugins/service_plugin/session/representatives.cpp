#include "plugins/service_plugin/session/representatives.hpp"

#include "plugins/common/editing/edit_rows.hpp"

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

void serviceetrep::abort() {
    if (isWaiting())
        answer_ = -1;
    held_ = false;
    fsm_.event(evAbort);
}

vorn::Tables serviceetrep::tables() {
    using namespace editing;
    using T = serviceetrep;
    // clang-format off
    static constexpr StateRow<T, State> own[] = {
        {stApply,    stOpen},
        {stCancel,   stOpen},
        {stCommit,   stOpen},
    };
    static constexpr Transition<T, State> ownRows[] = {
        {stOpen,     evClose,       stClosed,  then(&T::release)},
        {stOpen,     evAbort,       stIdle},
        {stIdle,     evStart,       stStarting},
        {stIdle,     evCancel,      stCancel},
        {stIdle,     evCommit,      stCommit},
        {stStarting, evRsp,         stIdle,    when(&T::failed)},
        {stStarting, evRsp,         stStarted, then(&T::hold)},
        {stStarted,  evStop,        stStopping},
        {stStarted,  evApply,       stApply},
        {stStopping, evRsp,         stIdle},
        {stApply,    evRsp,         stStarted},
        {stCancel,   evRsp,         stIdle,    then(&T::release)},
        {stCommit,   evRsp,         stIdle,    then(&T::release)},
    };
    // clang-format on
    static constexpr auto states = join(toolStates<T, State>(), std::to_array(own));
    static constexpr auto transitions = join(toolOpenRows<T, State>(evOpen, &T::openAtStart), std::to_array(ownRows));
    return tablesOf<states, transitions>(this);
}

void serviceconvrep::abort() {
    if (isWaiting())
        rsp(-1);
}

} // namespace service
