/*
 * Sends the moves of a step motor as 16-bit step counts and takes their end from a timer, as no
 * position is read back here. stSend writes the pending steps, moveStarted arms the timer and its
 * expiry reports the move as ended. A new request disarms the timer first.
 */
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/common/period_timer.hpp"
#include "plugins/candrv_plugin/press/prot_write.hpp"
#include "plugins/candrv_plugin/press/step_motor.hpp"
#include "plugins/common/canopen/prelude.hpp"

namespace {

/// A press step motor of a dgc press: a move counts as ended `MoveTime` ms after the controller accepted its last
/// write.
class dgcmot : public canbus::StepMotor {
    Attr<int16_t> CmdId{this, "CmdId", {.init = 0, .min = 0, .max = 32767}, restarts};
    Attr<int32_t> MoveTime{this, "MoveTime", {.init = 500, .min = 0, .max = 100000}, restarts}; // ms

    canbus::PeriodTimer moveTimer{[this] { moveTimer_expired(); }};

    // Rounds for int16_t, the type to which writeSteps narrows the count, so both have to change
    // together.
    std::optional<int32_t> steps(double offset) const override { return rounded<int16_t>(offset, *Dir); }

    void writeSteps() override {
        const auto nomAdj = static_cast<int16_t>(pendingSteps);
        diagn(".dgcmot_enter_stSend() m_nomAdj=%d\n", nomAdj);
        canbus::writeValue(scpProtMan, *CmdId, 0, 0, nomAdj);
    }

    // Otherwise the timer of the running move could expire during the new one and end it too
    // early.
    void moveRequested() override {
        if (moving)
            moveTimer.disarm();
    }

    void moveStarted() override {
        setMoving(true);
        moveTimer.arm();
    }

    void moveTimer_expired() {
        setMoving(false);
        endMove(true);
    }

    // The period is set before the port opens, so the first move is already timed with the current
    // MoveTime.
    void enter_stOperational() {
        moveTimer.setPeriod(*MoveTime);
        spMotor.open();
    }

    // The timer goes first, so that it cannot report the end of a move after the base class has
    // cleaned up.
    void leave() {
        moveTimer.disarm();
        leave_stOperational();
    }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = dgcmot;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.first = stOperational}), rowsOf<S>({
            {stOperational, stRscReady,    initial(stIdle), &T::enter_stOperational, &T::leave},
            {stIdle,        stOperational, leaf,            &T::run,                 &T::halt},
            {stSend,        stOperational, leaf,            &T::writeSteps},
        }));
        // An attribute change leaves and re-enters stOperational, which is how a new MoveTime
        // reaches the timer.
        static constexpr auto transitions = join(resourceRows<T, States<State>>(), rowsOf<R>({
            {stOperational, evRscChange, stOperational},
            {stIdle,        evSend,      stSend},
            {stSend,        evRsp,       stIdle, then(&T::respond)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_dgcmot = vorn::applclass<dgcmot>("dgcmot");
