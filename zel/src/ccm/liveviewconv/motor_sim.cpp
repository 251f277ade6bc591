/*
 * Simulates a motor by moving a position in timed steps. A command is checked against the state,
 * the owner and the range; then set_speedtime() chooses step and period, and start_moving() arms
 * the timer. Each tick takes a step and tests for the end, where stop_moving() returns the axis to
 * stReady. The client interface hears of motion, positions and ends along the way.
 */
#include "zel/src/ccm/liveviewconv/motor_sim.hpp"

#include "platform/vorn/interfaces/imotor.hpp"
#include "zel/src/tools/log.hpp"

namespace zel::ccm::liveviewconv {

using vorn::cltpctxt;
using vorn::nearlyEqual;

namespace {

constexpr double stepsPerRange = 1000;

// NaN fails the second comparison and so is refused too.
bool check_speed(double speed) {
    return speed != 0 && std::abs(speed) <= 1;
}

} // namespace

MotorSim::MotorSim(std::string name, iMotorSimClientPort& client) : mName(std::move(name)), mClient(client) {}

int16_t MotorSim::motor_getState() const {
    using namespace imotor::State;
    return mState == stRunning ? Running : mState == stGoto ? Positioning : Standing;
}

void MotorSim::rscChange(const MotorSim_Attr& attr) {
    // Must come before the new attributes: ending a run may still take a step, which belongs to
    // the old range.
    cancelAll();
    mAttr = attr;
    mPosition = attr.posStart;
}

void MotorSim::motor_stop(const cltpctxt& client) {
    ZEL_LOG(DEBUG) << mName << ".motor_stop()";
    if (mState == stRunning)
        return client.respond(-1);
    // The owner gets a fault only when somebody else stopped its move; its own stop is just
    // answered.
    if (mState == stGoto)
        if (const cltpctxt owner = stop_moving(); owner != client)
            mClient.cbFault(owner);
    client.respond(0);
}

void MotorSim::motor_gotoabs(const cltpctxt& client, double dest, double speed) {
    ZEL_LOG(DEBUG) << mName << ".motor_gotoabs(): dest=" << dest << " speed=" << speed;
    goto_pos(client, dest, speed);
}

void MotorSim::motor_gotorel(const cltpctxt& client, double dist, double speed) {
    ZEL_LOG(DEBUG) << mName << ".motor_gotorel(): dist=" << dist << " speed=" << speed;
    goto_pos(client, (mState == stGoto ? mTarget : mPosition) + dist, speed);
}

void MotorSim::goto_pos(const cltpctxt& client, double pos, double speed) {
    ZEL_LOG(DEBUG) << mName << ".goto_pos(pos:" << pos << ", speed:" << speed << ") ...";
    const auto refuse = [&](const char* reason) {
        ZEL_LOG(WARNING) << mName << ".goto_pos: ERROR: " << reason;
        client.respond(-1);
    };
    if (mState == stRunning)
        return refuse("can't go in running-state");
    if (mState == stGoto && client != mOwner)
        return refuse("clt not owner");
    if (!std::isfinite(pos) || (!mAttr.cyclic && (pos < mAttr.posMin || pos > mAttr.posMax)))
        return refuse("no valid target-pos");
    // This comes before the speed check, so a move to the present position succeeds even at speed
    // 0. It also ends a move the client has in progress.
    if (nearlyEqual(pos, mPosition)) {
        client.respond(0);
        stop_moving();
        return mClient.cbDone(client);
    }
    if (!check_speed(speed))
        return refuse("invalid speed");

    mTarget = mAttr.cyclic ? mapToRange(pos) : pos;
    const double distance = mTarget - mPosition;
    // On a cyclic axis from -300 to 300, going from 250 to -250 is a distance of -500. That
    // exceeds half the length, so the axis goes up instead and mWraps becomes 1.
    const bool roundTheEnd = mAttr.cyclic && std::abs(distance) > 0.5 * (mAttr.posMax - mAttr.posMin);
    const int direction = (distance >= 0) != roundTheEnd ? 1 : -1;
    mWraps = roundTheEnd ? direction : 0;
    // Only the size of the speed counts here, as the target gives the direction. The period must
    // be set before start_moving() arms the timer with it.
    set_speedtime(direction * std::abs(speed));
    start_moving(stGoto, client);
    client.respond(0);
}

void MotorSim::motor_run(const cltpctxt& client, double speed) {
    ZEL_LOG(DEBUG) << mName << ".motor_run(): speed=" << speed;
    if (mState == stGoto) {
        ZEL_LOG(WARNING) << mName << ".motor_run(): stGoto error speed=" << speed;
        return client.respond(-1);
    }
    if (speed == 0) {
        cancelAll();
        return client.respond(0);
    }
    if (mState == stRunning && client != mOwner)
        return client.respond(-1);
    if (!check_speed(speed)) {
        ZEL_LOG(WARNING) << mName << ".set_speedtime(" << speed << "): invalid speed !";
        return client.respond(-1);
    }
    // The owner may change speed or direction in mid-run; the motion continues without another
    // report of its start.
    set_speedtime(speed);
    if (mState == stReady)
        start_moving(stRunning, client);
    client.respond(0);
}

void MotorSim::motor_abort(const cltpctxt& client, const char* operation) {
    ZEL_LOG(DEBUG) << mName << '.' << operation << "()";
    if (client == mOwner)
        cancelAll();
}

void MotorSim::set_speedtime(double speed) {
    // With a range of 470, vMax 500 and dtMin 10, full speed covers 0.5 per ms. A thousandth of
    // the range, 0.47, would take 0.94 ms, so the step becomes 5 every 10 ms. At speed 0.01 it
    // stays 0.47, every 94 ms.
    const double perMs = std::abs(speed * mAttr.vMax) / 1000;
    const double dtMin = std::max(mAttr.dtMin, 1.0); // the timer counts whole milliseconds
    double ds = (mAttr.posMax - mAttr.posMin) / stepsPerRange;
    double dt = ds / perMs;
    // Written as a negation so that a NaN period, from an empty range at no speed, also lands
    // here.
    if (!(dt >= dtMin)) {
        ds = ds > 0 ? perMs * dtMin : 0;
        dt = dtMin;
    }
    ZEL_LOG(DEBUG2) << mName << ".set_speedtime(" << speed << "):  ds=" << ds << "m, dt=" << dt
                    << "ms (vMax=" << mAttr.vMax << ",dtMin=" << mAttr.dtMin << ')';
    mSpeed = speed;
    mStep = ds;
    mPeriod = int32_t(std::min<double>(dt, std::numeric_limits<int32_t>::max()));
    if (mTimer.armed())
        mTimer.arm(mPeriod);
}

double MotorSim::mapToRange(double position) const {
    const double length = mAttr.posMax - mAttr.posMin;
    // fmod keeps the sign of its dividend, hence the correction below. For -300 to 300, 310 leaves
    // 10 and maps to -290, while -310 leaves -10, becomes 590 and maps to 290.
    const double rest = length > 0 ? std::fmod(position - mAttr.posMin, length) : 0;
    const double mapped = mAttr.posMin + (rest < 0 ? rest + length : rest);
    ZEL_LOG(DEBUG) << mName << ".mapToRange(): " << position << " -> " << mapped;
    return mapped;
}

void MotorSim::start_moving(FsmState_t state, const cltpctxt& owner) {
    ZEL_LOG(DEBUG) << mName << ".start_moving()";
    mState = state;
    mOwner = owner;
    mStepped = false;
    mTimer.arm(mPeriod);
    mClient.cbMove(true);
}

cltpctxt MotorSim::stop_moving() {
    ZEL_LOG(DEBUG) << mName << ".stop_moving()";
    const cltpctxt owner = std::exchange(mOwner, {});
    mTimer.disarm();
    // The shortest touch of a key still moves the axis.
    if (std::exchange(mState, stReady) == stRunning && !mStepped)
        step();
    // Cleared only after the possible last step, which takes its direction from the sign of
    // mSpeed.
    mSpeed = 0;
    mClient.cbMove(false);
    return owner;
}

void MotorSim::cancelAll() {
    ZEL_LOG(DEBUG) << mName << ".cancelAll()";
    if (mState != stReady)
        stop_moving();
}

void MotorSim::tick() {
    // Armed before the step, so that a stop further down can disarm it; the other way round, a
    // finished axis would go on ticking.
    mTimer.arm(mPeriod);
    step();
    stopIfAtEnd();
}

void MotorSim::step() {
    double next = mPosition + std::copysign(mStep, mSpeed);
    if (!mAttr.cyclic) {
        next = std::clamp(next, mAttr.posMin, mAttr.posMax);
    } else if ((next < mAttr.posMin || next > mAttr.posMax) && (mState != stGoto || mWraps != 0)) {
        next = mapToRange(next);
        mWraps = 0;
    }
    // Until the wrap is done the target lies the other way, so it must not limit the step.
    // Afterwards it stops an overshoot: from 280 towards 295, a step of 30 gives 310, cut to 295
    // without wrapping.
    if (mState == stGoto && mWraps == 0)
        next = mSpeed > 0 ? std::min(next, mTarget) : std::max(next, mTarget);
    if (nearlyEqual(std::exchange(mPosition, next), next))
        return;
    mStepped = true;
    mClient.cbPosition();
}

/// A target always lies inside the range, so only a run can end at a limit.
void MotorSim::stopIfAtEnd() {
    if (mState == stGoto && mWraps == 0 && nearlyEqual(mPosition, mTarget)) {
        ZEL_LOG(DEBUG) << "motorsim_timer_event(" << mName << "): goto ready " << mPosition;
        mClient.cbDone(stop_moving());
    } else if (mState == stRunning && !mAttr.cyclic &&
               nearlyEqual(mPosition, mSpeed > 0 ? mAttr.posMax : mAttr.posMin)) {
        // Only the limit ahead ends a run, so one can start from the opposite limit.
        stop_moving();
    }
}

} // namespace zel::ccm::liveviewconv
