#include "platform/vorn/interfaces/ianaout.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/common/pdo_bit.hpp"
#include "plugins/common/canopen/canopen_client.hpp"
#include "plugins/common/canopen/prelude.hpp"

namespace {

using canbus::Emergency;
using vorn::cltpctxt;

/// The emergency with which the flash unit reports a fault: error code 0xFFxx, first manufacturer byte 0x10.
constexpr uint8_t faultClass = 0xFF;
constexpr uint8_t faultCode = 0x10;

/// A flash, one bit of a receive PDO of a CANopen node, as an analogue output: a value above 0 sets the bit, any
/// other clears it, and the value itself is kept and reported. A unit mounted rotated uses bit `BitInv` instead of
/// `BitNorm`. Each connection applies `DefVal`.
class flashctrl : public vorn::applobjct {
    enum State { stWaitRegisterRsp, stConnected, stConnWaitRspOff, stIdle, stWaitRspChange };
    enum Event { evRspOk, evRspFail, evChange, evEmcError, evEmcRecover };

    Port<ianaout::Server> CtrlPort{this,
                                   "CtrlPort",
                                   {.detach = [this](const cltpctxt& client) { leaving(client, ".CtrlPort_detach\n"); },
                                    .abort = [this](const cltpctxt& client) { leaving(client, ".CtrlPort_abort\n"); },
                                    .getValue =
                                        [this] {
                                            diagn(".CtrlPort_getValue = %f\n", curValue);
                                            return curValue;
                                        },
                                    .setValue = on(&flashctrl::CtrlPort_setValue)}};
    canbus::CanopenClient CANopen{this,
                                  "CANopen",
                                  required,
                                  {.cbRespond = traced(".CANopen_cbRespond()   %d\n", raise(evRspOk, evRspFail)),
                                   .emergency = on(&flashctrl::CANopen_cbEmcReceive)}};
    Attr<int16_t> Pdo{this, "Pdo", {.init = 1, .min = 1, .max = 4}, restarts};
    Attr<int16_t> BitNorm{this, "BitNorm", {.init = 0, .min = 0, .max = 63}, restarts};
    Attr<int16_t> BitInv{this, "BitInv", {.init = 0, .min = 0, .max = 63}, restarts};
    Attr<int16_t> Rotation{this, "Rotation", {.init = 0, .min = 0, .max = 180}, restarts}; // degrees
    Attr<double> DefVal{this, "DefVal", {.init = 0.0, .min = 0.0, .max = 100.0}, restarts};

    double reqValue = 0; ///< being written
    double curValue = 0; ///< last written
    cltpctxt pending;    ///< whose setValue waits for the write
    bool offDue = false; ///< that client left: the bit goes off once the write is done
    uint16_t pdo = 1;
    int bit = 0;

    void CtrlPort_setValue(const cltpctxt& client, double value) {
        diagn(".CtrlPort_setValue=%f\n", value);
        if (value == curValue)
            return client.respond(0);
        reqValue = value;
        pending = client;
        fsm_event(evChange);
    }

    /// The bit goes off when the client whose value waits leaves: after the write that is on its way, which keeps
    /// its value, so that the value always tells what the bit was last written for.
    void leaving(const cltpctxt& client, const char* trace) {
        diagn(trace);
        if (!pending || pending != client)
            return;
        pending = {};
        offDue = true;
        switchOffIfDue();
    }

    void switchOffIfDue() {
        if (!offDue || !fsm_in(stIdle))
            return;
        offDue = false;
        if (curValue == 0)
            return;
        reqValue = 0;
        fsm_event(evChange);
    }

    void enter_stIdle() {
        run();
        switchOffIfDue();
    }

    void CANopen_cbEmcReceive(const Emergency& emergency) {
        diagn(".CANopen_cbEmcReceive()  code=%x  reg=%x  mnf=%x\n", emergency.code, emergency.errorRegister,
              emergency.more[0]);
        if (emergency.errorClass() == faultClass && emergency.more[0] == faultCode)
            fsm_event(evEmcError);
        else if (emergency.code == 0 && emergency.errorRegister == 0)
            fsm_event(evEmcRecover);
    }

    bool cond_InitReady() const { return true; }

    void enter_stWaitRegisterRsp() {
        diagn(".enter_stWaitRegisterRsp\n");
        pdo = static_cast<uint16_t>(*Pdo);
        bit = *Rotation == 0 ? *BitNorm : *BitInv;
        CANopen.enableReception();
    }

    void write() { canbus::writePdoBit(CANopen, pdo, bit, reqValue > 0); }

    void enter_stConnWaitRspOff() {
        diagn(".enter_stConnWaitRspOff()\n");
        reqValue = *DefVal;
        write();
    }

    void enter_stWaitRspChange() {
        diagn(".enter_stWaitRspChange()\n");
        write();
    }

    void action_Save() {
        curValue = reqValue;
        CtrlPort.cbValue();
        std::exchange(pending, {}).respond(0);
    }

    void leave_stReady() {
        diagn(".leave_stReady\n");
        CANopen.abort();
    }

    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        CtrlPort.open();
    }

    /// A value that waits for a write is refused when operation ends before the write was answered, as after a
    /// refused write; the answer goes out before the port closes.
    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        std::exchange(pending, {}).respond(-1);
        offDue = false; // each connection applies DefVal
        CtrlPort.close();
    }

    void enter_stRscCntFail() { diagn(".enter_stRscCntFail()\n"); }
    void enter_stInitRsc() { diagn(".enter_stInitRsc()\n"); }
    void enter_stFailure() { diagn(".enter_stFailure()\n"); }
    void enter_stReady() { diagn(".enter_stReady\n"); }

    /// The resource prelude, its states traced on entry.
    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = flashctrl;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr S states[] = {
            {stStart},
            {stRscCntFail,      top,           leaf,                       &T::enter_stRscCntFail},
            {stRscCntOk,        top,           initial(stInitRsc)},
            {stInitRsc,         stRscCntOk,    leaf,                       &T::enter_stInitRsc},
            {stFailure,         stRscCntOk,    leaf,                       &T::enter_stFailure},
            {stReady,           stRscCntOk,    initial(stWaitRegisterRsp), &T::enter_stReady,       &T::leave_stReady},
            {stWaitRegisterRsp, stReady,       leaf,                       &T::enter_stWaitRegisterRsp},
            {stConnected,       stReady,       initial(stConnWaitRspOff)},
            {stConnWaitRspOff,  stConnected,   leaf,                       &T::enter_stConnWaitRspOff},
            {stOperational,     stConnected,   initial(stIdle),            &T::enter_stOperational, &T::leave_stOperational},
            {stEmcError,        stConnected},
            {stIdle,            stOperational, leaf,                       &T::enter_stIdle,        &T::halt},
            {stWaitRspChange,   stOperational, leaf,                       &T::enter_stWaitRspChange},
        };
        static constexpr auto transitions = join(resourceRows<T, States<State>>(formA<States<State>>), rowsOf<R>({
            {stInitRsc,         evTrans,      stReady,       when(&T::cond_InitReady)},
            {stInitRsc,         evTrans,      stFailure},
            {stFailure,         evRscChange,  stInitRsc},
            {stReady,           evRscChange,  stInitRsc},
            {stReady,           evRspFail,    stFailure},
            {stWaitRegisterRsp, evRspOk,      stConnected},
            {stConnWaitRspOff,  evRspOk,      stOperational, then(&T::action_Save)},
            {stOperational,     evEmcError,   stEmcError},
            {stEmcError,        evEmcRecover, stOperational},
            {stIdle,            evChange,     stWaitRspChange},
            {stWaitRspChange,   evRspOk,      stIdle,        then(&T::action_Save)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_flashctrl = vorn::applclass<flashctrl>("flashctrl");
