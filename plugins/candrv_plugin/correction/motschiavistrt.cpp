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
    bool guardReq = false;
    bool toggle = false;
    bool sendPending = false; ///< start bits are being collected
    bool sendDue = false;     ///< the collection time is over
    canbus::PeriodTimer timeoutTimer{[this] { fsm_event(evTimeout); }};
    canbus::PeriodTimer guardTimer{[this] {
        guardReq = true;
        fsm_event(evGuarding);
    }};
    canbus::PeriodTimer sendTimer{[this] { TmrSendEvent(); }};

    void answerOnly(const cltpctxt& client, const candata&) {
        diagn(".spStrtMux request\n");
        client.respond(0);
    }

    void spStrtMux_mwrite(const cltpctxt& client, const candata& clear, const candata& set) {
        diagn(".spStrtMux_mwrite\n");
        candata bits{startMsg.Data[0], startMsg.Data[1]};
        canbus::maskedWrite(bits, clear, set);
        startMsg.Data[0] = bits[0];
        startMsg.Data[1] = bits[1];
        if (!sendPending) {
            sendPending = true;
            sendTimer.arm();
        }
        client.respond(0);
    }

    void TmrSendEvent() {
        toggle = !toggle;
        startMsg.Data[2] = toggle ? 1 : 0;
        sendDue = true;
        fsm_event(evSend);
    }

    void scpCanCtrl_cbReceive() {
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
    void action_Ready() {
        // The bits that went out are cleared; the toggle byte is written again with the next send.
        startMsg.Data = {};
        sendPending = sendDue = false;
        sendTimer.disarm();
    }
    void enter_Operational() {
        svrp_open();
        halt();
        if (*Guardtime > 0) {
            guardTimer.arm();
            timeoutTimer.arm();
        }
    }
    void leave_Operational() {
        svrp_close();
        guardTimer.disarm();
    }
    void enter_WaitOnNode() { timeoutTimer.arm(); }
    void enter_CheckNode() { scpCanCtrl.msg_send(guardMsg); }
    void enter_Guarding() {
        guardReq = false;
        scpCanCtrl.msg_send(guardMsg);
    }
    void enter_Send() { scpCanCtrl.msg_send(startMsg); }
    void enter_Idle() { run(); }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = motschiavistrt;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(formAStates<T, States<State>>(none, &T::close_rsc, stCheckGuarding, stMsgEnable), std::array{
            S{stMsgEnable,     stInitRsc,     leaf,            &T::enter_MsgEnable},
            S{stRcvEnable,     stInitRsc,     leaf,            &T::enter_RcvEnable},
            S{stCheckGuarding, stReady},
            S{stOperational,   stReady,       initial(stIdle), &T::enter_Operational, &T::leave_Operational},
            S{stCanFail,       stReady},
            S{stWaitOnNode,    stReady,       leaf,            &T::enter_WaitOnNode},
            S{stIdle,          stOperational, leaf,            &T::enter_Idle,        &T::halt},
            S{stGuarding,      stOperational, leaf,            &T::enter_Guarding},
            S{stSend,          stOperational, leaf,            &T::enter_Send},
            S{stCheckNode,     stReady,       leaf,            &T::enter_CheckNode},
        });
        // Start bits whose collection ended during a guarding request go out as soon as it is confirmed.
        static constexpr auto transitions = join(formAReadinessRows<T, States<State>>(), std::array{
            R{stInitRsc,       evRspFail,         stFailure},
            R{stFailure,       vorn::evRscChange, stInitRsc},
            R{stMsgEnable,     evRspOk,           stRcvEnable},
            R{stRcvEnable,     evRspOk,           stReady,         leaving(stInitRsc)},
            R{stReady,         vorn::evRscChange, stInitRsc},
            R{stReady,         evRspFail,         stFailure},
            R{stCheckGuarding, evTrans,           stCheckNode,     when(&T::guard_Guarding)},
            R{stCheckGuarding, evTrans,           stOperational,   then(&T::action_Ready)},
            R{stOperational,   evTimeout,         stWaitOnNode},
            R{stOperational,   evCanFail,         stCanFail},
            R{stCanFail,       evCanRecover,      stCheckGuarding},
            R{stWaitOnNode,    evNodeReply,       stOperational,   then(&T::action_Ready)},
            R{stWaitOnNode,    evTimeout,         stCheckNode},
            R{stWaitOnNode,    evCanFail,         stCanFail},
            R{stIdle,          evSend,            stSend},
            R{stIdle,          evGuarding,        stGuarding},
            R{stGuarding,      evRspOk,           stSend,          when(&T::guard_SendDue)},
            R{stGuarding,      evRspOk,           stIdle},
            R{stSend,          evRspOk,           stGuarding,      when(&T::guard_GuardReq), then(&T::action_Ready)},
            R{stSend,          evRspOk,           stIdle,          then(&T::action_Ready)},
            R{stCheckNode,     evRspOk,           stWaitOnNode},
            R{stCheckNode,     evCanFail,         stCanFail},
        });
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_motschiavistrt = vorn::applclass<motschiavistrt>("motschiavistrt");
