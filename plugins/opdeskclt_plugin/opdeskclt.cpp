// Configures and starts the operator panel from the application's configuration, and tells it the machine state.
#include "platform/opdesk/dmu.hpp"
#include "platform/opdesk/panel_settings.hpp"
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/objects/resource_rows.hpp"

namespace {

// Joins the panel to the configuration and to the machine state input. Each attribute update goes
// to the panel through settings, while machineState holds the last state known and is passed on
// from the port callbacks and on entry to stOperational.
class opdeskclt : public vorn::applobjct {
    enum State { stIni, stFault, stReady, stOperational };

    opdesk::PanelSettings settings{this};
    Port<idigin::Client> scpSysState{this,
                                     "scpSysState",
                                     optional,
                                     {.cbOpen = on(&opdeskclt::scpSysState_cbOpen),
                                      .cbClose = on(&opdeskclt::scpSysState_cbClose),
                                      .cbState = on(&opdeskclt::scpSysState_cbState)}};
    // Kept for the configuration; no call takes it.
    Attr<vorn::Strpair> Resolution{this, "Resolution", {.init = vorn::Strpair{"1024", "768"}}};
    Attr<double> GammaValue{this, "GammaValue", {.init = 1.8, .min = 0.1, .max = 10.0}};
    Attr<std::int16_t> DsplDir{this, "DsplDir", {.init = 1, .min = -1, .max = 1}};

    std::unique_ptr<opdesk::dmu> panel;
    // Starts at 1, so a panel with no input connected is told 1 and not 0.
    std::int32_t machineState = 1;

public:
    opdeskclt() : panel(opdesk::dmu_create(this)) {
        // The other methods dereference panel without a check, so an object without one must not
        // come into being.
        if (!panel)
            throw std::runtime_error("opdeskclt: the panel cannot be made");
    }

private:
    void attr_postupd() override {
        // One panel per host: its elements see the key 1.
        settings.apply(*panel, 0, GammaValue, DsplDir);
    }

    void passState() {
        // An empty answer leaves machineState as it was, and the old value is then passed again.
        // Otherwise true becomes 1 and false becomes 0.
        if (const std::optional<bool> state = scpSysState.getState())
            machineState = *state;
        panel->set_machstate(machineState);
    }

    void scpSysState_cbOpen() {
        diagn(".scpSysState_cbOpen()\n");
        passState();
    }

    void scpSysState_cbState(bool) {
        diagn(".scpSysState_cbState()\n");
        passState();
    }

    void scpSysState_cbClose() {
        diagn(".scpSysState_cbClose()\n");
        // The last value of a closed input no longer holds: after a 0 the panel goes back to 1.
        machineState = 1;
        panel->set_machstate(machineState);
    }

    void enter_stFault() { diagn(".opdeskclt_fault()\n"); }

    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        svrp_open();
        // The port is optional. While it is open its state is asked anew; otherwise the panel gets
        // the value kept here.
        if (scpSysState.isopen())
            passState();
        else
            panel->set_machstate(machineState);
    }

    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        svrp_close();
        // The panel is not told at this point; the reset makes a later entry without an open input
        // begin with 1 again.
        machineState = 1;
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = opdeskclt;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stFault,       top,     leaf,                  &T::enter_stFault},
            {stReady,       top,     initial(stOperational)},
            {stOperational, stReady, leaf,                  &T::enter_stOperational, &T::leave_stOperational},
        };
        // Names only stFault and stReady as targets; the initial entry of stReady leads on to
        // stOperational, where the server ports are opened.
        static constexpr auto transitions = resourceRows<T, State>({.fault = stFault, .ready = stReady});
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

extern "C" const vorn::Module* opdeskclt_plugin_getmodule() {
    static const vorn::Module module{"opdeskclt_plugin", {vorn::applclass<opdeskclt>("opdeskclt")}};
    return &module;
}
