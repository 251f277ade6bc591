/*
 * Gathers start bits from several clients into one CAN message and, if configured, watches the
 * receiving node. `spStrtMux_mwrite` merges bits into `startMsg` and lets `sendTimer` run; its end
 * raises `evSend`, `stSend` transmits, and `action_Ready` empties the message after the
 * confirmation. Guard requests share the same CAN port, so `stGuarding` and `stSend` exclude each
 * other, and the flags `guardReq` and `sendDue` carry a request that falls due while the other is
 * under way. A node that stays silent moves the machine to `stWaitOnNode`, which closes the start
 * port until a message arrives.
 */
#include "ifaces/candrv_ifc/icandrv.hpp"
#include "ifaces/candrv_ifc/icanmux.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/common/masked_write.hpp"
#include "plugins/candrv_plugin/common/period_timer.hpp"
#include "plugins/candrv_plugin/common/raw_can.hpp"
#include "plugins/common/canopen/prelude.hpp"

namespace {

using vorn::cltpctxt;

/// The start multiplexer of up to 16 register units (`motschiavi`): the start bits that arrive within `Sendtime`
/// go out together in one start message on `IdIn`, whose byte 2 toggles; with `Guardtime` the receiving node is
/// guarded by remote requests on `IdOut`, and the start port is open only while it answers.
class motschiavistrt : public vorn::applobjct {
    enum State { stCheckGuarding, stWaitOnNode, stIdle, stGuarding, stSend, stCheckNode };
    enum Event { evRspOk, evRspFail, evCanFail, evCanRecover, evNodeReply, evTimeout, evGuarding, evSend };

    Port<icanmux::Server> spStrtMux{
        this,
        "spStrtMux",
        {.abort = [this](const cltpctxt&) { diagn(".spStrtMux_abort\n"); },
         .write = on(&motschiavistrt::answerOnly),
         .mwrite = on(&motschiavistrt::spStrtMux_mwrite),
         .rcv_enable = [this](const cltpctxt& client, const vorn::Buffer<candata>&) { answerOnly(client, {}); },
         .rcv_disable = [this](const cltpctxt& client) { answerOnly(client, {}); }}};
    Attr<int16_t> IdIn{this, "IdIn", {.init = 0, .min = 0, .max = 2047}, restarts};
    Attr<int16_t> IdOut{this, "IdOut", {.init = 0, .min = 0, .max = 2047}, restarts};
    Attr<int16_t> Guardtime{this, "Guardtime", {.init = 0, .min = 0, .max = 30000}, restarts}; // ms; 0: no guarding
    Attr<int16_t> Sendtime{this, "Sendtime", {.init = 200, .min = 0, .max = 10000}, restarts}; // ms of collection
    Port<icandrv::Client> scpCanCtrl{this, "scpCanCtrl", required,
                                     canbus::rawCanHandlers(this, evRspOk, evRspFail, evCanFail, evCanRecover,
                                                            &canState, on(&motschiavistrt::scpCanCtrl_cbReceive),
                                                            "scpCanCtrl")};

    std::int32_t canState = 0;
    icandrv::Message rxMsg{};
    icandrv::Message startMsg{};
    icandrv::Message guardMsg{};
    // Remembers a guard request whose event finds the machine in `stSend`, where `evGuarding` has
    // no row. `guard_GuardReq` picks it up once the start message is confirmed.
    bool guardReq = false;
    // Kept outside `startMsg` because `action_Ready` clears all data bytes; otherwise the
    // alternation would be lost after each send.
    bool toggle = false;
    bool sendPending = false; ///< start bits are being collected
    bool sendDue = false;     ///< the collection time is over
    canbus::PeriodTimer timeoutTimer{[this] { fsm_event(evTimeout); }};
    canbus::PeriodTimer guardTimer{[this] {
        guardReq = true;
        fsm_event(evGuarding);
    }};
    canbus::PeriodTimer sendTimer{[this] { TmrSendEvent(); }};

    // Answers with 0 and changes nothing. Start bits are taken over through `mwrite` alone, so a
    // plain `write` starts no unit.
    void answerOnly(const cltpctxt& client, const candata&) {
        diagn(".spStrtMux request\n");
        client.respond(0);
    }

    // Bits from units 1 and 10 within one collection give 0x01 in byte 0 and 0x02 in byte 1. Just
    // these two bytes are copied back, so a client cannot touch the toggle in byte 2. The answer
    // confirms that the bits were collected, not that they were sent.
    void spStrtMux_mwrite(const cltpctxt& client, const candata& clear, const candata& set) {
        diagn(".spStrtMux_mwrite\n");
        candata bits{startMsg.Data[0], startMsg.Data[1]};
        canbus::maskedWrite(bits, clear, set);
        startMsg.Data[0] = bits[0];
        startMsg.Data[1] = bits[1];
        // The first request alone arms the timer. Later ones join the same collection without
        // prolonging it, so a steady flow of requests cannot hold the message back.
        if (!sendPending) {
            sendPending = true;
            sendTimer.arm();
        }
        client.respond(0);
    }

    // Byte 2 alternates 1, 0, 1 from one start message to the next. `sendDue` is set before the
    // event because outside `stIdle` the event finds no row, and `guard_SendDue` then needs the
    // flag.
    void TmrSendEvent() {
        toggle = !toggle;
        startMsg.Data[2] = toggle ? 1 : 0;
        sendDue = true;
        fsm_event(evSend);
    }

    void scpCanCtrl_cbReceive() {
        // A message proves that the node is alive, so a running timeout starts over. An unarmed
        // timer stays off, which keeps the timeout out of play without guarding.
        if (timeoutTimer.armed()) {
            timeoutTimer.disarm();
            timeoutTimer.arm();
        }
        // The guarding timer runs one period per arming: every message of the node in operation starts the next.
        if (*Guardtime > 0 && fsm_in(canbus::prelude::stOperational)) {
            guardTimer.disarm();
            guardTimer.arm();
        }
        fsm_event(evNodeReply);
    }

    bool guard_Guarding() const { return *Guardtime > 0; }
    bool guard_GuardReq() const { return guardReq; }
    bool guard_SendDue() const { return sendDue; }

    void enter_MsgEnable() {
        // The node may miss about three requests: with a `Guardtime` of 1000 it is asked 1000 ms
        // after its last message and given up after 3000 ms of silence.
        timeoutTimer.setPeriod(3 * *Guardtime);
        guardTimer.setPeriod(*Guardtime);
        sendTimer.setPeriod(*Sendtime);
        startMsg = {.Id = static_cast<std::uint16_t>(*IdIn), .Type = icandrv::Type::Transmit, .Length = 4, .Data = {}};
        guardMsg = {.Id = static_cast<std::uint16_t>(*IdOut), .Type = icandrv::Type::Remote, .Length = 0, .Data = {}};
        scpCanCtrl.msg_enable({{static_cast<std::uint16_t>(*IdIn), icandrv::Type::Transmit},
                               {static_cast<std::uint16_t>(*IdOut), icandrv::Type::Remote}});
    }
    void enter_RcvEnable() { scpCanCtrl.rcv_enable(&rxMsg); }
    void close_rsc() {
        scpCanCtrl.abort();
        timeoutTimer.disarm();
        guardTimer.disarm();
    }
    // Runs after each confirmed start message and on both ways into `stOperational`. Bits
    // collected before an interruption are therefore dropped and do not start a unit late.
    void action_Ready() {
        // The bits that went out are cleared; the toggle byte is written again with the next send.
        startMsg.Data = {};
        sendPending = sendDue = false;
        sendTimer.disarm();
    }
    void enter_Operational() {
        svrp_open();
        halt();
        // With a `Guardtime` of 0 neither timer is armed, so `evGuarding` and `evTimeout` do not
        // arise and `stIdle` is left only for sending or on a failure or restart.
        if (*Guardtime > 0) {
            guardTimer.arm();
            timeoutTimer.arm();
        }
    }
    void leave_Operational() {
        svrp_close();
        guardTimer.disarm();
    }
    // Each pass through this state waits one timeout for a message. If none comes, `stCheckNode`
    // sends another request and its confirmation leads back here, so the node is asked again and
    // again until it replies.
    void enter_WaitOnNode() { timeoutTimer.arm(); }
    void enter_CheckNode() { scpCanCtrl.msg_send(guardMsg); }
    void enter_Guarding() {
        guardReq = false;
        scpCanCtrl.msg_send(guardMsg);
    }
    void enter_Send() { scpCanCtrl.msg_send(startMsg); }
    void enter_Idle() { run(); }

    // `stInitRsc` takes two confirmed steps, first enabling the messages and then the reception; a
    // failure in either is caught by the row of the parent state. After a CAN failure the way
    // leads through `stCheckGuarding`, so a guarded node must reply again before the start port
    // opens. Where two rows share a state and an event, the guarded one stands first and the plain
    // one is the fallback.
    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = motschiavistrt;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.names = formA<States<State>>, .first = stInitRsc}), rowsOf<S>({
            {stInitRsc,       stRscCntOk,    initial(stMsgEnable)},
            {stFailure,       stRscCntOk},
            {stReady,         stRscCntOk,    initial(stCheckGuarding), none,                  &T::close_rsc},
            {stMsgEnable,     stInitRsc,     leaf,                     &T::enter_MsgEnable},
            {stRcvEnable,     stInitRsc,     leaf,                     &T::enter_RcvEnable},
            {stCheckGuarding, stReady},
            {stOperational,   stReady,       initial(stIdle),          &T::enter_Operational, &T::leave_Operational},
            {stCanFail,       stReady},
            {stWaitOnNode,    stReady,       leaf,                     &T::enter_WaitOnNode},
            {stIdle,          stOperational, leaf,                     &T::enter_Idle,        &T::halt},
            {stGuarding,      stOperational, leaf,                     &T::enter_Guarding},
            {stSend,          stOperational, leaf,                     &T::enter_Send},
            {stCheckNode,     stReady,       leaf,                     &T::enter_CheckNode},
        }));
        // Start bits whose collection ended during a guarding request go out as soon as it is confirmed.
        static constexpr auto transitions = join(resourceRows<T, States<State>>(formA<States<State>>), rowsOf<R>({
            {stInitRsc,       evRspFail,         stFailure},
            {stFailure,       vorn::evRscChange, stInitRsc},
            {stMsgEnable,     evRspOk,           stRcvEnable},
            {stRcvEnable,     evRspOk,           stReady,       leaving(stInitRsc)},
            {stReady,         vorn::evRscChange, stInitRsc},
            {stReady,         evRspFail,         stFailure},
            {stCheckGuarding, evTrans,           stCheckNode,   when(&T::guard_Guarding)},
            {stCheckGuarding, evTrans,           stOperational, then(&T::action_Ready)},
            {stOperational,   evTimeout,         stWaitOnNode},
            {stOperational,   evCanFail,         stCanFail},
            {stCanFail,       evCanRecover,      stCheckGuarding},
            {stWaitOnNode,    evNodeReply,       stOperational, then(&T::action_Ready)},
            {stWaitOnNode,    evTimeout,         stCheckNode},
            {stWaitOnNode,    evCanFail,         stCanFail},
            {stIdle,          evSend,            stSend},
            {stIdle,          evGuarding,        stGuarding},
            {stGuarding,      evRspOk,           stSend,        when(&T::guard_SendDue)},
            {stGuarding,      evRspOk,           stIdle},
            {stSend,          evRspOk,           stGuarding,    when(&T::guard_GuardReq), then(&T::action_Ready)},
            {stSend,          evRspOk,           stIdle,        then(&T::action_Ready)},
            {stCheckNode,     evRspOk,           stWaitOnNode},
            {stCheckNode,     evCanFail,         stCanFail},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_motschiavistrt = vorn::applclass<motschiavistrt>("motschiavistrt");
