/*
 * Toggles a digital output from a button and shows the state that the output reports. If the
 * process port is open and a process name is set, a press runs the process, switches the output
 * and halts the process again; otherwise the output is switched directly. A press counts when the
 * current level allows it and the machine is in stIdle. Changing the process or the default state
 * takes the machine back to stStartup, where the choice between the two ways of working is made
 * again.
 */
#include "platform/vorn/interfaces/idigout.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/digital/process_follower.hpp"

namespace {

using vorn::Str;

/// An operator's button that toggles a digital output while the own process may run; with process coordination the
/// process runs for the switch and is halted afterwards.
class digctrl : public vistral::ProcessFollower {
    // clang-format off
    enum State {
        stIni, stRscFault, stRscReady, stStartup, stCopReg, stProcBeg, stFailure, stOperational, stIdle, stProcRun,
        stSwitch, stProcHalt
    };
    // clang-format on
    enum Event { evOutpRsp, evSwitch };

    Attr<Str> Proc{this, "Proc"};
    Port<idigout::Client> scpOutput{
        this,
        "scpOutput",
        required,
        {.cbRespond = on(&digctrl::scpOutput_cbRespond), .cbState = on(&digctrl::scpOutput_cbState)}};
    // Only zero or above zero matters: 0 starts the output off, while 0.5 and 10 both start it on.
    Attr<double> DigState{this, "DigState", {.init = 0, .min = 0, .max = 10}};
    vorn::Activator StateActIf{this, "StateActIf", {.onActivate = on(&digctrl::StateActIf_onActivate)}};
    vorn::StrDisplay StateDspIf{this, "StateDspIf", {.onGetValue = [this] { return Str(state ? "ON" : "OFF"); }}};

    // Takes the default from DigState on entering operation, and after that changes with the
    // output's callbacks, not when a switch is sent.
    bool state = false; ///< as the output reports it

public:
    // The level starts as lvRun so that the button works without a process port, when no level
    // would ever be reported.
    digctrl() : ProcessFollower("scpCopctrl", optional) { level = icopctrl::Level::lvRun; }

private:
    // A level change starts nothing here; anyLevel() stores the level, and the next press is
    // judged by it.
    void levelChanged(std::int16_t) override {}
    void anyLevel(std::int16_t now) override {
        level = now;
        diagn(".scpCopctrl_cbProcLevel() %d\n", now);
    }

    void StateActIf_onActivate() {
        diagn(".StateActIf_onActivate()\n");
        // The level is checked at the moment of the press, and a refused press is not remembered.
        if (mayRun())
            fsm_event(evSwitch);
    }

    void scpOutput_cbRespond(std::int16_t status) {
        diagn(".scpOutput_cbRespond(): %d\n", status);
        fsm_event(evOutpRsp);
    }

    void scpOutput_cbState(bool) {
        // The value is read back from the port, and a port that has none to give counts as off.
        state = scpOutput.getState().value_or(false);
        diagn(".scpOutput_cbState(): %d\n", state);
        StateDspIf.update();
    }

    void attr_postupd() override {
        diagn(".__digctrl_attr_postupd(): old:%f new:%f\n", DigState.previous(), *DigState);
        // Either change ends in rsc_change(), which makes the evRscChange rows begin anew; changes
        // to other attributes leave the machine where it is.
        if (Proc.changed()) {
            rsc_change();
        } else if (DigState.changed()) {
            diagn(".__digctrl_attr_postupd(): applobjct_rsc_change\n");
            rsc_change();
        }
    }

    // Both conditions are needed: an open port without a process name is treated like no
    // coordination at all.
    bool with_copctrl() const { return CopCtrl.isopen() && !Proc->empty(); }

    void begin() { copctrl_begin({*Proc, ""}); }
    // Drops the begin still under way before stProcBeg is entered again and begins with the new
    // process name.
    void rebegin() { copctrl_abort(); }
    /// A switch that the port cannot send ends in the same step.
    void switch_output() {
        // The opposite of the last reported state is sent: true reported sends false. A refusal
        // raises the event that a response would, so the process is still halted in stProcHalt.
        if (scpOutput.setState(!state) < 0)
            fsm_event(evOutpRsp);
    }

    void enter_stOperational() {
        state = *DigState > 0;
        // The machine does not wait for this setting: it goes on into stIdle, which has no row for
        // evOutpRsp.
        scpOutput.setState(state);
        diagn(".digctrl_enter_stOperational: DigState:%i()\n", int(state));
        svrp_open();
    }

    void leave_stOperational() {
        svrp_close();
        copctrl_abort();
        scpOutput.abort();
        diagn(".digctrl_leave_stOperational()\n");
        // Without this reset, a level that forbade running would still block the button after a
        // restart without coordination.
        level = icopctrl::Level::lvRun;
        state = false;
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = digctrl;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stStartup, .exit = &T::copctrl_abort}), rowsOf<S>({
            {stStartup,     stRscReady},
            {stCopReg,      stRscReady,    leaf,               &T::copctrl_register},
            {stProcBeg,     stRscReady,    leaf,               &T::begin},
            {stFailure,     stRscReady},
            {stOperational, stRscReady,    initial(stIdle),    &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,               &T::run,                 &T::halt},
            {stProcRun,     stOperational, leaf,               &T::copctrl_run},
            {stSwitch,      stOperational, leaf,               &T::switch_output},
            {stProcHalt,    stOperational, leaf,               &T::copctrl_halt},
        }));
        // A coordinated press passes through stProcRun, stSwitch and stProcHalt back to stIdle; an
        // uncoordinated one just through stSwitch. If the run fails, the machine returns to stIdle
        // with the output untouched. The guarded rows must stay ahead of the unguarded rows for
        // the same state and event.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stStartup,     evTrans,     stCopReg,      when(&T::with_copctrl)},
            {stStartup,     evTrans,     stOperational},
            {stCopReg,      evCopRsp,    stProcBeg},
            {stProcBeg,     evRscChange, stProcBeg,     then(&T::rebegin)},
            {stProcBeg,     evCopRsp,    stFailure,     when(&T::coprsp_fail)},
            {stProcBeg,     evCopRsp,    stOperational, then(&T::read_hndl)},
            {stFailure,     evRscChange, stProcBeg},
            // A new process or default begins anew: leaving operation has ended the process.
            {stOperational, evRscChange, stStartup},
            {stIdle,        evSwitch,    stProcRun,     when(&T::with_copctrl)},
            {stIdle,        evSwitch,    stSwitch},
            {stProcRun,     evCopRsp,    stIdle,        when(&T::coprsp_fail)},
            {stProcRun,     evCopRsp,    stSwitch},
            {stSwitch,      evOutpRsp,   stProcHalt,    when(&T::with_copctrl)},
            {stSwitch,      evOutpRsp,   stIdle},
            {stProcHalt,    evCopRsp,    stIdle},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_digctrl = vorn::applclass<digctrl>("digctrl");
