/*
 * Answers the requests of a polling control unit on the CAN bus, one message for each request,
 * from values that clients leave in slots. The node is reset and started first; its first request
 * then opens the server ports. From there the cycle is send, idle, an optional delay, and send
 * again. `CanCtrl_cbReceive` stores what was asked in `reply`, and `enter_Send` builds the answer
 * from it, from `slots` and from `writeMask`. A unit that stays silent too long is set
 * pre-operational and reset.
 */
#include "ifaces/candrv_ifc/icandrv.hpp"
#include "ifaces/candrv_ifc/icanopnman.hpp"
#include "ifaces/candrv_ifc/icistate.hpp"
#include "ifaces/candrv_ifc/imotfkpoll.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/common/period_timer.hpp"
#include "plugins/candrv_plugin/common/raw_can.hpp"
#include "plugins/common/canopen/prelude.hpp"

namespace {

using vorn::cltpctxt;

/// The slot of one correction client: index 1 to 12 and type 1 or 2, or none, and the value it wrote last.
struct Slot {
    // The slot lives in the client's own data, so the idx must be set back to -1 whenever the
    // table entry goes; otherwise `MotPoll_register` would refuse that client a different slot.
    std::int16_t idx = -1; ///< -1: no slot
    std::int16_t typ = 0;
    std::int32_t value = 0;
};

// 12 indexes for each of 2 types. The count must stay within the 32 bits of `writeMask`.
constexpr int slotCount = 24;
constexpr std::chrono::milliseconds::rep startUpMs = 1000;
// The longest silence accepted after an answer before the unit is brought up again.
constexpr std::chrono::milliseconds::rep guardingMs = 2000;

/// The place of a slot in the slot table, or nothing for one outside indexes 1 to 12 and types 1 and 2.
std::optional<int> slotNumber(int idx, int typ) {
    if (idx < 1 || idx > 12 || typ < 1 || typ > 2)
        return std::nullopt;
    // Type 1 fills places 0 to 11 and type 2 places 12 to 23: index 3 of type 2 gives 2 + 12 = 14.
    return idx - 1 + 12 * (typ - 1);
}

/// The bus partner of a control unit that collects correction values by polling: the unit asks, this class answers
/// with one message, and the unit asks again. Clients (`motfk`) each hold one slot and write values into it, which
/// the unit fetches when it asks for that slot; the print units' control state (`icistate`) is reported when asked.
class motfkpoll : public vorn::applobjct {
    enum State {
        stNmtAttach,
        stPrepareNode,
        stSetPreOperational,
        stResetNode,
        stWaitResetNode,
        stStartNode,
        stWaitStartNode,
        stWorkInit,
        stSend,
        stIdle,
        stSlowDown
    };
    enum Event {
        evRspOk,
        evRspFail,
        evCanRecover,
        evCanFail,
        evPollErr,
        evReceive,
        evEmcCom,
        evEmcError,
        evEmcRecover,
        evTimer
    };
    /// What the unit asked last.
    enum class Reply : std::uint16_t { None = 0, AnyValue = 1, CiState = 2, Value = 3 };

    Attr<int16_t> Node{this, "Node", {.init = 1, .min = 1, .max = 127}, restarts};
    Attr<int16_t> SlowDown{this, "SlowDown", {.init = 0, .min = 0, .max = 2000}, restarts}; // ms before an answer
    Port<icandrv::Client> CanCtrl{this, "CanCtrl", required,
                                  canbus::rawCanHandlers(this, evRspOk, evRspFail, evCanFail, evCanRecover, &canState,
                                                         on(&motfkpoll::CanCtrl_cbReceive))};
    Port<icanopnman::Client> CanOpenMan{this, "CanOpenMan", required, {.cbRespond = raise(evRspOk, evRspFail)}};
    Port<imotfkpoll::Server> MotPoll{this,
                                     "MotPoll",
                                     {.detach = on(&motfkpoll::MotPoll_detach),
                                      .abort = on(&motfkpoll::MotPoll_abort),
                                      .register_ = on(&motfkpoll::MotPoll_register),
                                      .unregister = on(&motfkpoll::MotPoll_unregister),
                                      .write = on(&motfkpoll::MotPoll_write)}};
    Port<icistate::Server> spCiState{
        this, "spCiState", {.getState = [this] { return ciState; }, .setState = on(&motfkpoll::spCiState_setState)}};

    bool openOk = false;
    std::int16_t nodeId = 1;
    std::int16_t slowDown = 0;
    // The clients that hold the slots, at the places given by `slotNumber`; an empty context marks
    // a free one.
    std::array<cltpctxt, slotCount> slots;
    std::uint32_t writeMask = 0; ///< bit n: the value of slot n waits for the unit
    // Set by each request and kept after the answer, so a return from `stEmcError` answers the
    // latest request on the way through `stWorkInit`.
    Reply reply = Reply::None;
    std::uint16_t reqTyp = 0;
    std::uint16_t reqIdx = 0;
    std::int16_t ciState = 0;
    std::int32_t canState = 0;
    icandrv::Message rxMsg{};
    icandrv::Message txMsg{};
    // Shared by the start-up waits and the delay before an answer, so each use has to set its own
    // period first.
    canbus::PeriodTimer stepTimer{[this] { fsm_event(evTimer); }, startUpMs};
    canbus::PeriodTimer guardTimer{[this] { fsm_event(evPollErr); }, guardingMs};

    void release(const cltpctxt& client) {
        Slot& slot = client.data<Slot>();
        // A later registration of the same slot replaces the table entry. The comparison keeps the
        // earlier holder from clearing the place of its successor.
        if (const auto n = slotNumber(slot.idx, slot.typ); n && slots[*n] == client)
            slots[*n] = {};
        slot.idx = -1;
        slot.typ = 0;
    }

    void MotPoll_detach(const cltpctxt& client) { release(client); }
    void MotPoll_abort(const cltpctxt& client) { release(client); }

    void MotPoll_register(const cltpctxt& client, std::int16_t idx, std::int16_t typ) {
        diagn(".MotPoll_register  idx %d  typ %d\n", idx, typ);
        Slot& slot = client.data<Slot>();
        const auto n = slotNumber(idx, typ);
        // A client may register its own slot again, but must release it before it can take
        // another. With 3/1 held, 3/1 is accepted and 4/1 refused.
        if (!n || (slot.idx != -1 && (slot.idx != idx || slot.typ != typ)))
            return client.respond(-1);
        slot.idx = idx;
        slot.typ = typ;
        slots[*n] = client.context();
        client.respond(0);
    }

    void MotPoll_unregister(const cltpctxt& client) {
        release(client);
        client.respond(0);
    }

    void MotPoll_write(const cltpctxt& client, std::int32_t value) {
        diagn(".MotPoll_write  %d\n", value);
        Slot& slot = client.data<Slot>();
        // There is no queue: a second write before the unit asks replaces the first value, and
        // only the last is sent. The answer 0 means stored, not fetched; `cbSendOut` reports the
        // sending.
        slot.value = value;
        if (const auto n = slotNumber(slot.idx, slot.typ))
            writeMask |= 1u << *n;
        client.respond(0);
    }

    void spCiState_setState(const cltpctxt& client, std::int16_t state) {
        // Watchers hear of real changes only, while the caller is answered in both cases. The unit
        // learns the new state when it asks for it.
        if (state != ciState) {
            ciState = state;
            spCiState.cbState();
        }
        client.respond(0);
    }

    void CanCtrl_cbReceive() {
        // Each received message proves that the unit is alive, so the guard stops here and starts
        // again after the next answer has been sent.
        guardTimer.disarm();
        const auto& d = rxMsg.Data;
        // The mask drops the seven bits of the node id, so 0x185 from node 5 gives 0x180.
        switch (rxMsg.Id & 0x780) {
        case 0x080:
            // The emergency code comes low byte first, so `d[1]` is its high byte: code 0x8130
            // arrives as 30 81 and counts as a communication error. That leads to a node reset,
            // while other errors wait in `stEmcError` for code 0.
            if (d[1] == 0x81 || d[1] == 0x82) {
                diagn(".CanCtrl_cbReceive():   EMC Com Error\n");
                fsm_event(evEmcCom);
            } else if (d[0] == 0 && d[1] == 0) {
                diagn(".CanCtrl_cbRespond():   EMC No Error\n");
                fsm_event(evEmcRecover);
            } else {
                diagn(".CanCtrl_cbRespond():   EMC Error\n");
                fsm_event(evEmcError);
            }
            break;
        case 0x180:
            // A request that matches none of the patterns below still gets an answer, one of zeros
            // only, so the polling does not stall.
            reply = Reply::None;
            if (d[0] == 0x10 && d[1] == 0x00) {
                reply = Reply::Value;
                // Taken unchecked, because both are echoed in the answer; `slotNumber` checks them
                // before they reach the table.
                reqTyp = d[2];
                reqIdx = d[3];
            } else if (d[0] == 0x11 && d[1] == 0x00 && d[2] == 0x00 && d[3] == 0x01)
                reply = Reply::AnyValue;
            else if (d[0] == 0x11 && d[1] == 0x00 && d[2] == 0x00 && d[3] == 0x02)
                reply = Reply::CiState;
            // Raised last, since the transition may enter `stSend` at once and read `reply`,
            // `reqTyp` and `reqIdx`.
            fsm_event(evReceive);
            break;
        default: break;
        }
    }

    void enter_MsgEnable() {
        nodeId = *Node;
        slowDown = *SlowDown;
        const auto id = [&](int base) { return static_cast<std::uint16_t>(base + nodeId); };
        // The header is set once for each opening and `enter_Send` changes only the data. With
        // node 5 the answers go out as 0x205, requests come in as 0x185 and emergencies as 0x085.
        txMsg = {.Id = id(0x200), .Type = icandrv::Type::Transmit, .Length = 8, .Data = {}};
        CanCtrl.msg_enable({{id(0x180), icandrv::Type::Receive},
                            {id(0x200), icandrv::Type::Transmit},
                            {id(0x080), icandrv::Type::Receive}});
    }
    void enter_RcvEnable() { CanCtrl.rcv_enable(&rxMsg); }
    void enter_NmtAttach() { CanOpenMan.node_attach(nodeId); }
    void action_InitOk() { openOk = true; }
    bool open_check() const { return openOk; }

    void close_rsc() {
        CanOpenMan.abort();
        CanCtrl.abort();
        // Neither timer may raise an event once the ports are aborted, and `openOk` must be earned
        // again by the next opening.
        stepTimer.disarm();
        guardTimer.disarm();
        openOk = false;
    }

    void enter_SetPreOperational() { CanOpenMan.SetPreOperational(); }
    void enter_ResetNode() { CanOpenMan.ResetNode(); }
    void waitStartUp() {
        // Set each time, because `enter_WorkInit` leaves the period of the delay in the same
        // timer.
        stepTimer.setPeriod(startUpMs);
        stepTimer.arm();
    }
    void enter_StartNode() {
        // The emergency with code 0 can end the wait after a reset early, with the timer still
        // running.
        stepTimer.disarm();
        CanOpenMan.SetOperational();
    }

    void enter_stOperational() {
        svrp_open();
        halt();
    }
    void leave_stOperational() {
        svrp_close();
        // The holders lose their slots together with the table entries, so that they can register
        // afresh when the ports open again.
        for (cltpctxt& holder : slots) {
            if (holder)
                holder.data<Slot>().idx = -1;
            holder = {};
        }
        ciState = 0;
        guardTimer.disarm();
    }

    void enter_WorkInit() {
        // The first request ends the start-up wait before its 1000 ms are over. Left armed, the
        // timer could later raise `evTimer` in `stSlowDown` and shorten the delay.
        stepTimer.disarm();
        stepTimer.setPeriod(slowDown);
    }

    /// The answer to the unit's last request.
    void enter_Send() {
        candata& d = txMsg.Data;
        // Bytes that a case does not set go out as 0, and nothing of the previous answer remains.
        d = {};
        switch (reply) {
        case Reply::None: break;
        // The request's four bytes come back, followed by 1 if at least one slot has its bit set
        // in `writeMask`.
        case Reply::AnyValue: d = {0x11, 0x00, 0x00, 0x01, writeMask != 0 ? std::uint8_t(1) : std::uint8_t(0)}; break;
        case Reply::CiState:
            // State 0 gives 0x00, state 2 gives 0x02 | 0x04 = 0x06, and every other state gives
            // 0x04.
            d = {0x11, 0x00, 0x00, 0x02,
                 static_cast<std::uint8_t>((ciState == 2 ? 0x02 : 0) | (ciState != 0 ? 0x04 : 0))};
            break;
        case Reply::Value: {
            d[0] = 0x10;
            d[2] = static_cast<std::uint8_t>(reqTyp);
            d[3] = static_cast<std::uint8_t>(reqIdx);
            const auto n = slotNumber(reqIdx, reqTyp);
            // The slot number is checked first, as it indexes the table and sets the shift. A
            // value goes out only if the slot has a holder and an unfetched write; otherwise type
            // and index return with a value of 0.
            if (n && slots[*n] && (writeMask & (1u << *n))) {
                // Clearing the bit makes each write go out once; asked again, the slot reports
                // nothing new.
                writeMask &= ~(1u << *n);
                // The added 0x10 marks a new value, which tells a written 0 from no value. For
                // type 1, index 3 and value 1000 the message is 10 00 11 03 E8 03 00 00.
                d[2] = static_cast<std::uint8_t>(d[2] + 0x10);
                const auto value = static_cast<std::uint32_t>(slots[*n].data<Slot>().value);
                for (int i = 0; i < 4; ++i)
                    d[4 + i] = static_cast<std::uint8_t>(value >> (8 * i));
            }
            break;
        }
        }
        CanCtrl.msg_send(txMsg);
    }

    void action_stSendRespond() {
        // Armed only once the message is confirmed, so the unit has the full 2000 ms to ask again.
        guardTimer.arm();
        // The callback names no slot, so it also follows answers that carried another slot's value
        // or none. Clients use it to start their simulated time.
        MotPoll.cbSendOut();
    }

    void enter_Idle() {
        diagn(".enter_stIdle()\n");
        run();
    }
    void leave_Idle() {
        diagn(".leave_stIdle()\n");
        halt();
    }
    // With a delay of 0 the guard fails, and the second `evReceive` row of `stIdle` sends the
    // answer directly.
    bool ckeck_SlowDown() const { return slowDown > 0; }
    void enter_SlowDown() {
        // Runs with the period that `enter_WorkInit` set; the answer is built when it ends, so a
        // value written during the delay can still go out with it.
        stepTimer.arm();
        run();
    }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = motfkpoll;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.names = formA<States<State>>, .first = stInitRsc}), rowsOf<S>({
            {stInitRsc,           stRscCntOk,    initial(stMsgEnable)},
            {stFailure,           stRscCntOk},
            {stReady,             stRscCntOk,    initial(stPrepareNode), none,                    &T::close_rsc},
            {stMsgEnable,         stInitRsc,     leaf,                   &T::enter_MsgEnable},
            {stRcvEnable,         stInitRsc,     leaf,                   &T::enter_RcvEnable},
            {stNmtAttach,         stInitRsc,     leaf,                   &T::enter_NmtAttach},
            {stInitOk,            stInitRsc},
            {stPrepareNode,       stReady,       initial(stResetNode)},
            {stSetPreOperational, stReady,       leaf,                   &T::enter_SetPreOperational},
            {stCanFail,           stReady},
            {stResetNode,         stPrepareNode, leaf,                   &T::enter_ResetNode},
            {stWaitResetNode,     stPrepareNode, leaf,                   &T::waitStartUp},
            {stStartNode,         stPrepareNode, leaf,                   &T::enter_StartNode},
            {stWaitStartNode,     stPrepareNode, leaf,                   &T::waitStartUp},
            {stOperational,       stPrepareNode, initial(stWorkInit),    &T::enter_stOperational, &T::leave_stOperational},
            {stEmcError,          stPrepareNode},
            {stWorkInit,          stOperational, leaf,                   &T::enter_WorkInit},
            {stSend,              stOperational, leaf,                   &T::enter_Send},
            {stIdle,              stOperational, leaf,                   &T::enter_Idle,          &T::leave_Idle},
            {stSlowDown,          stOperational, leaf,                   &T::enter_SlowDown,      &T::halt},
        }));
        // Rows on `stPrepareNode` also serve the states nested in it, so a lost bus or a silent
        // unit is handled from start-up and from polling alike. `stWaitResetNode` goes on with
        // code 0 or after 1000 ms, whichever comes first; `stWaitStartNode` needs a request in
        // that time, or the node is reset again. Guarded rows stand before the plain rows for the
        // same event.
        static constexpr auto transitions = join(
            resourceRows<T, States<State>>(formA<States<State>>), rowsOf<R>({
            {stInitRsc,           evRspFail,    stFailure},
            {stReady,             evRspFail,    stFailure},
            {stFailure,           evRscChange,  stInitRsc},
            {stReady,             evRscChange,  stInitRsc},
            {stMsgEnable,         evRspOk,      stRcvEnable},
            {stRcvEnable,         evRspOk,      stNmtAttach},
            {stNmtAttach,         evRspOk,      stInitOk,   then(&T::action_InitOk)},
            {stInitOk,            evTrans,      stReady,    when(&T::open_check), leaving(stInitRsc)},
            {stInitOk,            evTrans,      stFailure},
            {stPrepareNode,       evCanFail,    stCanFail},
            {stPrepareNode,       evPollErr,    stSetPreOperational},
            {stSetPreOperational, evRspOk,      stPrepareNode},
            {stCanFail,           evCanRecover, stPrepareNode},
            {stResetNode,         evRspOk,      stWaitResetNode},
            {stWaitResetNode,     evEmcRecover, stStartNode},
            {stWaitResetNode,     evTimer,      stStartNode},
            {stStartNode,         evRspOk,      stWaitStartNode},
            {stWaitStartNode,     evReceive,    stOperational},
            {stWaitStartNode,     evTimer,      stResetNode},
            {stOperational,       evEmcCom,     stResetNode},
            {stOperational,       evEmcError,   stEmcError},
            {stEmcError,          evEmcRecover, stOperational},
            {stWorkInit,          evTrans,      stSend},
            {stSend,              evRspOk,      stIdle,     then(&T::action_stSendRespond)},
            {stIdle,              evReceive,    stSlowDown, when(&T::ckeck_SlowDown)},
            {stIdle,              evReceive,    stSend},
            {stSlowDown,          evTimer,      stSend},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_motfkpoll = vorn::applclass<motfkpoll>("motfkpoll");
