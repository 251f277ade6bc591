/*
 * Presents two subordinate presets as one and keeps their answers together. A start or query is
 * split into two records, gives each side a Step and raises an event; the state it leads to sends
 * the requests on entry. The answers return through answered(), which updates the Step, and the
 * guards over both Steps decide when the state may end. After a successful start, Done and Fault
 * come in through ended(), and one side's fault leads to cancelling the other if it still runs.
 * Range queries use their own flags, records and client context, so one can be served while a
 * preset runs.
 */
#include "ifaces/vistral_ifc/icamprst.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/presets/preset_port.hpp"
#include "plugins/vistral_plugin/presets/preset_run.hpp"
#include "plugins/vistral_plugin/presets/preset_words.hpp"

#include <algorithm>

namespace {

using namespace vistral::preset_words;

/// Where one device preset stands with the camera preset's requests.
enum class Step : std::int16_t { idle = 0, query = 1, start = 2, running = 3, cancel = 4 };

/// One of the two device presets, with the record that goes to it and whether its range query is out.
struct DevicePreset {
    Step step = Step::idle;
    // Kept apart from step because a device can be asked for its ranges while it runs, and its
    // step must still say running afterwards.
    bool ranging = false;
    // Input of a start; for a query it is passed by pointer and query_respond() reads the result
    // back out of it, so it must stay in place until the answer.
    Mrcrd record;
};

/// Makes one camera preset of a motor preset (the axes) and an output preset (the flashes): each request passes
/// each non-empty record on, and is answered once both device presets have answered.
class camprst : public vistral::PresetPort<camprst>, public vistral::PresetRun<camprst> {
    friend vistral::PresetPort<camprst>;
    friend vistral::PresetRun<camprst>;

    // clang-format off
    enum State {
        // The two Check states wait for no answer: their evTrans rows choose the next state from
        // the guards.
        stIni, stRscFault, stRscReady, stDevlstCheck, stRdylstBuild, stFailure, stOperational, stIdle, stRngQuery,
        stQuery, stStart, stCheckStartSucc, stCheckCancel, stCancel
    };
    // clang-format on
    enum Event {
        evDetach,
        evAbort,
        evRdylist,
        evPrstRsp,
        evDone,
        evFault,
        evPrstRngQuery,
        evPrstQuery,
        evPrstStart,
        evPrstCancel
    };

    // Declared ahead of the ports, whose initialisers below bind references to these two objects
    // into their handlers.
    DevicePreset motor, flash;
    Port<ipreset::Client> MotorPrst{this, "MotorPrst", required, handlersFor(motor, "MotorPrst")};
    Port<ipreset::Client> FlashPrst{this, "FlashPrst", required, handlersFor(flash, "FlashPrst")};
    // The position and flash lists are read from the device presets at the time of the call and
    // are empty when there is no value; the ready list is the joined copy kept in `ready`.
    Port<icamprst::Server> Preset{this,
                                  "Preset",
                                  {.detach = on(&camprst::Preset_detach),
                                   .abort = on(&camprst::Preset_abort),
                                   .getPoslist = [this] { return MotorPrst.getDevicelist().value_or(Mstr{}); },
                                   .getFlashlist = [this] { return FlashPrst.getDevicelist().value_or(Mstr{}); },
                                   .getReadylist = [this] { return ready; },
                                   .getBusy = [this] { return busy; },
                                   .range_query = on(&camprst::Preset_range_query),
                                   .query = on(&camprst::Preset_query),
                                   .start = on(&camprst::Preset_start),
                                   .cancel = on(&camprst::Preset_cancel)},
                                  required};

    Mstr ready;
    // The caller's output places, held from the request to the answer and written only if both
    // device presets succeeded.
    Out<Mrcrd> outMotor, outFlash, outMotorRanges, outFlashRanges;
    Mrcrd motorRanges, flashRanges;
    // The starter is the client of a query as well as of a start; the ranger is separate, so a
    // range query leaves the owner of a running preset in place.
    cltpctxt starter, canceller, ranger;
    bool failed = false;
    // Separate from `failed`, so that a refused range query does not count against a start.
    bool rangeFailed = false;
    bool busy = false;
    /// What came during a range query for the idle state: a device preset's Done or Fault, the starter's going.
    std::vector<Event> held;

    // Both ports share these handlers; the captured device tells them whose state to change, and
    // the port name serves the trace only.
    ipreset::Client::Handlers handlersFor(DevicePreset& device, const char* port) {
        return {.cbRespond =
                    [this, &device, port](std::int16_t status) {
                        diagn(".%s_cbRespond(): %s %d\n", port, portOf(device).getName(), status);
                        answered(device, status);
                    },
                .cbReadylist =
                    [this, &device, port](const Mstr&) {
                        diagn(".%s_cbReadylist(): %s\n", port, portOf(device).getName());
                        fsm_event(evRdylist);
                    },
                .cbDone = [this, &device, port] { ended(device, port, "cbDone", evDone); },
                .cbFault = [this, &device, port] { ended(device, port, "cbFault", evFault); }};
    }

    // Compares addresses, not contents, so it must be given one of the two members and not a copy;
    // whatever is not `motor` counts as the flash side.
    ipreset::Client& portOf(const DevicePreset& device) { return &device == &motor ? MotorPrst : FlashPrst; }

    // Books one answer on the device and then raises evPrstRsp, in that order, because the guards
    // on that event read the flags and steps set here. With both sides starting, the first answer
    // leaves the other at start and the state waits; the second lets start_complete() pass.
    void answered(DevicePreset& device, int status) {
        // Tested before the status and the step: a failed range query must set neither `failed`
        // nor the step of a running device.
        if (device.ranging) {
            device.ranging = false;
            rangeFailed |= status < 0;
        } else if (status < 0) {
            // A refused device goes to idle, so it no longer holds up the completion guard and
            // cancel() will pass it over.
            device.step = Step::idle;
            failed = true;
        } else if (device.step == Step::start) {
            device.step = Step::running;
        } else if (device.step == Step::query || device.step == Step::cancel) {
            device.step = Step::idle;
        }
        fsm_event(evPrstRsp);
    }

    // Takes Done and Fault alike. The step is cleared before the event is raised, since
    // running_complete() is asked while the event is served.
    void ended(DevicePreset& device, const char* port, const char* callback, Event event) {
        diagn(".%s_%s(): %s %d\n", port, callback, portOf(device).getName(), std::int16_t(device.step));
        // A device that is being cancelled is waited for through its answer, so its Done or Fault
        // must not end the preset a second time.
        if (device.step != Step::running)
            return;
        device.step = Step::idle;
        raiseInIdle(event);
    }

    /// The range query serves no other event; what it would drop waits for the idle state.
    void raiseInIdle(Event event) {
        if (fsm_in(stRngQuery))
            held.push_back(event);
        else
            fsm_event(event);
    }

    // One client may hold several of these roles, so each is checked. Losing the ranger or
    // canceller raises no event; losing the starter leads to cancelling what still runs.
    void Preset_detach(const cltpctxt& client) {
        if (ranger == client)
            ranger = {};
        if (canceller == client)
            canceller = {};
        if (starter == client) {
            // Cleared before the event, and also what makes start_success() fail if the client
            // goes while its start is still being answered.
            starter = {};
            raiseInIdle(evDetach);
        }
    }

    void Preset_abort(const cltpctxt& client) {
        if (starter == client) {
            starter = {};
            raiseInIdle(evAbort);
        }
    }

    void Preset_start(const cltpctxt& client, const Mrcrd& motors, const Mrcrd& flashes) {
        diagn(".Preset_start()\n");
        // A repeated start by the client that already owns the preset is answered with success and
        // changes nothing; another client is refused.
        if (busy)
            return client.respond(client == starter ? 0 : -1);
        motor.record = motors;
        flash.record = flashes;
        // Both steps are set before either request is sent. If the motor side answers first, the
        // flash side still stands at start and keeps start_complete() false. An empty record gives
        // idle, so that side is neither asked nor waited for.
        for (DevicePreset* device : {&motor, &flash})
            device->step = device->record.empty() ? Step::idle : Step::start;
        // The second argument is true if there is nothing to pass on to either side.
        take_start(client, motors.empty() && flashes.empty());
    }

    // Reads current values into the records the caller supplies. It is refused while busy because
    // it would overwrite the records and steps of the preset in progress.
    void Preset_query(const cltpctxt& client, const Out<Mrcrd>& motors, const Out<Mrcrd>& flashes) {
        diagn(".Preset_query()\n");
        if (busy)
            return client.respond(-1);
        motor.record = motors.peek();
        flash.record = flashes.peek();
        for (DevicePreset* device : {&motor, &flash})
            device->step = device->record.empty() ? Step::idle : Step::query;
        // With both sides idle no answer would ever come to end the query state, so the client is
        // answered here.
        if (motor.record.empty() && flash.record.empty())
            return client.respond(0);
        failed = false;
        starter = client;
        outMotor = motors;
        outFlash = flashes;
        fsm_event(evPrstQuery);
    }

    // Does not look at `busy`, and touches neither the steps nor the start records. The ranges get
    // records of their own for the same reason.
    void Preset_range_query(const cltpctxt& client, const Out<Mrcrd>& motors, const Out<Mrcrd>& flashes) {
        diagn(".Preset_range_query()\n");
        motorRanges = motors.peek();
        flashRanges = flashes.peek();
        motor.ranging = !motorRanges.empty();
        flash.ranging = !flashRanges.empty();
        // Without a request to send there would be no answer to leave stRngQuery by.
        if (!motor.ranging && !flash.ranging)
            return client.respond(0);
        rangeFailed = false;
        ranger = client;
        outMotorRanges = motors;
        outFlashRanges = flashes;
        fsm_event(evPrstRngQuery);
    }

    void Preset_cancel(const cltpctxt& client) {
        diagn(".Preset_cancel()\n");
        take_cancel(client);
    }

    // A device name has to belong to one side only. Axes X, Y with flashes Y, Z share Y, so the
    // check fails and the tables lead to stFailure, which is left for a new check on evRscChange.
    bool check_devlist() {
        const Mstr axes = MotorPrst.getDevicelist().value_or(Mstr{});
        const Mstr flashes = FlashPrst.getDevicelist().value_or(Mstr{});
        for (const auto& name : axes) {
            if (std::ranges::find(flashes, name) != flashes.end()) {
                diagn(".check_devlist(): ambiguous device '%s'\n", name);
                return false;
            }
        }
        return true;
    }

    // Rebuilds the joined list from scratch, motors first and flashes after them. A side without a
    // value adds nothing, and the guard does not fail for it.
    bool check_rdylistbuild() {
        ready = MotorPrst.getReadylist().value_or(Mstr{});
        const Mstr flashes = FlashPrst.getReadylist().value_or(Mstr{});
        ready.insert(ready.end(), flashes.begin(), flashes.end());
        return true;
    }

    /// A request that the port refuses at once counts as its negative answer.
    template <class Send>
    void send(DevicePreset& device, Send request) {
        // No callback is counted on after such a refusal; without this the device would keep its
        // step and the state would wait for it.
        if (request(portOf(device)) < 0)
            answered(device, -1);
    }

    void start() {
        for (DevicePreset* device : {&motor, &flash})
            if (device->step == Step::start)
                send(*device, [&](ipreset::Client& port) { return port.start(device->record); });
    }

    void query() {
        for (DevicePreset* device : {&motor, &flash})
            if (device->step == Step::query)
                send(*device, [&](ipreset::Client& port) { return port.query(&device->record); });
    }

    void rngquery() {
        if (motor.ranging)
            send(motor, [&](ipreset::Client& port) { return port.range_query(&motorRanges); });
        if (flash.ranging)
            send(flash, [&](ipreset::Client& port) { return port.range_query(&flashRanges); });
    }

    // Touches running devices only. A side that was refused, has ended or had an empty record is
    // idle and gets no request.
    void cancel() {
        for (DevicePreset* device : {&motor, &flash}) {
            if (device->step != Step::running)
                continue;
            // Set before sending, so that even an immediate refusal finds the device in the
            // cancelling step, and a Done that crosses the request is ignored by ended().
            device->step = Step::cancel;
            send(*device, [](ipreset::Client& port) { return port.cancel(); });
        }
    }

    // An idle side satisfies these guards, so a preset with an empty flash record completes on the
    // motor's answer alone.
    bool both_not(Step step) const { return motor.step != step && flash.step != step; }
    bool start_complete() const { return both_not(Step::start); }
    bool query_complete() const { return both_not(Step::query); }
    bool running_complete() const { return both_not(Step::running); }
    bool cancel_complete() const { return both_not(Step::cancel); }
    bool range_complete() const { return !motor.ranging && !flash.ranging; }
    // If the motor side accepts and the flash side refuses, `failed` is set while the motor stands
    // at running: the start does not succeed, and stCheckCancel leads on to cancelling the motor.
    bool start_success() const { return !failed && starter; }

    // Hands out both results or neither: one failed side leaves both of the caller's records
    // unwritten.
    void query_respond() {
        if (!failed) {
            if (outMotor.wanted())
                *outMotor = motor.record;
            if (outFlash.wanted())
                *outFlash = flash.record;
        }
        // The context is taken out of the member before the answer, so the query no longer owns
        // the preset when the client hears of it.
        std::exchange(starter, {}).respond(failed ? -1 : 0);
        failed = false;
    }

    void rngquery_respond() {
        if (!rangeFailed) {
            if (outMotorRanges.wanted())
                *outMotorRanges = motorRanges;
            if (outFlashRanges.wanted())
                *outFlashRanges = flashRanges;
        }
        std::exchange(ranger, {}).respond(rangeFailed ? -1 : 0);
        rangeFailed = false;
    }

    /// What came during a range query is taken up now.
    void enter_stIdle() {
        run();
        // The list is moved out first, because serving an event may lead to another range query
        // and new entries in `held`, which must not change the list being walked.
        for (const Event event : std::exchange(held, {}))
            fsm_event(event);
    }

    // Forgets steps, records, held events and clients without answering anybody, then aborts both
    // device ports.
    void reset() {
        motor = {};
        flash = {};
        held.clear();
        starter = canceller = ranger = {};
        failed = rangeFailed = busy = false;
        MotorPrst.abort();
        FlashPrst.abort();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = camprst;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stDevlstCheck}), rowsOf<S>({
            {stDevlstCheck,    stRscReady},
            {stRdylstBuild,    stRscReady},
            {stFailure,        stRscReady},
            {stOperational,    stRscReady,    initial(stIdle), &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,           stOperational, leaf,            &T::enter_stIdle,        &T::halt},
            {stRngQuery,       stOperational, leaf,            &T::rngquery},
            {stQuery,          stOperational, leaf,            &T::query},
            {stStart,          stOperational, leaf,            &T::start},
            {stCheckStartSucc, stOperational},
            {stCheckCancel,    stOperational},
            {stCancel,         stOperational, leaf,            &T::cancel},
        }));
        // Where a state has two rows for one event, the guarded row comes first and the plain one
        // below takes the case where the guard fails; swapping them would change the outcome. Done
        // in stIdle has no second row: while the other device still runs, the state just stays.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stDevlstCheck,    evTrans,        stRdylstBuild,    when(&T::check_devlist)},
            {stDevlstCheck,    evTrans,        stFailure},
            {stRdylstBuild,    evTrans,        stOperational,    when(&T::check_rdylistbuild)},
            {stRdylstBuild,    evTrans,        stFailure},
            {stFailure,        evRscChange,    stDevlstCheck},
            {stOperational,    evRdylist,      internal,         when(&T::check_rdylistbuild), then(&T::cbrdylist)},
            {stOperational,    evRdylist,      stFailure},
            {stOperational,    evRscChange,    stDevlstCheck},
            {stIdle,           evPrstRngQuery, stRngQuery},
            {stIdle,           evPrstQuery,    stQuery},
            {stIdle,           evPrstStart,    stStart},
            {stIdle,           evDone,         internal,         when(&T::running_complete),   then(&T::done)},
            {stIdle,           evFault,        stCheckCancel},
            {stIdle,           evPrstCancel,   stCheckCancel},
            {stIdle,           evDetach,       stCheckCancel},
            {stIdle,           evAbort,        stCheckCancel},
            {stCheckCancel,    evTrans,        stIdle,           when(&T::running_complete),   then(&T::finish)},
            {stCheckCancel,    evTrans,        stCancel},
            {stCancel,         evPrstRsp,      stIdle,           when(&T::cancel_complete),    then(&T::finish)},
            {stStart,          evPrstRsp,      stCheckStartSucc, when(&T::start_complete)},
            {stStart,          evFault,        internal,         then(&T::setfail)},
            {stCheckStartSucc, evTrans,        stIdle,           when(&T::start_success),      then(&T::start_respond)},
            {stCheckStartSucc, evTrans,        stCheckCancel},
            {stQuery,          evPrstRsp,      stIdle,           when(&T::query_complete),     then(&T::query_respond)},
            {stRngQuery,       evPrstRsp,      stIdle,           when(&T::range_complete),     then(&T::rngquery_respond)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_camprst = vorn::applclass<camprst>("camprst");
