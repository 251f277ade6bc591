/*
 * Runs the automatic mode as a loop around stCheck: it compares the wanted condition with the
 * core's state, the switches and the process level, starts one step, and comes back when that step
 * is answered. Callbacks store what they are told and raise an event that stIdle takes to enter
 * stCheck again. Before this loop, the object registers with the coordination, reads the
 * strategies and begins its process. The flags in automatic carry the mode from one step to the
 * next until finish or leaving stOperational clears them.
 */
#include "ifaces/zel_ifc/izelctrl.hpp"
#include "ifaces/zel_ifc/izelinspect.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/common/coordination/cop_port.hpp"
#include "plugins/zel_plugin/classes.hpp"

namespace {

namespace Core = izelctrl::State;
using namespace icopctrl::Level;
using vorn::Mrcrd;
using vorn::Str;

/// Whether a list of learn or inspect switches has rows, and all of them are on.
bool allEnabled(const std::optional<Mrcrd>& switches) {
    // A missing list, an empty one and one with a single switch off all give false. The inspect
    // switches are read through the LearnEnable column too.
    return switches && !switches->empty() && !switches->contains(izelinspect::LearnEnable::Enable, false);
}

/// The operator's automatic key. While it is on, the core is led step by step from whatever state it reports to full
/// inspection; it is taken down again by the key or by the process coordination. `stCheck` takes all decisions.
class zelauto : public vorn::applobjct {
    // clang-format off
    enum State {
        stIni, stRscFault, stRscReady, stCopReg, stStartup, stCopBegin, stFailure, stOperational, stIdle, stCheck,
        stLearnEnable, stInspEnable, stInspStart, stSubtrain, stTrain, stCopSusp, stCopHalt, stInspDisable,
        stLearnDisable, stCopRun, stAutoStart, stAutoContinue
    };
    // clang-format on
    enum Event { evCopRsp, evCtrlRsp, evInspRsp, evZelState, evCopLevl, evAutoOn, evAutoOff };

    Attr<Str> Enable{this, "Enable", required}; // only gates readiness
    Attr<Str> prAuto{this, "prAuto", required | restarts};
    CopPort scpCopctrl{this,
                       "scpCopctrl",
                       required,
                       {.cbRespond = traced(".scpCopctrl_cbRespond() %d\n", raise(evCopRsp)),
                        .cbProcLevel = on(&zelauto::scpCopctrl_cbProcLevel)}};
    Port<izelctrl::Client> scpControl{this,
                                      "scpControl",
                                      required,
                                      {.cbRespond = traced(".scpControl_cbRespond(): %d\n", raise(evCtrlRsp)),
                                       .cbState = on(&zelauto::scpControl_cbState)}};
    Port<izelinspect::Client> scpInspect{this,
                                         "scpInspect",
                                         required,
                                         {.cbRespond = traced(".scpInspect_cbRespond(): %d\n", raise(evInspRsp)),
                                          .cbInspectEnable = on(&zelauto::scpInspect_cbEnable),
                                          .cbLearnEnable = on(&zelauto::scpInspect_cbEnable)}};
    vorn::Activator AutoActIf{this, "AutoActIf", {.onActivate = on(&zelauto::AutoActIf_onActivate)}};
    vorn::StrDisplay AutoStateDspIf{this, "AutoStateDspIf", {.onGetValue = [this] { return shownState; }}};

    // The flags outlive the single steps and are reset together by assigning a fresh object.
    // offRequested keeps a key press until stCheck can act on it, and failed stops further steps
    // until the mode has been taken down.
    struct Automatic {
        bool on = false;
        bool offRequested = false;
        bool suspended = false;
        bool failed = false;
    };

    CopProcess process;
    Automatic automatic;
    bool learnEnabled = false;
    bool inspectEnabled = false;
    int16_t coreState = Core::Off;
    // Filled by startup before stOperational is entered; the switching calls name these
    // strategies.
    vorn::Mstr strategies;
    Str shownState;

    bool coreUsable() const {
        // Relies on the numeric order of the core states, with the usable ones lying between
        // Stabilized and Inspecting. Without strategies there would be nothing to switch on.
        return coreState >= Core::Stabilized && coreState <= Core::Inspecting && !strategies.empty();
    }

    void AutoActIf_onActivate() {
        if (automatic.on) {
            // The request is stored as well as raised, because evAutoOff has a row at stIdle
            // alone. Pressed during a step, the key is found by the stCheck that follows the step.
            automatic.offRequested = true;
            fsm_event(evAutoOff);
        } else if (coreUsable() && process.level() != lvNone) {
            fsm_event(evAutoOn);
        }
    }

    void scpCopctrl_cbProcLevel() {
        diagn(".scpCopctrl_cbProcLevel() %p %d\n", process.handle(), process.level());
        fsm_event(evCopLevl);
    }

    void scpControl_cbState(int16_t state) {
        diagn(".scpControl_cbState(): %d\n", state);
        // A state reported earlier can be dropped, since enter_stOperational asks for the current
        // one.
        if (!fsm_in(stOperational))
            return;
        // Stored before the event, because stCheck decides by it. If a step is under way, the
        // event has no row there, but the next stCheck still sees the new state.
        coreState = state;
        fsm_event(evZelState);
    }

    // Refreshes the flags and the shown state but raises no event; stCheck uses the new flags the
    // next time it is entered.
    void scpInspect_cbEnable() {
        if (fsm_in(stOperational))
            readEnables();
    }

    void readEnables() {
        // These flags are set here and not by the answers to the switching calls, so they follow
        // what the inspection reports and not what was asked of it.
        learnEnabled = allEnabled(scpInspect.getLearnEnable());
        inspectEnabled = allEnabled(scpInspect.getInspectEnable());
        update_autostate();
    }

    // The order of the tests is the priority: a failure hides a suspension, and a suspension hides
    // the preparation. With the mode on and the core inspecting, READY becomes BUSY once both
    // lists are completely switched on.
    Str autostate() const {
        if (!automatic.on)
            return coreUsable() ? "OFF" : "DOWN";
        if (automatic.failed)
            return "FAIL";
        if (automatic.suspended)
            return "SUSPEND";
        if (coreState != Core::Inspecting)
            return "PREPARE";
        return learnEnabled && inspectEnabled ? "BUSY" : "READY";
    }

    void update_autostate() {
        // autostate never returns an empty text, so after leave_stOperational has cleared
        // shownState the first call gets past this test and updates the display.
        if (shownState == autostate())
            return;
        shownState = autostate();
        diagn(".update_autostate(): %s\n", shownState);
        AutoStateDspIf.update();
    }

    // Guards the steps that lead upwards. A key press, a suspension or a failure ends the climb,
    // while the ways down through check_disable and check_halt stay open.
    bool advancing() const {
        return automatic.on && !automatic.offRequested && !automatic.suspended && !automatic.failed;
    }
    bool anyEnabled() const { return learnEnabled || inspectEnabled; }

    // Does not ask whether the mode is on, so switches found on while the process may not run are
    // switched off as well.
    bool check_disable() const { return anyEnabled() && (automatic.offRequested || !process.mayRun()); }
    // Waits for both flags to be off, so the process is not halted while a list is still fully on.
    // With the key pressed during inspection, stCheck first leads through stInspDisable and
    // stLearnDisable, and picks stCopHalt when it finds both flags false.
    bool check_halt() const {
        return automatic.on && (automatic.offRequested || process.level() == lvNone) && !anyEnabled();
    }
    // Once setsusp has run, advancing is false, so the same suspension is not answered twice.
    bool check_susp() const { return advancing() && susplevl(); }
    // Resumes after a suspension. A pending off request needs no test here, because the rows for
    // check_disable and check_halt come first and catch it.
    bool check_run() const { return automatic.suspended && !automatic.failed && process.mayRun(); }
    // This check and the next three form the ladder: Stabilized leads to format training,
    // FormatAligned to sub-format training, SubformatAligned to the start of inspection, and
    // Inspecting to the switches. The core's reported state picks the rung, so the mode can be
    // joined at whichever of them the core stands.
    bool check_train() const { return advancing() && coreState == Core::Stabilized; }
    bool check_subtrain() const { return advancing() && coreState == Core::FormatAligned; }
    bool check_inspstart() const { return advancing() && coreState == Core::SubformatAligned; }
    bool check_enable() const {
        return advancing() && coreState == Core::Inspecting && !(learnEnabled && inspectEnabled);
    }
    // Tells the two uses of stCopRun apart: a first start goes on to stAutoStart, a resumption to
    // stAutoContinue.
    bool autoon() const { return automatic.on; }
    bool susplevl() const { return process.level() == lvSusp; }

    void seton() { automatic.on = true; }
    void clearon() { automatic.on = false; }
    void setsusp() { automatic.suspended = true; }
    void clearsusp() { automatic.suspended = false; }

    void setfail() {
        diagn(".zelauto_setfail()\n");
        // Stays set until finish or until stOperational is left; the failed step is not tried
        // again before that.
        automatic.failed = true;
        update_autostate();
    }

    void finish() {
        diagn(".finish()\n");
        // Clears the off request and a failure along with the mode, so the next start begins with
        // no leftovers.
        automatic = {};
        update_autostate();
    }

    void copctrl_register() { scpCopctrl.register_(); }
    void copctrl_begin() { scpCopctrl.begin(process, {*prAuto, ""}); }
    void copctrl_run() { scpCopctrl.run(process); }
    void copctrl_susp() { scpCopctrl.susp(process); }
    void copctrl_halt() { scpCopctrl.halt(process); }
    void copctrl_abort() { scpCopctrl.abort(); }

    void train() { scpControl.format_train(); }
    void subtrain() { scpControl.subformat_train(); }
    void inspect_start() { scpControl.inspection_start(); }

    // The first list names what is switched off, the second what is switched on.
    void learn_enable() { scpInspect.learn_enable({}, strategies); }
    // Follows learn_enable directly, without a stCheck in between, so both lists are requested in
    // one go.
    void inspect_enable() { scpInspect.inspect_enable({}, strategies); }
    void learn_disable() { scpInspect.learn_enable(strategies, {}); }
    // Comes before learn_disable, the reverse of the order used for switching on.
    void inspect_disable() { scpInspect.inspect_enable(strategies, {}); }

    void startup() {
        // Without an answer the column is taken from an empty record and no strategies result;
        // coreUsable is then false and the key cannot start the mode.
        strategies = scpInspect.getReferenceInfo().value_or(Mrcrd{}).column(izelinspect::ReferenceInfo::Strategy);
    }

    void enter_stOperational() {
        // Has to precede readEnables, which updates the shown state and needs the core state for
        // it.
        coreState = scpControl.getState().value_or(Core::Off);
        readEnables();
        svrp_open();
    }

    void leave_stOperational() {
        svrp_close();
        // Calls still unanswered are given up on all three ports, and the mode is forgotten, so a
        // return to stOperational starts with it off.
        scpCopctrl.abort();
        scpControl.abort();
        scpInspect.abort();
        automatic = {};
        shownState.clear();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = zelauto;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stRscFault},
            {stRscReady,     top,           initial(stCopReg), none,                    &T::copctrl_abort},
            {stCopReg,       stRscReady,    leaf,              &T::copctrl_register},
            {stStartup,      stRscReady,    leaf,              &T::startup},
            {stCopBegin,     stRscReady,    leaf,              &T::copctrl_begin},
            {stFailure,      stRscReady},
            {stOperational,  stRscReady,    initial(stIdle),   &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,         stOperational, leaf,              &T::run,                 &T::halt},
            {stCheck,        stOperational},
            {stLearnEnable,  stOperational, leaf,              &T::learn_enable},
            {stInspEnable,   stOperational, leaf,              &T::inspect_enable},
            {stInspStart,    stOperational, leaf,              &T::inspect_start},
            {stSubtrain,     stOperational, leaf,              &T::subtrain},
            {stTrain,        stOperational, leaf,              &T::train},
            {stCopSusp,      stOperational, leaf,              &T::copctrl_susp},
            {stCopHalt,      stOperational, leaf,              &T::copctrl_halt},
            {stInspDisable,  stOperational, leaf,              &T::inspect_disable},
            {stLearnDisable, stOperational, leaf,              &T::learn_disable},
            {stCopRun,       stOperational, leaf,              &T::copctrl_run},
            {stAutoStart,    stOperational},
            {stAutoContinue, stOperational},
        };
        // Rows with the same state and event depend on their order: the guarded ones come first
        // and the unguarded one is the fallback. In stCheck this puts switching off and halting
        // before every step upwards. A resource change in stOperational leads back to stStartup,
        // which reads the strategies anew and begins the process again without a new registration.
        // The failed rows of the core and inspection steps return to stCheck too, where the failed
        // flag then holds back further steps.
        static constexpr Transition<T, State> transitions[] = {
            {stIni,          evTrans,     stRscReady,     when(&T::rsc_check)},
            {stIni,          evTrans,     stRscFault},
            {stRscFault,     evRscReady,  stRscReady},
            {stRscReady,     evRscFault,  stRscFault},
            {stCopReg,       evCopRsp,    stStartup},
            {stStartup,      evTrans,     stCopBegin},
            {stCopBegin,     evCopRsp,    stFailure,      when(failed<&T::scpCopctrl>), then(&T::copctrl_abort)},
            {stCopBegin,     evCopRsp,    stOperational},
            {stCopBegin,     evRscChange, stStartup,      then(&T::copctrl_abort)},
            {stFailure,      evRscChange, stStartup},
            {stOperational,  evRscChange, stStartup},
            {stIdle,         evAutoOn,    stCopRun},
            {stIdle,         evAutoOff,   stCheck},
            {stIdle,         evZelState,  stCheck},
            {stIdle,         evCopLevl,   stCheck},
            {stCheck,        evTrans,     stInspDisable,  when(&T::check_disable)},
            {stCheck,        evTrans,     stCopHalt,      when(&T::check_halt)},
            {stCheck,        evTrans,     stCopSusp,      when(&T::check_susp)},
            {stCheck,        evTrans,     stCopRun,       when(&T::check_run)},
            {stCheck,        evTrans,     stTrain,        when(&T::check_train)},
            {stCheck,        evTrans,     stSubtrain,     when(&T::check_subtrain)},
            {stCheck,        evTrans,     stInspStart,    when(&T::check_inspstart)},
            {stCheck,        evTrans,     stLearnEnable,  when(&T::check_enable)},
            {stCheck,        evTrans,     stIdle,         then(&T::update_autostate)},
            {stLearnEnable,  evInspRsp,   stCheck,        when(failed<&T::scpInspect>), then(&T::setfail)},
            {stLearnEnable,  evInspRsp,   stInspEnable},
            {stInspEnable,   evInspRsp,   stCheck,        when(failed<&T::scpInspect>), then(&T::setfail)},
            {stInspEnable,   evInspRsp,   stCheck},
            {stInspStart,    evCtrlRsp,   stCheck,        when(failed<&T::scpControl>), then(&T::setfail)},
            {stInspStart,    evCtrlRsp,   stCheck},
            {stSubtrain,     evCtrlRsp,   stCheck,        when(failed<&T::scpControl>), then(&T::setfail)},
            {stSubtrain,     evCtrlRsp,   stCheck},
            {stTrain,        evCtrlRsp,   stCheck,        when(failed<&T::scpControl>), then(&T::setfail)},
            {stTrain,        evCtrlRsp,   stCheck},
            {stCopSusp,      evCopRsp,    stCheck,        then(&T::setsusp)},
            {stCopHalt,      evCopRsp,    stIdle,         then(&T::finish)},
            {stInspDisable,  evInspRsp,   stLearnDisable},
            {stLearnDisable, evInspRsp,   stCheck},
            {stCopRun,       evCopRsp,    stAutoContinue, when(&T::autoon)},
            {stCopRun,       evCopRsp,    stAutoStart,    then(&T::seton)},
            {stAutoStart,    evTrans,     stIdle,         when(failed<&T::scpCopctrl>), then(&T::clearon)},
            {stAutoStart,    evTrans,     stCheck,        when(&T::susplevl), then(&T::setsusp)},
            {stAutoStart,    evTrans,     stCheck,        then(&T::update_autostate)},
            {stAutoContinue, evTrans,     stCheck,        unless(failed<&T::scpCopctrl>), then(&T::clearsusp)},
            {stAutoContinue, evTrans,     stCheck},
        };
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_zelauto = vorn::applclass<zelauto>("zelauto");
