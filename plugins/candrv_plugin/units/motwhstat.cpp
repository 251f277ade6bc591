#include "ifaces/candrv_ifc/icandrv.hpp"
#include "ifaces/candrv_ifc/icistate.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/common/raw_can.hpp"
#include "plugins/common/canopen/prelude.hpp"

namespace {

using vorn::cltpctxt;

/// The press's question for the state: data bytes 0 to 3 of its message.
constexpr std::array<uint8_t, 4> question{3, 0, 1, 0};

/// Byte 6 of the state message: bit 0 answers the press's question, bits 1 and 2 carry the state.
constexpr uint8_t answerBit = 0x01;
constexpr uint8_t stateBits = 0x06;

/// The bits of a print-unit state, none for a state that has no bits of its own.
constexpr std::optional<uint8_t> stateBitsOf(int16_t state) {
    switch (state) {
    case 0: return 0x00;
    case 1: return 0x04;
    case 2: return 0x06;
    default: return std::nullopt;
    }
}

/// Relays the print-unit state that the impression and register control sets to the press, as one message on
/// `IdTx`, at each set and as the answer to each message of the press on `IdRx`.
class motwhstat : public vorn::applobjct {
    enum State { stIdle, stWaitRspTransmit };
    enum Event { evRspOk, evRspFail, evCanRecover, evCanFail, evTransmit };

    Attr<int16_t> IdTx{this, "IdTx", {.init = 0, .min = 0, .max = 2047}, restarts};
    Attr<int16_t> IdRx{this, "IdRx", {.init = 0, .min = 0, .max = 2047}, restarts};
    Port<icandrv::Client> CanCtrl{this, "CanCtrl", required,
                                  canbus::rawCanHandlers(this, evRspOk, evRspFail, evCanFail, evCanRecover, &canState,
                                                         on(&motwhstat::CanCtrl_cbReceive))};
    Port<icistate::Server> spCiState{
        this, "spCiState", {.getState = [this] { return ciState; }, .setState = on(&motwhstat::spCiState_setState)}};

    int16_t ciState = 0;
    int32_t canState = 0;
    icandrv::Message rxMsg;
    icandrv::Message txMsg;
    bool answerFlag = false;
    bool openOk = false;

    void attr_postupd() override { diagn(".attr_postupd\n"); }

    void spCiState_setState(const cltpctxt& client, int16_t state) {
        if (state != ciState) {
            ciState = state;
            spCiState.cbState();
        }
        client.respond(0);
        fsm_event(evTransmit);
    }

    void CanCtrl_cbReceive() {
        diagn(".CanCtrl_cbReceive()\n");
        answerFlag = std::equal(question.begin(), question.end(), rxMsg.Data.begin());
        fsm_event(evTransmit);
    }

    void enter_stMsgEnable() {
        txMsg = {.Id = static_cast<uint16_t>(*IdTx), .Type = icandrv::Type::Transmit, .Length = 8, .Data = {1, 0}};
        CanCtrl.msg_enable({{static_cast<uint16_t>(*IdRx), icandrv::Type::Receive},
                            {static_cast<uint16_t>(*IdTx), icandrv::Type::Transmit}});
    }

    void enter_stRcvEnable() { CanCtrl.rcv_enable(&rxMsg); }
    void action_InitOk() { openOk = true; }
    bool open_check() const {
        diagn(".open_check\n");
        return openOk;
    }

    void close_rsc() {
        CanCtrl.abort();
        openOk = false;
    }

    void enter_stOperational() {
        spCiState.open();
        halt();
    }

    void leave_stOperational() {
        spCiState.close();
        ciState = 0;
    }

    void enter_stWaitRspTransmit() {
        uint8_t& byte6 = txMsg.Data[6];
        const uint8_t bits = stateBitsOf(ciState).value_or(byte6 & stateBits);
        txMsg.Data = {1, 0, 0, 0, 0, 0, static_cast<uint8_t>(bits | (answerFlag ? answerBit : 0)), 0};
        CanCtrl.msg_send(txMsg);
    }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = motwhstat;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.names = formA<States<State>>, .first = stInitRsc}), rowsOf<S>({
            {stInitRsc,         stRscCntOk,    initial(stMsgEnable)},
            {stFailure,         stRscCntOk},
            {stReady,           stRscCntOk,    initial(stOperational), none,                    &T::close_rsc},
            {stMsgEnable,       stInitRsc,     leaf,                   &T::enter_stMsgEnable},
            {stRcvEnable,       stInitRsc,     leaf,                   &T::enter_stRcvEnable},
            {stInitOk,          stInitRsc},
            {stOperational,     stReady,       initial(stIdle),        &T::enter_stOperational, &T::leave_stOperational},
            {stCanFail,         stReady},
            {stIdle,            stOperational, leaf,                   &T::run,                 &T::halt},
            {stWaitRspTransmit, stOperational, leaf,                   &T::enter_stWaitRspTransmit},
        }));
        static constexpr auto transitions = join(
            resourceRows<T, States<State>>(formA<States<State>>), rowsOf<R>({
            {stInitRsc,         evRspFail,    stFailure},
            {stReady,           evRspFail,    stFailure},
            {stFailure,         evRscChange,  stInitRsc},
            {stReady,           evRscChange,  stInitRsc},
            {stMsgEnable,       evRspOk,      stRcvEnable},
            {stRcvEnable,       evRspOk,      stInitOk, then(&T::action_InitOk)},
            {stInitOk,          evTrans,      stReady,  when(&T::open_check), leaving(stInitRsc)},
            {stInitOk,          evTrans,      stFailure},
            {stOperational,     evCanFail,    stCanFail},
            {stCanFail,         evCanRecover, stOperational},
            {stIdle,            evTransmit,   stWaitRspTransmit},
            {stWaitRspTransmit, evRspOk,      stIdle},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_motwhstat = vorn::applclass<motwhstat>("motwhstat");
