/*
 * Drives one bit of a PDO as a digital output and answers a client only when the write has been
 * confirmed. Operation starts in stDefaultValue, which writes DefVal, and moves to stIdle on
 * success. A setState with a new state stores the request and raises evChange; stWaitRspChange
 * writes the bit, and action_IO then takes over the state, notifies and responds. value and
 * request hold the logical state, while drive() takes the bus level, so Inv is applied between the
 * two.
 */
#include "platform/vorn/interfaces/idigout.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/common/canopen/canopen_client.hpp"
#include "plugins/common/canopen/prelude.hpp"

namespace {

using canbus::Emergency;
using vorn::cltpctxt;

/// One bit of a receive PDO of a CANopen node as a digital output. Operation begins by driving the bus level
/// `DefVal`; each write changes only this output's bit of the PDO, so that outputs sharing it keep theirs.
class candigout : public vorn::applobjct {
    enum State { stDefaultValue, stIdle, stWaitRspChange };
    enum Event { evRspOk, evRspFail, evEmcError, evChange };

    Port<idigout::Server> CtrlPort{this,
                                   "CtrlPort",
                                   {.detach = on(&candigout::CtrlPort_detach),
                                    .abort = on(&candigout::CtrlPort_abort),
                                    .getState = on(&candigout::CtrlPort_getState),
                                    .setState = on(&candigout::CtrlPort_setState)}};
    Attr<int16_t> Pdo{this, "Pdo", {.init = 1, .min = 1, .max = 4}, restarts};
    Attr<int16_t> Bit{this, "Bit", {.init = 0, .min = 0, .max = 63}, restarts};
    Attr<bool> Inv{this, "Inv", restarts};
    Attr<bool> DefVal{this, "DefVal", restarts}; // the bus level at the start of operation
    canbus::CanopenClient CANopen{this,
                                  "CANopen",
                                  required,
                                  {.cbRespond = traced(".CANopen_cbRespond()   %d\n", raise(evRspOk, evRspFail)),
                                   .emergency = on(&candigout::CANopen_cbEmcReceive)}};

    // Guard for entering stReady: set when enableReception has succeeded, cleared by close_rsc.
    bool initOk = false;
    bool value = false;
    // The state asked for. It becomes value only in action_IO, so getState keeps showing the old
    // state while a requested write is under way.
    bool request = false;
    cltpctxt requester; ///< whose setState waits for the write

    bool CtrlPort_getState() const {
        diagn(".CtrlPort_getState = %d\n", value);
        return value;
    }

    // The response is deferred: for a new state the client hears nothing here and is answered by
    // action_IO after the bus write.
    void CtrlPort_setState(const cltpctxt& client, bool state) {
        diagn(".CtrlPort_setState=%d\n", state);
        // Nothing to write when the output already has this state, so the client is answered at
        // once and the state machine is not involved.
        if (state == value)
            return client.respond(0);
        request = state;
        requester = client;
        fsm_event(evChange);
    }

    // Shared by detach and abort. action_IO empties requester, so a client whose write has already
    // been answered no longer matches and its leaving changes nothing.
    void clientLeft(const cltpctxt& client) {
        if (requester != client)
            return;
        requester = {};
        if (value) {
            request = false;
            fsm_event(evChange);
        }
    }

    void CtrlPort_detach(const cltpctxt& client) {
        diagn(".CtrlPort_detach\n");
        clientLeft(client);
    }

    void CtrlPort_abort(const cltpctxt& client) {
        diagn(".CtrlPort_abort\n");
        clientLeft(client);
    }

    void CANopen_cbEmcReceive(const Emergency& emergency) {
        diagn(".CANopen_cbEmcReceive()  %x   %d\n", emergency.code, emergency.errorRegister);
        if (emergency.outputFault())
            fsm_event(evEmcError);
    }

    /// Drives this output's bit to `level` and leaves the other bits of the PDO as they are.
    void drive(bool level) {
        // The mask has a single bit set. Bit 10 gives byte 1 = 0x04; it is passed as the last
        // argument to set the bit and as the middle one to clear it, with the other mask empty.
        candata mask{};
        mask[*Bit / 8] = static_cast<uint8_t>(1u << (*Bit % 8));
        if (level)
            CANopen.pdo_mwrite(static_cast<uint16_t>(*Pdo), {}, mask);
        else
            CANopen.pdo_mwrite(static_cast<uint16_t>(*Pdo), mask, {});
    }

    void enter_RcvEnable() {
        diagn(".RcvEnable\n");
        CANopen.enableReception();
    }

    void action_InitOk() { initOk = true; }
    bool open_check() const { return initOk; }

    // Exit action of stReady: ends the CANopen work and withdraws initOk, so a new start must pass
    // through stRcvEnable again.
    void close_rsc() {
        CANopen.abort();
        initOk = false;
    }

    // The initial substate is stDefaultValue, not stIdle, hence the halt() right after opening.
    // The entry action of stIdle calls run() once the default level has been written.
    void enter_stOperational() {
        svrp_open();
        halt();
    }

    // DefVal is a bus level and goes to drive() unchanged, whereas value is logical and needs Inv
    // applied. With DefVal and Inv both true the bit is set on the bus and the output reads as
    // false.
    void enter_DefaultValue() {
        diagn(".enter_DefaultValue\n");
        drive(*DefVal);
        value = request = *DefVal != *Inv;
    }

    // Converts the logical request to the bus level: with Inv set, a request for true clears the
    // bit. Applying Inv a second time is the inverse of what enter_DefaultValue does, so both
    // agree on the meaning of value.
    void enter_stWaitRspChange() {
        diagn(".enter_stWaitRspChange()\n");
        drive(request != *Inv);
    }

    // Reached only after evRspOk for the write. value is updated first so that clients notified by
    // cbState read the new state.
    void action_IO() {
        value = request;
        CtrlPort.cbState();
        // Empties requester before responding, so the same request cannot be answered twice and a
        // later detach finds no match.
        std::exchange(requester, {}).respond(0);
    }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = candigout;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.names = formA<States<State>>, .first = stInitRsc}), rowsOf<S>({
            {stInitRsc,       stRscCntOk,    initial(stRcvEnable)},
            {stFailure,       stRscCntOk},
            {stReady,         stRscCntOk,    initial(stOperational),  none,                    &T::close_rsc},
            {stRcvEnable,     stInitRsc,     leaf,                    &T::enter_RcvEnable},
            {stInitOk,        stInitRsc},
            {stOperational,   stReady,       initial(stDefaultValue), &T::enter_stOperational, &T::svrp_close},
            {stEmcError,      stReady},
            {stDefaultValue,  stOperational, leaf,                    &T::enter_DefaultValue},
            {stIdle,          stOperational, leaf,                    &T::run,                 &T::halt},
            {stWaitRspChange, stOperational, leaf,                    &T::enter_stWaitRspChange},
        }));
        // No attach step is needed here, as the object registers no PDO callback. Since
        // stOperational always begins with stDefaultValue, an output fault leads through
        // stEmcError back to a fresh write of DefVal, and a state set earlier by a client is not
        // restored. A failed write in operation ends in stFailure until evRscChange.
        static constexpr auto transitions = join(
            resourceRows<T, States<State>>(formA<States<State>>), rowsOf<R>({
            {stInitRsc,       evRspFail,   stFailure},
            {stReady,         evRspFail,   stFailure},
            {stFailure,       evRscChange, stInitRsc},
            {stReady,         evRscChange, stInitRsc},
            {stRcvEnable,     evRspOk,     stInitOk, then(&T::action_InitOk)},
            {stInitOk,        evTrans,     stReady,  when(&T::open_check), leaving(stInitRsc)},
            {stInitOk,        evTrans,     stFailure},
            {stOperational,   evEmcError,  stEmcError},
            {stEmcError,      evTrans,     stOperational},
            {stDefaultValue,  evRspOk,     stIdle},
            {stIdle,          evChange,    stWaitRspChange},
            {stWaitRspChange, evRspOk,     stIdle,   then(&T::action_IO)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_candigout = vorn::applclass<candigout>("candigout");
