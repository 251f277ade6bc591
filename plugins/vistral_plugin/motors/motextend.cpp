/*
 * Presents two motors to clients as a single one whose position is the primary's position times a
 * factor taken from the secondary. Client calls on spControl are checked, split into segments that
 * each move one motor, and turned into events; the state machine then issues the motor commands on
 * entering a state. Motor callbacks first store their news in the Axis records and then raise
 * events, whose guards read those records to choose between the next segment, completion and
 * fault. Ranges are read and an open secondary is driven to a preset before the control port
 * opens.
 */
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/motors/motor_owner.hpp"

#include <cmath>

namespace {

using vistral::Act;
using vistral::sameValue;
using vorn::cltpctxt;
using vorn::Str;

// The kind of command last given to a motor: run or goto. It outlives the command's response and
// decides whether halting the motor takes run(0) or stop().
enum class MotState { none, running, going };
// How the last goto ended; none means no end has been reported since the command went out.
enum class Result { none, done, fault };

/// What the axis keeps of one of its two motors.
struct Axis {
    imotor::Client& port;
    int index; ///< 0 the primary, 1 the secondary, in traces
    vorn::Dpair range;
    double pos = 0;
    // Goal of the goto being planned, in the motor's own units; for the secondary that is a dB
    // value or a plain factor.
    double target = 0;
    bool move = false;
    // True from sending a command until its response. Guards test it together with result, because
    // both are needed before a goto counts as finished.
    bool rspPending = false;
    MotState state = MotState::none;
    Result result = Result::none;
    std::uint32_t constraints = 0;
    double speedMax = 0;

    // Forgets commands and movement but keeps pos, range and target, which planning and combined()
    // go on using.
    void clear() {
        move = rspPending = false;
        state = MotState::none;
        result = Result::none;
    }
};

// One leg of a movement, carried out by a single motor.
struct Segment {
    // Relative speed. A run passes it on with its sign as the direction, while a goto uses the
    // magnitude only.
    double speed;
    // Sent to the motor in a goto. In a run it is not sent, only compared with the position
    // afterwards to see whether the leg was completed.
    double target;
    Axis* axis;
};

/// A range of the secondary on one side of its neutral value.
struct Zone {
    double low = 0, high = 0;
    bool present = false;
};

/// Two motors as one axis: the primary gives the range, and a secondary, such as a gain in dB, multiplies the
/// primary's position by its factor. A goto beyond the primary's range moves both.
class motextend : public vorn::applobjct {
    // clang-format off
    enum State {
        stIni, stFault, stReady, stCheckPort, stPreset, stPresetWait, stMotFail, stOperational, stIdle, stGoto, stRun,
        stStop
    };
    // clang-format on
    enum Event { evRspOk, evRspFail, evStop, evState, evGoto, evRun, evEndRun, evSecport };

    // handlersOf(primary) runs before primary is constructed, as that member is declared further
    // down. This works because the handlers merely keep a reference; reading the Axis there would
    // not be valid.
    Port<imotor::Client> scpPrimary{this, "scpPrimary", required, handlersOf(primary)};
    Port<imotor::Client> scpSecondary{this, "scpSecondary", plain, secondaryHandlers()};
    Port<imotor::Server> spControl{this,
                                   "spControl",
                                   {.detach = on(&motextend::spControl_detach),
                                    .abort = on(&motextend::spControl_abort),
                                    .getConstraints = [this] { return constraints; },
                                    .getPosRange = on(&motextend::spControl_getPosRange),
                                    .getSpeedMax = [this] { return speedMax; },
                                    .getState = [this] { return std::int16_t(actstate); },
                                    .getMove = [this] { return move; },
                                    .getPosition = [this] { return position; },
                                    .getSpeed = [this] { return speed; },
                                    .run = on(&motextend::spControl_run),
                                    .gotoabs = on(&motextend::spControl_gotoabs),
                                    .gotorel = on(&motextend::spControl_gotorel),
                                    .stop = on(&motextend::spControl_stop)}};
    Attr<double> SecDefVal{this, "SecDefVal", {.init = 0, .min = -10000, .max = 10000}, restarts};
    Attr<Str> SecRangeType{this, "SecRangeType", {.init = "dB"}, required | restarts}; // "dB" or "linear"
    Attr<bool> Interleave{this, "Interleave", restarts};

    Axis primary{scpPrimary, 0};
    Axis secondary{scpSecondary, 1};
    std::vector<Segment> segments;
    // Index of the next segment to start, so the one under way is segIndex - 1 and a value equal
    // to segments.size() means none is left.
    std::size_t segIndex = 0;
    // Both are absent unless the secondary takes part, which lets the planning code test present
    // alone.
    Zone lower, upper;
    // Factors at the two ends of the secondary's range; both stay 1 when it takes no part, leaving
    // the primary's range unchanged.
    double facMin = 1, facMax = 1;
    vistral::MotorOwner owner{spControl};
    vorn::Dpair range;
    double position = 0, speed = 0, speedMax = 0;
    bool move = false;
    Act actstate = Act::idle;
    std::uint32_t constraints = 0;

    imotor::Client::Handlers handlersOf(Axis& axis) {
        return {.cbRespond = [this, &axis](std::int16_t status) { cbRespond(axis, status); },
                .cbMove = [this, &axis](bool) { cbMove(axis); },
                .cbPosition = [this, &axis](double) { cbPosition(axis); },
                .cbDone = [this, &axis] { ended(axis, Result::done); },
                .cbFault = [this, &axis] { ended(axis, Result::fault); }};
    }

    // Opening and closing of the secondary raise the same event, since either one changes range,
    // position and constraints and so calls for a new pass through stReady.
    imotor::Client::Handlers secondaryHandlers() {
        auto handlers = handlersOf(secondary);
        handlers.cbOpen = [this] {
            diagn(".process_cbOpen secport\n");
            fsm_event(evSecport);
        };
        handlers.cbClose = [this] {
            diagn(".process_cbClose secport\n");
            fsm_event(evSecport);
        };
        return handlers;
    }

    bool secondaryOpen() const { return scpSecondary.isopen(); }
    bool decibels() const { return *SecRangeType == "dB"; }
    bool linear() const { return *SecRangeType == "linear"; }
    // An open secondary with some other SecRangeType is still read and halted, but contributes no
    // factor to range or position.
    bool takesPart() const { return secondaryOpen() && (decibels() || linear()); }
    // The secondary value whose factor is 1: 0 in dB, 1 when linear. There the combined position
    // equals the primary's.
    double neutral() const { return decibels() ? 0 : 1; }
    // For dB the factor is 10^(value/20), so 20 dB gives 10 and -20 dB gives 0.1.
    double factorOf(double value) const { return decibels() ? std::pow(10, value / 20) : value; }
    // Inverse of factorOf: a ratio of 2 becomes about 6.02 dB, or stays 2 when linear.
    double secondaryFor(double ratio) const { return decibels() ? 20 * std::log10(ratio) : ratio; }
    // The axes to be commanded or waited for. Leaving out a closed secondary keeps a stale
    // rspPending or state in its record from blocking the guards.
    std::vector<Axis*> considered() {
        if (secondaryOpen())
            return {&primary, &secondary};
        return {&primary};
    }

    void cbRespond(Axis& axis, std::int16_t status) {
        diagn(".process_cbRespond[%d]=%d \n", axis.index, status);
        // Cleared before the event is raised, because the guards evaluated for evRspOk look at
        // this flag.
        axis.rspPending = false;
        fsm_event(status == 0 ? evRspOk : evRspFail);
    }

    // Stores the result before raising evState. If the end is reported while stGoto still awaits
    // the response, no row there takes evState, and the stored result is found when evRspOk
    // arrives.
    void ended(Axis& axis, Result result) {
        diagn(result == Result::done ? ".process_cbDone[%d]\n" : ".process_cbFault[%d]\n", axis.index);
        axis.result = result;
        fsm_event(evState);
    }

    void cbPosition(Axis& axis) {
        // If the position cannot be read, the last known one stays in place.
        axis.pos = axis.port.getPosition().value_or(axis.pos);
        diagn(".process_cbPosition[%d] pos=%f\n", axis.index, axis.pos);
        if (!sameValue(std::exchange(position, combined()), position))
            spControl.cbPosition();
    }

    void cbMove(Axis& axis) {
        axis.move = axis.port.getMove().value_or(false);
        diagn(".process_cbMove[%d]=%d \n", axis.index, axis.move);
        // Only a motor started by run raises evEndRun when it comes to rest; a goto reports its
        // end through ended().
        if (axis.state == MotState::running && !axis.move)
            fsm_event(evEndRun);
        // The axis moves while either motor does, so clients see one continuous movement when both
        // overlap.
        const bool now = primary.move || (secondaryOpen() && secondary.move);
        if (std::exchange(move, now) != now)
            spControl.cbMove();
    }

    double combined() const {
        if (secondaryOpen() && decibels())
            return std::pow(10, secondary.pos / 20) * primary.pos;
        if (secondaryOpen() && linear())
            return secondary.pos * primary.pos;
        return primary.pos;
    }

    // Notifies clients only on a real change, so callers may set the same state repeatedly.
    void setState(Act state) {
        if (std::exchange(actstate, state) != state)
            spControl.cbState();
    }

    void spControl_detach(const cltpctxt& client) {
        diagn(".spControl_detach \n");
        spControl_abort(client);
    }

    void spControl_abort(const cltpctxt& client) {
        diagn(".spControl_abort \n");
        // A client that does not hold the axis changes nothing here, so its leaving does not
        // disturb another client's movement.
        if (!owner.release(client))
            return;
        setState(Act::idle);
        fsm_event(evStop);
    }

    vorn::Dpair spControl_getPosRange() const {
        diagn(".spControl_getPosRange (%f:%f) \n", range.first, range.second);
        return range;
    }

    bool allowed(const cltpctxt& client, const char* what, Act busy, Act owned) const {
        diagn(".check_preconditions() %s actstate=%d ctxt=%p\n", what, std::int16_t(actstate), client.id());
        return owner.allows(client, actstate, busy, owned);
    }

    void spControl_gotoabs(const cltpctxt& client, double pos, double relative) {
        const double direction = pos > position ? 1 : -1;
        diagn(".spControl_gotoabs pos=%f speed=%f\n", pos, relative);
        // The target must lie in the combined range and the relative speed in (0, 1]; anything
        // else is answered with -1 before any member is changed.
        if (!allowed(client, "goto", Act::run, Act::go) || pos < range.first || pos > range.second || relative <= 0 ||
            relative > 1)
            return client.respond(-1);
        speed = direction * relative;
        client.respond(0);
        // Already there: the client gets its response and cbDone at once, without taking ownership
        // or entering stGoto.
        if (sameValue(pos, position)) {
            spControl.cbDone(client);
            return;
        }
        // Default plan: the primary goes to the position itself and the secondary to its neutral
        // value, so the factor is 1.
        primary.target = pos;
        secondary.target = neutral();
        // Beyond the primary's range, the primary goes to its nearer end and the secondary
        // supplies the rest. With a primary of 0 to 100 and a dB secondary, a goto to 200 gives
        // primary 100 and secondary 20*log10(200/100), about 6.02 dB.
        if (takesPart() && (pos < primary.range.first || pos > primary.range.second)) {
            const double end = pos < primary.range.first ? primary.range.first : primary.range.second;
            primary.target = end;
            secondary.target = secondaryFor(pos / end);
        }
        plan_goto(relative);
        // Interleave goes on even with an empty plan, because enter_stGoto then commands the
        // motors directly from their targets and does not use the segments.
        if (!*Interleave && segments.empty()) {
            spControl.cbDone(client); // both stand where the target asks already
            return;
        }
        owner.take(client);
        setState(Act::go);
        fsm_event(evGoto);
    }

    /// The secondary first, within its zone, then the primary.
    void plan_goto(double relative) {
        segments.clear();
        segIndex = 0;
        // The target is held inside the zone the secondary stands in. With an upper zone from 0
        // dB, the secondary at 6 dB and the primary at 100, a goto to 50 first takes the secondary
        // to 0 dB and then the primary to 50.
        if (takesPart()) {
            if (upper.present && secondary.pos >= upper.low)
                segments.push_back({relative, std::max(secondary.target, upper.low), &secondary});
            else if (lower.present && secondary.pos <= lower.high)
                segments.push_back({relative, std::min(secondary.target, lower.high), &secondary});
        }
        if (!sameValue(primary.target, primary.pos))
            segments.push_back({relative, primary.target, &primary});
        // Drops a secondary leg that would not move, for instance from 0 dB to 0 dB.
        std::erase_if(segments, [](const Segment& s) { return sameValue(s.target, s.axis->pos); });
    }

    void spControl_gotorel(const cltpctxt& client, double distance, double relative) {
        diagn(".spControl_gotorel offset=%f speed=%f\n", distance, relative);
        // Turned into an absolute goto from the last combined position, so the same range and
        // speed checks apply.
        spControl_gotoabs(client, position + distance, relative);
    }

    void spControl_run(const cltpctxt& client, double relative) {
        diagn(".spControl_run speed=%f\n", relative);
        // The callable gives up ownership, goes idle and raises evStop, so a run halted through it
        // passes through stStop as an aborted one does.
        if (!vistral::takeRun(client, relative, allowed(client, "run", Act::go, Act::run), speed, [this] {
                owner.forget();
                setState(Act::idle);
                fsm_event(evStop);
            }))
            return;
        segments.clear();
        segIndex = 0;
        // Upwards the order is lower zone, primary, upper zone, and downwards the reverse, so the
        // primary travels while the secondary rests at neutral. With the primary at 50 of 0 to 100
        // and a secondary at 0 of 0 to 20 dB, running up gives primary to 100, then secondary to
        // 20 dB.
        if (secondaryOpen() && relative > 0) {
            if (lower.present && secondary.pos < lower.high)
                segments.push_back({relative, lower.high, &secondary});
            if (primary.pos < primary.range.second)
                segments.push_back({relative, primary.range.second, &primary});
            if (upper.present && secondary.pos < upper.high)
                segments.push_back({relative, upper.high, &secondary});
        } else if (secondaryOpen()) {
            if (upper.present && secondary.pos > upper.low)
                segments.push_back({relative, upper.low, &secondary});
            if (primary.pos > primary.range.first)
                segments.push_back({relative, primary.range.first, &primary});
            if (lower.present && secondary.pos > lower.low)
                segments.push_back({relative, lower.low, &secondary});
        } else if ((relative > 0 && primary.pos < primary.range.second) ||
                   (relative < 0 && primary.pos > primary.range.first)) {
            segments.push_back({relative, relative > 0 ? primary.range.second : primary.range.first, &primary});
        }
        // Already at the end in that direction: ownership and state stay as they were.
        if (segments.empty()) {
            diagn("..at end\n");
            return;
        }
        owner.take(client);
        setState(Act::run);
        fsm_event(evRun);
    }

    void spControl_stop(const cltpctxt& client) {
        diagn(".spControl_stop\n");
        diagn(".check_preconditions() stop actstate=%d ctxt=%p\n", std::int16_t(actstate), client.id());
        // Stop applies to a goto, not to a run, which is refused with -1.
        if (actstate == Act::run)
            return client.respond(-1);
        speed = 0;
        client.respond(0);
        // Raised only when a client other than the owner stops the goto. It has to come before
        // forget(), which drops the owner.
        if (actstate == Act::go && !owner.owns(client))
            owner.fault();
        owner.forget();
        setState(Act::idle);
        segments.clear();
        fsm_event(evStop);
    }

    void readAxis(Axis& axis) {
        axis.move = axis.port.getMove().value_or(false);
        axis.pos = axis.port.getPosition().value_or(0);
        axis.range = axis.port.getPosRange().value_or(vorn::Dpair{});
        axis.constraints = axis.port.getConstraints().value_or(0);
        axis.speedMax = axis.port.getSpeedMax().value_or(0);
    }

    void enter_stReady() {
        diagn(".enter_stReady()\n");
        readAxis(primary);
        speedMax = primary.speedMax;
        if (secondaryOpen()) {
            readAxis(secondary);
            speedMax = std::min(primary.speedMax, secondary.speedMax);
        }
        // stReady is entered again on every resource or secondary change, so zones and factors
        // from the previous configuration must go first.
        lower = upper = {};
        facMin = facMax = 1;
        if (takesPart()) {
            facMin = factorOf(secondary.range.first);
            facMax = factorOf(secondary.range.second);
            if (secondary.range.first < neutral())
                lower = {secondary.range.first, neutral(), true};
            else
                upper = {secondary.range.first, secondary.range.second, true};
        }
        // A primary of 0 to 100 with a secondary of 0 to 20 dB has factors 1 and 10, giving a
        // combined range of 0 to 1000.
        range = {facMin * primary.range.first, primary.range.second * facMax};
        // The constraint bits of both motors are merged: a constraint on either one holds for the
        // whole axis.
        constraints = primary.constraints | (secondaryOpen() ? secondary.constraints : 0);
        position = combined();
        move = primary.move || (secondaryOpen() && secondary.move);
    }
    void leave_stReady() { diagn(".leave_stReady()\n"); }

    bool check_secport_open() const { return secondaryOpen(); }

    void enter_stPreset() {
        diagn(".enter_stPreset()\n");
        // A default outside the secondary's range is replaced by the range's lower end: with -20
        // to 0 dB, a default of 5 leads to -20.
        const bool fits = secondary.range.first <= *SecDefVal && *SecDefVal <= secondary.range.second;
        start_goto(secondary, fits ? *SecDefVal : secondary.range.first, 1.0);
    }

    // Common start of a goto for preset and segments. The record is filled in before the call, and
    // a negative return is treated like a failed response, so evRspFail takes the machine to
    // stMotFail.
    void start_goto(Axis& axis, double target, double relative) {
        axis.state = MotState::going;
        axis.rspPending = true;
        // A done left over from an earlier goto would otherwise make this one look finished as
        // soon as its response arrives.
        axis.result = Result::none;
        if (axis.port.gotoabs(target, relative) < 0)
            cbRespond(axis, -1);
    }

    bool presetAnswered() const {
        return secondaryOpen() && !secondary.rspPending && secondary.state == MotState::going;
    }
    bool check_secpos_reached() const { return presetAnswered() && secondary.result == Result::done; }
    bool check_secpos_fault() const { return presetAnswered() && secondary.result == Result::fault; }
    bool check_secpos_rsp_done() const { return secondaryOpen() && !secondary.rspPending; }

    /// The records that the goto under way moves.
    std::vector<Axis*> inGoto() {
        std::vector<Axis*> axes;
        for (Axis* axis : considered())
            if (axis->state == MotState::going)
                axes.push_back(axis);
        return axes;
    }

    // Finished only when each motor in the goto has answered and arrived and no segment is left.
    // The test for an empty list matters because all_of is true for one.
    bool check_pos_done() {
        const auto axes = inGoto();
        return !axes.empty() &&
               std::ranges::all_of(axes, [](const Axis* a) { return !a->rspPending && a->result == Result::done; }) &&
               segIndex >= segments.size();
    }
    // With two motors in the goto, a fault of one is reported only after the other has ended too.
    bool check_pos_fault() {
        const auto axes = inGoto();
        return !axes.empty() &&
               std::ranges::all_of(axes, [](const Axis* a) { return !a->rspPending && a->result != Result::none; }) &&
               std::ranges::any_of(axes, [](const Axis* a) { return a->result == Result::fault; });
    }
    bool check_rsp_done() {
        return std::ranges::none_of(considered(), [](const Axis* a) { return a->rspPending; });
    }
    bool check_running() {
        return std::ranges::any_of(considered(), [](const Axis* a) { return a->state != MotState::none; });
    }
    /// The segment that has arrived hands on to the next.
    bool check_next_segment() {
        if (actstate != Act::go || segIndex >= segments.size())
            return false;
        const auto axes = inGoto();
        return std::ranges::all_of(axes, [](const Axis* a) { return !a->rspPending && a->result == Result::done; });
    }
    // Goes on only if the motor came to rest at its segment's target; one that halted short of it
    // starts no further leg. After the last segment no leg follows either, and actstate stays at
    // run until the run is ended.
    bool check_next_run() {
        if (actstate != Act::run || segIndex >= segments.size() || segIndex == 0)
            return false;
        const Segment& done = segments[segIndex - 1];
        return sameValue(done.axis->pos, done.target);
    }

    void enter_stGoto() {
        diagn(".enter_stGoto()\n");
        // Both motors start together at full relative speed. Moving segIndex to the end marks the
        // plan as used up, so check_pos_done can succeed and check_next_segment cannot.
        if (*Interleave) {
            segIndex = segments.size();
            start_goto(primary, primary.target, 1.0);
            if (secondaryOpen())
                start_goto(secondary, secondary.target, 1.0);
            return;
        }
        // Leaves only the coming segment's motor in inGoto(). The secondary, for example, is still
        // marked as going after its preset.
        for (Axis* axis : considered())
            axis->clear();
        const Segment& next = segments[segIndex++];
        start_goto(*next.axis, next.target, std::abs(next.speed));
    }

    // Earlier motors of the run keep the running state, so a later stop sends run(0) to them as
    // well.
    void enter_stRun() {
        diagn(".enter_stRun()\n");
        const Segment& next = segments[segIndex++];
        next.axis->state = MotState::running;
        next.axis->result = Result::none;
        next.axis->rspPending = true;
        if (next.axis->port.run(next.speed) < 0)
            cbRespond(*next.axis, -1);
    }

    void enter_stStop() {
        diagn(".enter_stStop()\n");
        for (Axis* axis : considered()) {
            if (axis->state == MotState::none)
                continue;
            axis->rspPending = true;
            const int sent = axis->state == MotState::going ? axis->port.stop() : axis->port.run(0);
            // A motor that did not accept the halt will not be waited for; unlike in start_goto,
            // this does not lead to stMotFail.
            if (sent < 0)
                axis->rspPending = false;
        }
        // With no response outstanding, the event that leaves stStop is raised here, as no
        // callback would bring it.
        if (check_rsp_done())
            fsm_event(evRspOk);
    }

    // Ends a goto. The owner is copied before it is forgotten, and the state is idle before the
    // client hears of the end, so a client reacting with a new command meets an idle axis.
    void finish(bool arrived) {
        primary.state = secondary.state = MotState::none;
        segments.clear();
        const cltpctxt client = owner.current();
        owner.forget();
        setState(Act::idle);
        // No owner is left after a stop or abort, and then nobody is told.
        if (!client)
            return;
        if (arrived)
            spControl.cbDone(client);
        else
            spControl.cbFault(client);
    }
    void action_done() { finish(true); }
    void action_fault() { finish(false); }
    // Ends a stop without cbDone or cbFault; the motors are merely marked free again.
    void action_stopped() {
        primary.state = secondary.state = MotState::none;
        owner.forget();
        setState(Act::idle);
    }

    // The control port opens only here, after enter_stReady has read range and position and an
    // open secondary has reached its preset.
    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        spControl.open();
    }
    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        spControl.close();
        scpPrimary.abort();
        scpSecondary.abort();
        primary.clear();
        secondary.clear();
        move = false;
        // Assigned directly, not through setState, so no cbState goes out on the port closed
        // above.
        actstate = Act::idle;
        owner.forget();
        segments.clear();
    }

    // stIdle is also where a movement is waited out: stGoto and stRun last only until the
    // responses are in, and evState or evEndRun then leads on from stIdle.
    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = motextend;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stFault},
            {stReady,       top,           initial(stCheckPort), &T::enter_stReady,       &T::leave_stReady},
            {stCheckPort,   stReady},
            {stPreset,      stReady,       leaf,                 &T::enter_stPreset},
            {stPresetWait,  stReady},
            {stMotFail,     stReady},
            {stOperational, stReady,       initial(stIdle),      &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,                 runIdle,                 haltIdle},
            {stGoto,        stOperational, leaf,                 &T::enter_stGoto},
            {stRun,         stOperational, leaf,                 &T::enter_stRun},
            {stStop,        stOperational, leaf,                 &T::enter_stStop},
        };
        // For one state and event the narrower guards come first: fault, done, next segment, then
        // merely answered. If one of two responses is outstanding, no evRspOk row of stGoto
        // applies and it waits for the second. The evRscChange and evSecport rows of stReady also
        // serve its substates, and so lead out of stMotFail, which has no row of its own.
        static constexpr auto transitions = join(resourceRows<T, State>({.fault = stFault, .ready = stReady}), rowsOf<Transition<T, State>>({
            {stReady,       evRscChange, stReady},
            {stReady,       evSecport,   stReady},
            {stCheckPort,   evTrans,     stPreset,      when(&T::check_secport_open)},
            {stCheckPort,   evTrans,     stOperational},
            {stPreset,      evRspOk,     stOperational, when(&T::check_secpos_reached)},
            {stPreset,      evRspOk,     stMotFail,     when(&T::check_secpos_fault)},
            {stPreset,      evRspOk,     stPresetWait,  when(&T::check_secpos_rsp_done)},
            {stPreset,      evRspFail,   stMotFail},
            {stPresetWait,  evState,     stOperational, when(&T::check_secpos_reached)},
            {stPresetWait,  evState,     stMotFail,     when(&T::check_secpos_fault)},
            {stIdle,        evGoto,      stGoto},
            {stIdle,        evRun,       stRun},
            {stIdle,        evState,     internal,      when(&T::check_pos_fault), then(&T::action_fault)},
            {stIdle,        evState,     internal,      when(&T::check_pos_done),  then(&T::action_done)},
            {stIdle,        evState,     stGoto,        when(&T::check_next_segment)},
            {stIdle,        evEndRun,    stRun,         when(&T::check_next_run)},
            {stIdle,        evStop,      stStop,        when(&T::check_running)},
            {stGoto,        evRspOk,     stIdle,        when(&T::check_pos_fault), then(&T::action_fault)},
            {stGoto,        evRspOk,     stIdle,        when(&T::check_pos_done),  then(&T::action_done)},
            {stGoto,        evRspOk,     stGoto,        when(&T::check_next_segment)},
            {stGoto,        evRspOk,     stIdle,        when(&T::check_rsp_done)},
            {stGoto,        evRspFail,   stMotFail},
            {stRun,         evRspOk,     stIdle},
            {stRun,         evRspFail,   stMotFail},
            {stStop,        evRspOk,     stIdle,        when(&T::check_rsp_done), then(&T::action_stopped)},
            {stStop,        evRspFail,   stMotFail},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_motextend = vorn::applclass<motextend>("motextend");
