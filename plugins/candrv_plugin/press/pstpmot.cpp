#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/press/prot_write.hpp"
#include "plugins/candrv_plugin/press/step_motor.hpp"
#include "plugins/common/canopen/prelude.hpp"

namespace {

/// Bits of the protocol manager's state word.
constexpr uint32_t movingBit = 0x01;
constexpr uint32_t faultBit = 0x02;

/// A press step motor whose moves end when the protocol manager's state word stops showing it moving; at start-up
/// it sends the controller its `PauseTime`.
class pstpmot : public canbus::StepMotor {
    Attr<int16_t> AdjCmdId{this, "AdjCmdId", {.init = 0, .min = 0, .max = 32767}, restarts};
    Attr<int16_t> PauseCmdId{this, "PauseCmdId", {.init = 0, .min = 0, .max = 32767}, restarts};
    Attr<double> MovPerStp{this, "MovPerStp", {.init = 0.001, .min = 0.001, .max = 100000.0}, restarts};
    Attr<int32_t> PauseTime{this, "PauseTime", {.init = 100, .min = 0, .max = 100000}, restarts};

    int32_t sendVal = 0;

    std::optional<int32_t> steps(double offset) const override { return rounded<int32_t>(offset / *MovPerStp, *Dir); }
    bool speedAccepted(double absSpeed) const override { return absSpeed > 0 && absSpeed <= 1; }
    bool started() const override { return rspResult >= 0 && moving; }

    void writeSteps() override {
        sendVal = pendingSteps;
        diagn(".pstpmot_enter_stSend() m_sendVal=%ld\n", sendVal);
        canbus::writeValue(scpProtMan, *AdjCmdId, 0, 0, sendVal);
    }

    void managerState(uint32_t state) override {
        setMoving(state & movingBit);
        if (!moving && movePending)
            endMove(!(state & faultBit));
    }

    void enter_stInitPauseTime() {
        sendVal = *PauseTime;
        diagn(".pstpmot_enter_stInitPauseTime() m_sendVal=%ld\n", sendVal);
        canbus::writeValue(scpProtMan, *PauseCmdId, 0, 0, sendVal);
    }

    bool rspError() const { return rspResult < 0; }

    void enter_stOperational() {
        moving = scpProtMan.getState().value_or(0) & movingBit;
        spMotor.open();
    }

    void leave() {
        leave_stOperational();
        sendVal = 0;
    }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = pstpmot;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.first = stInitPauseTime, .exit = &T::abort}), rowsOf<S>({
            {stInitPauseTime, stRscReady,    leaf,            &T::enter_stInitPauseTime},
            {stFailure,       stRscReady},
            {stOperational,   stRscReady,    initial(stIdle), &T::enter_stOperational, &T::leave},
            {stIdle,          stOperational, leaf,            &T::run,                 &T::halt},
            {stSend,          stOperational, leaf,            &T::writeSteps},
        }));
        static constexpr auto transitions = join(resourceRows<T, States<State>>(), rowsOf<R>({
            {stInitPauseTime, evRsp,       stFailure,       when(&T::rspError)},
            {stInitPauseTime, evRsp,       stOperational},
            {stInitPauseTime, evRscChange, stInitPauseTime, then(&T::abort)},
            {stOperational,   evRscChange, stInitPauseTime},
            {stFailure,       evRscChange, stInitPauseTime},
            {stIdle,          evSend,      stSend},
            {stSend,          evRsp,       stIdle,          then(&T::respond)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_pstpmot = vorn::applclass<pstpmot>("pstpmot");
