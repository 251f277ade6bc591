/*
 * Runs the adjustment as a state machine: entry actions send requests to the coordination port or
 * the drives, and the answers come back as events that choose the next state. A pause runs the
 * preparing process and then the main process, whose run level supplies the zoom and opens
 * marking. A start turns the marks into moves and waits until each mark's drive has answered,
 * after which both processes are halted, main before preparing. Requests that arrive in a state
 * without a row for them survive as latches, which the stCheck states look at later.
 */
#include "plugins/cicontrol_plugin/liveview/rtadjctrl.hpp"

#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/cicontrol_plugin/classes.hpp"
#include "plugins/cicontrol_plugin/liveview/adjustment.hpp"

namespace cicontrol {

using namespace icopctrl::Level;

// Configuration

bool rtadjctrl::attr_check() {
    // Checks the pending value. Zero passes, but liveCorrection gives no correction for it, so
    // enter_stRegadjStart would then drop the marks.
    const vorn::Lpnt size = ImgSize.next();
    const auto fits = [](int32_t c) { return c >= 0 && c <= 99999; };
    return fits(size.x) && fits(size.y);
}

/// The drives that an update removes go without a callback, and a new list of drives starts the adjustment afresh.
void rtadjctrl::attr_preupd() {
    if (!mcpRegadj.pairs().changed())
        return;
    // The manual unit and the marks hold raw pointers to channels that the new list may no longer
    // contain. Only the pointers go; the marks themselves stay.
    oplist.clear();
    manunit = nullptr;
    for (rtadjctrldscr& m : marks)
        m.drive = nullptr;
}

/// A new field of view or image size restarts the coordination.
void rtadjctrl::attr_postupd() {
    diagn(".__rtadjctrl_attr_postupd()\n");
    const vorn::Dpnt view = *ViewSize;
    // The copies are what enter_stRegadjStart calculates with. The view is compared with a
    // tolerance, so rounding noise in its floating-point values does not cause a restart.
    if (!vorn::nearlyEqual(view, viewsize) || *ImgSize != imgsize) {
        viewsize = view;
        imgsize = *ImgSize;
        rsc_change();
    }
}

// Coordination and drives

void rtadjctrl::scpCopCtrl_cbRespond(int16_t status) {
    diagn(".scpCopCtrl_cbRespond() %d\n", status);
    // Stored before the event is raised, because the guard cop_failed reads it while the
    // transition is being chosen.
    copStatus = status;
    fsm_event(evCopRsp);
}

/// The zoom is read once each time the main process reaches the run level; that lets marking start.
void rtadjctrl::scpCopCtrl_cbProcLevel() {
    diagn(".scpCopCtrl_cbProcLevel() \n");
    if (!scpCopCtrl.concerns(mainproc))
        return;
    diagn(".scpCopCtrl_cbProcLevel() m_mainproc\n");
    const int16_t level = scpCopCtrl.notice().Level;
    // Any other level re-arms the check below: run, run reads the zoom once, whereas run, halt,
    // run reads it twice.
    if (level != lvRun) {
        mainlevel = level;
        return;
    }
    if (mainlevel == lvRun)
        return;
    mainlevel = lvRun;
    // A missing position counts as raw 0 and gives zoom 0. liveCorrection refuses that, so a start
    // would move nothing.
    const double raw = scpZmotor.getPosition().value_or(0);
    if (*ZoomCorr) {
        diagn(".scpCopCtrl_cbProcLevel Zoom Corretion:\n");
        diagn(".scpCopCtrl_cbProcLevel Zoom Raw   : %le\n", raw);
    }
    zoom = zoomFactor(raw, *ZoomCorr);
    diagn(".scpCopCtrl_cbProcLevel Zoom Faktor: %le\n", zoom);
    // Only stIdle has a row for evCopMainRun. If the level arrives while the preparing process is
    // still being started, the latch keeps it until stCheckPrepRun; it is set before the event
    // because entering stCopMainRun clears it.
    evCopMainRunLatched = true;
    fsm_event(evCopMainRun);
}

// The list's callback raises evRegadjRsp whatever the status, so a failed move ends the wait for a
// mark just as a completed one does. A closing channel takes the same path with status -1.
void rtadjctrl::mcpRegadj_cbRespond(Drive& drive, int16_t status) {
    diagn(".mcpRegadj_cbRespond() %d\n", status);
    oplist.answered(drive, status);
}

/// A request that the port refuses at once is answered as failed.
void rtadjctrl::sendCop(int sent) {
    // Zero or more means that the answer will come through scpCopCtrl_cbRespond.
    if (sent >= 0)
        return;
    copStatus = -1;
    fsm_event(evCopRsp);
}

// Guards the answers to the begin and run requests. The rows for registering and for the two halts
// do not ask it, so those steps go on whatever the status.
bool rtadjctrl::cop_failed() const {
    if (copStatus >= 0)
        return false;
    diagn(".rtadjctrl_check_coprsp_fail()\n");
    return true;
}

void rtadjctrl::enter_stCopPrepRun() {
    diagn(".enter_stCopPrepRun()\n");
    // The pause is being served now. Left set, the latch would make stCheckRegadjManu start the
    // preparing process again after the next manual step.
    evPauseLatched = false;
    sendCop(scpCopCtrl.run(prepproc));
}

void rtadjctrl::enter_stCopMainRun() {
    diagn(".enter_stCopMainRun()\n");
    // A latch left over would take the next pause from stCheckPrepRun straight to stCopMainRun,
    // before the main process had reached its run level again.
    evCopMainRunLatched = false;
    enableMarking(true);
    sendCop(scpCopCtrl.run(mainproc));
}

// Reached by Play, by an abort and when no marks are left. Both latches are cleared whichever was
// the cause, or else the next pause would end in a halt as soon as its check state was entered.
void rtadjctrl::enter_stCopMainHalt() {
    diagn(".rtadjctrl_enter_stCopMainHalt()\n");
    evPlayLatched = evPfAbortLatched = false;
    sendCop(scpCopCtrl.halt(mainproc));
}

void rtadjctrl::enter_stCopPrepHalt() {
    diagn(".rtadjctrl_enter_stCopPrepHalt()\n");
    destroyMarks();
    // Has to precede the clearing of curunit, whose value it saves. The panel elements are
    // notified only after the data behind them has been reset.
    prevunit = curunit;
    curunit.clear();
    keyunit.clear();
    LiveViewIf.list();
    LiveViewIf.value();
    LiveViewIf.state();
    RtUnitSelIf.state();
    RtUnitSelIf.value();
    enableMarking(false);
    sendCop(scpCopCtrl.halt(prepproc));
}

/// Every marked unit but the key unit is moved onto the target; units without a drive are left out.
void rtadjctrl::enter_stRegadjStart() {
    diagn(".rtadjctrl_enter_stRegadjStart()\n");
    diagn(".rtadjctrl_calcadjvalue size = %d\n", int(marks.size()));
    oplist.clear();
    // A single mark is its own target, either as the key or as the centre of its own box, so there
    // is nothing to move.
    if (marks.size() < 2) {
        destroyMarks();
        return;
    }
    diagn(".rtadjctrl_calctarget\n");
    std::vector<LiveMark> points;
    for (const rtadjctrldscr& m : marks)
        points.push_back({m.point, m.keyColour});
    // Calculated while the key marks are still in the list, since targetPoint needs them; only
    // then are they erased, as they stay where they are.
    const vorn::Dpnt target = targetPoint(points);
    std::erase_if(marks, [](const rtadjctrldscr& m) { return m.keyColour; });
    diagn(".rtadjctrl_calcadjvalue Target-Pos = '%f:%f'\n", target.x, target.y);
    diagn(".rtadjctrl_calcadjval Zoom Faktor: %f\n", zoom);
    for (rtadjctrldscr& m : marks) {
        diagn(".rtadjctrl_calcadjvalue Start-Pos  = '%f:%f'\n", m.point.x, m.point.y);
        // With a view width of 50, zoom 2 and an image 1000 pixels wide, a mark 100 pixels short
        // of the target in x gets 100 × (50 × 1000 / 2) / 1000 = 2500.
        const auto correction = liveCorrection(target, m.point, viewsize, zoom, imgsize);
        m.correction = correction.value_or(vorn::Dpnt{});
        diagn(".rtadjctrl_calcadjvalue xadjval = '%f' yadjval = '%f'\n", m.correction.x, m.correction.y);
        diagn(".rtadjctrl_calcadjvalue Pu= '%s'\n", m.name);
        m.drive = correction ? mcpRegadj.find(m.name) : nullptr;
    }
    // Done before the first move is sent: the loop below dereferences every drive, and a mark
    // without one would never be removed by an answer, so stRegadj would not end.
    std::erase_if(marks, [](const rtadjctrldscr& m) { return m.drive == nullptr; });
    for (rtadjctrldscr& m : marks) {
        // Konter reverses the y axis only: a correction of (120, 35) is sent as (120, -35).
        const vorn::Dpnt pos{m.correction.x, *Konter ? -m.correction.y : m.correction.y};
        diagn(".rtadjctrl_enter_stRegadjStart() PrintUnit = '%s' Value=(%f:%f)\n", m.name, pos.x, pos.y);
        oplist.ask(*m.drive, [&](Drive& d) { return d.move(pos, {1, 1}, {0, 0}, {0, 0}); });
    }
    rebuildItems();
}

void rtadjctrl::enter_stRegadjDecr() {
    diagn(".rtadjctrl_enter_stRegadjDecr()\n");
    // Fetched before leave() ends the handling of this answer. The marks of that drive are then
    // erased, and the table goes back to stRegadj until none remain: with three marks on three
    // drives, the third answer leads to stCopMainHalt.
    Drive* answered = oplist.answering();
    oplist.leave();
    if (std::erase_if(marks, [answered](const rtadjctrldscr& m) { return m.drive == answered; }) > 0) {
        diagn(".rtadjctrl_enter_stRegadjDecr() destroy_objct\n");
        rebuildItems();
    }
}

// Sends the prepared manual step to one drive. Unlike the moves in enter_stRegadjStart, it passes
// manpred instead of {1, 1} and applies no Konter sign here.
void rtadjctrl::enter_stRegadjManu() {
    diagn(".rtadjctrl_enter_stRegadjManu()\n");
    diagn(".rtadjctrl_enter_stRegadjManu() Value=(%f:%f)\n", manpos.x, manpos.y);
    oplist.clear();
    if (manunit)
        oplist.ask(*manunit, [this](Drive& d) { return d.move(manpos, manpred, {0, 0}, {0, 0}); });
}

void rtadjctrl::enter_stOperational() {
    diagn(".enter_stOperational\n");
    curunit.clear();
    keyunit.clear();
    // KeyColorActIf, DeleteActIf and RtUnitSelIf are not switched on here, although
    // leave_stOperational switches them off.
    for (vorn::PanelElement* e : std::initializer_list<vorn::PanelElement*>{
             &HideCrossActIf, &PlayActIf, &PauseActIf, &StartMoveActIf, &LiveViewIf, &ScCtrlLengthIf, &ScCtrlSideIf})
        e->enable(true);
    svrp_open();
}

/// The main level is forgotten too, so that the next run level after a restart reads the zoom again.
void rtadjctrl::leave_stOperational() {
    diagn(".leave_stOperational\n");
    // Undoes enter_stOperational, beginning with what that opened last. Open requests are aborted
    // before the process handles are reset; prep_begin and main_begin fill the handles again on
    // the way back.
    svrp_close();
    cltpabort();
    prepproc = mainproc = CopProcess{};
    mainlevel = 0;
    manunit = nullptr;
    destroyMarks();
    for (vorn::PanelElement* e : std::initializer_list<vorn::PanelElement*>{
             &KeyColorActIf, &DeleteActIf, &HideCrossActIf, &PlayActIf, &PauseActIf, &StartMoveActIf, &RtUnitSelIf,
             &LiveViewIf, &ScCtrlLengthIf, &ScCtrlSideIf})
        e->enable(false);
    // Without this, a request from before the restart would be acted on in the next session.
    evPauseLatched = evCopMainRunLatched = evPlayLatched = evPfAbortLatched = false;
}

// Drops whatever is outstanding on the three ports. It is the exit action of stRscReady and is
// also called by leave_stOperational, so leaving both states at once runs it twice in a row.
void rtadjctrl::cltpabort() {
    diagn(".cltpabort()\n");
    oplist.clear();
    scpCopCtrl.abort();
    scpZmotor.abort();
    mcpRegadj.abort();
}

vorn::Tables rtadjctrl::tables() {
    using namespace vorn::rows;
    using T = rtadjctrl;
    using R = Transition<T, State>;
    // clang-format off
    static constexpr StateRow<T, State> states[] = {
        {stIni},
        {stRscFault,        top,           leaf,            [](T& o) { o.diagn(".enter_stRscFault\n"); }},
        {stRscReady,        top,           initial(stCopReg), [](T& o) { o.diagn(".enter_stRscReady\n"); },
                                                            &T::cltpabort},
        {stCopReg,          stRscReady,    leaf,            &T::cop_register},
        {stCopPrepBegin,    stRscReady,    leaf,            &T::prep_begin},
        {stCopMainBegin,    stRscReady,    leaf,            &T::main_begin},
        {stOperational,     stRscReady,    initial(stIdle), &T::enter_stOperational, &T::leave_stOperational},
        {stIdle,            stOperational, leaf,            &T::run,                 &T::halt},
        {stCopPrepRun,      stOperational, leaf,            &T::enter_stCopPrepRun},
        {stCheckPrepRun,    stOperational},
        {stCopMainRun,      stOperational, leaf,            &T::enter_stCopMainRun},
        {stCheckMainRun,    stOperational},
        {stRegadjStart,     stOperational, leaf,            &T::enter_stRegadjStart},
        {stRegadj,          stOperational},
        {stRegadjDecr,      stOperational, leaf,            &T::enter_stRegadjDecr},
        {stCopMainHalt,     stOperational, leaf,            &T::enter_stCopMainHalt},
        {stCopPrepHalt,     stOperational, leaf,            &T::enter_stCopPrepHalt},
        {stRegadjManu,      stOperational, leaf,            &T::enter_stRegadjManu},
        {stCheckRegadjManu, stOperational},
        {stFailure,         stRscReady},
    };
    // Among rows with the same state and event, the guarded ones stand before the unguarded
    // fallback; keep that order. If the main run level and Play are both latched in
    // stCheckPrepRun, stCopMainRun comes first, and Play is then honoured in stCheckMainRun. The
    // rows of stOperational and stRscReady serve their substates as well, so evRscChange restarts
    // the sequence from any operational state.
    static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
        {stCopReg,          evCopRsp,     stCopPrepBegin},
        {stCopPrepBegin,    evCopRsp,     stFailure,         when(&T::cop_failed), then(&T::cltpabort)},
        {stCopPrepBegin,    evCopRsp,     stCopMainBegin},
        {stCopMainBegin,    evCopRsp,     stFailure,         when(&T::cop_failed), then(&T::cltpabort)},
        {stCopMainBegin,    evCopRsp,     stOperational},
        {stCopMainBegin,    evRscChange,  stCopPrepBegin,    then(&T::cltpabort)},
        {stOperational,     evRscChange,  stCopPrepBegin},
        {stIdle,            evPause,      stCopPrepRun},
        {stIdle,            evCopMainRun, stCopMainRun},
        {stIdle,            evStart,      stRegadjStart},
        {stIdle,            evPlay,       stCopMainHalt},
        {stIdle,            evPfAbort,    stCopMainHalt},
        {stIdle,            evAdjust,     stRegadjManu},
        {stCopPrepRun,      evCopRsp,     stIdle,            when(&T::cop_failed)},
        {stCopPrepRun,      evCopRsp,     stCheckPrepRun},
        {stCheckPrepRun,    evTrans,      stCopMainRun,      when(flag<&T::evCopMainRunLatched>)},
        {stCheckPrepRun,    evTrans,      stCopMainHalt,     when(flag<&T::evPlayLatched>)},
        {stCheckPrepRun,    evTrans,      stCopMainHalt,     when(flag<&T::evPfAbortLatched>)},
        {stCheckPrepRun,    evTrans,      stIdle},
        {stCopMainRun,      evCopRsp,     stIdle,            when(&T::cop_failed)},
        {stCopMainRun,      evCopRsp,     stCheckMainRun},
        {stCheckMainRun,    evTrans,      stCopMainHalt,     when(flag<&T::evPlayLatched>)},
        {stCheckMainRun,    evTrans,      stCopMainHalt,     when(flag<&T::evPfAbortLatched>)},
        {stCheckMainRun,    evTrans,      stIdle},
        {stRegadjStart,     evTrans,      stCopMainHalt,     when(&T::no_marks)},
        {stRegadjStart,     evTrans,      stRegadj},
        {stRegadj,          evRegadjRsp,  stRegadjDecr},
        {stRegadjDecr,      evTrans,      stCopMainHalt,     when(&T::no_marks)},
        {stRegadjDecr,      evTrans,      stRegadj},
        {stCopMainHalt,     evCopRsp,     stCopPrepHalt},
        {stCopPrepHalt,     evCopRsp,     stIdle},
        {stRegadjManu,      evRegadjRsp,  stCheckRegadjManu},
        {stCheckRegadjManu, evTrans,      stCopPrepRun,      when(flag<&T::evPauseLatched>)},
        {stCheckRegadjManu, evTrans,      stIdle},
        {stFailure,         evRscChange,  stCopReg},
    }));
    // clang-format on
    return tablesOf<states, transitions>(this);
}

} // namespace cicontrol

const vorn::ApplClass class_rtadjctrl = vorn::applclass<cicontrol::rtadjctrl>("rtadjctrl");
