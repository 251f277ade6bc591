/*
 * Turns requests on the control port into a signed count in `offset` and an event for the derived
 * class's state machine, whose tables call the guards and actions here. `takeCount` hands the
 * count to the write, `action_RespondGoto` answers once the move has begun and `action_AnsStop`
 * ends it. Counts that arrive during a goto gather in `offset` until the present one ends.
 * `moving`, `isGoto` and `request` together decide which requests are refused.
 */
#include "plugins/candrv_plugin/correction/correction_motor.hpp"

#include <cmath>
#include <limits>

namespace canmotor {

std::int32_t simulatedTime(std::int32_t count, double speed, std::int32_t fixed) {
    if (fixed > 0)
        return fixed;
    // The count becomes a double before its sign is dropped, because the lowest 32-bit count has
    // no positive counterpart. Both 500 and -500 at 250 per second give 2000 ms.
    const double ms = std::trunc(std::abs(double(count)) * 1000 / speed);
    // The largest count at 250 per second would give 8589934588 ms; the cap keeps the cast in
    // range.
    return static_cast<std::int32_t>(std::min(ms, double(std::numeric_limits<std::int32_t>::max())));
}

std::int32_t CorrectionMotor::takeCount() {
    // Kept for a timer that is armed after the write, when `offset` holds only counts that came
    // since.
    lastOffset = offset;
    offset = 0;
    return lastOffset;
}

void CorrectionMotor::simulate(std::int32_t count, std::int32_t fixedMs) {
    // A run lasts until its stop.
    if (!isGoto)
        return;
    simTimer.setPeriod(simulatedTime(count, speed, fixedMs));
    simTimer.arm();
}

void CorrectionMotor::action_RespondGoto() {
    diagn(".action_RespondGoto()\n");
    const bool wasMoving = std::exchange(moving, true);
    // Counts added to a running goto were answered when they were added, so a repeated write
    // answers only for a run.
    if (!wasMoving) {
        CtrlPort.cbMove();
        request.respond(0);
    } else if (!isGoto)
        request.respond(0);
}

void CorrectionMotor::action_AnsStop() {
    diagn(".action_AnsStop()\n");
    if (std::exchange(moving, false))
        CtrlPort.cbMove();
    request.done();
}

void CorrectionMotor::action_GotoRepeat() {
    diagn(".action_GotoRepeat()\n");
    simTimer.disarm();
}

bool CorrectionMotor::guard_GotoCmd() const {
    diagn(".guard_GotoCmd():  offset=%ld\n", offset);
    return offset != 0;
}

void CorrectionMotor::enter_Idle() {
    diagn(".enter_stIdle()\n");
    run();
}

void CorrectionMotor::leave_Idle() {
    diagn(".leave_stIdle()\n");
    halt();
}

void CorrectionMotor::enter_stOperational() {
    diagn(".enter_stOperational()\n");
    svrp_open();
}

void CorrectionMotor::leave_stOperational() {
    diagn(".leave_stOperational()\n");
    simTimer.disarm();
    // A move that the closing port overtakes ends for its requester.
    request.drop();
    moving = false;
    offset = 0;
    svrp_close();
}

void CorrectionMotor::CtrlPort_detach(const vorn::cltpctxt& client) {
    diagn(".CtrlPort_detach\n");
    if (!request.is(client))
        return;
    request.clear();
    fsm_event(evStop);
}

void CorrectionMotor::CtrlPort_abort(const vorn::cltpctxt& client) {
    diagn(".CtrlPort_abort\n");
    if (!request.is(client))
        return;
    request.clear();
    fsm_event(evStop);
}

void CorrectionMotor::CtrlPort_run(const vorn::cltpctxt& client, double s) {
    diagn(".CtrlPort_run speed=%f\n", s);
    if (s < -1 || s > 1 || othersRequest(client) || (moving && isGoto))
        return client.respond(-1);
    // Only the sign of the speed matters: 0.3 with `dir` -1 gives -2147483647. The limit is
    // symmetric, so negating it cannot overflow.
    const std::int32_t count = s > 0 ? dir * runCount : s < 0 ? -dir * runCount : 0;
    // A run of no count at standstill has nothing to stop; it leaves no request behind.
    if (count == 0 && !moving)
        return client.respond(0);
    request.take(client, false);
    isGoto = false;
    if (count == 0) {
        request.respond(0);
        fsm_event(evStop);
        return;
    }
    offset = count;
    fsm_event(evGoto);
}

void CorrectionMotor::CtrlPort_gotoabs(const vorn::cltpctxt& client, double position, double s) {
    diagn(".CtrlPort_gotoabs pos=%f speed=%f\n", position, s);
    client.respond(-1);
}

void CorrectionMotor::CtrlPort_gotorel(const vorn::cltpctxt& client, double distance, double s) {
    diagn(".CtrlPort_gotorel offset=%f speed=%f\n", distance, s);
    if (s <= 0 || s > 1 || othersRequest(client))
        return client.respond(-1);
    // The fraction is cut towards zero: 12.7 with `dir` -1 becomes -12.
    const auto count = static_cast<std::int32_t>(std::trunc(distance * dir));
    if (!moving) {
        // A move of no count is done at once: nothing is written and no report need come.
        if (count == 0) {
            client.respond(0);
            CtrlPort.cbDone(client);
            return;
        }
        request.take(client, true);
        isGoto = true;
        offset = count;
        fsm_event(evGoto);
        return;
    }
    // Counts are added only to the client's own move; a run, or a move that nobody owns any more, refuses them.
    if (!isGoto || !request.is(client))
        return client.respond(-1);
    // No event is raised here: when the present count ends, `guard_GotoCmd` finds the sum. Adding
    // 30 and then -30 leaves 0, and the move simply ends.
    offset += count;
    diagn(".CtrlPort_gotorel add offset=%ld\n", offset);
    client.respond(0);
}

void CorrectionMotor::CtrlPort_stop(const vorn::cltpctxt& client) {
    diagn(".CtrlPort_stop\n");
    // Ownership is not checked: a stop is accepted from every client.
    request.fault();
    client.respond(0);
    fsm_event(evStop);
}

} // namespace canmotor
