#include "ifaces/candrv_ifc/icandrv.hpp"
#include "ifaces/pmmeas_ifc/ipmmodul.hpp"
#include "platform/vorn/interfaces/idigin.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/common/raw_can.hpp"
#include "plugins/common/canopen/prelude.hpp"

namespace {

/// Tells a press control unit on `IdTx` whether the print-mark measurement module is active: [01 00 00 00 00 00 a
/// 00], sent when the class becomes operational, after each bus recovery and after each change of the module.
class aistatfl : public vorn::applobjct {
    enum State { stCanReady, stSendStat, stIdle };
    enum Event { evRspOk, evRspFail, evCanRecover, evCanFail, evSendStat };

    Port<ipmmodul::Client> scpAiAuto{this, "scpAiAuto", required, {.cbActive = [this](bool) {
                                         diagn(".scpAiAuto_cbActive()\n");
                                         sendReq = true;
                                         fsm_event(evSendStat);
                                     }}};
    Port<icandrv::Client> scpCanCtrl{
        this, "scpCanCtrl", required,
        canbus::rawCanHandlers(this, evRspOk, evRspFail, evCanFail, evCanRecover, &canState, {}, "scpCanCtrl",
                               {.state = ".scpCanCtrl_cbState(): ret=%d   canState=%ld\n"})};
    Port<idigin::Client> scpHbMonitoring{this, "scpHbMonitoring", required};
    Attr<int16_t> IdTx{this, "IdTx", {.init = 0, .min = 0, .max = 2047}, restarts};

    int32_t canState = 0;
    icandrv::Message txMsg;
    bool sendReq = false; ///< the module changed while a send ran

    void attr_postupd() override { diagn(".__aistatfl_attr_postupd()\n"); }

    void abort() { scpCanCtrl.abort(); }

    void enter_stMsgEnable() {
        diagn(".aistatfl_enter_stMsgEnable()\n");
        txMsg = {.Id = static_cast<uint16_t>(*IdTx), .Type = icandrv::Type::Transmit, .Length = 8, .Data = {1}};
        scpCanCtrl.msg_enable({{txMsg.Id, icandrv::Type::Transmit}});
    }

    /// A module whose state cannot be read counts as not active.
    void enter_stSendStat() {
        diagn(".aistatfl_enter_stSendStat()\n");
        txMsg.Data[6] = scpAiAuto.getActive().value_or(false) ? 1 : 0;
        sendReq = false;
        scpCanCtrl.msg_send(txMsg);
    }

    bool guard_sendStat() const { return sendReq; }

    void enter_stOperational() { diagn(".aistatfl_enter_stOperational()\n"); }

    void leave_stOperational() {
        diagn(".aistatfl_leave_stOperational()\n");
        scpCanCtrl.abort();
        sendReq = false;
    }

    void enter_stIdle() {
        diagn(".aistatfl_enter_stIdle()\n");
        run();
    }

    void leave_stIdle() {
        diagn(".aistatfl_leave_stIdle()\n");
        halt();
    }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = aistatfl;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.first = stMsgEnable, .exit = &T::abort}), rowsOf<S>({
            {stMsgEnable,   stRscReady,    leaf,                &T::enter_stMsgEnable},
            {stFailure,     stRscReady},
            {stCanReady,    stRscReady,    initial(stOperational)},
            {stCanFail,     stRscReady},
            {stOperational, stCanReady,    initial(stSendStat), &T::enter_stOperational, &T::leave_stOperational},
            {stSendStat,    stOperational, leaf,                &T::enter_stSendStat},
            {stIdle,        stOperational, leaf,                &T::enter_stIdle,        &T::leave_stIdle},
        }));
        static constexpr auto transitions = join(resourceRows<T, States<State>>(), rowsOf<R>({
            {stMsgEnable, evRspOk,      stCanReady},
            {stMsgEnable, evRspFail,    stFailure},
            {stMsgEnable, evRscChange,  stMsgEnable, then(&T::abort)},
            {stFailure,   evRscChange,  stMsgEnable},
            {stCanReady,  evRspFail,    stFailure},
            {stCanReady,  evCanFail,    stCanFail},
            {stCanReady,  evRscChange,  stMsgEnable},
            {stCanFail,   evCanRecover, stCanReady},
            {stCanFail,   evRscChange,  stMsgEnable},
            {stSendStat,  evRspOk,      stSendStat,  when(&T::guard_sendStat)},
            {stSendStat,  evRspOk,      stIdle},
            {stIdle,      evSendStat,   stSendStat},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_aistatfl = vorn::applclass<aistatfl>("aistatfl");
