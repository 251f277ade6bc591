/*
 * Drives a group of motors as one preset and also answers queries for their positions and ranges.
 * A start marks the motors named in the record as starting, plan() checks targets and works out
 * speed factors, and entry to stStart sends the moves. Answers turn the marks into active, and
 * arrivals, faults and closings clear them, so the marks on the channels are the one record of who
 * still takes part. The guards read those marks to choose between finishing and stopping the rest.
 * The coupling groups are rebuilt on configuration changes and used by plan().
 */
#include "ifaces/vistral_ifc/ipreset.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/presets/device_lists.hpp"
#include "plugins/vistral_plugin/presets/preset_port.hpp"
#include "plugins/vistral_plugin/presets/preset_run.hpp"
#include "plugins/vistral_plugin/presets/preset_words.hpp"

#include <cmath>

namespace {

using namespace vistral::preset_words;

/// What the preset keeps of one motor: its limits, read when it opens, and its share of the running start.
struct motprstchn {
    // Index into the record last matched by markRows(); it means something only while that
    // request's record is at hand.
    std::size_t row = 0;
    // Goes from starting to active when the move is accepted, then to none on arrival, or through
    // cancelling if the preset is stopped.
    ListState state = ListState::none;
    std::int16_t group = 0; ///< coupling group, 0 for a motor coupled with no other
    double minimum = 0, maximum = 0, speedMax = 0;
    std::uint32_t constraints = 0;
    // Worked out by plan() for one start; the distance is filled in for coupled motors only.
    double target = 0, factor = 1, distance = 0;
};

/// Moves a set of motors to a preset as one: coupled motors get speeds at which they arrive together. The start is
/// answered once every motor has taken its move; Done follows when all have arrived, Fault when one has not or the
/// preset was cancelled.
class motprst : public vistral::PresetPort<motprst>, public vistral::PresetRun<motprst> {
    friend vistral::PresetPort<motprst>;
    friend vistral::PresetRun<motprst>;

    // clang-format off
    enum State {
        stIni, stRscFault, stRscReady, stRdylstBuild, stFailure, stOperational, stIdle, stStart, stCheckStartSucc,
        stCheckCancel, stCancel
    };
    // clang-format on
    enum Event {
        evDetach,
        evAbort,
        evCfgChange,
        evRdylist,
        evMotClose,
        evMotRsp,
        evGotoReady,
        evGotoFault,
        evPrstStart,
        evPrstCancel
    };

    using Motors = MultiPort<imotor::Client, motprstchn>;
    using Motor = Motors::Channel;

    // Pairs of motor names; the order within a pair does not matter, and chains of pairs join into
    // one group.
    Attr<vorn::Mstrpair> DevCouple{this, "DevCouple"};
    Motors Device{this, "Device", plain, [this](Motor& motor) {
                      return imotor::Client::Handlers{.cbOpen = on(&motprst::Device_cbOpen, motor),
                                                      .cbClose = on(&motprst::Device_cbClose, motor),
                                                      .cbRespond = on(&motprst::Device_cbRespond, motor),
                                                      .cbDone = on(&motprst::Device_cbDone, motor),
                                                      .cbFault = on(&motprst::Device_cbFault, motor)};
                  }};
    Port<ipreset::Server> Preset{this,
                                 "Preset",
                                 {.detach = on(&motprst::Preset_detach),
                                  .abort = on(&motprst::Preset_abort),
                                  .getDevicelist = [this] { return devices; },
                                  .getReadylist = [this] { return ready; },
                                  .getBusy = [this] { return busy; },
                                  .range_query = on(&motprst::Preset_range_query),
                                  .query = on(&motprst::Preset_query),
                                  .start = on(&motprst::Preset_start),
                                  .cancel = on(&motprst::Preset_cancel)},
                                 required};

    // `devices` follows the configuration, `ready` holds those of them whose channel is open.
    Mstr devices, ready;
    cltpctxt starter, canceller;
    bool failed = false;
    bool busy = false;

    // Limits are read once here and used from then on by range queries and plan(), which therefore
    // need not ask the motor again.
    void Device_cbOpen(Motor& motor) {
        // Without a value the range becomes 0 to 0, so plan() accepts only target 0 for this
        // motor.
        const vorn::Dpair range = motor.getPosRange().value_or(vorn::Dpair{});
        motor.data.minimum = range.first;
        motor.data.maximum = range.second;
        // A speed of 0 stands for unknown: plan() leaves such a motor out of the group time and
        // gives it factor 1.
        motor.data.speedMax = motor.getSpeedMax().value_or(0);
        motor.data.constraints = motor.getConstraints().value_or(0);
        diagn(".Device_cbOpen(): %s, (%f,%f), %f, %lu\n", motor.name, range.first, range.second, motor.data.speedMax,
              motor.data.constraints);
        fsm_event(evRdylist);
    }

    // The ready list changes for any closing motor, but evMotClose is raised only for one that
    // takes part in a request, so an uninvolved motor does not stop the preset.
    void Device_cbClose(Motor& motor) {
        diagn(".Device_cbClose(): %s\n", motor.name);
        fsm_event(evRdylist);
        if (motor.data.state == ListState::none)
            return;
        // Cleared before the event, so that a following cancel() does not ask a closed motor to
        // stop.
        motor.data.state = ListState::none;
        fsm_event(evMotClose);
    }

    // Only updates the mark and `failed`. The state machine moves on through the completion
    // callbacks in start() and cancel(), once for the whole set rather than per motor.
    void Device_cbRespond(Motor& motor, std::int16_t status) {
        diagn(".Device_cbRespond(): %s %d\n", motor.name, status);
        if (motor.data.state == ListState::starting) {
            motor.data.state = status < 0 ? ListState::none : ListState::active;
            failed |= status < 0;
        } else if (motor.data.state == ListState::cancelling) {
            motor.data.state = ListState::none;
        }
    }

    void Device_cbDone(Motor& motor) {
        diagn(".Device_cbDone(): %s %d\n", motor.name, std::int16_t(motor.data.state));
        // Ignores motors that are not part of the running move, and those being cancelled, whose
        // end is reported by cancel().
        if (motor.data.state != ListState::active)
            return;
        // Must precede the event: the guard running_complete() looks for active motors, and this
        // one would still count. With three motors the first two arrivals leave the preset running
        // and the third completes it.
        motor.data.state = ListState::none;
        fsm_event(evGotoReady);
    }

    void Device_cbFault(Motor& motor) {
        diagn(".Device_cbFault(): %s %d\n", motor.name, std::int16_t(motor.data.state));
        if (motor.data.state != ListState::active)
            return;
        motor.data.state = ListState::none;
        fsm_event(evGotoFault);
    }

    // Answers from the limits stored at opening, so it needs no state change and works during a
    // move.
    void Preset_range_query(const cltpctxt& client, const Out<Mrcrd>& ranges) {
        Mrcrd result = ranges.peek();
        if (!vistral::hasFields(result, {Range::Dim, Range::Min, Range::Max}))
            return client.respond(-1);
        for (std::size_t row = 0; row < result.size(); ++row) {
            const Str name = result.get(row, Range::Dim);
            const Motor* motor = Device.find(name);
            // Rows are filled in a local copy, so a bad name in a later row leaves the caller's
            // record as it was.
            if (!motor || !motor->isopen()) {
                diagn(".Preset_range_query(): error %s\n", name);
                return client.respond(-1);
            }
            result.set(row, Range::Min, motor->data.minimum);
            result.set(row, Range::Max, motor->data.maximum);
        }
        if (ranges.wanted())
            *ranges = result;
        client.respond(0);
    }

    // Borrows the starting mark to pair rows with motors, and takes it off again before returning,
    // without raising an event.
    void Preset_query(const cltpctxt& client, const Out<Mrcrd>& values) {
        Mrcrd result = values.peek();
        // The order matters: proclist_build() overwrites row and state, which during a move belong
        // to the running start, so `busy` must be tested first. A failed build marks nothing and
        // needs no clean-up.
        if (busy || !vistral::hasFields(result, {Preset::Dim, Preset::Pos}) || !proclist_build(result))
            return client.respond(-1);
        for (Motor* motor : vistral::inState(Device, ListState::starting)) {
            // Removing the mark inside the loop is possible because inState() returns a separate
            // list.
            motor->data.state = ListState::none;
            result.set(motor->data.row, Preset::Pos, motor->getPosition().value_or(0));
        }
        if (values.wanted())
            *values = result;
        client.respond(0);
    }

    /// Marks the motor of every row as starting; false, with none marked, when a row names a motor that is not
    /// configured, not open, or named before.
    bool proclist_build(const Mrcrd& preset) {
        const bool built = vistral::markRows(Device, preset, [this](const Str& name, const Motor* motor) {
            diagn(".proclist_build(): error %s, %p\n", name, motor ? motor->name : Str{});
        });
        return built;
    }

    // Refuses the whole preset if one row is bad; no motor moves before every row has been matched
    // and every target checked.
    void Preset_start(const cltpctxt& client, const Mrcrd& preset) {
        diagn(".Preset_start()\n");
        if (busy || !vistral::hasFields(preset, {Preset::Dim, Preset::Pos}) || !proclist_build(preset) ||
            !plan(preset)) {
            // plan() can fail after the motors were marked, so the marks are taken back. When busy
            // they may belong to the start in progress and must stay.
            if (!busy)
                vistral::clearState(Device, ListState::starting);
            return client.respond(-1);
        }
        // A preset without rows marks no motor; the second argument reports that.
        take_start(client, vistral::inState(Device, ListState::starting).empty());
    }

    /// Checks every target against its motor's range and computes the speed factors.
    bool plan(const Mrcrd& preset) {
        const auto motors = vistral::inState(Device, ListState::starting);
        for (Motor* motor : motors) {
            const double pos = preset.get(motor->data.row, Preset::Pos);
            diagn(".range_check(): %s %f\n", motor->name, pos);
            // Written as a negated conjunction so that a target that is not a number is refused
            // too, since comparisons with it are false.
            if (!(motor->data.minimum <= pos && pos <= motor->data.maximum))
                return false;
            motor->data.target = pos;
            motor->data.factor = 1;
            if (motor->data.group != 0)
                motor->data.distance = travel(*motor);
        }
        for (Motor* first : motors) {
            const std::int16_t group = first->data.group;
            // Handles a group once, at its first member in this preset. The search cannot fail,
            // because `first` itself matches.
            if (group == 0 || first != *std::ranges::find_if(motors, [&](Motor* m) { return m->data.group == group; }))
                continue;
            // The group's time is that of its slowest member at full speed. Group members absent
            // from the preset play no part.
            double time = 0;
            for (const Motor* member : motors)
                if (member->data.group == group && member->data.speedMax != 0)
                    time = std::max(time, std::abs(member->data.distance / member->data.speedMax));
            for (Motor* member : motors) {
                if (member->data.group != group)
                    continue;
                // Distances 10 and 30 at top speed 10 give times 1 and 3, so time is 3 and both
                // scales are 30: the factors become 10/30 and 1, and both motors take 3.
                const double scale = member->data.speedMax * time;
                // A zero distance or scale gets factor 1, which avoids a division by zero and a
                // speed of zero; the cap keeps rounding from exceeding full speed.
                member->data.factor = member->data.distance == 0 || scale == 0
                                          ? 1.0
                                          : std::min(1.0, std::abs(member->data.distance / scale));
            }
        }
        return true;
    }

    /// The way the motor goes to its target, which an endless axis may take across its range end.
    double travel(Motor& motor) const {
        // The sign of d gives the direction. On a range of 0 to 360, going from 350 to 10 gives d
        // = -340.
        const double d = motor.data.target - motor.getPosition().value_or(0);
        const std::uint32_t bits = motor.data.constraints;
        const double range = motor.data.maximum - motor.data.minimum;
        // Tested first, so a limited axis takes the direct way even if a direction bit is set as
        // well: 340 in the example.
        if (bits & imotor::Constraints::Limited)
            return std::abs(d);
        // Upward from 350 to 10 crosses the range end: 360 - 340 = 20.
        if (bits & imotor::Constraints::UpwardOnly)
            return d >= 0 ? d : range - std::abs(d);
        if (bits & imotor::Constraints::DownwardOnly)
            return d >= 0 ? range - d : std::abs(d);
        // A free endless axis is expected to take the shorter way round, min(340, 20) = 20.
        return std::min(std::abs(d), range - std::abs(d));
    }

    void Preset_cancel(const cltpctxt& client) { take_cancel(client); }

    /// Device names that several channels share couple them into one group, numbered in the order of their first
    /// member; a motor coupled with no other is in group 0.
    void build_groups() {
        // Old numbers are wiped first, because below a non-zero group means already visited.
        for (Motor& motor : Device)
            motor.data.group = 0;
        std::int16_t groups = 0;
        for (Motor& first : Device) {
            if (first.data.group != 0)
                continue;
            const std::int16_t group = groups + 1;
            first.data.group = group;
            // Motors whose couplings are still to be followed. With pairs (X,Y) and (Y,Z), X
            // brings in Y and Y brings in Z, so all three share a group.
            std::vector<Motor*> open{&first};
            std::size_t members = 1;
            while (!open.empty()) {
                Motor* member = open.back();
                open.pop_back();
                for (const auto& [a, b] : *DevCouple) {
                    const Str* other = a == member->name ? &b : b == member->name ? &a : nullptr;
                    Motor* coupled = other ? Device.find(*other) : nullptr;
                    // Skips names that are not configured, and motors already reached, which also
                    // ends the search when pairs form a ring.
                    if (!coupled || coupled->data.group != 0)
                        continue;
                    coupled->data.group = group;
                    open.push_back(coupled);
                    ++members;
                }
            }
            // A motor alone gives its number back, and `groups` is not advanced, so the next real
            // group uses it.
            if (members == 1)
                first.data.group = 0;
            else
                groups = group;
        }
    }

    // Runs after attribute updates in general, so it first finds out whether the motors or
    // couplings are concerned; evCfgChange takes the preset out of stOperational and should not be
    // raised for less.
    void attr_postupd() override {
        diagn(".attr_postupdate()\n");
        Mstr names = vistral::deviceNames(*Device.pairs());
        const bool listChanged = names != devices;
        devices = std::move(names);
        if (!listChanged && !DevCouple.changed() && !Device.pairs().changed())
            return;
        // Done before the event, so the groups are up to date when the preset becomes operational
        // again.
        build_groups();
        fsm_event(evCfgChange);
    }

    bool check_rdylistbuild() {
        ready = vistral::openNames(Device);
        return true;
    }

    // Sends the moves planned by plan() to the marked motors; the last callback runs when the
    // requests are through.
    void start() {
        Device.askThose([](const Motor& motor) { return motor.data.state == ListState::starting; },
                        [](Motor& motor) { return motor.gotoabs(motor.data.target, motor.data.factor); },
                        [this] {
                            // Adds the overall result to the failures noted per motor in
                            // Device_cbRespond(), without losing those.
                            failed |= Device.retval() < 0;
                            // A motor still marked as starting did not become active; left marked,
                            // it would be taken for part of the next request.
                            vistral::clearState(Device, ListState::starting);
                            fsm_event(evMotRsp);
                        });
    }

    // Stops the motors that are still active; the ones that have arrived, failed or closed are
    // left alone.
    void cancel() {
        // Marked before the stop requests go out, so that a Done or Fault arriving meanwhile no
        // longer counts as the end of the move.
        for (Motor* motor : vistral::inState(Device, ListState::active))
            motor->data.state = ListState::cancelling;
        Device.askThose([](const Motor& motor) { return motor.data.state == ListState::cancelling; }, &Motor::stop,
                        [this] {
                            // Clears the marks whatever the stop requests returned, so a motor
                            // that refuses to stop cannot hold the preset in stCancel.
                            vistral::clearState(Device, ListState::cancelling);
                            fsm_event(evMotRsp);
                        });
    }

    bool running_complete() const { return vistral::inState(Device, ListState::active).empty(); }
    // Also false when the client has detached or aborted during the start: nobody is left to own
    // the move, and stCheckCancel has the active motors stopped.
    bool start_success() const { return !failed && starter; }

    // Drops the clients without an answer, aborts the motor port and clears the marks, so that no
    // motor from before the reset is counted as active later.
    void reset() {
        starter = {};
        canceller = {};
        failed = false;
        busy = false;
        Device.abort();
        for (Motor& motor : Device)
            motor.data.state = ListState::none;
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = motprst;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stRdylstBuild}), rowsOf<S>({
            {stRdylstBuild,    stRscReady},
            {stFailure,        stRscReady},
            {stOperational,    stRscReady,    initial(stIdle), &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,           stOperational, leaf,            &T::run,                 &T::halt},
            {stStart,          stOperational, leaf,            &T::start},
            {stCheckStartSucc, stOperational},
            {stCheckCancel,    stOperational},
            {stCancel,         stOperational, leaf,            &T::cancel},
        }));
        // For one state and event the guarded row stands before its fallback, so the order of such
        // pairs matters. stCancel has no guard, since its evMotRsp comes once for all stopped
        // motors, and stStart likewise leaves on a single evMotRsp; a fault or closing before that
        // only sets the failure.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stRdylstBuild,    evTrans,      stOperational, when(&T::check_rdylistbuild)},
            {stRdylstBuild,    evTrans,      stFailure},
            {stFailure,        evCfgChange,  stRdylstBuild},
            {stOperational,    evRdylist,    internal,      when(&T::check_rdylistbuild), then(&T::cbrdylist)},
            {stOperational,    evRdylist,    stFailure},
            {stOperational,    evCfgChange,  stRdylstBuild},
            {stIdle,           evPrstStart,  stStart},
            {stIdle,           evGotoReady,  internal,      when(&T::running_complete),   then(&T::done)},
            {stIdle,           evGotoFault,  stCheckCancel},
            {stIdle,           evPrstCancel, stCheckCancel},
            {stIdle,           evDetach,     stCheckCancel},
            {stIdle,           evAbort,      stCheckCancel},
            {stCheckCancel,    evTrans,      stIdle,        when(&T::running_complete),   then(&T::finish)},
            {stCheckCancel,    evTrans,      stCancel},
            {stIdle,           evMotClose,   stCheckCancel},
            {stStart,          evMotRsp,     stCheckStartSucc},
            {stStart,          evMotClose,   internal,      then(&T::setfail)},
            {stStart,          evGotoFault,  internal,      then(&T::setfail)},
            {stCheckStartSucc, evTrans,      stIdle,        when(&T::start_success),      then(&T::start_respond)},
            {stCheckStartSucc, evTrans,      stCheckCancel},
            {stCancel,         evMotRsp,     stIdle,        then(&T::finish)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_motprst = vorn::applclass<motprst>("motprst");
