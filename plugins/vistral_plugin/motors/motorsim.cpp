/*
 * Simulates a motor axis by stepping a number with a timer. Requests at `MotCtrl` are checked
 * against the state and the owner of the present move, `set_speedtime` turns the relative speed
 * into a step length and an interval, and evGoto or evRun then enters the state whose entry arms
 * the timer. From there `timer_event` steps the position and rearms the timer until `check` finds
 * the target or a range end. `owner` decides who hears of the end: leaving stGoto keeps it, so
 * that a callback can follow the event, while leaving stRunning forgets it.
 */
#include "platform/vorn/loop/timer.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/motors/motor_owner.hpp"

#include <cmath>

namespace {

using vistral::sameValue;
using vorn::cltpctxt;

/// A motor without hardware: a position that a timer moves toward a target, or along the range while it runs. An
/// endless axis wraps around within [MinPos, MaxPos) and takes the shorter way to a target.
class motorsim : public vorn::applobjct {
    enum State { stIni, stFault, stReady, stIdle, stGoto, stRunning };
    enum Event { evGoto, evRun, evStop };

    Port<imotor::Server> MotCtrl{this,
                                 "MotCtrl",
                                 {.detach = on(&motorsim::MotCtrl_detach),
                                  .abort = on(&motorsim::MotCtrl_abort),
                                  .getConstraints = [this] { return *NoLimit ? 0u : imotor::Constraints::Limited; },
                                  .getPosRange =
                                      [this] {
                                          return vorn::Dpair{*MinPos, *MaxPos};
                                      },
                                  .getSpeedMax = [this] { return *MaxSpeed; },
                                  .getState = on(&motorsim::MotCtrl_getState),
                                  .getMove = [this] { return moving; },
                                  .getPosition = [this] { return position; },
                                  .getSpeed = [this] { return speed; },
                                  .run = on(&motorsim::MotCtrl_run),
                                  .gotoabs = on(&motorsim::MotCtrl_gotoabs),
                                  .gotorel = on(&motorsim::MotCtrl_gotorel),
                                  .stop = on(&motorsim::MotCtrl_stop)},
                                 required};
    Attr<double> MinPos{this, "MinPos", {.init = 0, .min = -1e6, .max = 1e6}, restarts};
    Attr<double> MaxPos{this, "MaxPos", {.init = 100, .min = -1e6, .max = 1e6}, restarts};
    Attr<double> MaxSpeed{this, "MaxSpeed", {.init = 100, .min = 0, .max = 1000}, restarts}; // units/s at speed 1
    Attr<double> StartPos{this, "StartPos", {.init = 0, .min = -1e6, .max = 1e6}, restarts};
    Attr<double> MinSimTime{this, "MinSimTime", {.init = 100, .min = 10, .max = 1000}, restarts}; // ms
    Attr<std::int16_t> Refresh{this, "Refresh", {.init = 5, .min = 1, .max = 10}, restarts};
    Attr<bool> NoLimit{this, "NoLimit", {.init = true}, restarts};

    vorn::Timer timer{[this] { timer_event(); }};
    vistral::MotorOwner owner{MotCtrl};
    std::int64_t interval = 100; ///< ms between steps
    double ds = 0.1;             ///< step length
    double position = 0;
    // While this is not 0, a step is not held at the target and meeting the target does not end
    // the goto, since the axis still has to go round.
    std::int32_t wraps = 0; ///< range-end crossings still due in a goto: +1 the upper end, -1 the lower
    // On an endless axis this is already mapped into the range, so that it compares with
    // `position` directly.
    double target = 0;
    double speed = 0; ///< signed, relative to MaxSpeed
    bool moving = false;

    double length() const { return *MaxPos - *MinPos; }

    std::int16_t MotCtrl_getState() const {
        if (fsm_in(stRunning))
            return imotor::State::Running;
        return fsm_in(stGoto) ? imotor::State::Positioning : imotor::State::Standing;
    }

    // Only the owner's detach stops the move, and without a callback; for another client `release`
    // answers false and the motion goes on.
    void MotCtrl_detach(const cltpctxt& client) {
        diagn(".MotCtrl_detach()\n");
        if (owner.release(client))
            fsm_event(evStop);
    }

    void MotCtrl_abort(const cltpctxt& client) {
        diagn(".MotCtrl_abort()\n");
        if (owner.release(client))
            fsm_event(evStop);
    }

    /// Fails on a speed that is 0 or beyond 1, and while no motion is possible at all.
    bool set_speedtime(double relative) {
        if (relative == 0 || std::abs(relative) > 1 || *MaxSpeed <= 0 || length() <= 0) {
            diagn(".set_speedtime(%f): invalid speed !\n", relative);
            return false;
        }
        const double velocity = std::abs(relative) * *MaxSpeed;
        // The travel time of the whole range in seconds is used as a number of milliseconds, which
        // makes a step a thousandth of the range unless MinSimTime is longer. With the defaults,
        // speed 1 gives max(100 / 100, 100) = 100 ms and ds = 100 * 100 / 1000 = 10; speed 0.001
        // gives 1000 ms and ds = 0.1.
        const double stepTime = std::max(length() / velocity, *MinSimTime);
        ds = stepTime * velocity / 1000;
        interval = std::int64_t(stepTime);
        // A new speed during a move restarts the wait with the new interval. Before a move the
        // timer stays off here, and `start_moving` arms it.
        if (timer.armed())
            timer.arm(interval);
        diagn(".set_speedtime(%f): ds=%fm, dt=%fms   (vMax=%f,dtMin=%f)\n", relative, ds, stepTime, *MaxSpeed,
              *MinSimTime);
        speed = relative;
        return true;
    }

    void MotCtrl_run(const cltpctxt& client, double requested) {
        diagn(".MotCtrl_run(): speed %f\n", requested);
        if (fsm_in(stGoto))
            return client.respond(-1);
        if (requested == 0) {
            fsm_event(evStop);
            return client.respond(0);
        }
        // The owner of a run may change its speed: `set_speedtime` puts it into effect, and
        // stRunning has no row for evRun, so the run simply continues.
        if ((fsm_in(stRunning) && !owner.owns(client)) || !set_speedtime(requested))
            return client.respond(-1);
        owner.take(client);
        fsm_event(evRun);
        client.respond(0);
    }

    void MotCtrl_gotoabs(const cltpctxt& client, double destination, double requested) {
        diagn(".MotCtrl_gotoabs(): dest %f, speed %f\n", destination, requested);
        go(client, destination, requested);
    }

    void MotCtrl_gotorel(const cltpctxt& client, double distance, double requested) {
        diagn(".MotCtrl_gotorel(): dist %f, speed %f\n", distance, requested);
        // During a goto the distance counts from where that goto ends: at 20 on the way to 50, a
        // distance of 10 leads to 60, not 30.
        go(client, (fsm_in(stGoto) ? target : position) + distance, requested);
    }

    bool refuse(const cltpctxt& client, const char* reason) {
        diagn(".goto: ERROR: %s\n", reason);
        client.respond(-1);
        return false;
    }

    // Folds a value into [MinPos, MaxPos), for which the length must not be 0. In the range 0 to
    // 100, 130 becomes 30, -10 becomes -10 + 100 = 90, and 100 itself becomes 0.
    double mapToRange(double value) const {
        const double offset = value - *MinPos;
        const double mapped = *MinPos + offset - length() * std::floor(offset / length());
        diagn(".mapToRange(): %f -> %f\n", value, mapped);
        return mapped;
    }

    // Common end of both gotos. A further goto from the owner during stGoto replaces target, speed
    // and wraps without a change of state, as stGoto has no row for evGoto; the one callback at
    // the end then serves both requests.
    void go(const cltpctxt& client, double destination, double requested) {
        diagn(".goto(clt:%p, pos:%f, speed:%f) ...\n", client.id(), destination, requested);
        if (fsm_in(stRunning))
            return void(refuse(client, "can't goto in running-state"));
        if (fsm_in(stGoto) && !owner.owns(client))
            return void(refuse(client, "clt not owner"));
        if (!*NoLimit && (destination < *MinPos || destination > *MaxPos))
            return void(refuse(client, "no valid target-pos"));
        // Compared before the mapping, so an endless axis at 30 that is sent to 130 does not end
        // here: it enters stGoto, and the first timer event reports it done. The owner is
        // forgotten before the event, which leaves the `cbDone` below as the only callback.
        if (sameValue(destination, position)) {
            client.respond(0);
            owner.forget();
            fsm_event(evStop);
            MotCtrl.cbDone(client);
            return;
        }
        // Tested before `wraps` changes, so that a refused request leaves a goto in progress as it
        // was, and before `mapToRange`, which divides by the length.
        if (requested == 0 || std::abs(requested) > 1 || *MaxSpeed <= 0 || length() <= 0)
            return void(refuse(client, "invalid speed"));
        bool downward = destination < position;
        wraps = 0;
        if (*NoLimit) {
            destination = mapToRange(destination);
            const double distance = destination - position;
            downward = distance < 0;
            // More than half the range away, the other way round is shorter. In the range 0 to
            // 100, going from 90 to 10 is a distance of -80, so the axis moves up and crosses
            // MaxPos once; from 10 to 90 it moves down and crosses MinPos once.
            if (distance > length() / 2) {
                downward = true;
                wraps = -1;
            } else if (distance < -length() / 2) {
                downward = false;
                wraps = 1;
            }
        }
        // The sign of the requested speed does not choose the way: the target does.
        if (!set_speedtime(downward ? -std::abs(requested) : std::abs(requested)))
            return void(refuse(client, "invalid speed"));
        owner.take(client);
        target = destination;
        fsm_event(evGoto);
        client.respond(0);
    }

    // Ends a goto for any client: the owner gets just the answer to its stop, while an owner
    // stopped by someone else gets `cbFault`. A run is not ended this way but by a run request
    // with speed 0.
    void MotCtrl_stop(const cltpctxt& client) {
        diagn(".MotCtrl_stop()\n");
        if (fsm_in(stRunning))
            return client.respond(-1);
        if (fsm_in(stGoto)) {
            fsm_event(evStop);
            if (owner.owns(client))
                owner.forget();
            else
                owner.fault();
        }
        client.respond(0);
    }

    /// True when the step ends here.
    bool check() {
        // Read before evStop is raised, because that event leaves stGoto and the fault below still
        // needs to know.
        const bool inGoto = fsm_in(stGoto);
        if (inGoto && sameValue(position, target) && wraps == 0) {
            fsm_event(evStop);
            diagn(".timer_event(): done %f \n", position);
            owner.done();
            return true;
        }
        if (!*NoLimit) {
            // A range end stops the axis only in the direction that leads out of the range, so it
            // can still be moved back from there. A run ends here without a callback to its owner.
            if ((sameValue(position, *MinPos) && speed < 0) || (sameValue(position, *MaxPos) && speed > 0)) {
                fsm_event(evStop);
                if (inGoto && !sameValue(position, target)) {
                    diagn(".timer_event(): fault\n");
                    owner.fault();
                }
                return true;
            }
            return false;
        }
        // Reaching MaxPos upward is the crossing already: the range is [MinPos, MaxPos).
        if (position < *MinPos) {
            // Cancels the -1 of a goto that goes down through MinPos, as the decrement below
            // cancels the +1 at MaxPos. In a run the count has no effect, and the next goto sets
            // it anew.
            ++wraps;
            position = mapToRange(position);
        } else if (position > *MaxPos || (position >= *MaxPos && speed > 0)) {
            --wraps;
            position = mapToRange(position);
        }
        return false;
    }

    // One step of the motion; the timer is armed again at the end only if the motion goes on. The
    // check before the step catches a goto that is already at its target and a run that starts at
    // a range end, the one after it ends the motion without waiting another interval.
    void timer_event() {
        if (check())
            return;
        const double before = position;
        if (speed > 0) {
            position += ds;
            // The last step is cut to end exactly on the target. This also corrects a crossing
            // that lands beyond it: from 95 to 3 with ds = 10, the step to 105 is mapped to 5, and
            // the next one gives min(15, 3) = 3.
            if (fsm_in(stGoto) && wraps == 0)
                position = std::min(position, target);
        } else if (speed < 0) {
            position -= ds;
            if (fsm_in(stGoto) && wraps == 0)
                position = std::max(position, target);
        }
        if (!*NoLimit)
            position = std::clamp(position, *MinPos, *MaxPos);
        if (position != before) {
            diagn(".timer_event(): new_pos: %f\n", position);
            MotCtrl.cbPosition();
        }
        if (check())
            return;
        timer.arm(interval);
    }

    // Looks at the incoming values of the three attributes together. MinPos equal to MaxPos
    // passes, but the length is then 0 and `set_speedtime` refuses to move.
    bool attr_check() override {
        return MinPos.next() <= MaxPos.next() && StartPos.next() >= MinPos.next() && StartPos.next() <= MaxPos.next();
    }

    void enter_stReady() {
        position = *StartPos;
        ds = 0.1;
        target = 0;
        speed = 0;
        moving = false;
        wraps = 0;
        owner.forget();
        svrp_open();
    }

    void leave_stReady() {
        svrp_close();
        moving = false;
        speed = 0;
        owner.forget();
    }

    // `set_speedtime` must have run before, since the first step comes one interval from now.
    // `moving` is set ahead of `cbMove`, so that a client asking in return gets the new value.
    void start_moving() {
        diagn(".start_moving() \n");
        moving = true;
        timer.arm(interval);
        MotCtrl.cbMove();
    }

    // Leaves `owner` alone: `check` and `MotCtrl_stop` raise evStop first and then call `done`,
    // `fault` or `forget` on it.
    void stop_moving() {
        diagn(".stop_moving() \n");
        timer.disarm();
        speed = 0;
        moving = false;
        MotCtrl.cbMove();
    }

    void leave_stRunning() {
        stop_moving();
        owner.forget();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = motorsim;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stFault},
            {stReady,   top,     initial(stIdle), &T::enter_stReady, &T::leave_stReady},
            {stIdle,    stReady},
            {stGoto,    stReady, leaf,            &T::start_moving,  &T::stop_moving},
            {stRunning, stReady, leaf,            &T::start_moving,  &T::leave_stRunning},
        };
        static constexpr auto transitions = join(resourceRows<T, State>({.fault = stFault, .ready = stReady}), rowsOf<Transition<T, State>>({
            {stReady,   evRscChange, stReady},
            {stIdle,    evGoto,      stGoto},
            {stIdle,    evRun,       stRunning},
            {stGoto,    evStop,      stIdle},
            {stRunning, evStop,      stIdle},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_motorsim = vorn::applclass<motorsim>("motorsim");
