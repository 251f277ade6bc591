// What the correction motors share (`motfk` through the poller, `motwh` over a shared frame, and the step counts of
// `motoffc`): a move writes a signed count and gets no feedback, so it runs from the confirmed write until a
// simulated time has passed; counts requested meanwhile are written when it ends. A run writes the largest count in
// its direction and lasts until a stop, which writes 0. Absolute moves are refused; the position is always 0.
#pragma once

#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "plugins/candrv_plugin/common/period_timer.hpp"
#include "plugins/candrv_plugin/motors/motor_request.hpp"
#include "plugins/common/canopen/prelude.hpp"

namespace canmotor {

enum CorrectionEvent { evRspOk, evRspFail, evGoto, evStop, evAnsStop, evSendOut };

/// The states of the service that every correction motor has, each in its own table: at standstill, a goto's count
/// being written, the goto running, a stop's 0 being written.
enum CorrectionState { stIdleStop, stWaitRspGoto, stIdleGoto, stWaitRspStop };

/// The state type of a correction motor, with the states of its own enumeration if it has one.
template <class... Own>
struct CorrectionStates : vorn::rows::StateOf<canbus::prelude::Common, CorrectionState, Own...> {
    using vorn::rows::StateOf<canbus::prelude::Common, CorrectionState, Own...>::StateOf;
    using enum canbus::prelude::Common;
    using enum CorrectionState;
};

/// The count of a run: the largest in its direction.
inline constexpr std::int32_t runCount = 2147483647;

/// The simulated time of a count at `speed` counts per second, ms, truncated; `fixed` above 0 replaces it.
std::int32_t simulatedTime(std::int32_t count, double speed, std::int32_t fixed = 0);

class CorrectionMotor : public vorn::applobjct {
public:
    // The guards and actions of the service, which each class's table names.
    void action_RespondGoto();
    void action_AnsStop();
    void action_GotoRepeat();
    bool guard_GotoCmd() const;
    void enter_Idle();
    void leave_Idle();
    void enter_stOperational();
    void leave_stOperational();

protected:
    Port<imotor::Server> CtrlPort{this,
                                  "CtrlPort",
                                  {.detach = on(&CorrectionMotor::CtrlPort_detach),
                                   .abort = on(&CorrectionMotor::CtrlPort_abort),
                                   .getConstraints = [] { return imotor::Constraints::Limited; },
                                   .getPosRange =
                                       [] {
                                           return vorn::Dpair{0.0, 2147483647.0};
                                       },
                                   .getSpeedMax = [this] { return speed; },
                                   .getMove = [this] { return moving; },
                                   .getPosition = [] { return 0.0; },
                                   .getSpeed = [] { return 1.0; },
                                   .run = on(&CorrectionMotor::CtrlPort_run),
                                   .gotoabs = on(&CorrectionMotor::CtrlPort_gotoabs),
                                   .gotorel = on(&CorrectionMotor::CtrlPort_gotorel),
                                   .stop = on(&CorrectionMotor::CtrlPort_stop)}};

    /// The count waiting to be written, which the class writes now; the simulated time is armed for it unless it is
    /// a run's.
    std::int32_t takeCount();
    /// Arms the simulated time of a written goto count.
    void simulate(std::int32_t count, std::int32_t fixedMs = 0);

    MotorRequest request{CtrlPort};
    bool moving = false;
    bool isGoto = false;
    double speed = 0;        ///< counts per second
    std::int16_t dir = 1;    ///< direction factor of every count
    std::int32_t offset = 0; ///< the count waiting to be written
    std::int32_t lastOffset = 0;
    canbus::PeriodTimer simTimer{[this] {
        diagn(".mot_SimStop()\n");
        fsm_event(evAnsStop);
    }};

private:
    void CtrlPort_detach(const vorn::cltpctxt& client);
    void CtrlPort_abort(const vorn::cltpctxt& client);
    void CtrlPort_run(const vorn::cltpctxt& client, double speed);
    void CtrlPort_gotoabs(const vorn::cltpctxt& client, double position, double speed);
    void CtrlPort_gotorel(const vorn::cltpctxt& client, double distance, double speed);
    void CtrlPort_stop(const vorn::cltpctxt& client);
    /// Whether another client's request is stored.
    bool othersRequest(const vorn::cltpctxt& client) const { return request.pending() && !request.is(client); }
};

} // namespace canmotor
