/*
 * Drives a hierarchical state machine that turns client requests on the server port into CANopen
 * NMT frames and keeps a heartbeat going between them. Start-up enables the transmit identifiers,
 * and the driver's confirmation leads through stInitOk to stReady and its substate stOperational,
 * which opens the port. There a request sends its frame and waits in stNMT until the driver
 * confirms; that confirmation answers the client and leads to stIdle or to an overdue heartbeat.
 * The handlers share drvState, which gates commands and heartbeats, nmtClient, the one context
 * awaiting an answer, and hbDue, the pending heartbeat.
 */
#include "ifaces/candrv_ifc/icandrv.hpp"
#include "ifaces/candrv_ifc/icanopnman.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/common/period_timer.hpp"
#include "plugins/candrv_plugin/common/raw_can.hpp"
#include "plugins/common/canopen/prelude.hpp"

namespace {

using vorn::cltpctxt;

/// NMT command specifiers.
namespace Nmt {
constexpr uint8_t Start = 1;
// Sent for SetPrepared; a node in CANopen's Stopped state exchanges neither PDOs nor SDOs but
// still obeys NMT commands.
constexpr uint8_t Stop = 2;
constexpr uint8_t PreOperational = 0x80;
constexpr uint8_t ResetNode = 0x81;
constexpr uint8_t ResetComm = 0x82;
} // namespace Nmt

constexpr uint8_t operational = 5; // the heartbeat's state byte

/// The client's node; -1 for none.
struct Client {
    int16_t node = -1;
};

/// The NMT master of one bus: sends the state commands of its clients' nodes one at a time and, with a `HeartBeat`
/// period, its own heartbeat, which the nodes are configured to consume.
class canopnman : public vorn::applobjct {
    enum State { stHeartBeatInit, stIdle, stNMT, stHeartBeat };
    enum Event { evRspOk, evRspFail, evNMT, evHeartBeat, evCanRecover, evCanFail };

    Port<icanopnman::Server> CanOpenMan{this,
                                        "CanOpenMan",
                                        {.attachreq = [this] { return diagn(".attachreq\n"), true; },
                                         .detach = [this](const cltpctxt&) { diagn(".detach\n"); },
                                         .abort = on(&canopnman::CanOpenMan_abort),
                                         .getHeartBeat = on(&canopnman::CanOpenMan_getHeartBeat),
                                         .getNodeId = on(&canopnman::CanOpenMan_getNodeId),
                                         .node_attach = on(&canopnman::CanOpenMan_node_attach),
                                         .node_detach = on(&canopnman::CanOpenMan_node_detach),
                                         .SetOperational = command(Nmt::Start),
                                         .SetPrepared = command(Nmt::Stop),
                                         .SetPreOperational = command(Nmt::PreOperational),
                                         .ResetNode = command(Nmt::ResetNode),
                                         .ResetComm = command(Nmt::ResetComm)}};
    Attr<int16_t> HeartBeat{this, "HeartBeat", {.init = 0, .min = 0, .max = 30000}, restarts}; // ms; 0 none
    Attr<int16_t> Node{this, "Node", {.init = 127, .min = 1, .max = 127}, restarts};
    Port<icandrv::Client> CanCtrl{this, "CanCtrl", required,
                                  canbus::rawCanHandlers(this, evRspOk, evRspFail, evCanFail, evCanRecover, &drvState)};

    // The state machine works from this copy, not from the attribute, so that the decision to send
    // heartbeats agrees with the identifiers enabled in MsgEnable.
    int32_t heartBeatTime = 0; // ms, taken when the identifiers are enabled
    icandrv::Message nmtMsg{.Id = 0x000, .Type = icandrv::Type::Transmit, .Length = 2, .Data = {}};
    icandrv::Message hbMsg{.Id = 0x700, .Type = icandrv::Type::Transmit, .Length = 1, .Data = {operational}};
    int32_t drvState = 0;
    bool initOk = false;
    cltpctxt nmtClient; ///< whose command waits for its confirmation
    // Holds a timer expiry that comes during stNMT, which has no row for evHeartBeat, until the
    // command is confirmed.
    bool hbDue = false;
    canbus::PeriodTimer hbTimer{[this] { HeartBeatTimer(); }};

    Client& client(const cltpctxt& context) const { return context.data<Client>(); }

    // Builds the handler for one specifier. A request is refused with -1 at once, not queued,
    // while another command is unconfirmed or the bus state is not 0. The accepted context is
    // stored after the send, so the confirmation must come after NMTservice returns:
    // NMTserviceRspOk answers whatever nmtClient then holds.
    vorn::Handler<const cltpctxt&> command(uint8_t specifier) {
        return [this, specifier](const cltpctxt& context) {
            if (nmtClient || drvState != 0)
                return context.respond(-1);
            NMTservice(client(context).node, specifier);
            nmtClient = context;
        };
    }

    void NMTservice(int16_t node, uint8_t specifier) {
        diagn(".NMTservice  node %x   cs %d\n", node & 0xFF, specifier);
        nmtMsg.Data[0] = specifier;
        // The node goes into the second byte: pre-operational for node 5 gives the data 80 05.
        nmtMsg.Data[1] = static_cast<uint8_t>(node);
        CanCtrl.msg_send(nmtMsg);
        fsm_event(evNMT);
    }

    // Resets the client's node on the bus, which node_detach does not do. The reset has no client
    // to answer, and a command of this client still in flight loses its context here.
    void CanOpenMan_abort(const cltpctxt& context) {
        NMTservice(client(context).node, Nmt::ResetNode);
        client(context).node = -1;
        if (nmtClient == context)
            nmtClient = {};
    }

    int32_t CanOpenMan_getHeartBeat() const {
        diagn(".getHeartBeat    %d\n", heartBeatTime);
        return heartBeatTime;
    }

    uint16_t CanOpenMan_getNodeId() const {
        diagn(".getNodeId    %x\n", *Node);
        return static_cast<uint16_t>(*Node);
    }

    // The first node wins until it is detached: after attaching 5, a repeated 5 answers 0, while 7
    // answers -1 and leaves 5 in place.
    void CanOpenMan_node_attach(const cltpctxt& context, int16_t node) {
        Client& data = client(context);
        if (data.node < 0)
            data.node = node;
        context.respond(data.node == node ? 0 : -1);
    }

    void CanOpenMan_node_detach(const cltpctxt& context) {
        client(context).node = -1;
        context.respond(0);
    }

    void MsgEnable() {
        // A state that cannot be read counts as a bus fault, so commands are refused until a state
        // callback reports 0.
        drvState = CanCtrl.getState().value_or(icandrv::State::BusFault);
        diagn(".msg_enable()  state=%x\n", drvState);
        heartBeatTime = *HeartBeat;
        std::vector<icandrv::Selector> list{{0x000, icandrv::Type::Transmit}};
        // Node 127 gives 0x77F. The identifier is set before it goes into the list, because the
        // list and the later heartbeat sends must use the same one.
        hbMsg.Id = static_cast<uint16_t>(0x700 + *Node);
        if (heartBeatTime > 0)
            list.push_back({hbMsg.Id, icandrv::Type::Transmit});
        CanCtrl.msg_enable(list);
    }

    void InitOk() { initOk = true; }
    bool open_check() const {
        diagn(".open_check\n");
        return initOk;
    }

    // Exit action of stReady. Clearing initOk makes the next start-up wait for a new confirmation
    // of msg_enable before open_check lets it pass.
    void close_rsc() {
        diagn(".close_rsc\n");
        CanCtrl.abort();
        nmtClient = {};
        initOk = false;
    }

    // Runs on first start and again after each bus recovery. stCanFail lies inside stReady, so a
    // bus fault leaves stOperational without running close_rsc, and recovery needs no new
    // msg_enable.
    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        CanOpenMan.open();
        halt();
        // Sets the period without starting the timer; HeartBeatRsp arms it once the first
        // heartbeat is confirmed.
        if (heartBeatTime > 0)
            hbTimer.setPeriod(heartBeatTime);
    }

    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        // Besides stopping the heartbeat, this lets the next entry set the period, since
        // PeriodTimer ignores setPeriod while it is armed.
        hbTimer.disarm();
        CanOpenMan.close();
        // Clients lose their nodes with the closed port and have to call node_attach again once it
        // reopens, also after a mere bus fault.
        for (const cltpctxt& context : CanOpenMan.clients())
            client(context).node = -1;
    }

    bool HeartBeatCheck() const {
        diagn(".HeartBeatCheck\n");
        return heartBeatTime > 0;
    }

    void HeartBeatTimer() {
        // The flag is set before the event is raised, so the request survives even when the
        // current state has no row for it.
        hbDue = true;
        fsm_event(evHeartBeat);
    }

    void enter_HeartBeat() {
        diagn(".HeartBeat    state %u   req %u\n", drvState, hbDue);
        if (drvState == 0)
            CanCtrl.msg_send(hbMsg);
        hbDue = false;
    }

    // The one-shot timer restarts from the confirmation, not from the send: with a period of 1000
    // ms and a confirmation after 3 ms, the next expiry comes about 1003 ms after the send.
    void HeartBeatRsp() { hbTimer.arm(); }

    bool HeartBeatRequest() const {
        diagn(".HeartBeatRequest\n");
        return hbDue;
    }

    // Empties nmtClient before answering, so a client that sends its next command from within the
    // answer is not refused as busy.
    void NMTserviceRspOk() { std::exchange(nmtClient, {}).respond(0); }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = canopnman;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.names = formA<States<State>>, .first = stInitRsc}), rowsOf<S>({
            {stInitRsc,       stRscCntOk,    initial(stMsgEnable)},
            {stFailure,       stRscCntOk},
            {stReady,         stRscCntOk,    initial(stOperational),   none,                    &T::close_rsc},
            {stMsgEnable,     stInitRsc,     leaf,                     &T::MsgEnable},
            {stInitOk,        stInitRsc},
            {stOperational,   stReady,       initial(stHeartBeatInit), &T::enter_stOperational, &T::leave_stOperational},
            {stCanFail,       stReady},
            {stHeartBeatInit, stOperational},
            {stIdle,          stOperational, leaf,                     &T::run,                 &T::halt},
            {stNMT,           stOperational},
            {stHeartBeat,     stOperational, leaf,                     &T::enter_HeartBeat},
        }));
        // Where a state has two rows for one event, the guarded row must stand first, since the
        // other takes whatever reaches it. In stNMT this sends an overdue heartbeat before going
        // idle. stNMT and stHeartBeat have no row for evRspFail; their ancestor stReady takes it
        // to stFailure, which also runs the exit actions of stOperational and stReady.
        static constexpr auto transitions = join(resourceRows<T, States<State>>(formA<States<State>>), rowsOf<R>({
            {stInitRsc,       evRspFail,    stFailure},
            {stReady,         evRspFail,    stFailure},
            {stFailure,       evRscChange,  stInitRsc},
            {stReady,         evRscChange,  stInitRsc},
            {stMsgEnable,     evRspOk,      stInitOk,    then(&T::InitOk)},
            {stInitOk,        evTrans,      stReady,     when(&T::open_check), leaving(stInitRsc)},
            {stInitOk,        evTrans,      stFailure},
            {stOperational,   evCanFail,    stCanFail},
            {stCanFail,       evCanRecover, stOperational},
            {stHeartBeatInit, evTrans,      stHeartBeat, when(&T::HeartBeatCheck)},
            {stHeartBeatInit, evTrans,      stIdle},
            {stIdle,          evNMT,        stNMT},
            {stIdle,          evHeartBeat,  stHeartBeat},
            {stNMT,           evRspOk,      stHeartBeat, when(&T::HeartBeatRequest), then(&T::NMTserviceRspOk)},
            {stNMT,           evRspOk,      stIdle,      then(&T::NMTserviceRspOk)},
            {stHeartBeat,     evRspOk,      stIdle,      then(&T::HeartBeatRsp)},
            {stHeartBeat,     evHeartBeat,  stHeartBeat},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_canopnman = vorn::applclass<canopnman>("canopnman");
