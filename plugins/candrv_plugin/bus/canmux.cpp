/*
 * Lets several clients write parts of one CAN frame and passes that frame, when received, on to
 * them. At start it registers the frame's identifier with the driver behind `CanCtrl` and, for
 * types that are received, a receive buffer; each step waits for the driver's answer. Writes
 * change the shared image `txMsg` and send it whole, one at a time: `writeClient` holds the caller
 * until the driver has answered. Received frames arrive in `rxMsg` and are copied to each client's
 * own buffer.
 */
#include "ifaces/candrv_ifc/icandrv.hpp"
#include "ifaces/candrv_ifc/icanmux.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/common/masked_write.hpp"
#include "plugins/candrv_plugin/common/raw_can.hpp"
#include "plugins/common/canopen/prelude.hpp"

namespace {

using vorn::cltpctxt;
using vorn::Str;

/// The frame type of each `Type`, towards `candrv`.
std::optional<uint8_t> typeOf(const Str& type) {
    // The names are matched exactly, case included; any other text gives no value, which
    // `attr_check` turns into a refusal.
    if (type == "Transmit")
        return icandrv::Type::Transmit;
    if (type == "Receive")
        return icandrv::Type::Receive;
    if (type == "Remote")
        return icandrv::Type::Remote;
    if (type == "Update")
        return 4;
    return std::nullopt;
}

/// One CAN frame whose bits several clients share. Each write changes the bits it masks and sends the whole frame,
/// so that the frame always carries every client's latest bits; a received frame goes to every client with a buffer.
class canmux : public vorn::applobjct {
    enum State { stIdle, stMsg };
    enum Event { evRspOk, evRspFail, evMsg, evCanRecover, evCanFail };

    Port<icanmux::Server> CanMux{this,
                                 "CanMux",
                                 {.attachreq = [this] { return diagn(".attachreq\n"), true; },
                                  .detach = [this](const cltpctxt&) { diagn(".detach\n"); },
                                  .abort = on(&canmux::CanMux_abort),
                                  .write = on(&canmux::CanMux_write),
                                  .mwrite = on(&canmux::CanMux_mwrite),
                                  .rcv_enable = on(&canmux::CanMux_rcv_enable),
                                  .rcv_disable = on(&canmux::CanMux_rcv_disable)}};
    Attr<int16_t> Id{this, "Id", {.init = 0, .min = 0, .max = 2047}, restarts};
    Attr<Str> Type{this, "Type", {.init = "Transmit"}, restarts};
    Attr<int16_t> Len{this, "Len", {.init = 0, .min = 0, .max = 8}, restarts};
    Port<icandrv::Client> CanCtrl{this, "CanCtrl", required,
                                  canbus::rawCanHandlers(this, evRspOk, evRspFail, evCanFail, evCanRecover, &drvState,
                                                         on(&canmux::CanCtrl_cbReceive))};

    // The type in force, taken from `Type` on entering `stMsgEnable`. It decides whether writes
    // are allowed and whether reception is set up.
    uint8_t frameType = icandrv::Type::Transmit;
    icandrv::Message rxMsg;
    // Keeps its data between writes, and setting up again changes only identifier, type and
    // length. A masked write therefore always builds on the bits of earlier ones.
    icandrv::Message txMsg;
    int32_t drvState = 0;
    // Set when the driver has accepted every step of the setup, cleared in `close_rsc`, so each
    // new start has to earn it again.
    bool initOk = false;
    cltpctxt writeClient; ///< whose write waits for the frame to be taken

    using ClientBuffer = vorn::Buffer<candata>;
    ClientBuffer& buffer(const cltpctxt& context) const { return context.data<ClientBuffer>(); }

    bool attr_check() override {
        if (typeOf(Type.next()))
            return true;
        diagn(".attr_check(): failed - 'Type' must be set to 'Transmit', 'Receive', 'Remote' or 'Update'\n");
        return false;
    }

    void attr_postupd() override { diagn(".attr_postupd\n"); }

    void CanMux_abort(const cltpctxt& context) {
        diagn(".abort\n");
        buffer(context) = {};
        if (writeClient == context)
            writeClient = {};
    }

    // Answers -1 itself when it returns false, so a caller must return without responding. It
    // refuses a write while another waits for the driver, and any write to a frame that is only
    // received.
    bool writable(const cltpctxt& context) const {
        if (!writeClient && frameType != icandrv::Type::Receive)
            return true;
        context.respond(-1);
        return false;
    }

    // The client is not answered here. `evMsg` moves the object from `stIdle` to `stMsg`, and the
    // driver's `evRspOk` brings it back through `MsgRespond`, which answers.
    void send(const cltpctxt& context) {
        CanCtrl.msg_send(txMsg);
        writeClient = context;
        fsm_event(evMsg);
    }

    void CanMux_write(const cltpctxt& context, const candata& data) {
        diagn(".write   %x\n", frameType);
        if (!writable(context))
            return;
        // Replaces all the data, including bits that other clients have set; `CanMux_mwrite` is
        // the way to change only some.
        txMsg.Data = data;
        send(context);
    }

    void CanMux_mwrite(const cltpctxt& context, const candata& mask, const candata& data) {
        diagn(".mwrite\n");
        if (!writable(context))
            return;
        canbus::maskedWrite(txMsg.Data, mask, data);
        send(context);
    }

    // The first buffer stays until it is disabled. A client that holds buffer A and enables A
    // again gets 0; if it enables B it gets -1 and keeps A.
    void CanMux_rcv_enable(const cltpctxt& context, const vorn::Buffer<candata>& received) {
        ClientBuffer& held = buffer(context);
        if (!held)
            held = received;
        context.respond(held == received ? 0 : -1);
    }

    void CanMux_rcv_disable(const cltpctxt& context) {
        buffer(context) = {};
        context.respond(0);
    }

    void CanCtrl_cbReceive() {
        diagn(".CanCtrl_cbReceive()\n");
        for (const cltpctxt& context : CanMux.clients()) {
            candata* target = buffer(context).get();
            if (!target)
                continue;
            // Copies only the bytes the frame carries, at most eight. A frame of length 3
            // overwrites bytes 0 to 2 and leaves the others in the client's buffer as they were.
            std::copy_n(rxMsg.Data.begin(), std::min<uint8_t>(rxMsg.Length, 8), target->begin());
            CanMux.cbDataReceive(context);
        }
    }

    void enter_MsgEnable() {
        diagn(".enter_MsgEnable()   %s\n", *Type);
        // `attr_check` has already refused names without a type, so the fallback is not expected
        // to be used.
        frameType = typeOf(*Type).value_or(icandrv::Type::Transmit);
        diagn(".enter_MsgEnable()  Type: %x\n", frameType);
        // The casts lose nothing: the attribute limits keep `Id` within 0 to 2047 and `Len` within
        // 0 to 8.
        txMsg.Id = static_cast<uint16_t>(*Id);
        txMsg.Type = frameType;
        txMsg.Length = static_cast<uint8_t>(*Len);
        CanCtrl.msg_enable({{static_cast<uint16_t>(*Id), frameType}});
    }

    // Chooses the step after a successful enable: these two types go on to `stRcvEnable`, the
    // others are done.
    bool guard_CheckRcvType() const {
        return frameType == icandrv::Type::Receive || frameType == icandrv::Type::Remote;
    }

    void enter_RcvEnable() {
        diagn(".enter_RcvEnable()\n");
        // The driver writes into the member `rxMsg`, which therefore has to stay in place as long
        // as reception is on.
        CanCtrl.rcv_enable(&rxMsg);
    }

    void action_InitOk() { initOk = true; }
    bool open_check() const {
        diagn(".open_check\n");
        return initOk;
    }

    void close_rsc() {
        diagn(".close_rsc\n");
        // Withdraws from the driver; `candrv` handles an abort by freeing the client's identifiers
        // and dropping its buffer. The next start then registers afresh.
        CanCtrl.abort();
        writeClient = {};
        initOk = false;
    }

    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        CanMux.open();
        // The parent state is entered before `stIdle`, whose entry calls `run()`, so this `halt()`
        // holds only until then.
        halt();
    }

    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        CanMux.close();
        // Clients have to enable reception again after each return to `stOperational`.
        for (const cltpctxt& context : CanMux.clients())
            buffer(context) = {};
    }

    // Empties `writeClient` as it answers, so that `writable` accepts the next write.
    void MsgRespond() { std::exchange(writeClient, {}).respond(0); }

    // Unlike in `candrv`, `stCanFail` lies beside `stOperational`: a driver failure closes
    // `CanMux` and drops the clients' buffers. The registration with the driver lasts, since
    // `stReady` is not left.
    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = canmux;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.names = formA<States<State>>, .first = stInitRsc}), rowsOf<S>({
            {stInitRsc,     stRscCntOk,    initial(stMsgEnable)},
            {stFailure,     stRscCntOk},
            {stReady,       stRscCntOk,    initial(stOperational), none,                    &T::close_rsc},
            {stMsgEnable,   stInitRsc,     leaf,                   &T::enter_MsgEnable},
            {stRcvEnable,   stInitRsc,     leaf,                   &T::enter_RcvEnable},
            {stInitOk,      stInitRsc},
            {stOperational, stReady,       initial(stIdle),        &T::enter_stOperational, &T::leave_stOperational},
            {stCanFail,     stReady},
            {stIdle,        stOperational, leaf,                   &T::run,                 &T::halt},
            {stMsg,         stOperational},
        }));
        // For `stMsgEnable` the guarded row has to come first, as the second takes every `evRspOk`
        // that remains. The rows of `stInitRsc` and `stReady` also cover the states inside them,
        // so a refusal by the driver during setup or after a send leads to `stFailure`.
        static constexpr auto transitions = join(resourceRows<T, States<State>>(formA<States<State>>), rowsOf<R>({
            {stInitRsc,     evRspFail,    stFailure},
            {stReady,       evRspFail,    stFailure},
            {stFailure,     evRscChange,  stInitRsc},
            {stReady,       evRscChange,  stInitRsc},
            // A frame that is only sent needs no reception: its enable ends the steps.
            {stMsgEnable,   evRspOk,      stInitOk, unless(&T::guard_CheckRcvType), then(&T::action_InitOk)},
            {stMsgEnable,   evRspOk,      stRcvEnable},
            {stRcvEnable,   evRspOk,      stInitOk, then(&T::action_InitOk)},
            {stInitOk,      evTrans,      stReady,  when(&T::open_check), leaving(stInitRsc)},
            {stInitOk,      evTrans,      stFailure},
            {stOperational, evCanFail,    stCanFail},
            {stCanFail,     evCanRecover, stOperational},
            {stIdle,        evMsg,        stMsg},
            {stMsg,         evRspOk,      stIdle,   then(&T::MsgRespond)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_canmux = vorn::applclass<canmux>("canmux");
