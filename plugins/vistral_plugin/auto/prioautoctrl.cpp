/*
 * Turns level notices, worker counts, a hand switch and a countdown into run and halt requests for
 * three coordination processes. The callbacks do not send these requests themselves: they set run
 * and stop flags in procs and raise an event. From stIdle the machine goes to stCheck or straight
 * to stCopRun, issues one request per state entry and waits for the answer, so flags set meanwhile
 * wait for a later pass. Before stOperational is reached, the port has to be registered and the
 * three processes begun one after the other.
 */
#include "ifaces/vistral_ifc/ischedule.hpp"
#include "platform/vorn/loop/timer.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/common/coordination/cop_port.hpp"
#include "plugins/vistral_plugin/auto/cop_answer.hpp"
#include "plugins/vistral_plugin/classes.hpp"

#include <array>

namespace {

using vorn::Str;

/// Lets other machine processes take the cameras from the automatic mode and gives them back after a countdown. Of
/// its three processes, the interrupt and the abort process are lowered by the others through the coordination's
/// dependency table; while the interrupt process is held, the control process runs and holds the automatic mode.
class prioautoctrl : public vorn::applobjct {
    enum State {
        stIni,
        stRscFault,
        stRscReady,
        stCopReg,
        stCopBegin,
        stOperational,
        stCheck,
        stIdle,
        stCopRun,
        stCopDisable
    };
    enum Event {
        evFlt = 7,
        evCopRsp,
        evCopRun,
        evRunFlt,
        evTimer = 16,
        evCheck,
        evRunCtrl,
        evRunInterrupt,
        evRunAbort
    };
    // Also the index into procs, so the order here and in the initialiser of procs must match. The
    // loops over the three use the same order, which decides who is served first when several
    // flags are set.
    enum Which { interrupt, abort, control };

    /// One of the three processes, with what is to be done with it.
    struct Proc {
        const char* name;
        CopProcess process;
        bool beginPending = true;
        // Wishes not yet turned into a request. enter_stCopRun takes run back and
        // enter_stCopDisable takes stop back just before the call, so a wish raised while another
        // request is under way is kept.
        bool run = false;
        bool stop = false;
        bool on = false; ///< as this object last set it
    };

    CopPort CopCtrl{this,
                    "CopCtrl",
                    required,
                    {.cbRespond = vistral::copAnswer(this, evFlt, evCopRsp),
                     .cbProcLevel = on(&prioautoctrl::CopCtrl_cbProcLevel),
                     .cbProcRun = on(&prioautoctrl::CopCtrl_cbProcRun)}};
    Port<ischedule::Client> scpAutoCtrl{
        this,
        "scpAutoCtrl",
        required,
        {.cbRespond = [this](std::int16_t code) { diagn(".scpAutoCtrl_cbRespond() retval: %i\n", code); },
         .cbWork = on(&prioautoctrl::scpAutoCtrl_cbWork)}};
    Attr<vorn::Strpair> ProcInterrupt{this, "ProcInterrupt", required};
    Attr<vorn::Strpair> ProcAbort{this, "ProcAbort", required};
    Attr<vorn::Strpair> ProcCtrl{this, "ProcCtrl", required};
    vorn::Activator ReactivateIf{
        this, "ReactivateIf", {.onActivate = on(&prioautoctrl::ReactivateIf_onActivate)}, vorn::startsDisabled};
    vorn::StrDisplay ReactivateStrIf{
        this, "ReactivateStrIf", {.onGetValue = on(&prioautoctrl::ReactivateStrIf_onGetValue)}};
    vorn::StrDisplay CountDownStrIf{this,
                                    "CountDownStrIf",
                                    {.onGetInfo = on(&prioautoctrl::CountDownStrIf_onGetInfo),
                                     .onGetValue = on(&prioautoctrl::CountDownStrIf_onGetValue)}};
    Attr<std::int16_t> TimeToWait{this, "TimeToWait", {.init = 10, .min = 0, .max = 100}};
    Attr<bool> RefreshBarMs{this, "RefreshBarMs", {.init = false}};

    std::array<Proc, 3> procs{Proc{"ProcInterrupt"}, Proc{"ProcAbort"}, Proc{"ProcCtrl"}};
    vorn::Timer timer{[this] { expired(); }};
    std::int32_t countdown = 10;
    Str rangeText;
    Str stateText = "DISABLED";
    // Follows the worker count: set when it rises above 0, cleared when it falls to 0 or below.
    bool autoActive = false;
    bool interrupted = false; ///< by hand
    // Set when the interrupt process is lowered in automatic mode; the next lvRun then starts the
    // countdown instead of running the process at once.
    bool waiting = false;     ///< for the restart
    bool timerRunning = false;
    bool timerPending = false; ///< an expiry that came outside stIdle
    std::int16_t workers = 0;
    // Until a notice arrives both levels count as lvRun, so bothRun and wantAutoBack hold nothing
    // back.
    std::int16_t interruptLevel = icopctrl::Level::lvRun;
    std::int16_t abortLevel = icopctrl::Level::lvRun;

    Proc& proc(Which which) { return procs[which]; }
    const vorn::Strpair& nameOf(Which which) const {
        return which == interrupt ? *ProcInterrupt : which == abort ? *ProcAbort : *ProcCtrl;
    }

    void attr_postupd() override {
        diagn(".__prioautoctrl_attr_postupd() \n");
        // A new setting reloads the count but leaves a running timer armed; its next expiry counts
        // down from the new value.
        if (TimeToWait.changed() || RefreshBarMs.changed()) {
            countdown = fullCountdown();
            CountDownStrIf.update();
        }
        rangeText = "0:" + std::to_string(*TimeToWait);
    }

    // Count and tick change together with RefreshBarMs, so the length of the wait stays about the
    // same: TimeToWait 10 is 10 ticks of 1000 ms or 100 ticks of 100 ms.
    std::int32_t fullCountdown() const { return *TimeToWait * (*RefreshBarMs ? 10 : 1); }
    std::int64_t tick() const { return *RefreshBarMs ? 100 : 1000; } // ms

    /// Stops the countdown's timer; an expiry that waits for stIdle goes with it.
    void disarmTimer() {
        timer.disarm();
        timerRunning = false;
        timerPending = false;
    }

    void reloadCountdown() {
        disarmTimer();
        countdown = fullCountdown();
        CountDownStrIf.update();
    }

    void showState(const Str& text) {
        stateText = text;
        ReactivateStrIf.update();
    }

    // The count is not reloaded here: a second lvRun notice during the wait arms a fresh tick and
    // goes on from the value reached.
    void startTimer() {
        diagn(".prioautoctrl_startTimer()\n");
        disarmTimer();
        timerRunning = true;
        timer.arm(tick());
    }

    // The transitions take evTimer in stIdle only. timerPending keeps an expiry that falls into
    // another state until enter_stIdle raises the event again.
    void expired() {
        diagn(".prioautoctrl_timer()\n");
        timerPending = true;
        fsm_event(evTimer);
    }

    void showProcStates() const {
        for (const Proc& each : procs)
            diagn(".prioautoctrl_showProcStates() %s: %s\n", each.name, each.on ? "ON" : "OFF");
        diagn(".prioautoctrl_showProcFlags() Ctrl run: %i\n", int(procs[control].run));
        diagn(".prioautoctrl_showProcFlags() Ctrl stop: %i\n", int(procs[control].stop));
        diagn(".prioautoctrl_showProcFlags() Interrupt run: %i\n", int(procs[interrupt].run));
        diagn(".prioautoctrl_showProcFlags() Interrupt stop: %i\n", int(procs[interrupt].stop));
        diagn(".prioautoctrl_showProcFlags() Abort run: %i\n", int(procs[abort].run));
        diagn(".prioautoctrl_showProcFlags() Abort stop: %i\n", int(procs[abort].stop));
    }

    /// The first wanted of running the interrupt process, running the abort process and halting the control process.
    void raiseFirst(const char* from) {
        // One event is enough for several flags, since a later pass through stCheck finds the
        // rest. From stIdle, interrupt.run together with control.stop runs the interrupt process
        // first; control is halted once cbProcRun has led to stCheck.
        if (proc(interrupt).run) {
            diagn(".%s evRunInterrupt thrown\n", from);
            fsm_event(evRunInterrupt);
        } else if (proc(abort).run) {
            diagn(".%s evRunAbort thrown\n", from);
            fsm_event(evRunAbort);
        } else if (proc(control).stop) {
            diagn(".%s evCheck thrown\n", from);
            fsm_event(evCheck);
        }
    }

    bool bothRun() const { return interruptLevel == icopctrl::Level::lvRun && abortLevel == icopctrl::Level::lvRun; }

    /// Wants the interrupt and abort processes run where they may, and the control process halted once both may.
    void wantAutoBack(bool timerMatters) {
        // Sets the two run flags only: the callers decide on control.stop and raise the event.
        // With timerMatters, a running countdown keeps the interrupt process back.
        if (!proc(interrupt).on && interruptLevel == icopctrl::Level::lvRun && !(timerMatters && timerRunning))
            proc(interrupt).run = true;
        if (!proc(abort).on && abortLevel == icopctrl::Level::lvRun)
            proc(abort).run = true;
    }

    // Works as a toggle. The first press stops the countdown and has the control process run; the
    // next one lifts the interruption and wants the interrupt and abort processes back where their
    // levels allow it.
    void ReactivateIf_onActivate() {
        diagn(".ReactivateIf_onActivate\n");
        if (!interrupted) {
            diagn(".ReactivateIf_onActivate interrupted by hand\n");
            interrupted = true;
            waiting = false;
            reloadCountdown();
            showState("OFF");
            if (!proc(control).on) {
                proc(control).run = true;
                diagn(".ReactivateIf_onActivate evRunCtrl thrown\n");
                fsm_event(evRunCtrl);
            }
        } else {
            diagn(".ReactivateIf_onActivate interruption aufgehoben\n");
            interrupted = false;
            if (autoActive)
                showState("ON");
            wantAutoBack(false);
            // With the abort process still down, control stays on. abortLevelChanged sets its stop
            // when that level returns and the interrupt process is on.
            if (proc(abort).on && !timerRunning && interruptLevel == icopctrl::Level::lvRun && proc(control).on)
                proc(control).stop = true;
            raiseFirst("ReactivateIf_onActivate");
        }
        showProcStates();
    }

    Str CountDownStrIf_onGetInfo() const {
        diagn(".CountDownStrIf_onGetInfo: %s\n", rangeText);
        return rangeText;
    }

    Str CountDownStrIf_onGetValue() const {
        const Str shown = std::to_string(countdown);
        diagn(".CountDownStrIf_onGetValue %s\n", shown);
        return shown;
    }

    Str ReactivateStrIf_onGetValue() const {
        // Tests autoActive before stateText, so an OFF or WAITING stored while there are no
        // workers is not shown.
        if (!autoActive) {
            diagn(".ReactivateStrIf_onGetValue() not enabled therfore state: %s\n", "OFF");
            return "DISABLED";
        }
        diagn(".ReactivateStrIf_onGetValue() state: %s\n", stateText);
        return stateText;
    }

    void CopCtrl_cbProcRun() {
        diagn(".CopCtrl_cbProcRun() evCopRun thrown\n");
        fsm_event(evCopRun);
    }

    void CopCtrl_cbProcLevel() {
        diagn(".CopCtrl_cbProcLevel() \n");
        const std::int16_t level = CopCtrl.notice().Level;
        if (CopCtrl.concerns(proc(interrupt).process)) {
            diagn(".CopCtrl_cbProcLevel() for ProcInterrupt \n");
            interruptLevelChanged(level);
        } else if (CopCtrl.concerns(proc(abort).process)) {
            diagn(".CopCtrl_cbProcLevel() for ProcAbort \n");
            abortLevelChanged(level);
        } else if (CopCtrl.concerns(proc(control).process)) {
            diagn(".CopCtrl_cbProcLevel() for ProcCtrl \n");
            diagn(".prioautoctrl_cbProcLevel for Proc Ctrl() \n");
        }
    }

    void interruptLevelChanged(std::int16_t level) {
        diagn(".prioautoctrl_cbProcLevelInterrupt() \n");
        interruptLevel = level;
        Proc& intr = proc(interrupt);
        Proc& ctrl = proc(control);
        if (level == icopctrl::Level::lvRun) {
            diagn(".prioautoctrl_cbProcLevelInterrupt() lvRun\n");
            // While interrupted by hand, the interrupt process just follows its level: control is
            // left alone and no countdown starts.
            if (interrupted) {
                if (!intr.on) {
                    intr.run = true;
                    diagn(".prioautoctrl_cbProcLevelInterrupt() evRunInterrupt thrown\n");
                    fsm_event(evRunInterrupt);
                }
                return;
            }
            // The return of the level only starts the countdown. The interrupt process stays down
            // and control stays on until runAgain sets the flags.
            if (autoActive && waiting) {
                startTimer();
                return;
            }
            if (!autoActive) {
                diagn(".prioautoctrl_stopTimer()\n");
                reloadCountdown();
                showState("OFF");
            }
            // Control gives way only if the abort level is lvRun too. Otherwise it goes on, and
            // abortLevelChanged sets the stop later.
            if (ctrl.on && abortLevel == icopctrl::Level::lvRun)
                ctrl.stop = true;
            if (!intr.on)
                intr.run = true;
            if (intr.run) {
                diagn(".prioautoctrl_cbProcLevelInterrupt() evRunInterrupt thrown\n");
                fsm_event(evRunInterrupt);
            } else if (autoActive ? ctrl.stop : ctrl.run) {
                diagn(".prioautoctrl_cbProcLevelInterrupt() evCheck thrown\n");
                fsm_event(evCheck);
            }
            return;
        }
        // Every level other than lvRun is treated as a stop.
        diagn(".prioautoctrl_cbProcLevelInterrupt() lvStop\n");
        if (interrupted) {
            if (intr.on) {
                intr.stop = true;
                diagn(".prioautoctrl_cbProcLevelInterrupt() evCheck thrown\n");
                fsm_event(evCheck);
            }
            return;
        }
        // evRunCtrl leads to stCopRun, which runs control if no other run flag is set. After
        // cbProcRun the machine passes stCheck, finds intr.stop and halts the interrupt process,
        // so control is requested before the interrupt process goes down.
        if (intr.on && !ctrl.on) {
            diagn(".prioautoctrl_cbProcLevelInterrupt() evRunCtrl thrown\n");
            waiting = true;
            showState("WAITING");
            ctrl.run = intr.stop = true;
            fsm_event(evRunCtrl);
        } else if (!intr.on && ctrl.on) {
            // Lowered again during the wait: the timer stops and the count is full again, so the
            // next lvRun starts the wait from the beginning.
            diagn(".prioautoctrl_cbProcLevelInterrupt() timer reset \n");
            waiting = true;
            reloadCountdown();
        } else if (intr.on && ctrl.on) {
            diagn(".prioautoctrl_cbProcLevelInterrupt() evCheck thrown\n");
            // Control is already on, for instance after an abort stop, so only the halt is left to
            // do.
            waiting = true;
            showState("WAITING");
            intr.stop = true;
            fsm_event(evCheck);
        } else {
            diagn(".prioautoctrl_cbProcLevelInterrupt() ACHTUNG !!! Fehlerhafter Zustand evRunCtrl thrown\n");
            ctrl.run = intr.stop = true;
            fsm_event(evRunCtrl);
        }
    }

    void abortLevelChanged(std::int16_t level) {
        diagn(".prioautoctrl_cbProcLevelAbort () \n");
        abortLevel = level;
        Proc& abrt = proc(abort);
        if (level == icopctrl::Level::lvRun) {
            if (interrupted) {
                if (!abrt.on) {
                    diagn(".prioautoctrl_cbProcLevelAbort() evCheck thrown\n");
                    abrt.run = true;
                    fsm_event(evCheck);
                }
                return;
            }
            abrt.run = true;
            // With the interrupt process on, control is no longer needed: evRunAbort runs the
            // abort process, and the pass through stCheck after cbProcRun halts control. With the
            // interrupt process down, control stays on and runAgain sets its stop at the end of
            // the countdown.
            if (proc(interrupt).on)
                proc(control).stop = true;
            showProcStates();
            diagn(".prioautoctrl_cbProcLevelAbort() evRunAbort thrown\n");
            fsm_event(evRunAbort);
            return;
        }
        if (interrupted) {
            if (abrt.on) {
                diagn(".prioautoctrl_cbProcLevelAbort() evCheck thrown\n");
                abrt.stop = true;
                fsm_event(evCheck);
            }
            return;
        }
        // Unlike an interrupt stop, this sets no waiting and leads to no countdown. If control has
        // to be run it goes first, and stCheck finds the abort process's stop afterwards;
        // otherwise evCheck leads to the halt directly.
        if (!proc(control).on)
            proc(control).run = true;
        abrt.stop = true;
        if (proc(control).run) {
            diagn(".prioautoctrl_cbProcLevelAbort() evRunCtrl thrown\n");
            fsm_event(evRunCtrl);
        } else {
            diagn(".prioautoctrl_cbProcLevelAbort() evCheck thrown\n");
            fsm_event(evCheck);
        }
    }

    void scpAutoCtrl_cbWork() {
        // A missing value counts as 0 workers. The branches below only set flags; raiseFirst at
        // the end raises one event for them.
        const std::int16_t now = scpAutoCtrl.getWork().value_or(0);
        diagn(".scpAutoCtrl_cbWork() workers: %i\n", now);
        if (now <= 0 && autoActive) {
            autoActive = false;
            interrupted = false;
            reloadCountdown();
            diagn(".scpAutoCtrl_cbWork() ausschalten\n");
            // With no workers left there is no wait: the countdown is dropped and the interrupt
            // process is wanted at once if its level is lvRun.
            wantAutoBack(false);
            if (proc(control).on && bothRun())
                proc(control).stop = true;
            showState("DISABLED");
            ReactivateIf.enable(false);
        } else if (now > 0 && !autoActive) {
            reloadCountdown();
            waiting = false;
            autoActive = true;
            stateText = "ON";
            diagn(".scpAutoCtrl_cbWork() einschalten\n");
            wantAutoBack(true);
            if (proc(interrupt).run && proc(abort).run && proc(control).on)
                proc(control).stop = true;
            ReactivateIf.enable(true);
            ReactivateStrIf.update();
        } else if (now > 0) {
            // workers still holds the previous count here, so it may be updated only after the
            // branches. A rise from 1 to 2 lifts an interruption by hand; a fall from 2 to 1 does
            // not.
            if (interrupted && now > workers) {
                diagn(".scpAutoCtrl_cbWork() interrupted == true && workers > self->m_workers\n");
                showState("ON");
                interrupted = false;
                disarmTimer();
                if (proc(control).on && bothRun())
                    proc(control).stop = true;
                wantAutoBack(false);
            }
        } else {
            diagn(".scpAutoCtrl_cbWork() ACHTUNG fehlerhafter ZUSTAND\n");
        }
        workers = now;
        raiseFirst("scpAutoCtrl_cbWork");
    }

    // A count of 0 is still shown for one tick: from TimeToWait 2 with ticks of 1000 ms, the
    // expiries give 1, then 0, and the third finds the time up.
    bool isTimeUp() const { return countdown < 1; }

    // Runs on the way to stCheck, which tests control.stop before interrupt.run: control is halted
    // first, and the interrupt process is run after the answer. If the abort process is down,
    // control stays on until abortLevelChanged sets its stop.
    void runAgain() {
        timerPending = false;
        diagn(".prioautoctrl_runAgain()\n");
        diagn(".prioautoctrl_stopTimer()\n");
        reloadCountdown();
        waiting = false;
        showState("ON");
        showProcStates();
        if (proc(abort).on)
            proc(control).stop = true;
        if (!proc(interrupt).on)
            proc(interrupt).run = true;
    }

    void refreshTimer() {
        timerPending = false;
        diagn(".prioautoctrl_refreshTimer()\n");
        // The next tick is armed anew at each expiry, so a changed RefreshBarMs takes effect from
        // there.
        timer.disarm();
        countdown = std::max(countdown - 1, 0);
        CountDownStrIf.update();
        timer.arm(tick());
        timerRunning = true;
    }

    /// The three processes are begun anew after every registration: leaving aborts the port, which ends them.
    void enter_stRscReady() {
        diagn(".prioautoctrl_enter_stRscReady\n");
        for (Proc& each : procs)
            each.beginPending = true;
    }

    void leave_stRscReady() {
        diagn(".prioautoctrl_leave_stRscReady\n");
        CopCtrl.abort();
        for (Proc& each : procs)
            each.on = each.run = each.stop = false;
    }

    void enter_stCopReg() {
        diagn(".prioautoctrl_enter_stCopReg\n");
        // Only an immediate refusal raises evFlt here. Otherwise the answer comes through
        // cbRespond as evCopRsp or evFlt, and a fault passes copctrl_abort on its way to
        // stRscFault.
        if (CopCtrl.register_() < 0) {
            diagn(".prioautoctrl_enter_stCopReg icopctrl_register fault \n");
            fsm_event(evFlt);
        }
    }

    /// The first process that is not begun yet.
    std::optional<Which> pendingBegin() const {
        for (const Which which : {interrupt, abort, control})
            if (procs[which].beginPending)
                return which;
        return std::nullopt;
    }

    void enter_stCopBegin() {
        const std::optional<Which> which = pendingBegin();
        if (!which)
            return;
        diagn(".prioautoctrl_enter_stCopBegin %s\n", procs[*which].name);
        // The answer carries a status but no process, so it is matched to the first one still
        // pending; that is why a single begin may be open at a time. The processes are begun with
        // run false, and the run requests follow in stOperational.
        if (CopCtrl.begin(proc(*which).process, nameOf(*which), {.run = false, .wait = true}) < 0) {
            diagn(".prioautoctrl_enter_stCopBegin icopctrl_begin fault \n");
            fsm_event(evFlt);
        }
    }

    void storeCopBuf() {
        if (const std::optional<Which> which = pendingBegin())
            proc(*which).beginPending = false;
    }
    // Has to be asked before storeCopBuf clears the flag, while the pending process is the one
    // just answered. For interrupt and abort it is true and stCopBegin is entered again; for
    // control it is false and the machine goes on to stOperational.
    bool morePending() const {
        const std::optional<Which> which = pendingBegin();
        return which && *which != control;
    }

    void copctrl_abort() {
        diagn(".prioautoctrl_copctrl_abort() \n");
        CopCtrl.abort();
    }

    void enter_stOperational() {
        diagn(".prioautoctrl_enter_stOperational\n");
        svrp_open();
        // stCheck, the initial state, finds these flags and serves them one at a time. Control
        // stays off until a stop or an interruption by hand wants it.
        proc(interrupt).run = proc(abort).run = true;
    }

    void leave_stOperational() {
        diagn(".prioautoctrl_leave_stOperational\n");
        ReactivateIf.enable(false);
        svrp_close();
    }

    void enter_stIdle() {
        diagn(".prioautoctrl_enter_stIdle\n");
        run();
        // Without this the countdown would stand still after an expiry in another state, because
        // refreshTimer is what arms the next tick.
        if (timerPending)
            fsm_event(evTimer);
    }

    void leave_stIdle() {
        halt();
        diagn(".prioautoctrl_leave_stIdle\n");
    }

    /// With nothing to run, it goes back to stIdle.
    void enter_stCopRun() {
        diagn(".prioautoctrl_enter_stCopRun **************************************\n");
        // One process is served per entry, whichever event or guard led here: evRunCtrl with
        // interrupt.run also set runs the interrupt process first. The on flag is set with the
        // request, before the answer is known.
        for (const Which which : {interrupt, abort, control}) {
            Proc& each = proc(which);
            if (!each.run)
                continue;
            each.run = false;
            each.on = true;
            diagn(
                ".prioautoctrl_CopRun icopctrl_proc_run for %s thrown***********************************************\n",
                each.name);
            if (CopCtrl.run(each.process, false) < 0) {
                diagn(".prioautoctrl_CopRun evRunFlt thrown\n");
                fsm_event(evRunFlt);
            }
            return;
        }
        fsm_event(evRunFlt);
    }

    // Halts one process per entry in the same order. The answer leads straight back to stCheck,
    // while a run returns to stIdle and goes on with evCopRun from cbProcRun.
    void enter_stCopDisable() {
        diagn(".prioautoctrl_enter_stCopDisable\n");
        for (const Which which : {interrupt, abort, control}) {
            Proc& each = proc(which);
            if (!each.stop)
                continue;
            each.stop = false;
            each.on = false;
            diagn(".prioautoctrl_CopStop icopctrl_proc_halt for %s "
                  "thrown**********************************************\n",
                  each.name);
            if (CopCtrl.halt(each.process) < 0)
                fsm_event(evFlt);
            return;
        }
        // In this state evFlt leads to stIdle, for a missing flag as for a refused halt; it does
        // not abort the port as it does in stCopReg and stCopBegin.
        fsm_event(evFlt);
    }

    bool runCtrl() const { return procs[control].run; }
    bool stopCtrl() const { return procs[control].stop; }
    bool runInterrupt() const { return procs[interrupt].run; }
    bool stopInterrupt() const { return procs[interrupt].stop; }
    bool runAbort() const { return procs[abort].run; }
    bool stopAbort() const { return procs[abort].stop; }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = prioautoctrl;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stCopReg, .entry = &T::enter_stRscReady, .exit = &T::leave_stRscReady}), rowsOf<S>({
            {stCopReg,      stRscReady,    leaf,              &T::enter_stCopReg},
            {stCopBegin,    stRscReady,    leaf,              &T::enter_stCopBegin},
            {stOperational, stRscReady,    initial(stCheck),  &T::enter_stOperational, &T::leave_stOperational},
            {stCheck,       stOperational},
            {stIdle,        stOperational, leaf,              &T::enter_stIdle,        &T::leave_stIdle},
            {stCopRun,      stOperational, leaf,              &T::enter_stCopRun},
            {stCopDisable,  stOperational, leaf,              &T::enter_stCopDisable},
        }));
        // Guarded rows stand before the unguarded one for the same state and event, which is the
        // fallback: stCheck tries control, interrupt and abort in turn and goes to stIdle only
        // with no flag set. evCheck and the three evRun events for the processes have rows in
        // stIdle alone; raised elsewhere they move nothing here, but the flags behind them last
        // until stCheck is passed.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stCopReg,      evCopRsp,       stCopBegin},
            {stCopReg,      evFlt,          stRscFault,    then(&T::copctrl_abort)},
            {stCopBegin,    evCopRsp,       stCopBegin,    when(&T::morePending), then(&T::storeCopBuf)},
            {stCopBegin,    evCopRsp,       stOperational, then(&T::storeCopBuf)},
            {stCopBegin,    evFlt,          stRscFault,    then(&T::copctrl_abort)},
            {stOperational, evRscChange,    stOperational},
            {stCheck,       evTrans,        stCopRun,      when(&T::runCtrl)},
            {stCheck,       evTrans,        stCopDisable,  when(&T::stopCtrl)},
            {stCheck,       evTrans,        stCopRun,      when(&T::runInterrupt)},
            {stCheck,       evTrans,        stCopDisable,  when(&T::stopInterrupt)},
            {stCheck,       evTrans,        stCopRun,      when(&T::runAbort)},
            {stCheck,       evTrans,        stCopDisable,  when(&T::stopAbort)},
            {stCheck,       evTrans,        stIdle},
            {stIdle,        evCheck,        stCheck},
            {stIdle,        evRunCtrl,      stCopRun},
            {stIdle,        evRunInterrupt, stCopRun},
            {stIdle,        evRunAbort,     stCopRun},
            {stIdle,        evCopRun,       stCheck},
            {stIdle,        evTimer,        stCheck,       when(&T::isTimeUp), then(&T::runAgain)},
            {stIdle,        evTimer,        stIdle,        then(&T::refreshTimer)},
            {stCopDisable,  evCopRsp,       stCheck},
            {stCopDisable,  evFlt,          stIdle},
            {stCopRun,      evCopRsp,       stIdle},
            {stCopRun,      evRunFlt,       stIdle},
            {stCopRun,      evFlt,          stIdle},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_prioautoctrl = vorn::applclass<prioautoctrl>("prioautoctrl");
