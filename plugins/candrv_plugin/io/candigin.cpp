/*
 * Turns one bit of a received PDO into a digital input with change callbacks. Start-up attaches
 * the PDO and then enables reception, each step waiting for the answer of the CANopen client. From
 * then on CANopen_cbPdoReceive extracts the bit and raises evState when it differs from the last
 * one, and the state machine passes the change to StatePort while in stIdle. An emergency that
 * signals an output fault takes the object out of operation and straight back in.
 */
#include "platform/vorn/interfaces/idigin.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/common/canopen/canopen_client.hpp"
#include "plugins/common/canopen/prelude.hpp"

namespace {

using canbus::Emergency;

/// One bit of a transmit PDO of a CANopen node as a digital input. The first PDO after the subscription gives the
/// start value without a callback; every later change is reported.
class candigin : public vorn::applobjct {
    enum State { stIdle };
    enum Event { evRspOk, evRspFail, evEmcError, evState };

    Port<idigin::Server> StatePort{this, "StatePort", {.getState = on(&candigin::StatePort_getState)}};
    Attr<int16_t> Pdo{this, "Pdo", {.init = 1, .min = 1, .max = 512}, restarts};
    Attr<int16_t> Bit{this, "Bit", {.init = 0, .min = 0, .max = 63}, restarts};
    Attr<bool> Inv{this, "Inv", restarts};
    canbus::CanopenClient CANopen{this,
                                  "CANopen",
                                  required,
                                  {.cbRespond = traced(".CANopen_cbRespond()   %d\n", raise(evRspOk, evRspFail)),
                                   .pdo = on(&candigin::CANopen_cbPdoReceive),
                                   .emergency = on(&candigin::CANopen_cbEmcReceive)}};

    // Set once reception is enabled and cleared on leaving stReady; open_check uses it as the
    // guard for entering stReady.
    bool initOk = false;
    bool value = false;
    // The state that later PDOs are compared with, kept apart from value, which is overwritten
    // before the comparison.
    bool lastValue = false;
    bool firstPdo = true;

    bool StatePort_getState() const {
        diagn(".StatePort_getState = %d\n", value);
        return value;
    }

    void CANopen_cbPdoReceive(const icanopen::Received& record) {
        const auto& d = record.Data;
        diagn(".CANopen_cbPdoReceive()  %d: %02x %02x %02x %02x %02x %02x %02x %02x\n", record.Pdo, d[0], d[1], d[2],
              d[3], d[4], d[5], d[6], d[7]);
        if (record.Pdo != *Pdo)
            return;
        // The bit is 0 or 1, so the inequality with Inv flips it when Inv is set. With Bit 13 the
        // test reads byte 1 shifted by 5: data 0x20 gives 1, and with Inv set the value becomes
        // false.
        value = ((d[*Bit / 8] >> (*Bit % 8)) & 1) != *Inv;
        // std::exchange reads and clears the flag in one step, so this branch is taken once per
        // subscription. Without it a start value of true would be reported as a change from the
        // initial false.
        if (std::exchange(firstPdo, false)) {
            lastValue = value;
            return;
        }
        if (value == lastValue)
            return;
        // Stored before the event is raised, so the same level in the next PDO is not reported
        // again.
        lastValue = value;
        fsm_event(evState);
    }

    // Emergencies without an output fault are only traced; the input carries on.
    void CANopen_cbEmcReceive(const Emergency& emergency) {
        diagn(".CANopen_cbEmcReceive()  %x   %d\n", emergency.code, emergency.errorRegister);
        if (emergency.outputFault())
            fsm_event(evEmcError);
    }

    void enter_PdoAttach() {
        diagn(".PdoAttach\n");
        // Each new subscription has to learn its start value again, as the input may have changed
        // while nothing was received.
        firstPdo = true;
        CANopen.attach({static_cast<uint16_t>(*Pdo)});
    }

    void enter_RcvEnable() {
        diagn(".RcvEnable\n");
        CANopen.enableReception();
    }

    void action_InitOk() { initOk = true; }
    bool open_check() const { return initOk; }

    // Exit action of stReady, run on failure as well as on a resource change. Clearing initOk
    // makes the next start prove itself again before open_check lets it through.
    void close_rsc() {
        CANopen.abort();
        initOk = false;
    }

    // Runs as an internal transition of stIdle, so the callback causes no exit or entry of the
    // state. The client fetches the level through StatePort_getState, which reads value.
    void action_IO() {
        diagn(".IO()  Input %d\n", value);
        StatePort.cbState();
    }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = candigin;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.names = formA<States<State>>, .first = stInitRsc}), rowsOf<S>({
            {stInitRsc,     stRscCntOk,    initial(stPdoAttach)},
            {stFailure,     stRscCntOk},
            {stReady,       stRscCntOk,    initial(stOperational), none,          &T::close_rsc},
            {stPdoAttach,   stInitRsc,     leaf,                   &T::enter_PdoAttach},
            {stRcvEnable,   stInitRsc,     leaf,                   &T::enter_RcvEnable},
            {stInitOk,      stInitRsc},
            {stOperational, stReady,       initial(stIdle),        &T::svrp_open, &T::svrp_close},
            {stEmcError,    stReady},
            {stIdle,        stOperational, leaf,                   &T::run,       &T::halt},
        }));
        // For stInitOk the guarded row stands before the plain one, which catches the case where
        // open_check refuses. stEmcError is left again by evTrans without waiting for a recovery
        // message; the round trip closes and reopens the server ports through the exit and entry
        // actions of stOperational.
        static constexpr auto transitions = join(
            resourceRows<T, States<State>>(formA<States<State>>), rowsOf<R>({
            {stInitRsc,     evRspFail,   stFailure},
            {stReady,       evRspFail,   stFailure},
            {stFailure,     evRscChange, stInitRsc},
            {stReady,       evRscChange, stInitRsc},
            {stPdoAttach,   evRspOk,     stRcvEnable},
            {stRcvEnable,   evRspOk,     stInitOk, then(&T::action_InitOk)},
            {stInitOk,      evTrans,     stReady,  when(&T::open_check), leaving(stInitRsc)},
            {stInitOk,      evTrans,     stFailure},
            {stOperational, evEmcError,  stEmcError},
            {stEmcError,    evTrans,     stOperational},
            {stIdle,        evState,     internal, then(&T::action_IO)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_candigin = vorn::applclass<candigin>("candigin");
