/*
 * Configures one joystick axis on a CANopen node and then reports its deflection as an analogue
 * value. Start-up attaches the PDO, enables reception and repeats stConfigUnit, one SDO write per
 * entry, until the steps are done. enter_PdoAttach prepares everything the later steps rely on:
 * the step counter, the SDO address and the byte that holds the axis. In operation, evState makes
 * action_IO read that byte from the last received PDO, scale it and call back on a change.
 */
#include "platform/vorn/interfaces/ianain.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/common/canopen/canopen_client.hpp"
#include "plugins/common/canopen/prelude.hpp"

namespace {

using vorn::Str;

constexpr uint16_t deflectionPdo = 4;
// Must match the cases of configuration(): guard_ConfigReady ends the loop once step has reached
// this number.
constexpr int configurationSteps = 5;

/// The rotation code of the node for a mounting rotation in degrees; the Y axis counts one further.
constexpr uint8_t rotationCode(int16_t rotate, bool yAxis) {
    // Angles other than 90, 180 and 270 get code 0, since the attribute accepts any value up to
    // 270. For the Y axis the code wraps at 4: 90 degrees gives 3 for X and 0 for Y.
    const uint8_t code = rotate == 90 ? 3 : rotate == 180 ? 2 : rotate == 270 ? 1 : 0;
    return yAxis ? static_cast<uint8_t>((code + 1) % 4) : code;
}

/// A margin in percent as the node takes it, in 512ths.
constexpr uint8_t per512(int percent) {
    // Integer division rounds down: 20 % gives 10240 / 100 = 102. The result fits one byte only up
    // to 49 %, which gives 250; 50 % would be 256 and wrap to 0. The limits of DeadBand and
    // FullScale keep the argument within 0 to 49.
    return static_cast<uint8_t>(percent * 512 / 100);
}

/// One axis of an operator joystick on a CANopen node as an analogue input: joystick `Id` (1 or 2), axis `Type`
/// ("X", else Y). At start-up it configures the axis by five one-byte SDO writes; then the deflection in transmit
/// PDO 4, a signed byte, divided by `Steps` is the value.
class joystick : public vorn::applobjct {
    enum State { stConfigUnit, stIdle };
    enum Event { evRspOk, evRspFail, evEmcError, evEmcRecover, evState };

    Port<ianain::Server> JoyPort{this, "JoyPort", {.getValue = [this] {
                                     diagn(".InpPort_getValue = %f\n", value);
                                     return value;
                                 }}};
    Attr<int16_t> Id{this, "Id", {.init = 1, .min = 1, .max = 2}, restarts};
    Attr<Str> Type{this, "Type", restarts};
    Attr<int16_t> Rotate{this, "Rotate", {.init = 0, .min = 0, .max = 270}, restarts};         // degrees
    Attr<int16_t> DeadBand{this, "DeadBand", {.init = 20, .min = 0, .max = 49}, restarts};     // %
    Attr<int16_t> FullScale{this, "FullScale", {.init = 76, .min = 51, .max = 100}, restarts}; // %
    Attr<int16_t> Steps{this, "Steps", {.init = 100, .min = 1, .max = 100}, restarts};
    canbus::CanopenClient CANopen{this,
                                  "CANopen",
                                  required,
                                  {.cbRespond = traced(".CANopen_cbRespond()   %d\n", raise(evRspOk, evRspFail)),
                                   .pdo = canbus::raisingPdo(this, evState),
                                   .emergency = canbus::errorOrRecovery(this, evEmcError, evEmcRecover)}};

    bool openOk = false;
    // Position of the axis in the PDO data: bytes 4 and 5 for X and Y of joystick 1, bytes 0 and 1
    // for joystick 2.
    int byteIdx = 0;
    // Number of the configuration write last started, counted from 1; 0 before the first.
    int step = 0;
    uint16_t sdoIndex = 0x2200;
    uint8_t sdoSub = 1;
    double value = 0;

    void attr_postupd() override { diagn(".attr_postupd\n"); }

    void enter_PdoAttach() {
        diagn(".PdoAttach\n");
        // Restarting from 0 matters after a failure or resource change: with an old count of 5 the
        // guard would end the configuration after a single write.
        step = 0;
        const bool x = *Type == "X";
        const int base = *Id == 1 ? 4 : 0;
        sdoIndex = *Id == 1 ? 0x2200 : 0x2201;
        // Sub-index of the first write. The parameters of the two axes alternate, so X uses the
        // odd ones from 1 and Y the even ones from 2.
        sdoSub = x ? 1 : 2;
        byteIdx = x ? base : base + 1;
        CANopen.attach({deflectionPdo});
    }

    void enter_RcvEnable() {
        diagn(".RcvEnable\n");
        CANopen.enableReception();
    }

    // Gives the byte for write n. Steps 4 and 5 share the default case and send the same margin,
    // the distance of FullScale from 100 %: 76 gives 24 %, which is 122.
    uint8_t configuration(int n) const {
        switch (n) {
        case 1: return per512(*DeadBand);
        case 2: return static_cast<uint8_t>(*Steps);
        case 3: return rotationCode(*Rotate, *Type == "Y");
        default: return per512(100 - *FullScale);
        }
    }

    // Runs again for each step, because the unguarded evRspOk row leads from stConfigUnit back
    // into itself. Joystick 1, axis X, with the default attributes writes 102, 100, 0, 122 and 122
    // to index 0x2200, sub-indices 1, 3, 5, 7 and 9.
    void enter_ConfigUnit() {
        diagn(".ConfigUnit()\n");
        // Incremented before the write, so configuration() sees 1 to 5 and the guard, checked on
        // the answer, counts the write just confirmed.
        ++step;
        CANopen.perform({sdoIndex, sdoSub, 1, configuration(step)}, nullptr);
        sdoSub = static_cast<uint8_t>(sdoSub + 2);
    }

    bool guard_ConfigReady() const {
        diagn(".ConfigReady()\n");
        return step >= configurationSteps;
    }

    void action_InitOk() { openOk = true; }

    bool open_check() const {
        diagn(".open_check\n");
        return openOk;
    }

    // Also withdraws openOk, so the next start has to complete the configuration before open_check
    // allows stReady.
    void close_rsc() {
        diagn(".close_rsc\n");
        CANopen.abort();
        openOk = false;
    }

    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        JoyPort.open();
    }

    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        JoyPort.close();
    }

    void action_IO() {
        // The cast to int8_t restores the sign: byte 0xCE is 206 unsigned but -50 here, which with
        // Steps 100 gives -0.5.
        const auto raw = static_cast<int8_t>(CANopen.received().Data[byteIdx]);
        const double now = static_cast<double>(raw) / *Steps;
        // Exact comparison works because the same raw byte and Steps always give the same
        // quotient. A repeated PDO therefore causes no callback, nor does a centred stick at the
        // start, as value begins at 0.
        if (now == value)
            return;
        value = now;
        diagn(".IO()  Joystick: %d->%f\n", raw, value);
        JoyPort.cbValue();
    }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = joystick;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.names = formA<States<State>>, .first = stInitRsc}), rowsOf<S>({
            {stInitRsc,     stRscCntOk,    initial(stPdoAttach)},
            {stFailure,     stRscCntOk},
            {stReady,       stRscCntOk,    initial(stOperational), none,                    &T::close_rsc},
            {stPdoAttach,   stInitRsc,     leaf,                   &T::enter_PdoAttach},
            {stRcvEnable,   stInitRsc,     leaf,                   &T::enter_RcvEnable},
            {stConfigUnit,  stInitRsc,     leaf,                   &T::enter_ConfigUnit},
            {stInitOk,      stInitRsc},
            {stOperational, stReady,       initial(stIdle),        &T::enter_stOperational, &T::leave_stOperational},
            {stEmcError,    stReady},
            {stIdle,        stOperational, leaf,                   runIdle,                 haltIdle},
        }));
        // For stConfigUnit the guarded row must come first: it leaves the loop after the last
        // step, while the plain row starts the next write. After an emergency the object waits in
        // stEmcError for evEmcRecover; that state lies inside stReady, so the configuration is not
        // sent again.
        static constexpr auto transitions = join(resourceRows<T, States<State>>(formA<States<State>>), rowsOf<R>({
            {stInitRsc,     evTrans,      stReady,  when(&T::open_check)},
            {stInitRsc,     evTrans,      stFailure},
            {stFailure,     evRscChange,  stInitRsc},
            {stReady,       evRscChange,  stInitRsc},
            {stInitRsc,     evRspFail,    stFailure},
            {stReady,       evRspFail,    stFailure},
            {stPdoAttach,   evRspOk,      stRcvEnable},
            {stRcvEnable,   evRspOk,      stConfigUnit},
            {stConfigUnit,  evRspOk,      stInitOk, when(&T::guard_ConfigReady), then(&T::action_InitOk)},
            {stConfigUnit,  evRspOk,      stConfigUnit},
            {stInitOk,      evTrans,      stReady,  when(&T::open_check), leaving(stInitRsc)},
            {stInitOk,      evTrans,      stFailure},
            {stOperational, evEmcError,   stEmcError},
            {stEmcError,    evEmcRecover, stOperational},
            {stIdle,        evState,      internal, then(&T::action_IO)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_joystick = vorn::applclass<joystick>("joystick");
