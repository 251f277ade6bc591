/*
 * Drives a numeric camera parameter as a motor. A run or goto sets a target and a step; a timer
 * moves setval towards the target, and a tick that finds the machine in stIdle can write the value
 * through stSetval. The position comes back in a separate callback, and the guards compare it with
 * the target and the range to go on or to end the move. setval, target and step must be set before
 * set_states(), because that starts the ticks at once. Before the port opens, the parameter is
 * looked up and its range and value are queried.
 */
#include "ifaces/vistral_ifc/icamparam.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/loop/timer.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/motors/motor_owner.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

using vistral::Act;
using vistral::sameValue;
using vorn::cltpctxt;
using vorn::Str;

/// The decimal number at the start of `text` from `from` on, and where it ends; 0 when there is none.
double number(const Str& text, std::size_t& from) {
    // Skips whatever cannot begin a number, such as a separator between the two ends of a range.
    while (from < text.size() && !(std::isdigit(static_cast<unsigned char>(text[from])) || text[from] == '-' ||
                                   text[from] == '+' || text[from] == '.'))
        ++from;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data() + from, text.data() + text.size(), value);
    // Leaves `from` behind the number read, so a second call goes on to the next one: "0;36" gives
    // 0 and then 36.
    from = std::size_t(end - text.data());
    return error == std::errc{} ? value : 0;
}

double number(const Str& text) {
    std::size_t from = 0;
    return number(text, from);
}

enum class ParType : std::int16_t { none = 0, floating = 1, integer = 2 };

/// One numeric parameter of a camera, such as a gain, offered as a motor: a move writes the parameter step by step,
/// a few times a second, and the position is the value that the camera reports.
class camparmot : public vorn::applobjct {
    enum State { stStart, stFailure, stReady, stCheck, stCamFailure, stQuerySupport, stOperational, stIdle, stSetval };
    enum Event { evRspOk, evRspFail, evTmr, evStart, evCamlist };

    Port<imotor::Server> spControl{this,
                                   "spControl",
                                   {.detach = on(&camparmot::release),
                                    .abort = on(&camparmot::release),
                                    .getConstraints = [] { return imotor::Constraints::Limited; },
                                    .getPosRange = [this] { return range; },
                                    .getSpeedMax = [this] { return *MaxSpeed; },
                                    .getState = [this] { return std::int16_t(actstate); },
                                    .getMove = [this] { return moving(); },
                                    .getPosition = [this] { return position; },
                                    .getSpeed = [this] { return speed; },
                                    .run = on(&camparmot::spControl_run),
                                    .gotoabs = on(&camparmot::spControl_gotoabs),
                                    .gotorel = on(&camparmot::spControl_gotorel),
                                    .stop = on(&camparmot::spControl_stop)}};
    Port<icamparam::Client> scpCamsvr{this,
                                      "scpCamsvr",
                                      required,
                                      {.cbRespond = on(&camparmot::scpCamsvr_cbRespond),
                                       .cbCamlist = on(&camparmot::scpCamsvr_cbCamlist),
                                       .cbParam = on(&camparmot::scpCamsvr_cbParam)}};
    Attr<double> MaxSpeed{this, "MaxSpeed", {.init = 2, .min = 1, .max = 10000}, restarts}; // units/s at speed 1
    Attr<double> RefreshsPerSecond{this, "RefreshsPerSecond", {.init = 5, .min = 1, .max = 100}, restarts};
    Attr<Str> CamName{this, "CamName", required | restarts};
    Attr<Str> ParName{this, "ParName", required | restarts};
    // A goto with a relative speed of 1 then takes a single step to its target. A run is exempt
    // unless StepMode is set.
    Attr<bool> Overdrive{this, "Overdrive", restarts};
    Attr<bool> StepMode{this, "StepMode"};

    vorn::Mstr cameras;
    vorn::Mstrpair parameters;
    Str rangeText, valueText;
    vorn::Strpair update;
    vorn::Timer timer{[this] { repeat(); }};
    std::int64_t interval = 200; // ms
    double step = 0;
    double position = 0;
    double target = 0;
    // The value to write next. It can run ahead of position, which holds what the camera last
    // reported; a new move starts it from there.
    double setval = 0;
    // Signed part of MaxSpeed; check_next() takes the direction of the move from it.
    double speed = 0;
    Act actstate = Act::idle;
    bool supported = false;
    bool targetWritten = false; ///< the update under way carries the goto's target
    vorn::Dpair range;
    ParType partype = ParType::none;
    vistral::MotorOwner owner{spControl};

    static bool movingIn(Act state) { return state == Act::run || state == Act::go; }
    bool moving() const { return movingIn(actstate); }

    void release(const cltpctxt& client) {
        if (!owner.owns(client))
            return;
        speed = 0;
        set_states({}, Act::idle);
    }

    bool allowed(const cltpctxt& client, const char* what, Act busy, std::optional<Act> owned = {}) const {
        diagn(".check_cmd_allowed() %s actstate=%d ctxt=%p\n", what, std::int16_t(actstate), client.id());
        return owner.allows(client, actstate, busy, owned);
    }

    // Only the way out is barred: at 36 in a range of 0 to 36 a positive speed gives true and a
    // negative one false.
    bool atBorder(double relative) const {
        diagn(".check_at_border %6.2f..%6.2f nom=%6.2f\n", range.first, range.second, relative);
        return (position <= range.first && relative < 0) || (position >= range.second && relative > 0);
    }

    void calc_interval(double destination, double relative, bool forRun) {
        target = destination;
        const double velocity = *MaxSpeed * std::abs(relative);
        // A zero velocity would be a divisor below; with a step of 0 the value stays where it is.
        if (velocity == 0) {
            step = 0;
            return;
        }
        const double distance = destination - position;
        if (*Overdrive && !forRun && std::abs(relative) == 1) {
            step = distance;
            return;
        }
        // The step is fitted so that whole steps cover the distance, and the added 1 keeps the
        // count from being 0. With MaxSpeed 2, 5 refreshes a second, a relative speed of 0.5 and a
        // distance of 3, the velocity is 1, the count trunc(5 × 3 / 1 + 1) = 16 and the step 3 /
        // 16 = 0.1875.
        const double count = std::trunc(*RefreshsPerSecond * std::abs(distance) / velocity + 1);
        step = distance / count;
    }

    // Callers pass an empty client when a move ends. Callbacks go out only for real changes: a new
    // run during a run sends neither of them and leaves the timer as it is.
    void set_states(const cltpctxt& client, Act state) {
        const bool wasMoving = moving();
        owner.take(client);
        if (std::exchange(actstate, state) != state)
            spControl.cbState();
        if (wasMoving == moving())
            return;
        spControl.cbMove();
        if (moving()) {
            diagn(".arm()\n");
            // Takes the first step now instead of one interval later. actstate is already set,
            // which matters because repeat() arms the timer only while moving.
            repeat();
        } else {
            diagn(".disarm()\n");
            timer.disarm();
        }
    }

    void repeat() {
        // The last step is cut short to land on the target: from 2.9 towards 3 with a step of
        // 0.1875 the value becomes 3, not 3.0875.
        if (std::abs(target - setval) < std::abs(step))
            setval = target;
        else
            setval += step;
        // evTmr has rows in stIdle alone. While a write is out the ticks cause no further write,
        // yet setval moves on, so the next write catches up with the time gone.
        fsm_event(evTmr);
        // Asked after the event, which can end the move.
        if (moving())
            timer.arm(interval);
    }

    void spControl_run(const cltpctxt& client, double relative) {
        diagn(".spControl_run speed=%f\n", relative);
        if (!vistral::takeRun(client, relative, allowed(client, "run", Act::go, Act::run), speed,
                              [this] { set_states({}, Act::idle); }))
            return;
        if (atBorder(relative))
            return;
        setval = position;
        // A step covers one MaxSpeed of distance at full speed: from 10 with MaxSpeed 2 the target
        // is 12 or 8. Any other run heads for the end of the range, and the true flag keeps
        // Overdrive from jumping there in one write.
        if (*StepMode)
            calc_interval(position + (relative > 0 ? *MaxSpeed : -*MaxSpeed), relative > 0 ? 1 : -1, false);
        else
            calc_interval(relative >= 0 ? range.second : range.first, relative, true);
        set_states(client, Act::run);
        diagn(".spControl_run evStart\n");
        // Matters when a run already under way is changed: set_states() then starts no new tick,
        // and this event can bring the write without waiting for the timer.
        fsm_event(evStart);
    }

    void spControl_gotoabs(const cltpctxt& client, double destination, double relative) {
        const double direction = destination > position ? 1 : -1;
        diagn(".spControl_gotoabs pos=%f speed=%f\n", destination, relative);
        // The relative speed of a goto must lie above 0 and be at most 1; the direction comes from
        // the destination.
        if (!allowed(client, "goto", Act::run, Act::go) || destination > range.second || destination < range.first ||
            relative <= 0 || relative > 1)
            return client.respond(-1);
        client.respond(0);
        if (sameValue(destination, position)) {
            spControl.cbDone(client);
            return;
        }
        setval = position;
        speed = direction * relative;
        calc_interval(destination, relative, false);
        set_states(client, Act::go);
        fsm_event(evStart);
    }

    void spControl_gotorel(const cltpctxt& client, double distance, double relative) {
        diagn(".spControl_gotorel offset=%f speed=%f\n", distance, relative);
        // The offset counts from the reported position, not from the target of an earlier goto.
        spControl_gotoabs(client, position + distance, relative);
    }

    void spControl_stop(const cltpctxt& client) {
        diagn(".spControl_stop\n");
        if (!allowed(client, "stop", Act::run)) // any client may stop a goto
            return client.respond(-1);
        speed = 0;
        client.respond(0);
        // The owner is told first, while it is still known: set_states() below runs with an empty
        // client.
        if (actstate == Act::go && !owner.owns(client)) {
            diagn(".send_fault()\n");
            owner.fault();
        }
        set_states({}, Act::idle);
        timer.disarm();
    }

    void scpCamsvr_cbRespond(std::int16_t status) {
        diagn(".scpCamsvr_cbRespond retval=%d\n", status);
        if (status != 0)
            std::printf("camparmot.scpCamsvr_cbRespond retval == -1 state=%.*s\n", int(stateName().size()),
                        stateName().data());
        fsm_event(status == 0 ? evRspOk : evRspFail);
    }

    void scpCamsvr_cbCamlist(const vorn::Mstr&) {
        diagn(".scpCamsvr_cbCamlist\n");
        cameras = scpCamsvr.getCamlist().value_or(vorn::Mstr{});
        fsm_event(evCamlist);
    }

    void scpCamsvr_cbParam(const icamparam::CamparamInfo& info) {
        diagn(".scpCamsvr_cbParam\n");
        if (info.Camname != *CamName || info.Changeval.first != *ParName)
            return;
        const double reported = number(info.Changeval.second);
        diagn(".scpCamsvr_cbParam actpos=%f\n", reported);
        // The new value is stored in either case; the callback is left out when it equals the old
        // one.
        if (sameValue(std::exchange(position, reported), reported))
            return;
        spControl.cbPosition();
    }

    void enter_stReady() {
        cameras = scpCamsvr.getCamlist().value_or(vorn::Mstr{});
        parameters = scpCamsvr.getParamlist().value_or(vorn::Mstrpair{});
        diagn(".enter_stReady() camlist=%s parlist=%s\n", vorn::toText(cameras), vorn::toText(parameters));
        const auto found = std::ranges::find(parameters, *ParName, &vorn::Strpair::first);
        if (found == parameters.end()) {
            diagn(".enter_stReady() FAILURE - param %s not supported\n", *ParName);
            partype = ParType::none;
        } else if (found->second == "IFloat") {
            partype = ParType::floating;
        } else if (found->second == "IInteger") {
            partype = ParType::integer;
        }
        // The default of 5 a second gives 200 ms, 3 gives 333, and the upper limit of 100 still
        // leaves 10.
        interval = std::int64_t(1000 / *RefreshsPerSecond);
        update.first = *ParName;
    }
    void leave_stReady() { diagn(".leave_stReady()\n"); }

    bool check_precond() const {
        return std::ranges::find(cameras, *CamName) != cameras.end() && partype != ParType::none;
    }

    void enter_stQuerySupport() {
        diagn(".enter_stQuerySupport()\n");
        // The three output fields count only after evRspOk. A failed send raises the failure
        // itself, and from this state it leads to stFailure by the row of stReady.
        if (scpCamsvr.querySupport(*CamName, *ParName, &supported, &rangeText, &valueText) < 0)
            fsm_event(evRspFail);
    }
    bool check_support() const { return supported; }
    void action_supp() {
        std::size_t from = 0;
        range.first = number(rangeText, from);
        range.second = number(rangeText, from);
        position = number(valueText);
    }

    void enter_stSetval() {
        diagn(".setval pos=%f\n", setval);
        // An integer is rounded to the nearest, halves upwards: 2.5 becomes 3 and -2.5 becomes -2.
        update.second =
            partype == ParType::integer ? std::to_string(std::int64_t(std::floor(setval + 0.5))) : vorn::toText(setval);
        // Noted at the time of the write, because setval may have moved on when the answer comes.
        targetWritten = actstate == Act::go && sameValue(setval, target);
        if (scpCamsvr.updateParam(*CamName, update) < 0)
            fsm_event(evRspFail);
    }

    bool check_next() const {
        diagn(".check_at_border %6.2f..%6.2f nom=%6.2f\n", range.first, range.second, speed);
        // Ends only a move that points out of the range; the reported position decides, not
        // setval.
        if ((position <= range.first && speed < 0) || (position >= range.second && speed > 0))
            return false;
        return !sameValue(position, target) && speed != 0;
    }
    /// The write that carried the target is what the camera was to reach: a value that it rounds counts too.
    bool check_pos_reached() const { return targetWritten || sameValue(position, target); }

    void send_done() { finishGoto(true); }
    void send_fail() { finishGoto(false); }

    void finishGoto(bool arrived) {
        // A run has no arrival to report, so send_done() and send_fail() do nothing for it, and
        // after a failed write it goes on with the next tick.
        if (actstate != Act::go)
            return;
        const cltpctxt client = owner.current();
        set_states({}, Act::idle);
        if (!client)
            return;
        diagn(arrived ? ".send_done()\n" : ".send_fail()\n");
        if (arrived)
            spControl.cbDone(client);
        else
            spControl.cbFault(client);
    }

    void send_stopped() {
        if (actstate == Act::run)
            set_states({}, Act::idle);
    }

    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        spControl.open();
    }
    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        timer.disarm();
        scpCamsvr.abort();
        owner.forget();
        // Set directly, so that no state or move callback goes out from here as the port closes.
        actstate = Act::idle;
        spControl.close();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = camparmot;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stStart},
            {stFailure},
            {stReady,        top,           initial(stCheck), &T::enter_stReady,       &T::leave_stReady},
            {stCheck,        stReady},
            {stCamFailure,   stReady},
            {stQuerySupport, stReady,       leaf,             &T::enter_stQuerySupport},
            {stOperational,  stReady,       initial(stIdle),  &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,         stOperational, leaf,             &T::run,                 &T::halt},
            {stSetval,       stOperational, leaf,             &T::enter_stSetval},
        };
        // Guarded rows stand before the plain one for the same event. stSetval has its own row for
        // evRspFail, which keeps a failed write from reaching the row of stReady and closing the
        // port. A goto swings between stIdle and stSetval until check_pos_reached() holds; a run
        // ends when check_next() no longer does. In operation, a camera list that still has the
        // camera changes nothing.
        static constexpr Transition<T, State> transitions[] = {
            {stStart,        evTrans,     stReady,        when(&T::rsc_check)},
            {stStart,        evTrans,     stFailure},
            {stFailure,      evRscReady,  stReady},
            {stReady,        evRscFault,  stFailure},
            {stReady,        evRspFail,   stFailure},
            // A new camera, parameter or speed is read anew.
            {stReady,        evRscChange, stReady},
            {stCheck,        evTrans,     stQuerySupport, when(&T::check_precond)},
            {stCheck,        evTrans,     stCamFailure},
            {stCamFailure,   evCamlist,   stQuerySupport, when(&T::check_precond)},
            {stQuerySupport, evRspOk,     stOperational,  when(&T::check_support), then(&T::action_supp)},
            {stQuerySupport, evRspOk,     stCamFailure},
            {stOperational,  evCamlist,   internal,       when(&T::check_precond)},
            {stOperational,  evCamlist,   stCamFailure},
            {stIdle,         evStart,     stSetval,       when(&T::check_next)},
            {stIdle,         evTmr,       stSetval,       when(&T::check_next)},
            {stIdle,         evTmr,       internal,       then(&T::send_stopped)},
            {stSetval,       evRspOk,     stIdle,         when(&T::check_pos_reached), then(&T::send_done)},
            {stSetval,       evRspOk,     stIdle,         when(&T::check_next)},
            {stSetval,       evRspOk,     stIdle,         then(&T::send_stopped)},
            {stSetval,       evRspFail,   stIdle,         then(&T::send_fail)},
        };
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_camparmot = vorn::applclass<camparmot>("camparmot");
