/*
 * Drives three lamp outputs from a result value and its mode by means of a state machine. The port
 * callbacks store the new value, set `changed` and raise `evResult`; the guards then choose a lamp
 * state from value, mode, tolerances and latches. A lamp state calls `show` if its lamp is not on
 * yet, and `stWaitRsp` holds the machine until all three outputs have answered. After that the
 * hold timer is armed and `stCheck` looks for a result that came in meanwhile before going back to
 * `stIdle`.
 */
#include "ifaces/machine_ifc/iacknowledge.hpp"
#include "platform/vorn/interfaces/idigout.hpp"
#include "platform/vorn/interfaces/iresult.hpp"
#include "platform/vorn/loop/timer.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/machine_plugin/classes.hpp"
#include "plugins/machine_plugin/same_value.hpp"

namespace {

using vorn::Str;

// The values index `patterns`, so both must keep the same order.
enum class Lamp { AllOff, Ok, Warning, Error, Correction };
// `Keep` leaves both latches as they are, so a correction lamp neither adds a latch nor drops an
// error still waiting for its reset.
enum class Latch { Clear, Warning, Error, Keep };

/// What each lamp state shows: the three outputs, the text, and what it does to the latches.
struct Pattern {
    bool ok, warning, error;
    const char* text;
    Latch latch;
    const char* trace;
};
// `Error` and `Correction` switch the same output; only the text and the latch tell them apart.
constexpr Pattern patterns[] = {
    {false, false, false, "", Latch::Clear, ".set_all_lamps_off() \n"},
    {true, false, false, "OK", Latch::Clear, ".set_ok_lamp() \n"},
    {false, true, false, "WARN", Latch::Warning, ".set_wrn_lamp() \n"},
    {false, false, true, "ERROR", Latch::Error, ".set_err_lamp() \n"},
    {false, false, true, "KORR_ERROR", Latch::Keep, ".set_korr_lamp() \n"},
};
constexpr const Pattern& patternOf(Lamp lamp) {
    return patterns[static_cast<int>(lamp)];
}

/// Turns the inspection result into the press's OK, warning and error lamps and a text on the panel, holds a lamp
/// for `Holding` seconds and, while an acknowledge client is attached, keeps warnings and errors until it resets them.
class alarm : public vorn::applobjct {
    enum State {
        stIni,
        stFault,
        stReady,
        stReset,
        stOperational,
        stIdle,
        stAllOffIsp,
        stCheck,
        stOk,
        stWrn,
        stErr,
        stKorr,
        stWaitRsp
    };
    enum Event { evResult, evRsp, evTimer, evResetHold };

    Attr<double> WrnTol{this, "WrnTol", {.init = 20.0, .min = 0.0, .max = 100.0}};
    Attr<double> ErrTol{this, "ErrTol", {.init = 10.0, .min = 0.0, .max = 100.0}};
    Attr<std::uint32_t> Holding{this, "Holding", {.init = 10, .min = 1, .max = 100000}}; // s
    // All three ports answer into the same counter, so the order in which they reply does not
    // matter.
    Port<idigout::Client> OkPort{
        this, "OkPort", required, {.cbRespond = [this](std::int16_t s) { answered("OkPort", s); }}};
    Port<idigout::Client> WrnPort{
        this, "WrnPort", required, {.cbRespond = [this](std::int16_t s) { answered("WrnPort", s); }}};
    Port<idigout::Client> ErrPort{
        this, "ErrPort", required, {.cbRespond = [this](std::int16_t s) { answered("ErrPort", s); }}};
    Port<iresult::Client> ResultPort{
        this,
        "ResultPort",
        required,
        {.cbMode = on(&alarm::ResultPort_cbMode), .cbResult = on(&alarm::ResultPort_cbResult)}};
    vorn::StrDisplay StateDsp{this,
                              "StateDsp",
                              {.onGetInfo = [] { return Str(); },
                               .onGetValue =
                                   [this] {
                                       const Str text = patternOf(shown).text;
                                       diagn(".StateDsp_onGetValue() val=%s\n", text);
                                       return text;
                                   },
                               .onAbort = [this] { diagn(".StateDsp_onAbort()\n"); }}};
    Attr<Str> JobDataBase{this, "JobDataBase", restarts};
    Attr<bool> SignalActive{this, "SignalActive", {.init = true}, restarts};
    Port<iacknowledge::Server> ResetHold{this,
                                         "ResetHold",
                                         {.attachackn = [this](const vorn::cltpctxt&) { ++ackClients; },
                                          .detach = [this](const vorn::cltpctxt&) { --ackClients; },
                                          .getState = [this] { return shown != Lamp::AllOff; },
                                          .state_reset = on(&alarm::ResetHold_state_reset)}};
    vorn::Timer timer{[this] {
        diagn(".alarm_timer()\n");
        fsm_event(evTimer);
    }};

    // Working copies of the attributes, read by the guards and refreshed in `attr_postupd`.
    double warnTol = 20;
    double errTol = 10;
    double result = 0;
    std::int16_t mode = 0;
    Lamp shown = Lamp::AllOff;
    // Set when a result or mode is waiting to be judged. It outlives the event, so a result
    // arriving while the outputs are still answering is found later in `stCheck`.
    bool changed = false;
    bool errorLatched = false;
    bool warningLatched = false;
    std::uint16_t ackClients = 0;
    // Output replies still missing from the last `show`.
    int outstanding = 0;

    void ResultPort_cbResult() {
        const double value = ResultPort.getResult().value_or(iresult::Result{}).Value;
        diagn(".ResultPort_cbResult old=%8.2f new=%8.2f\n", result, value);
        result = value;
        // With signalling off the value is still stored, but no lamp reacts to it.
        if (!*SignalActive)
            return;
        changed = true;
        fsm_event(evResult);
    }

    void ResultPort_cbMode() {
        const auto now = std::int16_t(ResultPort.getMode().value_or(iresult::Modes::None));
        diagn(".ResultPort_cbMode old=%d new=%d\n", mode, now);
        const std::int16_t old = std::exchange(mode, now);
        if (now == old || !*SignalActive)
            return;
        // Entering inspection from a lower mode must not judge the value already stored, which
        // predates it. With the start value 0 and an error tolerance of 10 the error lamp would
        // light before the first result; the next `cbResult` brings the value to judge.
        if (now == iresult::Modes::Inspect && old < iresult::Modes::Inspect) {
            diagn(".ResultPort_cbMode IGNORED\n");
            return;
        }
        changed = true;
        fsm_event(evResult);
    }

    void ResetHold_state_reset(const vorn::cltpctxt& client) {
        diagn(".ResultPort_state_reset()\n");
        fsm_event(evResetHold);
        client.respond(0);
    }

    void answered(const char* port, std::int16_t status) {
        diagn(".%s_cbRespond %d\n", port, status);
        // The status is only traced: a failed reply counts like a good one, so the machine moves
        // on after three replies whatever they say.
        if (--outstanding == 0)
            fsm_event(evRsp);
    }

    void attr_postupd() override {
        warnTol = *WrnTol;
        errTol = *ErrTol;
        timer.disarm();
    }

    void show(Lamp lamp) {
        const Pattern& pattern = patternOf(lamp);
        diagn(pattern.trace);
        // Has to be set before `StateDsp.update` and `ResetHold.cbState` below, because the
        // display text and `getState` are both derived from it.
        shown = lamp;
        if (pattern.latch == Latch::Clear)
            errorLatched = warningLatched = false;
        else if (pattern.latch == Latch::Warning)
            warningLatched = true;
        else if (pattern.latch == Latch::Error)
            errorLatched = true;
        // Set before the first `setState`, so that a reply arriving during these calls is already
        // counted. Assigning 3 also drops any count left from a request that was aborted.
        outstanding = 3;
        OkPort.setState(pattern.ok);
        WrnPort.setState(pattern.warning);
        ErrPort.setState(pattern.error);
        StateDsp.update();
        ResetHold.cbState();
    }

    void armTimer() {
        diagn(".alarm_arm_timer()\n");
        // The attribute is in seconds and the timer takes milliseconds: 10 becomes 10000.
        // `Holding` is read at each arming, so a new value applies from the next lamp on.
        timer.arm(std::int64_t(*Holding) * 1000);
    }

    bool inspecting() const { return changed && mode == iresult::Modes::Inspect; }
    // A correction failure is reported as the value -1 in mode `None`; the same value in `Inspect`
    // is an ordinary result and falls under the error tolerance.
    bool correctionFailure() {
        const bool failed = changed && mode == iresult::Modes::None && machine::sameValue(result, -1);
        if (failed)
            diagn(".check_korrfail() return true \n");
        return failed;
    }
    // Low values are bad. With the default tolerances 10 and 20, a result of 8 is an error, 15 a
    // warning and 25 OK. Latches are not asked, so an error always gets through.
    bool resultError() {
        diagn(".check_result_err() ErrorTol: %f Result: %f\n", errTol, result);
        return inspecting() && result <= errTol;
    }
    // A value below the error tolerance passes this test too, so the error row has to stand before
    // the warning row in the table. With a client attached, a latched error blocks the warning:
    // after an error, a result of 15 leaves the error lamp on.
    bool resultWarning() {
        diagn(".check_result_wrn() WarningTol: %f Result: %f\n", warnTol, result);
        return inspecting() && result <= warnTol && (ackClients == 0 || !errorLatched);
    }
    // With a client attached, either latch blocks OK, so a good part cannot wipe out a warning or
    // error that nobody has reset. Without clients the latches are still set but have no say.
    bool resultOk() {
        diagn(".check_result_ok() WarningTol: %f Result: %f\n", warnTol, result);
        const bool ok = inspecting() && result > warnTol && (ackClients == 0 || (!errorLatched && !warningLatched));
        diagn(ok ? ".check_result_ok() return true \n" : ".check_result_ok() return false \n");
        return ok;
    }
    // Keeps the lamp on when the hold time runs out. A correction lamp without an earlier latch is
    // not held and goes off with the timer.
    bool mustConfirm() const { return ackClients > 0 && (errorLatched || warningLatched); }
    bool acknowledging() const { return ackClients > 0; }
    // Runs on each way out of a judgement. If `changed` stayed set, `stCheck` would choose the
    // same lamp state again, find its lamp already on and circle between the two without end.
    void clearChanged() { changed = false; }

    // False means the lamp is already shown; the state then skips the outputs and only arms the
    // timer again, so a repeated result renews the hold time.
    template <Lamp lamp>
    bool lampOff() const {
        return shown != lamp;
    }
    template <Lamp lamp>
    void setLamp() {
        show(lamp);
    }
    void allOff() { show(Lamp::AllOff); }

    void enter_stOperational() {
        diagn(".enter_stOperational() \n");
        svrp_open();
    }
    // Stops the timer and the pending output requests, so that neither carries over into
    // `stReset`, which switches all lamps off and starts a new count.
    void leave_stOperational() {
        diagn(".leave_stOperational() \n");
        timer.disarm();
        OkPort.abort();
        WrnPort.abort();
        ErrPort.abort();
        svrp_close();
    }

    // `stReset` and `stAllOffIsp` both switch the lamps off on entry and wait for `evRsp`. The
    // first does so before the services open, the second during operation, and it goes on to
    // `stCheck` in case a result arrived meanwhile.
    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = alarm;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stFault},
            {stReady,       top,           initial(stReset)},
            {stReset,       stReady,       leaf,            &T::allOff},
            {stOperational, stReady,       initial(stIdle), &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,            &T::run,                 &T::halt},
            {stAllOffIsp,   stOperational, leaf,            &T::allOff},
            {stCheck,       stOperational},
            {stOk,          stOperational},
            {stWrn,         stOperational},
            {stErr,         stOperational},
            {stKorr,        stOperational},
            {stWaitRsp,     stOperational},
        };
        // Row order carries meaning where several rows share a state and event: guarded rows come
        // first, from correction failure down to OK, and the unguarded row last as the fallback.
        // In `stIdle` that fallback drops a result no lamp wants, and for `evTimer` the
        // `mustConfirm` row has to precede the one that switches off.
        static constexpr auto transitions = join(resourceRows<T, State>({.fault = stFault, .ready = stReady}), rowsOf<R>({
            {stReset,       evRsp,       stOperational},
            {stOperational, evRscChange, stReset},
            {stIdle,        evResult,    stKorr,      when(&T::correctionFailure), then(&T::clearChanged)},
            {stIdle,        evResult,    stErr,       when(&T::resultError),       then(&T::clearChanged)},
            {stIdle,        evResult,    stWrn,       when(&T::resultWarning),     then(&T::clearChanged)},
            {stIdle,        evResult,    stOk,        when(&T::resultOk),          then(&T::clearChanged)},
            {stIdle,        evResult,    internal,    then(&T::clearChanged)},
            {stIdle,        evTimer,     internal,    when(&T::mustConfirm)},
            {stIdle,        evTimer,     stAllOffIsp},
            {stIdle,        evResetHold, stAllOffIsp, when(&T::acknowledging)},
            {stAllOffIsp,   evRsp,       stCheck},
            {stCheck,       evTrans,     stKorr,      when(&T::correctionFailure), then(&T::clearChanged)},
            {stCheck,       evTrans,     stErr,       when(&T::resultError),       then(&T::clearChanged)},
            {stCheck,       evTrans,     stWrn,       when(&T::resultWarning),     then(&T::clearChanged)},
            {stCheck,       evTrans,     stOk,        when(&T::resultOk),          then(&T::clearChanged)},
            {stCheck,       evTrans,     stIdle,      then(&T::clearChanged)},
            {stOk,          evTrans,     stWaitRsp,   when(&T::lampOff<Lamp::Ok>),         then(&T::setLamp<Lamp::Ok>)},
            {stOk,          evTrans,     stCheck,     then(&T::armTimer)},
            {stWrn,         evTrans,     stWaitRsp,   when(&T::lampOff<Lamp::Warning>),    then(&T::setLamp<Lamp::Warning>)},
            {stWrn,         evTrans,     stCheck,     then(&T::armTimer)},
            {stErr,         evTrans,     stWaitRsp,   when(&T::lampOff<Lamp::Error>),      then(&T::setLamp<Lamp::Error>)},
            {stErr,         evTrans,     stCheck,     then(&T::armTimer)},
            {stKorr,        evTrans,     stWaitRsp,   when(&T::lampOff<Lamp::Correction>), then(&T::setLamp<Lamp::Correction>)},
            {stKorr,        evTrans,     stCheck,     then(&T::armTimer)},
            {stWaitRsp,     evRsp,       stCheck,     then(&T::armTimer)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_alarm = vorn::applclass<class alarm>("alarm");
