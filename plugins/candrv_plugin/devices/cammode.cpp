/*
 * Runs a two-valued camera mode as a state machine fed from three sides: client calls on the port,
 * answers and PDOs from the CANopen node, and a timer. The callbacks store what arrived and raise
 * an event, the guards choose a row from the stored values, and the entry functions send the
 * writes and arm the timer. A client's change runs from stIdle through stModeChange, stWaitAck,
 * stWaitMode and stSetOff back to stIdle, and the client is answered on the way into stSetOff. The
 * default mode joins the same path at stWaitAck.
 */
#include "platform/vorn/interfaces/idigout.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/common/period_timer.hpp"
#include "plugins/common/canopen/canopen_client.hpp"
#include "plugins/common/canopen/prelude.hpp"

namespace {

using vorn::cltpctxt;

constexpr uint16_t modePdo = 4;
constexpr std::size_t modeByte = 1;
constexpr uint8_t requestBit = 0x80; ///< ours: a change is asked for; the camera's: it is acknowledged
constexpr uint8_t modeBits = 0x7F;
constexpr int handshakeTimeout = 5000; // ms, for the acknowledgement and again for the mode

/// Switches a camera between modes 0 and 1 over CANopen, offered as a digital output. A change is a handshake on
/// byte 1 of PDO 4: the class writes the mode with the request bit, the camera acknowledges with the same bit, then
/// reports the mode it took without it, and the class withdraws the request bit. Operation begins by bringing the
/// camera to `DefVal`.
class cammode : public vorn::applobjct {
    // The tables also use states and events that are not listed here, such as stInitRsc,
    // stOperational, evTrans and evRscChange.
    enum State { stModeCheck, stIdle, stModeChange, stWaitAck, stWaitMode, stSetOff, stDefaultValue, stAckOk };
    enum Event { evRspOk, evRspFail, evEmcError, evEmcRecover, evChange, evCamRsp, evTimeout };

    // A state query is answered from modeState without any bus traffic; any mode other than 0
    // reads as on.
    Port<idigout::Server> CtrlPort{
        this,
        "CtrlPort",
        {.detach = [this](const cltpctxt& client) { clientLeft(client, ".CtrlPort_detach\n"); },
         .abort = [this](const cltpctxt& client) { clientLeft(client, ".CtrlPort_abort\n"); },
         .getState =
             [this] {
                 diagn(".CtrlPort_getState = %d\n", modeState);
                 return modeState != 0;
             },
         .setState = on(&cammode::CtrlPort_setState)}};
    Attr<bool> DefVal{this, "DefVal", restarts};
    // The same two events answer the attach, the enabling of reception and each mode write. The
    // current state alone tells which request an answer belongs to, so a state must not send a
    // second request before the first is answered.
    canbus::CanopenClient CANopen{this,
                                  "CANopen",
                                  required,
                                  {.cbRespond = traced(".CANopen_cbRespond()   %d\n", raise(evRspOk, evRspFail)),
                                   .pdo = on(&cammode::CANopen_cbPdoReceive),
                                   .emergency = canbus::errorOrRecovery(this, evEmcError, evEmcRecover)}};

    // Set on the way into stInitOk, tested by open_check before stReady is entered, and cleared by
    // close_rsc.
    bool initOk = false;
    int modeState = 0;       ///< as last confirmed, or as the camera reported it
    int modeReq = 0;         ///< being set
    uint8_t camModeByte = 0; ///< as last received: bit 7 the acknowledgement, bits 0 to 6 the mode
    cltpctxt pending;        ///< whose setState waits for the handshake
    canbus::PeriodTimer timeout{[this] { fsm_event(evTimeout); }, handshakeTimeout};

    void attr_postupd() override { diagn(".attr_postupd\n"); }

    // A request for the mode already held is answered at once with 0 and starts no handshake.
    // Otherwise the answer is left to action_OK, action_False, action_Timeout or
    // leave_stOperational, whichever comes first.
    void CtrlPort_setState(const cltpctxt& client, bool state) {
        diagn(".CtrlPort_setState=%d\n", state);
        if (int(state) == modeState)
            return client.respond(0);
        // Both fields are set before the event is raised, because enter_ModeChange builds its
        // write from modeReq and the later actions answer through pending.
        modeReq = state;
        pending = client;
        fsm_event(evChange);
    }

    /// The camera goes back to mode 0 when the client whose change waits leaves.
    void clientLeft(const cltpctxt& client, const char* trace) {
        diagn(trace);
        if (!pending || pending != client)
            return;
        pending = {};
        if (modeState == 0)
            return;
        modeReq = 0;
        fsm_event(evChange);
    }

    // Stores the byte before raising the event, since the guards on evCamRsp judge the stored byte
    // and not the message.
    void CANopen_cbPdoReceive(const icanopen::Received& received) {
        camModeByte = received.Data[modeByte];
        diagn(".CANopen_cbPdoReceive()   Mode: %u\n", camModeByte);
        fsm_event(evCamRsp);
    }

    /// Replaces byte 1 of the PDO and keeps the others.
    void writeMode(uint8_t value) {
        candata mask{};
        candata data{};
        mask[modeByte] = 0xFF;
        data[modeByte] = value;
        // A write that could not be started takes the same way as a refused one: the row of
        // stReady for evRspFail leads to stFailure.
        if (CANopen.pdo_mwrite(modePdo, mask, data) != 0)
            fsm_event(evRspFail);
    }

    int reportedMode() const { return camModeByte & modeBits; }

    // Tests bit 7 of the last received byte. It serves in both directions: stWaitAck waits for the
    // bit to appear, stWaitMode and stAckOk for it to go.
    bool guard_CamAck() const {
        diagn(".guard_CamAck\n");
        return (camModeByte & requestBit) != 0;
    }

    // Compares all seven mode bits, so a camera that reports mode 2 matches neither request and
    // the change is refused.
    bool guard_ModeEqual() const {
        diagn(".guard_ModeEqual\n");
        return reportedMode() == (modeReq != 0 ? 1 : 0);
    }

    // True when the reported mode differs from DefVal, which is when the default still has to be
    // written. Before the first PDO the byte is 0 and counts as mode 0.
    bool guard_ModeDefault() const {
        diagn(".guard_ModeDefault\n");
        return reportedMode() != (*DefVal ? 1 : 0);
    }

    void enter_PdoAttach() {
        diagn(".PdoAttach\n");
        CANopen.attach({modePdo});
    }

    void enter_RcvEnable() {
        diagn(".enter_RcvEnable\n");
        CANopen.enableReception();
        camModeByte = 0;
    }

    void action_InitOk() { initOk = true; }

    bool open_check() const {
        diagn(".open_check\n");
        return initOk;
    }

    // Exit function of stReady, so it runs on a failure as well as on a resource change. Clearing
    // initOk makes the next start earn it again through stRcvEnable.
    void close_rsc() {
        diagn(".close_rsc\n");
        CANopen.abort();
        initOk = false;
    }

    // The port is open from here on, but the object is halted until stIdle, the one state with a
    // row for evChange.
    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        CtrlPort.open();
        halt();
    }

    // Reached on an emergency, a failure or a resource change. The exchange empties pending, so
    // the client cannot be answered a second time later.
    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        // Answered before the port closes, which would end the request without an answer.
        std::exchange(pending, {}).respond(-1);
        CtrlPort.close();
    }

    // Mode 1 is requested with 0x81 and mode 0 with 0x80. For a change to 1 the camera then shows
    // 0x81, later 0x01, and enter_SetOff ends with 0x01.
    void enter_ModeChange() {
        diagn(".enter_ModeChange()\n");
        writeMode(modeReq == 0 ? requestBit : requestBit | 1);
    }

    // modeReq must be set as well, because from stWaitAck on this is the same handshake as a
    // client's, and guard_ModeEqual compares the camera's report with modeReq.
    void enter_DefaultValue() {
        diagn(".enter_DefaultValue\n");
        modeState = modeReq = *DefVal ? 1 : 0;
        writeMode(static_cast<uint8_t>(requestBit | modeReq));
    }

    // Writes the mode without the request bit. It relies on the action of the transition having
    // settled modeState first: the reported mode after an answer, the earlier one after a timeout.
    void enter_SetOff() {
        diagn(".enter_SetOff()\n");
        writeMode(modeState != 0 ? 1 : 0);
    }

    void enter_WaitAck() {
        diagn(".enter_WaitAck()\n");
        timeout.arm();
    }

    void enter_WaitMode() {
        diagn(".enter_WaitMode()\n");
        timeout.arm();
    }

    // Operation began while the camera still showed an acknowledgement. Nothing is written until a
    // PDO arrives without it, so that the old bit is not taken for the answer to a new request.
    void enter_AckOk() { diagn(".enter_AckOk()\n"); }

    // Ends a successful handshake, also the one that sets the default. modeState is updated first,
    // so that whoever is notified through cbState and asks back reads the new mode.
    void action_OK() {
        modeState = reportedMode();
        CtrlPort.cbState();
        std::exchange(pending, {}).respond(0);
    }

    // The camera settled on another mode than requested. Its own report becomes modeState: asked
    // for 1 and answered 0x00, the client gets -1 and enter_SetOff writes 0x00.
    void action_False() {
        modeState = reportedMode();
        std::exchange(pending, {}).respond(-1);
    }

    /// The camera did not complete the handshake: the change is refused and the request bit withdrawn.
    void action_Timeout() {
        // modeState stays untouched, so after a client's failed change from 0 to 1 enter_SetOff
        // writes 0x00.
        diagn(".action_Timeout\n");
        std::exchange(pending, {}).respond(-1);
    }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = cammode;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.names = formA<States<State>>, .first = stInitRsc}), rowsOf<S>({
            {stInitRsc,      stRscCntOk,    initial(stPdoAttach)},
            {stFailure,      stRscCntOk},
            {stReady,        stRscCntOk,    initial(stOperational), none,                    &T::close_rsc},
            {stPdoAttach,    stInitRsc,     leaf,                   &T::enter_PdoAttach},
            {stRcvEnable,    stInitRsc,     leaf,                   &T::enter_RcvEnable},
            {stInitOk,       stInitRsc},
            {stOperational,  stReady,       initial(stModeCheck),   &T::enter_stOperational, &T::leave_stOperational},
            {stEmcError,     stReady},
            {stModeCheck,    stOperational},
            {stIdle,         stOperational, leaf,                   runIdle,                 haltIdle},
            {stModeChange,   stOperational, leaf,                   &T::enter_ModeChange},
            {stWaitAck,      stOperational, leaf,                   &T::enter_WaitAck,       &T::disarmTimeout},
            {stWaitMode,     stOperational, leaf,                   &T::enter_WaitMode,      &T::disarmTimeout},
            {stSetOff,       stOperational, leaf,                   &T::enter_SetOff},
            {stDefaultValue, stOperational, leaf,                   &T::enter_DefaultValue},
            {stAckOk,        stOperational, leaf,                   &T::enter_AckOk},
        }));
        // Rows for the same state and event are tried from the top, so guarded rows must stand
        // before the unguarded one. In stWaitMode a byte that still carries the acknowledgement is
        // passed over first; only then is the mode compared, and anything else is a refusal.
        static constexpr auto transitions = join(
            resourceRows<T, States<State>>(formA<States<State>>), rowsOf<R>({
            {stInitRsc,      evRspFail,    stFailure},
            {stReady,        evRspFail,    stFailure},
            {stFailure,      evRscChange,  stInitRsc},
            {stReady,        evRscChange,  stInitRsc},
            {stPdoAttach,    evRspOk,      stRcvEnable},
            {stRcvEnable,    evRspOk,      stInitOk,       then(&T::action_InitOk)},
            {stInitOk,       evTrans,      stReady,        when(&T::open_check), leaving(stInitRsc)},
            {stInitOk,       evTrans,      stFailure},
            {stOperational,  evEmcError,   stEmcError},
            {stEmcError,     evEmcRecover, stOperational},
            {stModeCheck,    evTrans,      stAckOk,        when(&T::guard_CamAck)},
            {stModeCheck,    evTrans,      stDefaultValue, when(&T::guard_ModeDefault)},
            {stModeCheck,    evTrans,      stIdle},
            {stIdle,         evChange,     stModeChange},
            {stModeChange,   evRspOk,      stWaitAck},
            {stWaitAck,      evCamRsp,     stWaitMode,     when(&T::guard_CamAck)},
            {stWaitAck,      evTimeout,    stSetOff,       then(&T::action_Timeout)},
            {stWaitMode,     evCamRsp,     internal,       when(&T::guard_CamAck)},
            {stWaitMode,     evCamRsp,     stSetOff,       when(&T::guard_ModeEqual), then(&T::action_OK)},
            {stWaitMode,     evCamRsp,     stSetOff,       then(&T::action_False)},
            {stWaitMode,     evTimeout,    stSetOff,       then(&T::action_Timeout)},
            {stSetOff,       evRspOk,      stIdle},
            {stDefaultValue, evRspOk,      stWaitAck},
            {stAckOk,        evCamRsp,     internal,       when(&T::guard_CamAck)},
            {stAckOk,        evCamRsp,     stDefaultValue, when(&T::guard_ModeDefault)},
            {stAckOk,        evCamRsp,     stIdle},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }

    // Exit function of both waits, so the timer does not run on into states that have no use for
    // evTimeout.
    void disarmTimeout() { timeout.disarm(); }
};

} // namespace

const vorn::ApplClass class_cammode = vorn::applclass<cammode>("cammode");
