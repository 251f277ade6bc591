/*
 * Drives a lamp through one cycle for a press of the key: on, lit for `OnTime`, off. The port, the
 * key and the timer do no work of their own but raise events, and the transition table decides
 * what follows. Entering `stOn` or `stOff` sends a request, and the lamp's answer moves the
 * machine on; entering `stLit` arms the timer, whose end leads to `stOff`.
 */
#include "hosts/vornhost/test/lamp_plugin/classes.hpp"
#include "platform/vorn/interfaces/idigout.hpp"
#include "platform/vorn/loop/timer.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/panel/elements.hpp"

namespace {

/// Lights a lamp for a while when the operator presses the test key.
class lamptest : public vorn::applobjct {
    enum State { stIni, stRscFault, stRscReady, stIdle, stOn, stLit, stOff };
    enum Event { evKey, evLampRsp, evTimeout };

    // A value outside the range is refused, in the configuration file as well as over iconfig: 9
    // fails, 10 passes.
    Attr<int32_t> OnTime{this, "OnTime", {.init = 500, .min = 10, .max = 5000}}; // ms
    Attr<vorn::Str> Label{this, "Label", required | restarts};
    Port<idigout::Client> scpLamp{this, "scpLamp", required, {.cbRespond = raise(evLampRsp)}};
    vorn::Activator TestIf{this, "TestIf", {.onActivate = raise(evKey)}};
    vorn::StrDisplay LabelIf{this, "LabelIf", {.onGetValue = on(&lamptest::LabelIf_onGetValue)}};
    vorn::Timer timer{raise(evTimeout)};

    vorn::Str LabelIf_onGetValue() const { return *Label; }

    void enter_stOn() { scpLamp.setState(true); }
    void enter_stOff() { scpLamp.setState(false); }

    void enter_stLit() {
        diagn(".enter_stLit() %ld ms\n", OnTime);
        timer.arm(*OnTime);
    }

    // Belongs to the parent of the four working states, so it runs whichever of them is left. It
    // stops the timer and the pending request, lest their events arrive in a later round.
    void leave_stRscReady() {
        timer.disarm();
        scpLamp.abort();
        svrp_close();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = lamptest;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stIdle,
                                                                      .entry = &T::svrp_open,
                                                                      .exit = &T::leave_stRscReady}), rowsOf<S>({
            {stIdle,     stRscReady, leaf, &T::run,       &T::halt},
            {stOn,       stRscReady, leaf, &T::enter_stOn},
            {stLit,      stRscReady, leaf, &T::enter_stLit},
            {stOff,      stRscReady, leaf, &T::enter_stOff},
        }));
        // For an answer in `stOn`, the guarded row stands before the plain one: a failed request
        // goes back to `stIdle`, and another answer goes on to `stLit`. `evKey` has a row for
        // `stIdle` alone, so a press during a cycle does not start another.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stRscReady, evRscChange, stRscReady},
            {stIdle,     evKey,       stOn},
            {stOn,       evLampRsp,   stIdle,     when(failed<&T::scpLamp>)},
            {stOn,       evLampRsp,   stLit},
            {stLit,      evTimeout,   stOff},
            {stOff,      evLampRsp,   stIdle},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_lamptest = vorn::applclass<lamptest>("lamptest");
