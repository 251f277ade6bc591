/*
 * Turns a web drive's move state into a digital input for its clients. The drive's callbacks store
 * the new value in move and raise evCheck; check() then copies it to state, which is what clients
 * read, and calls them if it differs. The value is true by default, so a drive that is closed or
 * gives no answer counts as a moving web.
 */
#include "ifaces/machine_ifc/iwebdrive.hpp"
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/machine_plugin/classes.hpp"

namespace {

/// The system state as a digital input: 1 while the web moves or no web drive is connected, 0 while the web stands.
class sysstate : public vorn::applobjct {
    enum State { stIni, stFault, stReady, stOperational, stIdle };
    enum Event { evCheck };

    Port<iwebdrive::Client> scpWeb{this,
                                   "scpWeb",
                                   plain,
                                   {.cbOpen = on(&sysstate::scpWeb_cbOpen),
                                    .cbClose = on(&sysstate::scpWeb_cbClose),
                                    .cbMove = on(&sysstate::scpWeb_cbMove)}};
    Port<idigin::Server> spSysState{this, "spSysState", {.getState = on(&sysstate::spSysState_getState)}};

    bool move = true;
    bool state = true;

    bool spSysState_getState() const {
        diagn(".spSysState_getStatus \n");
        return state;
    }

    void scpWeb_cbMove() {
        move = scpWeb.getMove().value_or(true);
        diagn(".WebPort_cbMove() %s\n", move ? "true" : "false");
        fsm_event(evCheck);
    }
    void scpWeb_cbOpen() {
        move = scpWeb.getMove().value_or(true);
        diagn(".WebPort_cbOpen() Move? : %s\n", move ? "true" : "false");
        fsm_event(evCheck);
    }
    void scpWeb_cbClose() {
        diagn(".WebPort_cbClose()\n");
        move = true;
        fsm_event(evCheck);
    }

    void check() {
        // The exchange stores move and returns the old state, so a repeated value calls nobody:
        // after a start at true, the values true, true, false give one cbState.
        if (std::exchange(state, move) != move)
            spSysState.cbState();
    }

    void enter_stOperational() {
        diagn(".enter_stOperational() \n");
        spSysState.open();
        if (scpWeb.isopen())
            move = scpWeb.getMove().value_or(true);
        // Taken over without cbState. A drive callback that came before stIdle found no evCheck
        // row here, so this copy is what brings its value to the clients.
        state = move;
    }
    void leave_stOperational() {
        diagn(".leave_stOperational() \n");
        // Back to the default, so that the next entry does not start from an old value when no
        // drive is open.
        move = state = true;
        scpWeb.abort();
        spSysState.close();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = sysstate;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stFault},
            {stReady,       top,           initial(stOperational)},
            {stOperational, stReady,       initial(stIdle),        &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,        stOperational},
        };
        static constexpr auto transitions = join(resourceRows<T, State>({.fault = stFault, .ready = stReady}), rowsOf<Transition<T, State>>({
            {stIdle, evCheck, internal, then(&T::check)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_sysstate = vorn::applclass<sysstate>("sysstate");
