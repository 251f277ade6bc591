/*
 * Moves the selected camera's motor on panel input, one motion at a time. The panel handlers check
 * an input, store the requested speed or target with its session and job, and raise evRun; the
 * state table then runs the motor's process, sends the motor command and halts the process once
 * the motion is finished or aborted. Before that, the coordination port is registered and a
 * process is begun for each motor channel in turn. Selection notices, process levels and motor
 * callbacks refresh the display, switch the tools and raise events that can end a motion.
 */
#include "platform/vorn/interfaces/ianain.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/presets/product_frame.hpp"
#include "plugins/vistral_plugin/selection/selection_port.hpp"

#include <algorithm>

namespace {

using vistral::refused;
using vorn::Mrcrd;
using vorn::PanelKey;
using vorn::Str;

/// What the control keeps of one camera motor: its process, the level last taken, and its range and position.
struct camctrlchn {
    // Begun once per channel in stCopRegProc; start_motion and restart copy it into motion, so
    // halting still reaches the right process after the selection has moved on.
    CopProcess process;
    // First read in read_prochndl, then kept current by scpCopCtrl_cbProcLevel. Until then lvNone
    // makes update_motenv keep the tools off.
    std::int16_t level = icopctrl::Level::lvNone;
    // In motor units, without sheet offset or signs; shown() converts them for the panel.
    double low = 0, high = 0;
    double position = 0;
};

// The numbers appear in the trace of check_valid_job, so renumbering changes what the trace says.
enum class Job : std::int16_t { none = 0, run = 1, gotoabs = 2, gotorel = 3, stop = 4 };

/// The operator's hand control of the selected camera motor: run it at a speed, move it by a step or to a typed
/// position, stop it, and see its position. Each motion runs the motor's process; the tools work only while that
/// process may run. Panel values are in display units: a position p is the motor's (p * E * D + SheetOffs), with E
/// and D the motor's signs in EffDir and DsplDir.
class vlcamctrl : public vorn::applobjct {
    // clang-format off
    enum State {
        // A motion passes stRunBeg (process asked to run), stRun (motor command sent) and stRunEnd
        // (process asked to halt). In between, a run or move that goes on waits in stIdle, so
        // stIdle does not mean that nothing moves; curSession tells that.
        stIni, stRscFault, stRscReady, stCopReg, stCopRegEvt, stCopRegProc, stOperational, stIdle, stRunBeg, stRun,
        stRunEnd, stFailure
    };
    // evMotRsp is the motor's answer, but send_command raises it itself when no answer can come.
    enum Event {
        evCopRsp, evMotRsp, evRun, evCamSelect, evPfAbort, evChnClosed, evProcAbort, evGotoFinished, evDirChg
    };
    // clang-format on

    using Motors = MultiPort<imotor::Client, camctrlchn>;
    using Motor = Motors::Channel;

    Attr<Str> RunProc{this, "RunProc"};
    Attr<Str> SelectEvt{this, "SelectEvt"};
    Attr<Str> DefSelect{this, "DefSelect"};
    Attr<Mrcrd> EffDir{this, "EffDir", {.columns = {DirDef::Id, DirDef::Direction}}};
    Attr<Mrcrd> DsplDir{this, "DsplDir", {.columns = {DirDef::Id, DirDef::Direction}}};
    vistral::SelectionPort scpCopCtrl{
        this,
        "scpCopCtrl",
        required,
        evCopRsp,
        ".scpCopCtrl_cbRespond %d\n",
        {.cbProcLevel = on(&vlcamctrl::scpCopCtrl_cbProcLevel), .cbNotify = on(&vlcamctrl::scpCopCtrl_cbNotify)}};
    // A finished move and a motor fault take the same path: both count as the end of the move, so
    // that the process is halted either way.
    Motors mcpCamMotor{this, "mcpCamMotor", plain, [this](Motor& motor) {
                           return imotor::Client::Handlers{
                               .cbOpen = on(&vlcamctrl::mcpCamMotor_cbOpen, motor),
                               .cbClose = on(&vlcamctrl::mcpCamMotor_cbClose, motor),
                               .cbRespond = on(&vlcamctrl::mcpCamMotor_cbRespond, motor),
                               .cbPosition = [this, &motor](double) { mcpCamMotor_cbPosition(motor); },
                               .cbDone = [this] { goto_finished(".mcpCamMotor_cbDone\n"); },
                               .cbFault = [this] { goto_finished(".mcpCamMotor_cbFault\n"); }};
                       }};
    // Looked up by the motor's name in send_command; a motor without an entry runs at the unscaled
    // speed.
    MultiPort<ianain::Client> mcpSpeedCtrl{this, "mcpSpeedCtrl", plain};
    vorn::Pointer RunIf{
        this, "RunIf", {.onDeliver = on(&vlcamctrl::RunIf_onDeliver), .onAbort = on(&vlcamctrl::RunIf_onAbort)}};
    vorn::Pointer GotoRelIf{
        this, "GotoRelIf", {.onDeliver = on(&vlcamctrl::GotoRelIf_onDeliver), .onAbort = on(&vlcamctrl::Goto_onAbort)}};
    vorn::StrFillin GotoAbsIf{this,
                              "GotoAbsIf",
                              {.onGetInfo = [this] { return shownRange(".GotoAbsIf_onGetInfo()\n"); },
                               .onGetValue = [this] { return shownPosition(".GotoAbsIf_onGetValue()\n"); },
                               .onSetValue = on(&vlcamctrl::GotoAbsIf_onSetValue),
                               .onAbort = on(&vlcamctrl::Goto_onAbort)}};
    vorn::Activator StopIf{this, "StopIf", {.onActivate = on(&vlcamctrl::StopIf_onActivate)}};
    vorn::StrDisplay PosIf{this,
                           "PosIf",
                           {.onGetInfo = [this] { return shownRange(".PosIf_onGetInfo()\n"); },
                            .onGetValue = [this] { return shownPosition(".PosIf_onGetValue()\n"); },
                            .onAbort = [this] { diagn(".PosIf_onAbort()\n"); }}};
    Attr<double> SheetOffs{this, "SheetOffs", {.init = 0, .min = -999999, .max = 999999}}; // motor units

    Resource motorsGiven{this};
    std::size_t cursor = 0; ///< the channel whose process is being begun
    Str activeMotor;        ///< the motor of the motion in progress
    // curSession owns the motion in progress and is 0 when there is none; evtSession is the
    // session of the latest input. current_session compares the two.
    PanelKey curSession = 0, evtSession = 0;
    // The req values belong to the latest input, the cur values to the motion being carried out;
    // take_requested copies one to the other. All are in the motor's sense, with the signs
    // applied. A target is a position for gotoabs and a step for gotorel.
    double curSpeed = 0, curTarget = 0, reqSpeed = 0, reqTarget = 0;
    Job job = Job::none;
    // abortFlag bars a restart and makes a motion that is just beginning stale; end_motion clears
    // it. doneFlag says that the current move has ended, by success or by fault.
    bool abortFlag = false, doneFlag = false;
    bool motorUnsent = false; ///< the latest motor command could not be sent
    CopProcess motion;        ///< the active motor's process, kept until the coordination port is aborted

    const Str& selected() const { return scpCopCtrl.selected(); }

    /// E * D of a motor; 1 where a sign is missing.
    double sign(const Str& motor) const {
        // Being +1 or -1, the product is its own inverse: multiplying by it converts a panel value
        // to the motor's sense, and dividing converts it back.
        return double(directionOf(*EffDir, motor).sign) * directionOf(*DsplDir, motor).sign;
    }

    // Gives the motor only if its channel is open and both of its signs are valid, otherwise null.
    // Everything that shows or moves a motor relies on this, because a wrong sign would turn a
    // motion around.
    Motor* available(const Str& name) const {
        Motor* motor = mcpCamMotor.find(name);
        if (!motor || !motor->isopen() || directionOf(*EffDir, name).fault != Direction::Fault::none ||
            directionOf(*DsplDir, name).fault != Direction::Fault::none)
            return nullptr;
        return motor;
    }

    /// Adding 0 turns a -0 into 0, which reads better.
    double shown(const Str& motor, double m) const { return (m - *SheetOffs) / sign(motor) + 0.0; }

    // Without an available motor there is no value at all, rather than a 0 that could be taken for
    // a position.
    std::optional<Str> shownPosition(const char* trace) const {
        diagn(trace);
        const Motor* motor = available(selected());
        if (!motor)
            return std::nullopt;
        return vorn::toText(shown(selected(), motor->data.position));
    }

    std::optional<Str> shownRange(const char* trace) const {
        diagn(trace);
        const Motor* motor = available(selected());
        if (!motor)
            return std::nullopt;
        // A sign of -1 swaps the ends, hence min and max. With SheetOffs 100, a motor range of 0
        // to 500 becomes 100 and -400, shown as -400 to 100.
        const double a = shown(selected(), motor->data.low), b = shown(selected(), motor->data.high);
        return vorn::toText(vorn::Dpair{std::min(a, b), std::max(a, b)});
    }

    void refresh() {
        PosIf.update();
        GotoAbsIf.update();
    }

    // PosIf is left out, since it only displays and takes no input.
    void enable_tools(bool on) {
        diagn(on ? ".vlcamctrl_iacts_enable()\n" : ".vlcamctrl_iacts_disable()\n");
        for (vorn::PanelElement* tool :
             std::initializer_list<vorn::PanelElement*>{&RunIf, &GotoRelIf, &GotoAbsIf, &StopIf})
            tool->enable(on);
    }

    // Brings tools and displays in line with the selected motor. To be called whenever the
    // selection, a process level or the signs change, as the tools do not look these up
    // themselves.
    void update_motenv() {
        const Motor* motor = available(selected());
        const std::int16_t level = motor ? motor->data.level : std::int16_t(icopctrl::Level::lvNone);
        diagn(".vlcamctrl_update_motenv() cam=%s avail=%d runlvl=%d\n", selected(), motor != nullptr, level);
        enable_tools(motor && level == icopctrl::Level::lvRun);
        refresh();
    }

    /// Whether an input of `session` for `wanted` may replace what runs now.
    bool check_valid_job(Job wanted, PanelKey session) const {
        diagn(".vlcamctrl_check_valid_job() actjob=%d newjob=%d curssn=%d newssn=%d\n", std::int16_t(job),
              std::int16_t(wanted), curSession, session);
        // With no job, any session may start one. Once a job is set, only the session that owns
        // the motion gets through.
        if (job == Job::none)
            return true;
        if (session != curSession)
            return false;
        // A run gives way only to another run, which is how its speed is changed on the way; a
        // move gives way to another move or to a stop.
        if (wanted == Job::run)
            return job == Job::run;
        return job == Job::gotoabs || job == Job::gotorel;
    }

    void RunIf_onDeliver(PanelKey session, const Str& text) {
        diagn(".RunIf_onDeliver(%s)\n", text);
        if (!check_valid_job(Job::run, session))
            return;
        // Empty text counts as speed 0, which ends a run: the motor is sent 0, and finished()
        // holds when it answers.
        const auto v = text.empty() ? std::optional<double>(0) : vorn::fromText<double>(text);
        if (!v || *v < -1 || *v > 1)
            return;
        // The speed is a signed share of full range, from -1 to 1. With E * D of -1, a typed 0.5
        // becomes -0.5 for the motor.
        reqSpeed = *v * sign(selected());
        evtSession = session;
        // Whether a motor is available is not tested here. If there is none, the last evRun row of
        // stIdle sets the job back to none; a job left standing without a session would block
        // every later input.
        job = Job::run;
        fsm_event(evRun);
    }

    void GotoRelIf_onDeliver(PanelKey session, const Str& text) {
        diagn(".GotoRelIf_onDeliver(%s)\n", text);
        if (!check_valid_job(Job::gotorel, session))
            return;
        const auto v = vorn::fromText<double>(text);
        const Motor* motor = available(selected());
        if (!v || *v == 0 || !motor)
            return;
        // The sheet offset belongs to positions; a step is a difference of two.
        const double offs = *v * sign(selected());
        const double position = motor->data.position, newpos = position + offs;
        double step = offs;
        // The step is cut so that the motor halts at the end of its range. At position 480 in a
        // range of 0 to 500, a step of 50 would reach 530 and is cut to 20.
        if (newpos < motor->data.low)
            step = motor->data.low - position;
        else if (newpos > motor->data.high)
            step = motor->data.high - position;
        diagn(".GotoRelIf_onDeliver(%s) pos=%8.2f newpos=%8.2f offs=%8.2f rng=%8.2f:%8.2f\n", text, position, newpos,
              offs, motor->data.low, motor->data.high);
        // Already at the end of the range in that direction. Returning before job is set keeps the
        // tool free for the next input.
        if (step == 0)
            return;
        reqTarget = step;
        evtSession = session;
        job = Job::gotorel;
        fsm_event(evRun);
    }

    // Returns -1 for text that is no number, for a missing motor and for a target out of range. An
    // input that comes at the wrong time is passed over with 0, the same as an accepted one.
    int GotoAbsIf_onSetValue(PanelKey session, const Str& text) {
        diagn(".GotoAbsIf_onSetValue(%s)\n", text);
        if (!check_valid_job(Job::gotoabs, session))
            return 0;
        const auto v = vorn::fromText<double>(text);
        const Motor* motor = available(selected());
        if (!v || !motor)
            return -1;
        // The inverse of shown(). With SheetOffs 100 and E * D of -1, a typed -150 gives 150 + 100
        // = 250, and 250 is shown as -150 again. Unlike a step, a target outside the range is
        // refused and not cut.
        const double target = *v * sign(selected()) + *SheetOffs;
        if (target < motor->data.low || target > motor->data.high)
            return -1;
        reqTarget = target;
        evtSession = session;
        job = Job::gotoabs;
        fsm_event(evRun);
        return 0;
    }

    void StopIf_onActivate(PanelKey session) {
        diagn(".StopIf_onActivate()\n");
        if (!check_valid_job(Job::stop, session))
            return;
        // A stop is handled like any other motion: from idle the process is run first, and during
        // a move the command goes out directly. finished() then holds as soon as the motor has
        // answered.
        evtSession = session;
        job = Job::stop;
        reqTarget = 0;
        fsm_event(evRun);
    }

    void RunIf_onAbort(PanelKey session) {
        // The session has to be stored before the event, because current_session in the evPfAbort
        // rows compares it with the owner. An abort from a session that owns no motion thus has no
        // effect on the motor.
        evtSession = session;
        reqSpeed = 0;
        fsm_event(evPfAbort);
    }

    void Goto_onAbort(PanelKey session) {
        evtSession = session;
        reqTarget = 0;
        fsm_event(evPfAbort);
    }

    // The only place where the range is read, so the cutting of steps and the check of typed
    // targets rest on the range given at opening.
    void mcpCamMotor_cbOpen(Motor& motor) {
        const vorn::Dpair range = motor.getPosRange().value_or(vorn::Dpair{});
        motor.data.low = range.first;
        motor.data.high = range.second;
        motor.data.position = motor.getPosition().value_or(0);
        diagn(".mcpCamMotor_cbOpen key=%s selcam=%s rng=%8.2f:%8.2f pos=%8.2f\n", motor.name, selected(),
              motor.data.low, motor.data.high, motor.data.position);
        if (motor.name != selected())
            return;
        enable_tools(true);
        if (available(motor.name))
            refresh();
    }

    void mcpCamMotor_cbClose(Motor& motor) {
        diagn(".mcpCamMotor_cbClose %s\n", motor.name);
        if (motor.name == selected()) {
            enable_tools(false);
            refresh();
        }
        // Raised for any motor that closes; the guards in the table let it end a motion only when
        // the active motor is no longer available.
        fsm_event(evChnClosed);
    }

    void mcpCamMotor_cbPosition(Motor& motor) {
        diagn(".mcpCamMotor_cbPosition() \n");
        // If the motor gives no position, the last known one stays.
        motor.data.position = motor.getPosition().value_or(motor.data.position);
        if (motor.name == selected() && available(motor.name))
            refresh();
    }

    void mcpCamMotor_cbRespond(Motor& motor, std::int16_t status) {
        diagn(".mcpCamMotor_cbRespond %d\n", status);
        // An answer from the active motor proves that its command went out. Without this, an
        // earlier failure to send would still count in motor_refused.
        if (motor.name == activeMotor)
            motorUnsent = false;
        fsm_event(evMotRsp);
    }

    void goto_finished(const char* trace) {
        diagn(trace);
        // The flag outlasts the event. stRun has no row for evGotoFinished, so a move that ends
        // before the motor has answered its command is caught by finished() at evMotRsp.
        doneFlag = true;
        fsm_event(evGotoFinished);
    }

    void scpCopCtrl_cbProcLevel() {
        const std::int16_t level = scpCopCtrl.notice().Level;
        diagn(".scpCopCtrl_cbProcLevel() %d\n", level);
        Motor* motor = nullptr;
        // A notice carries a process, not a motor name, so the channel is found by the process it
        // holds; a level for none of them is ignored.
        for (Motor& channel : mcpCamMotor)
            if (!motor && scpCopCtrl.concerns(channel.data.process))
                motor = &channel;
        if (!motor)
            return;
        // The old level is kept to see the step out of lvRun: only that step raises evProcAbort,
        // not a repeated notice of another level. The tools are switched before the event is
        // handled.
        const std::int16_t before = std::exchange(motor->data.level, level);
        update_motenv();
        if (before == icopctrl::Level::lvRun && level != icopctrl::Level::lvRun && motion.begun())
            fsm_event(evProcAbort);
    }

    void scpCopCtrl_cbNotify() {
        diagn(".scpCopCtrl_cbNotify %s\n", scpCopCtrl.notice().Text);
        if (!scpCopCtrl.takeNotice(*DefSelect))
            return;
        // The tools and displays follow the new selection at once, while a motion may still be on
        // the old motor; evCamSelect then has the table end it or move a run over.
        update_motenv();
        fsm_event(evCamSelect);
    }

    /// A class's configuration names a sign of +1 or -1 for each of its motors in both lists.
    bool attr_check() override {
        // next() holds the values about to be taken over. As long as one of the lists is empty
        // there is nothing to compare, and the change passes; available() still keeps out a motor
        // without signs.
        const Mrcrd &effective = EffDir.next(), &display = DsplDir.next();
        const auto& motors = mcpCamMotor.pairs().next();
        if (motors.empty() || effective.empty() || display.empty())
            return true;
        return std::ranges::all_of(motors, [&](const vorn::Strpair& motor) {
            return directionOf(effective, motor.first).fault == Direction::Fault::none &&
                   directionOf(display, motor.first).fault == Direction::Fault::none;
        });
    }

    void attr_postupd() override {
        const auto& motors = mcpCamMotor.pairs();
        motorsGiven.report(!motors->empty());
        // Exchanging one filled list for another starts the registration anew, since the processes
        // belong to the old channels. Filling or emptying the list is reported through motorsGiven
        // instead.
        if (motors.changed() && !motors.previous().empty() && !motors->empty())
            rsc_change();
        // Signs that arrive for the first time only need the tools and displays brought up to
        // date. Changing signs already in use may turn directions around, so that goes through a
        // full resource change.
        if ((EffDir.previous().empty() && !EffDir->empty()) || (DsplDir.previous().empty() && !DsplDir->empty()))
            fsm_event(evDirChg);
        else if (EffDir.changed() || DsplDir.changed())
            rsc_change();
    }

    void copctrl_abort() {
        scpCopCtrl.abort();
        // The process is not usable once its port is aborted; clearing it also keeps
        // scpCopCtrl_cbProcLevel from raising evProcAbort for it.
        motion = {};
    }

    void read_evthndl() {
        diagn(".vlcamctrl_read_evthndl %s\n", scpCopCtrl.notice().Text);
        scpCopCtrl.readSelection(*DefSelect);
        // Each registration begins again at the first channel. The transition has to do this
        // before stCopRegProc is entered, as begin_process reads the cursor on entry.
        cursor = 0;
    }

    // Sends one begin request; the answer leads through read_prochndl back here for the next
    // channel, so only one is outstanding at a time.
    void begin_process() {
        Motor& motor = mcpCamMotor[cursor];
        scpCopCtrl.send(scpCopCtrl.begin(motor.data.process, {*RunProc, motor.name}, {.argument = activeMotor}));
    }

    /// Takes the begun process and moves on; false after the last channel.
    bool read_prochndl() {
        Motor& motor = mcpCamMotor[cursor];
        motor.data.level = motor.data.process.level();
        diagn(".read_prochndl() handle = %d level = %d\n", motor.data.process.handle(), motor.data.level);
        // Used as a guard although it moves the cursor, so it must be evaluated once per answer.
        // With three channels it gives true, true and false, and the false lets the next row enter
        // stOperational.
        return ++cursor < mcpCamMotor.size();
    }

    bool current_session() const { return curSession != 0 && evtSession == curSession; }

    /// A run is finished at speed 0, a move when the motor is done, and a stop when the motor has answered it.
    bool finished() const {
        // Asked both at the motor's answer and at the end of a move. At evGotoFinished a run with
        // a speed other than 0 gives false and goes on.
        switch (job) {
        case Job::run: return curSpeed == 0;
        case Job::gotoabs:
        case Job::gotorel: return doneFlag;
        case Job::stop: return true;
        case Job::none: break;
        }
        return false;
    }

    void take_requested() {
        curSpeed = reqSpeed;
        curTarget = reqTarget;
    }

    void start_motion() {
        activeMotor = selected();
        // The pointer is not tested here: the guard of the transition has just found the selected
        // motor available. restart rests on restart_possible in the same way.
        motion = mcpCamMotor.find(activeMotor)->data.process;
        curSession = evtSession;
        take_requested();
    }

    void end_motion() {
        // Job and session are cleared together, which opens the tools to every session again.
        // Until then check_valid_job holds off the others.
        activeMotor.clear();
        curSession = 0;
        curSpeed = curTarget = 0;
        abortFlag = false;
        job = Job::none;
    }

    // Goes by activeMotor and not by the selection, because the selection may already name another
    // camera while the old motor still moves.
    void abort_active() {
        if (Motor* motor = mcpCamMotor.find(activeMotor))
            motor->abort();
    }

    void abort_motion() {
        abort_active();
        abortFlag = true;
    }

    /// Only a run goes on, on the motor selected now.
    bool restart_possible() const { return job == Job::run && !abortFlag && curSpeed != 0 && available(selected()); }

    void restart() {
        // Called only after the halt has been answered, since stRunEnd halts whatever motion
        // holds. Session and speed stay, so a held run carries on with the newly selected camera.
        activeMotor = selected();
        motion = mcpCamMotor.find(activeMotor)->data.process;
    }

    // Checked when the process has answered, just before the motor is commanded. It catches an
    // abort, a new selection or a closed channel that came in during stRunBeg.
    bool run_stale() const { return abortFlag || activeMotor != selected() || !available(activeMotor); }

    void send_command() {
        Motor* motor = mcpCamMotor.find(activeMotor);
        // The motor has left the list, so no answer will come. Raising evMotRsp here keeps the
        // table from waiting in stRun for good.
        if (!motor) {
            motorUnsent = true;
            fsm_event(evMotRsp);
            return;
        }
        const ianain::Client* speedCtrl = mcpSpeedCtrl.find(activeMotor);
        // The factor scales runs only; moves go at 1.0. A speed of -0.5 with a factor of 0.4 is
        // sent as -0.2.
        const double factor = speedCtrl ? speedCtrl->getValue().value_or(1.0) : 1.0;
        int sent = -1;
        switch (job) {
        case Job::run: sent = motor->run(curSpeed * factor); break;
        case Job::gotoabs:
            // Cleared before the command goes out, so that the end of an earlier move is not taken
            // for the end of this one.
            doneFlag = false;
            sent = motor->gotoabs(curTarget, 1.0);
            break;
        case Job::gotorel:
            doneFlag = false;
            sent = motor->gotorel(curTarget, 1.0);
            break;
        case Job::stop: sent = motor->stop(); break;
        case Job::none: diagn(".vlcamctrl_run() failure - invalid job\n"); return;
        }
        // A negative result means that nothing was sent; the event stands in for the missing
        // answer, and motor_refused then ends the motion.
        motorUnsent = sent < 0;
        if (motorUnsent)
            fsm_event(evMotRsp);
    }

    bool motor_refused() const {
        const Motor* motor = mcpCamMotor.find(activeMotor);
        return motorUnsent || !motor || motor->retval() < 0;
    }

    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        svrp_open();
        update_motenv();
    }

    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        // The motor has to be aborted first: end_motion clears activeMotor, and after it there
        // would be no motor left to find.
        abort_active();
        end_motion();
        svrp_close();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = vlcamctrl;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stCopReg, .exit = &T::copctrl_abort}), rowsOf<S>({
            {stCopReg,      stRscReady,    leaf,              [](T& self) { self.scpCopCtrl.sendRegister(); }},
            {stCopRegEvt,   stRscReady,    leaf,              [](T& self) { self.scpCopCtrl.sendEventRegister(*self.SelectEvt); }},
            {stCopRegProc,  stRscReady,    leaf,              &T::begin_process},
            {stOperational, stRscReady,    initial(stIdle),   &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,              &T::run,                 &T::halt},
            {stRunBeg,      stOperational, leaf,              [](T& self) { self.scpCopCtrl.send(self.scpCopCtrl.run(self.motion)); }},
            {stRun,         stOperational, leaf,              &T::send_command},
            {stRunEnd,      stOperational, leaf,              [](T& self) { self.scpCopCtrl.send(self.scpCopCtrl.halt(self.motion)); }},
            {stFailure,     stRscReady},
        }));
        // Rows of one state and event are tried in order, so guarded rows stand before the open
        // one. The abort rows of stOperational serve stRunBeg and stRunEnd, which only note the
        // flag and judge it when the process answers. A refused motor command sets speed and job
        // back, so that restart_possible fails and stRunEnd leads to end_motion.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stRscReady,    evRscChange,    stRscReady},
            {stCopReg,      evCopRsp,       stCopRegEvt},
            {stCopRegEvt,   evCopRsp,       stFailure,    when(refused<&T::scpCopCtrl>)},
            {stCopRegEvt,   evCopRsp,       stCopRegProc, when([](T& self) { return self.mcpCamMotor.size() > 0; }),
                                                          then(&T::read_evthndl)},
            {stCopRegEvt,   evCopRsp,       stFailure,    then(&T::read_evthndl)},
            {stCopRegProc,  evCopRsp,       stFailure,    when(refused<&T::scpCopCtrl>)},
            {stCopRegProc,  evCopRsp,       stCopRegProc, when(&T::read_prochndl)},
            {stCopRegProc,  evCopRsp,       stOperational},
            {stOperational, evRscChange,    stCopRegEvt,  then(&T::copctrl_abort)},
            {stOperational, evPfAbort,      internal,     when(&T::current_session), then([](T& self) { self.abortFlag = true; })},
            {stOperational, evProcAbort,    internal,     then([](T& self) { self.abortFlag = true; })},
            {stOperational, evDirChg,       internal,     then(&T::update_motenv)},
            {stIdle,        evRun,          stRun,        when(&T::current_session), then(&T::take_requested)},
            {stIdle,        evRun,          stRunBeg,     when([](T& self) { return self.curSession == 0 && self.available(self.selected()); }),
                                                          then(&T::start_motion)},
            {stIdle,        evRun,          internal,     when([](T& self) { return self.curSession == 0; }),
                                                          then([](T& self) { self.job = Job::none; })},
            {stIdle,        evGotoFinished, stRunEnd,     when(&T::finished)},
            {stIdle,        evPfAbort,      stRunEnd,     when(&T::current_session), then(&T::abort_motion)},
            {stIdle,        evProcAbort,    stRunEnd,     then(&T::abort_motion)},
            {stIdle,        evCamSelect,    stRunEnd,     when([](T& self) { return self.curSession != 0; }),
                                                          then(&T::abort_active)},
            {stIdle,        evChnClosed,    stRunEnd,     when([](T& self) { return self.curSession != 0 && !self.available(self.activeMotor); }),
                                                          then(&T::abort_active)},
            {stRunEnd,      evCopRsp,       stRunBeg,     when(&T::restart_possible), then(&T::restart)},
            {stRunEnd,      evCopRsp,       stIdle,       then(&T::end_motion)},
            {stRunBeg,      evCopRsp,       stIdle,       when(refused<&T::scpCopCtrl>), then(&T::end_motion)},
            {stRunBeg,      evCopRsp,       stRunEnd,     when(&T::run_stale)},
            {stRunBeg,      evCopRsp,       stRun},
            {stRun,         evMotRsp,       stRunEnd,     when(&T::motor_refused),
                                                          then([](T& self) { self.curSpeed = self.curTarget = 0; self.job = Job::none; })},
            {stRun,         evMotRsp,       stRunEnd,     when(&T::finished)},
            {stRun,         evMotRsp,       stIdle},
            {stRun,         evPfAbort,      stRunEnd,     when(&T::current_session), then(&T::abort_motion)},
            {stRun,         evProcAbort,    stRunEnd,     then(&T::abort_motion)},
            {stRun,         evCamSelect,    stRunEnd,     then(&T::abort_active)},
            {stRun,         evChnClosed,    stRunEnd,     when([](T& self) { return self.curSession != 0 && !self.available(self.activeMotor); }),
                                                          then(&T::abort_active)},
            {stFailure,     evRscChange,    stCopRegEvt,  then(&T::copctrl_abort)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_vlcamctrl = vorn::applclass<vlcamctrl>("vlcamctrl");
