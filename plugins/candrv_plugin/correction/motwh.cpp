/*
 * Drives one correction channel by writing its count into a CAN frame shared with others and then
 * simulating the travel time. Entering `stWaitRspGoto` runs `mot_Goto`, which takes the count,
 * writes the message and starts the simulated time; the confirmed write leads to `stIdleGoto`.
 * From there the channel goes on to another move, to a stop message or back to `stIdleStop`.
 * `CorrectionMotor` supplies the requests, the timer and the answers to clients.
 */
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/common/mux_client.hpp"
#include "plugins/candrv_plugin/correction/correction_motor.hpp"
#include "plugins/common/canopen/prelude.hpp"

namespace {

using namespace canmotor;

/// One register correction channel of the press as a motor: each move's count goes out in an eight-byte message
/// through a shared frame (`canmux`), byte 0 the register type; the simulated time starts with the write.
class motwh : public CorrectionMotor {
    Attr<int16_t> MsgTyp{this, "MsgTyp", {.init = 1, .min = 1, .max = 2}, restarts}; // where the count lies
    Attr<int16_t> RegTyp{this, "RegTyp", {.init = 1, .min = 1, .max = 5}, restarts};
    Attr<int16_t> Dir{this, "Dir", {.init = 1, .min = -1, .max = 1}, restarts};
    Attr<double> Speed{this, "Speed", {.init = 250.0, .min = 1.0, .max = 10000.0}, restarts};       // counts per second
    Attr<int32_t> FixGotoTime{this, "FixGotoTime", {.init = 0, .min = 0, .max = 100000}, restarts}; // ms; 0: by count
    canbus::MuxClient CanMux{
        this, "CanMux", required, {.cbRespond = traced(".CanMux_cbRespond()   %d\n", raise(evRspOk, evRspFail))}};

    std::int16_t msgTyp = 1;
    std::int16_t regTyp = 1;

    // Copies the attributes into the fields that `message` and the base class work with. Nothing
    // is sent here, so `stInitRsc` goes on to `stReady` by `evTrans` without waiting for an
    // answer.
    void open_rsc() {
        diagn(".open_rsc\n");
        msgTyp = *MsgTyp;
        regTyp = *RegTyp;
        dir = *Dir;
        speed = *Speed;
    }
    void close_rsc() {
        diagn(".close_rsc\n");
        CanMux.abort();
    }

    /// The message of a count: the register type in byte 0, the count from byte 2 (`MsgTyp` 1) or 1 (2) on.
    candata message(std::int32_t count) const {
        candata bytes{};
        bytes[0] = static_cast<std::uint8_t>(regTyp);
        // With `RegTyp` 3 and a count of 1000 (0x3E8), `MsgTyp` 1 gives 03 00 E8 03 00 00 00 00
        // and `MsgTyp` 2 gives 03 E8 03 00 00 00 00 00. The last count byte lies at index 5 at
        // most, within the eight bytes.
        const std::size_t at = msgTyp == 1 ? 2 : 1;
        // Low byte first. The cast to unsigned keeps the two's complement pattern of a negative
        // count: -20 becomes EC FF FF FF.
        for (std::size_t i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(count) >> (8 * i));
        return bytes;
    }

    void mot_Goto() {
        diagn(".mot_Goto()\n");
        // Taken once and kept, so that the message and the simulated time rest on the same count.
        const std::int32_t count = takeCount();
        CanMux.write(message(count));
        simulate(count, *FixGotoTime);
    }
    // The timer is disarmed first, so the interrupted move cannot signal its end while the stop
    // message is on its way. Clearing `offset` drops correction that was still waiting.
    void mot_Stop() {
        simTimer.disarm();
        offset = 0;
        CanMux.write(message(0));
    }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = motwh;
        using St = CorrectionStates<>;
        using S = StateRow<T, St>;
        using R = Transition<T, St>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, St>({.names = formA<St>, .first = stInitRsc}), rowsOf<S>({
            {stInitRsc,     stRscCntOk,    leaf,                   &T::open_rsc},
            {stFailure,     stRscCntOk},
            {stReady,       stRscCntOk,    initial(stOperational), none,                    &T::close_rsc},
            {stOperational, stReady,       initial(stIdleStop),    &T::enter_stOperational, &T::leave_stOperational},
            {stIdleStop,    stOperational, leaf,                   &T::enter_Idle,          &T::leave_Idle},
            {stWaitRspGoto, stOperational, leaf,                   &T::mot_Goto},
            {stIdleGoto,    stOperational, leaf,                   &T::enter_Idle,          &T::leave_Idle},
            {stWaitRspStop, stOperational, leaf,                   &T::mot_Stop},
        }));
        // In `stIdleGoto` the guarded `evAnsStop` row comes first: a goto command still waiting
        // starts the next move, and otherwise the stop is answered. A requested stop reaches the
        // same `action_AnsStop`, but only after its message is confirmed.
        static constexpr auto transitions = join(resourceRows<T, St>(formA<St>), rowsOf<R>({
            {stInitRsc,     evTrans,           stReady},
            {stReady,       vorn::evRscChange, stInitRsc},
            {stReady,       evRspFail,         stFailure},
            {stFailure,     vorn::evRscChange, stInitRsc},
            {stIdleStop,    evGoto,            stWaitRspGoto},
            {stWaitRspGoto, evRspOk,           stIdleGoto,    then(&T::action_RespondGoto)},
            {stIdleGoto,    evStop,            stWaitRspStop},
            {stIdleGoto,    evAnsStop,         stWaitRspGoto, when(&T::guard_GotoCmd)},
            {stIdleGoto,    evAnsStop,         stIdleStop,    then(&T::action_AnsStop)},
            {stIdleGoto,    evGoto,            stWaitRspGoto, then(&T::action_GotoRepeat)},
            {stWaitRspStop, evRspOk,           stIdleStop,    then(&T::action_AnsStop)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_motwh = vorn::applclass<motwh>("motwh");
