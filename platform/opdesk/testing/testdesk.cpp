/*
 * Drives a panel from framework events: updated attributes are applied to it as settings, while
 * reports of scpSysState and the object's own state changes set its machine state. machineState_
 * keeps the last report and starts as 1, to which a closed port or leaving stOperational returns
 * it.
 */
#include "platform/opdesk/testing/testdesk.hpp"

#include "platform/vorn/objects/resource_rows.hpp"

namespace opdesk::testing {

testdesk::testdesk() : panel_(dmu_create(this)) {}

Desk& testdesk::desk() const {
    if (!panel_->desk())
        throw std::logic_error(name() + " has no running panel");
    return *panel_->desk();
}

void testdesk::attr_postupd() {
    settings_.apply(*panel_, *Number, GammaValue, DsplDir);
}

void testdesk::takeState() {
    // Without a report the kept value stands and is still passed to the panel.
    if (const std::optional<bool> state = scpSysState.getState())
        machineState_ = *state;
    panel_->set_machstate(machineState_);
}

void testdesk::enter_stOperational() {
    diagn(".enter_stOperational()\n");
    if (scpSysState.isopen())
        takeState();
    else
        panel_->set_machstate(machineState_);
}

void testdesk::leave_stOperational() {
    diagn(".leave_stOperational()\n");
    // Resets the kept value only; the panel gets a value again from enter_stOperational or the
    // port's callbacks.
    machineState_ = 1;
}

vorn::Tables testdesk::tables() {
    using namespace vorn::rows;
    using T = testdesk;
    // clang-format off
    static constexpr auto states = join(resourceStates<T, State>({.names = {.fault = stFault, .ready = stReady}, .first = stOperational}), rowsOf<StateRow<T, State>>({
        {stOperational, stReady, leaf, &T::enter_stOperational, &T::leave_stOperational},
    }));
    static constexpr auto transitions = resourceRows<T, State>({.fault = stFault, .ready = stReady});
    // clang-format on
    return tablesOf<states, transitions>(this);
}

const vorn::Module& module() {
    static const vorn::Module module{"opdesk_testing", {vorn::applclass<testdesk>("testdesk")}};
    return module;
}

} // namespace opdesk::testing
