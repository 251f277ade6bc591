/*
 * Drives the automatic camera cycle as a state machine, whose tables stand at the end. Callbacks
 * put their result in a field and then post an event; in stIdle, work events lead to stProcess,
 * while switch, scheduler, list and web movement changes run an action method that may set
 * reqState. stChange then picks the state for the step from curState to reqState, whose entry
 * method makes the scheduler or preset calls, and back in stIdle the request becomes the current
 * state. The lists have to be registered one after another before any of this starts.
 */
#include "plugins/vistral_plugin/auto/vlauto.hpp"

#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "plugins/vistral_plugin/classes.hpp"

#include <cmath>

namespace {

constexpr std::int64_t assignDelay = 150; ///< ms from a turn's start to the cycle's next step

} // namespace

vlauto::vlauto() = default;

// Looks at the pending values of both attributes, so a preset and the assignment that names it may
// come in one update. If either list is empty the check passes; otherwise the first assignment
// with an unknown preset name makes it return false.
bool vlauto::attr_check() {
    const vorn::Mstrpair& assignments = CamPrstAss.next();
    const vorn::Mstrpair& presets = mcpPreset.pairs().next();
    if (assignments.empty() || presets.empty())
        return true;
    for (const auto& [camera, preset] : assignments)
        if (std::ranges::find(presets, preset, &vorn::Strpair::first) == presets.end()) {
            diagn(".check_cfg() prstport failed\n");
            return false;
        }
    return true;
}

/// The update may destroy the preset's channel; a cancel then has none to go to.
void vlauto::attr_preupd() {
    if (mcpPreset.pairs().next() != *mcpPreset.pairs())
        presetChannel = nullptr;
}

void vlauto::attr_postupd() {
    // The tolerance grows with the larger of the two magnitudes. The second test matters when both
    // values are zero, where 0 >= 0 holds although nothing has changed.
    const auto differs = [](const Attr<double>& value) {
        const double before = value.previous(), now = *value;
        return std::fabs(now - before) >= std::max(std::fabs(now), std::fabs(before)) * 2.220446049250313e-16 &&
               now != before;
    };
    if (XDir.changed() || YDir.changed() || KX.changed() || KY.changed() || differs(SheetW) || differs(SheetH) ||
        differs(SheetOffsX))
        diagn(".__vlauto_attr_postupd(): Changes detected\n");
    if (JobDataBase.changed()) {
        diagn(".__vlauto_attr_postupd(): jobchange detected\n");
        rsc_change();
    }
}

// Treats a negative status as the answer itself: the code becomes -1 and the answer's event is
// posted here, so the waiting state leaves by the same rows as after a real answer. For 0 or more
// nothing is done, as the respond callback stores the code later.
void vlauto::sent(int status, int& code, Event answer) {
    if (status >= 0)
        return;
    code = -1;
    fsm_event(answer);
}

// The status is stored before the event is posted, because the rows for evAutoCtrlRsp choose
// between stRscFault and stIdle when the event is handled.
void vlauto::scpAutoCtrl_cbRespond(std::int16_t status) {
    autoCtrlCode = status;
    diagn(".scpAutoCtrl_cbRespond() retval: %i\n", status);
    fsm_event(evAutoCtrlRsp);
}

// Marks the turn as started and arms the timer that wakes the cycle. A dwell that is still running
// keeps its period and is armed anew with it; otherwise the wait is assignDelay. timer() then
// posts evTimer, provided clockCount is 0.
void vlauto::scpAutoCtrl_cbStartAssign() {
    diagn(".scpAutoCtrl_cbStartAssign()\n");
    assigned = true;
    WorkDspIf.update();
    if (!dwellTimer.armed())
        dwellPeriod = assignDelay;
    dwellTimer.arm(dwellPeriod);
}

// The argument is ignored and the state read from the client. A failed read counts as Disabled,
// for which action_Scheduler() requests Off. The flag keeps the change if the event arrives
// outside stIdle, where no row takes it; the guarded evTrans rows of stIdle pick it up later.
void vlauto::scpAutoCtrl_cbState(std::int16_t) {
    schedState = scpAutoCtrl.getState().value_or(ischedule::State::Disabled);
    diagn(".scpAutoCtrl_cbState() state: %i\n", schedState);
    procLevelChanged = true;
    fsm_event(evProcLevel);
}

void vlauto::mcpPreset_cbRespond(std::int16_t status) {
    presetCode = status;
    diagn(".mcpPreset_cbRespond(): %d\n", status);
    fsm_event(evPrstRsp);
}

// Done and fault both lead from stIdle to stProcess, so presetFault has to tell the two outcomes
// apart and is set before the event.
void vlauto::mcpPreset_cbDone() {
    diagn(".mcpPreset_cbDone()\n");
    presetFault = false;
    fsm_event(evPrstReady);
}

void vlauto::mcpPreset_cbFault() {
    diagn(".mcpPreset_cbFault()\n");
    presetFault = true;
    fsm_event(evPrstFault);
}

void vlauto::mcpPosPort_cbRespond(std::int16_t status) {
    posCode = status;
    diagn(".mcpPosPort_cbRespond(): %d\n", status);
    fsm_event(evPosRsp);
}

void vlauto::scpAutoList_cbRespond(std::int16_t status) {
    autoListCode = status;
    diagn(".scpAutoList_cbRespond(): %d\n", status);
    fsm_event(evListRsp);
}

void vlauto::scpAutoList_cbListChange() {
    diagn(".scpAutoList_cbListChange()\n");
    copyAutoList();
    listChanged = true;
    fsm_event(evListChange);
}

void vlauto::scpAutoData_cbRespond(std::int16_t status) {
    dataCode = status;
    diagn(".scpAutoData_cbRespond(): %d\n", status);
    fsm_event(evDataRsp);
}

void vlauto::scpWeb_cbRespond(std::int16_t status) {
    diagn(".scpWeb_cbRespond(): %d\n", status);
}

// A move state that cannot be read counts as moving, so switching on then requests On and not
// Stand.
void vlauto::scpWeb_cbMove(bool) {
    webMoving = scpWeb.getMove().value_or(true);
    diagn(".scpWeb_cbMove() %s\n", webMoving ? "true" : "false");
    moveChanged = true;
    fsm_event(evMove);
}

/// The stop ends with the later of the dwell time and the second web clock after it began.
void vlauto::scpWeb_cbClock(std::uint32_t) {
    if (clockCount <= 0)
        return;
    // From a count of 2, the second clock gives 0. If the timer is still armed, timer() posts
    // evTimer later; if it fired earlier, it saw a count above 0 and stayed silent, so the event
    // is posted here.
    --clockCount;
    if (clockCount == 0 && !dwellTimer.armed())
        fsm_event(evTimer);
}

void vlauto::timer() {
    diagn(".timer()\n");
    if (clockCount == 0)
        fsm_event(evTimer);
}

void vlauto::scpIndexList_cbRespond(std::int16_t) {
    diagn(".scpIndexList_cbRespond()\n");
    fsm_event(evListRsp);
}

void vlauto::scpIndexList_cbListChange() {
    diagn(".scpIndexList_cbListChange()\n");
    copyIndexList();
}

void vlauto::scpAutoUsrList_cbRespond(std::int16_t) {
    diagn(".scpAutoUsrList_cbRespond()\n");
    fsm_event(evListRsp);
}

void vlauto::scpAutoUsrList_cbListChange() {
    diagn(".scpAutoUsrList_cbListChange()\n");
    copyUserList();
}

// The mirror is what the client was registered with. Readers such as QuickPosDspIf_onGetValue()
// use the copy, which is renewed at the registration's answer and when the list changes.
void vlauto::copyAutoList() {
    autoList = autoListMirror;
}
void vlauto::copyUserList() {
    userList = userListMirror;
}
void vlauto::copyIndexList() {
    indexList = indexListMirror;
}

void vlauto::OnOffActIf_onActivate() {
    diagn(".OnOffActIf_onActivate()\n");
    switchChanged = true;
    fsm_event(evSwitch);
}

void vlauto::StoreActIf_onActivate() {
    diagn(".StoreActIf_onActivate()\n");
    fsm_event(evStore);
}

// ACTIVE and INACTIVE need the current and the requested state to agree. Other pairs read
// WAITING_OFF, which covers standby and suspension as well as a switch-off under way.
vorn::Str vlauto::modeText() const {
    if (curState == On && reqState == On)
        return "ACTIVE";
    if (curState == Off && reqState == Off)
        return "INACTIVE";
    return "WAITING_OFF";
}

// A turn that is kept through standby shows as INACTIVE, since assigned stays true while reqState
// is Stand.
vorn::Str vlauto::workText() const {
    return assigned && reqState != Stand ? "ACTIVE" : "INACTIVE";
}

/// The position's index in the index list, found through the user's list that the automatic list was made from.
vorn::Str vlauto::QuickPosDspIf_onGetValue() const {
    if (!assigned)
        return {};
    // For example, curPosId 7 is found in an automatic row with SrcIdx 3, the user row with Idx 3
    // holds position 12, and the index row with value 12 has Idx 5, so 5 is shown. A miss on the
    // way gives an empty text.
    const auto autoRow = autoList[autoList.find(ilistdata::IdxValList::Value, curPosId)];
    const auto srcIdx = autoRow ? autoRow.tryGet<std::int32_t>("SrcIdx") : std::nullopt;
    if (!srcIdx)
        return {};
    const auto userRow = userList[userList.find(ilistdata::IdxValList::Idx, *srcIdx)];
    if (!userRow)
        return {};
    const std::int32_t posId = userRow[ilistdata::IdxValList::Value];
    diagn(".QuickPosDspIf_onGetValue() SrcIdx=%ld\tPosId=%ld\n", *srcIdx, posId);
    vorn::Str shown;
    if (const auto indexRow = indexList[indexList.find(ilistdata::IdxValList::Value, posId)])
        shown = std::to_string(indexRow[ilistdata::IdxValList::Idx]);
    diagn(".QuickPosDspIf_onGetValue() %s\n", shown);
    return shown;
}

void vlauto::UpdateIacts() {
    diagn(".UpdateIacts()\n");
    const bool usable = listUsable();
    OnOffActIf.enable(usable);
    StoreActIf.enable(usable);
    OnOffDspIf.update();
}

// Call it after changing assigned, on which both displayed values depend.
void vlauto::refreshAssignment() {
    WorkDspIf.update();
    QuickPosDspIf.update();
}

// Records the request; curState follows when stIdle is entered. On and Stand are both reported as
// asRunning, so a change between these two updates reqState without raising cbState().
void vlauto::setRequest(std::int16_t state) {
    reqState = state;
    const std::int16_t reported = state == Off ? asOff : state == Susp ? asSuspended : asRunning;
    if (reported == autoState)
        return;
    autoState = reported;
    spProcessCtrl.cbState();
}

// From any state but Off the switch requests Off. From Off the scheduler state decides; if it is
// neither Enabled nor Suspended the request stays as it was, and with nothing to change stChange
// returns to stIdle by its last row.
void vlauto::action_Switch() {
    if (curState != Off)
        setRequest(Off);
    else if (schedState == ischedule::State::Enabled)
        setRequest(webMoving ? On : Stand);
    else if (schedState == ischedule::State::Suspended)
        setRequest(Susp);
    switchChanged = false;
}

// Enabled lifts a suspension but neither starts a cycle that is Off nor disturbs one that is On or
// in standby. Suspended leaves Off alone too. Any other state, Disabled included, requests Off.
void vlauto::action_Scheduler() {
    if (schedState == ischedule::State::Enabled) {
        if (curState == Susp)
            setRequest(webMoving ? On : Stand);
    } else if (schedState == ischedule::State::Suspended) {
        if (curState != Off)
            setRequest(Susp);
    } else {
        setRequest(Off);
    }
    procLevelChanged = false;
}

// Web movement switches between On and Stand only. In Off and Susp the value just stays in
// webMoving, where action_Switch() and action_Scheduler() read it to choose between the two.
void vlauto::action_Move() {
    if (curState == On && !webMoving)
        setRequest(Stand);
    else if (curState == Stand && webMoving)
        setRequest(On);
    moveChanged = false;
}

// A list that is no longer usable ends the cycle; one that becomes usable again does not restart
// it.
void vlauto::action_ListChange() {
    if (curState != Off && !listUsable())
        setRequest(Off);
    listChanged = false;
}

/// Takes the current iris positions and flash intensities, which then replace those of every position visited.
void vlauto::action_Store() {
    diagn(".action_Store()\n");
    storedIris = vorn::Mrcrd(iposdata::rdfVlCamera());
    for (auto& iris : mcpIris) {
        // A position that cannot be read is stored as 0 and cannot be told from a real 0
        // afterwards.
        const double position = iris.getPosition().value_or(0.0);
        storedIris.append().set(iposdata::VlCamera::SrcKey, iris.name).set(iposdata::VlCamera::Iris, position);
        diagn(".->StoreCamData: %s, %f\n", iris.name, position);
    }
    storedFlash = vorn::Mrcrd(iposdata::rdfVlFlash());
    for (auto& flash : mcpFlash) {
        const double value = flash.getValue().value_or(0.0);
        // The flash's name only serves to find its configuration; the stored row carries the
        // camera and the type instead. Without a configuration row both are empty.
        const auto config = (*FlashCfg)[FlashCfg->find(FlashCfgDef::Id, flash.name)];
        const vorn::Str camera = config ? config[FlashCfgDef::CamId] : vorn::Str();
        const vorn::Str type = config ? config[FlashCfgDef::Type] : vorn::Str();
        storedFlash.append()
            .set(iposdata::VlFlash::SrcKey, camera)
            .set(iposdata::VlFlash::Name, type)
            .set(iposdata::VlFlash::Intensity, value);
        diagn(".->StoreFlashData: %s, %s, %f\n", camera, type, value);
    }
}

void vlauto::enter_stRscReady() {
    diagn(".enter_stRscReady()\n");
    dataCode = 0;
}

void vlauto::leave_stRscReady() {
    diagn(".leave_stRscReady()\n");
}

void vlauto::enter_stAutoListReg() {
    diagn(".enter_stAutoListReg()\n");
    sent(scpAutoList.register_(&autoListMirror), autoListCode, evListRsp);
}

// A refused call posts evListRsp itself, or the registration would wait in this state. Unlike for
// the automatic list, no code is set, so autoListCode stays as it was.
void vlauto::enter_stAutoUsrListReg() {
    diagn(".enter_stAutoUsrListReg()\n");
    if (scpAutoUsrList.register_(&userListMirror) < 0)
        fsm_event(evListRsp);
}

void vlauto::enter_stIndexListReg() {
    diagn(".enter_stIndexListReg()\n");
    if (scpIndexList.register_(&indexListMirror) < 0)
        fsm_event(evListRsp);
}

// Begins in Off with nothing carried over: the cycle is at STEP_WAIT_ENABLE, no preset channel is
// held and the values taken by action_Store() are dropped. Web movement and scheduler state are
// read here, so the first decision need not wait for a callback. Without an open web client the
// web counts as moving.
void vlauto::enter_stOperational() {
    diagn(".enter_stOperational()\n");
    UpdateIacts();
    createCategories();
    curState = Off;
    setRequest(Off);
    step = STEP_WAIT_ENABLE;
    presetChannel = nullptr;
    storedIris.clear();
    storedFlash.clear();
    webMoving = scpWeb.isopen() ? scpWeb.getMove().value_or(true) : true;
    schedState = scpAutoCtrl.getState().value_or(ischedule::State::Disabled);
    svrp_open();
}

// Runs also when evRscChange sends the machine back to stAutoListReg. The index list, user list
// and data clients are aborted only if open. The turn is dropped before the displays are
// refreshed, so they no longer show it.
void vlauto::leave_stOperational() {
    diagn(".leave_stOperational()\n");
    scpAutoList.abort();
    for (ilistdata::Client* list : {&scpIndexList, &scpAutoUsrList})
        if (list->isopen())
            list->abort();
    if (scpAutoData.isopen())
        scpAutoData.abort();
    scpAutoCtrl.abort();
    mcpPreset.abort();
    mcpPosPort.abort();
    dwellTimer.disarm();
    assigned = false;
    refreshAssignment();
    diagn(".DisableIacts()\n");
    OnOffActIf.enable(false);
    StoreActIf.enable(false);
    OnOffDspIf.update();
    endClients();
    svrp_close();
}

void vlauto::enter_stIdle() {
    diagn(".enter_stIdle()\n");
    run();
    // Completes the change that stChange began: the request becomes the current state, from which
    // the next change is judged. UpdateIacts() comes after it so that the on/off display is
    // refreshed with both states equal.
    curState = reqState;
    UpdateIacts();
}

void vlauto::leave_stIdle() {
    diagn(".leave_stIdle()\n");
    halt();
}

void vlauto::enter_stChange() {
    diagn(".enter_stChange()\n");
    UpdateIacts();
}

void vlauto::enter_stWaitScheduleRsp() {
    diagn(".enter_stWaitScheduleRsp()\n");
}

// Gives up the present turn, if there is one, and asks for a new one; assigned is set again in
// scpAutoCtrl_cbStartAssign(). Changes into Susp use it too, so the request is already placed when
// the suspension ends. step is left alone, so the cycle can go on from there.
void vlauto::askForTurn(const char* trace) {
    diagn(trace);
    assigned = false;
    refreshAssignment();
    sent(scpAutoCtrl.schedule(), autoCtrlCode, evAutoCtrlRsp);
}

// Unlike askForTurn(), this puts step back to STEP_WAIT_ENABLE, so a later switch-on starts the
// cycle afresh. The ways to Off from On, Stand and Susp all end in it.
void vlauto::leaveScheduler(const char* trace) {
    diagn(trace);
    step = STEP_WAIT_ENABLE;
    assigned = false;
    refreshAssignment();
    sent(scpAutoCtrl.terminate(), autoCtrlCode, evAutoCtrlRsp);
}

void vlauto::enter_stOffOn() {
    askForTurn(".enter_stOffOn()\n");
}
void vlauto::enter_stOffStand() {
    askForTurn(".enter_stOffStand()\n");
}
void vlauto::enter_stOffSusp() {
    askForTurn(".enter_stOffSusp()\n");
}

/// Stops the dwell and the preset. A move that the cancel interrupts is read again from its list entry when the
/// cycle goes on, since the cameras stand wherever the cancel left them.
void vlauto::cancelPreset(const char* trace) {
    // Timer and clock count are cleared together, as either could still lead to evTimer.
    dwellTimer.disarm();
    clockCount = 0;
    if (step == STEP_MOVE || step == STEP_PROCESS)
        step = STEP_GETID;
    // With no channel to answer, evPrstRsp is posted here so that the cancel state can move on. A
    // refused cancel posts evFail, which leads to the matching CancelPrst state; an accepted one
    // leaves the machine waiting for evPrstRsp.
    if (!presetChannel)
        fsm_event(evPrstRsp);
    else if (presetChannel->cancel() < 0)
        fsm_event(evFail);
    diagn(trace);
}

void vlauto::enter_stOnOffCancel() {
    cancelPreset(".enter_stOnOffCancel()\n");
}

void vlauto::enter_stOnStandCancel() {
    cancelPreset(".enter_stOnStandCancel()\n");
    // The turn is kept in standby, so assigned is unchanged; the work text differs because
    // reqState is now Stand.
    WorkDspIf.update();
}

void vlauto::enter_stOnSuspCancel() {
    cancelPreset(".enter_stOnSuspCancel()\n");
}

// Entered when the cancel was refused. The next evPrstRsp leads back to stOnOffCancel, whose entry
// tries again; the Stand and Susp variants below work the same way.
void vlauto::enter_stOnOffCancelPrst() {
    diagn(".enter_stOnOffCancelPrst()\n");
}
void vlauto::enter_stOnStandCancelPrst() {
    diagn(".enter_stOnStandCancelPrst()\n");
}
void vlauto::enter_stOnSuspCancelPrst() {
    diagn(".enter_stOnSuspCancelPrst()\n");
}

// Comes after evPrstRsp has ended the cancel, so the scheduler is not left while a cancel is still
// unanswered.
void vlauto::enter_stOnOffHalt() {
    leaveScheduler(".enter_stOnOffHalt()\n");
}

void vlauto::enter_stOnSuspSusp() {
    askForTurn(".enter_stOnSuspSusp()\n");
}

void vlauto::enter_stStandOff() {
    leaveScheduler(".enter_stStandOff()\n");
}
void vlauto::enter_stSuspOff() {
    leaveScheduler(".enter_stSuspOff()\n");
}

// A turn kept through standby has already had its start callback, and the cancel on the way to
// Stand disarmed the timer, so it is armed here to wake the cycle. Without a turn,
// scpAutoCtrl_cbStartAssign() arms it later.
void vlauto::enter_stStandOn() {
    diagn(".enter_stStandOn()\n");
    if (assigned)
        dwellTimer.arm(dwellPeriod);
    WorkDspIf.update();
}

// A turn can start during standby and arm the timer. It is stopped before the turn is given up, or
// a late evTimer could wake the cycle without one.
void vlauto::enter_stStandSusp() {
    dwellTimer.disarm();
    clockCount = 0;
    askForTurn(".enter_stStandSusp()\n");
}

// Nothing has to be asked for, since the ways into Susp have already called schedule(). evTrans
// leads on to stIdle, as it does from stSuspStand.
void vlauto::enter_stSuspOn() {
    diagn(".enter_stSuspOn()\n");
}
void vlauto::enter_stSuspStand() {
    diagn(".enter_stSuspStand()\n");
}

// Builds the state tree and its transitions as static tables. A parent marked initial enters the
// named child with it, so stOnOff, stOnStand and stOnSusp each begin with the cancel.
vorn::Tables vlauto::tables() {
    using namespace vorn::rows;
    using T = vlauto;
    using S = StateRow<T, State>;
    using R = Transition<T, State>;
    // clang-format off
    static constexpr auto states = join(resourceStates<T, State>({.first = stAutoListReg, .entry = &T::enter_stRscReady, .exit = &T::leave_stRscReady}), rowsOf<S>({
        {stAutoListReg,       stRscReady,    leaf,                    &T::enter_stAutoListReg},
        {stAutoUsrListReg,    stRscReady,    leaf,                    &T::enter_stAutoUsrListReg},
        {stIndexListReg,      stRscReady,    leaf,                    &T::enter_stIndexListReg},
        {stOperational,       stRscReady,    initial(stIdle),         &T::enter_stOperational, &T::leave_stOperational},
        {stIdle,              stOperational, leaf,                    &T::enter_stIdle,     &T::leave_stIdle},
        {stChange,            stOperational, leaf,                    &T::enter_stChange},
        {stProcess,           stOperational, leaf,                    &T::enter_stProcess},
        {stWaitScheduleRsp,   stOperational, leaf,                    &T::enter_stWaitScheduleRsp},
        {stOffOn,             stOperational, leaf,                    &T::enter_stOffOn},
        {stOffStand,          stOperational, leaf,                    &T::enter_stOffStand},
        {stOffSusp,           stOperational, leaf,                    &T::enter_stOffSusp},
        {stOnOff,             stOperational, initial(stOnOffCancel)},
        {stOnOffCancel,       stOnOff,       leaf,                    &T::enter_stOnOffCancel},
        {stOnOffCancelPrst,   stOnOff,       leaf,                    &T::enter_stOnOffCancelPrst},
        {stOnOffHalt,         stOnOff,       leaf,                    &T::enter_stOnOffHalt},
        {stOnStand,           stOperational, initial(stOnStandCancel)},
        {stOnStandCancel,     stOnStand,     leaf,                    &T::enter_stOnStandCancel},
        {stOnStandCancelPrst, stOnStand,     leaf,                    &T::enter_stOnStandCancelPrst},
        {stOnSusp,            stOperational, initial(stOnSuspCancel)},
        {stOnSuspCancel,      stOnSusp,      leaf,                    &T::enter_stOnSuspCancel},
        {stOnSuspCancelPrst,  stOnSusp,      leaf,                    &T::enter_stOnSuspCancelPrst},
        {stOnSuspSusp,        stOnSusp,      leaf,                    &T::enter_stOnSuspSusp},
        {stStandOff,          stOperational, leaf,                    &T::enter_stStandOff},
        {stSuspOff,           stOperational, leaf,                    &T::enter_stSuspOff},
        {stStandOn,           stOperational, leaf,                    &T::enter_stStandOn},
        {stStandSusp,         stOperational, leaf,                    &T::enter_stStandSusp},
        {stSuspOn,            stOperational, leaf,                    &T::enter_stSuspOn},
        {stSuspStand,         stOperational, leaf,                    &T::enter_stSuspStand},
    }));
    // Among rows with the same state and event, guarded ones stand first and the unguarded one is
    // the fallback. An answer in stAutoListReg thus leads to stRscFault on failure, to
    // stAutoUsrListReg if the user's list is open, and otherwise straight to stOperational. Keep
    // that order when adding rows. In stIdle the pending flags rank switch, list, scheduler level,
    // move.
    static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
        {stAutoListReg,       evListRsp,     stRscFault,       when(&T::autoListFailed)},
        {stAutoListReg,       evListRsp,     stAutoUsrListReg, when(&T::userListOpen), then(&T::copyAutoList)},
        {stAutoListReg,       evListRsp,     stOperational,    then(&T::copyAutoList)},
        {stAutoUsrListReg,    evListRsp,     stRscFault,       when(&T::autoListFailed)},
        {stAutoUsrListReg,    evListRsp,     stIndexListReg,   when(&T::indexListOpen), then(&T::copyUserList)},
        {stAutoUsrListReg,    evListRsp,     stOperational,    then(&T::copyUserList)},
        {stIndexListReg,      evListRsp,     stRscFault,       when(&T::autoListFailed)},
        {stIndexListReg,      evListRsp,     stOperational,    then(&T::copyIndexList)},
        {stOperational,       evRscChange,   stAutoListReg},
        {stIdle,              evTimer,       stProcess},
        {stIdle,              evEnabled,     stProcess},
        {stIdle,              evListRsp,     stProcess},
        {stIdle,              evPosRsp,      stProcess},
        {stIdle,              evDataRsp,     stProcess},
        {stIdle,              evPrstRsp,     stProcess},
        {stIdle,              evPrstReady,   stProcess},
        {stIdle,              evPrstFault,   stProcess},
        {stIdle,              evContinue,    stProcess},
        {stIdle,              evSwitch,      stChange,         then(&T::action_Switch)},
        {stIdle,              evStore,       stIdle,           then(&T::action_Store)},
        {stIdle,              evListChange,  stChange,         then(&T::action_ListChange)},
        {stIdle,              evProcLevel,   stChange,         then(&T::action_Scheduler)},
        {stIdle,              evMove,        stChange,         then(&T::action_Move)},
        {stIdle,              evTrans,       stChange,         when(&T::flag_switch),    then(&T::action_Switch)},
        {stIdle,              evTrans,       stChange,         when(&T::flag_list),      then(&T::action_ListChange)},
        {stIdle,              evTrans,       stChange,         when(&T::flag_procLevel), then(&T::action_Scheduler)},
        {stIdle,              evTrans,       stChange,         when(&T::flag_move),      then(&T::action_Move)},
        {stChange,            evTrans,       stOffOn,          when(&T::changing<Off, On>)},
        {stChange,            evTrans,       stOffStand,       when(&T::changing<Off, Stand>)},
        {stChange,            evTrans,       stOffSusp,        when(&T::changing<Off, Susp>)},
        {stChange,            evTrans,       stOnOff,          when(&T::changing<On, Off>)},
        {stChange,            evTrans,       stOnStand,        when(&T::changing<On, Stand>)},
        {stChange,            evTrans,       stOnSusp,         when(&T::changing<On, Susp>)},
        {stChange,            evTrans,       stStandOff,       when(&T::changing<Stand, Off>)},
        {stChange,            evTrans,       stStandOn,        when(&T::changing<Stand, On>)},
        {stChange,            evTrans,       stStandSusp,      when(&T::changing<Stand, Susp>)},
        {stChange,            evTrans,       stSuspOff,        when(&T::changing<Susp, Off>)},
        {stChange,            evTrans,       stSuspOn,         when(&T::changing<Susp, On>)},
        {stChange,            evTrans,       stSuspStand,      when(&T::changing<Susp, Stand>)},
        {stChange,            evTrans,       stIdle},
        {stOffOn,             evAutoCtrlRsp, stRscFault,       when(&T::schedulerFailed)},
        {stOffOn,             evAutoCtrlRsp, stIdle},
        {stOffStand,          evAutoCtrlRsp, stRscFault,       when(&T::schedulerFailed)},
        {stOffStand,          evAutoCtrlRsp, stIdle},
        {stOffSusp,           evAutoCtrlRsp, stRscFault,       when(&T::schedulerFailed)},
        {stOffSusp,           evAutoCtrlRsp, stIdle},
        {stStandOff,          evAutoCtrlRsp, stRscFault,       when(&T::schedulerFailed)},
        {stStandOff,          evAutoCtrlRsp, stIdle},
        {stStandSusp,         evAutoCtrlRsp, stRscFault,       when(&T::schedulerFailed)},
        {stStandSusp,         evAutoCtrlRsp, stIdle},
        {stSuspOff,           evAutoCtrlRsp, stRscFault,       when(&T::schedulerFailed)},
        {stSuspOff,           evAutoCtrlRsp, stIdle},
        {stWaitScheduleRsp,   evAutoCtrlRsp, stRscFault,       when(&T::schedulerFailed)},
        {stWaitScheduleRsp,   evAutoCtrlRsp, stIdle},
        {stStandOn,           evTrans,       stIdle},
        {stSuspOn,            evTrans,       stIdle},
        {stSuspStand,         evTrans,       stIdle},
        {stOnOffCancel,       evPrstRsp,     stOnOffHalt},
        {stOnOffCancel,       evFail,        stOnOffCancelPrst},
        {stOnOffCancelPrst,   evPrstRsp,     stOnOffCancel},
        {stOnOffHalt,         evAutoCtrlRsp, stRscFault,       when(&T::schedulerFailed)},
        {stOnOffHalt,         evAutoCtrlRsp, stIdle},
        {stOnStandCancel,     evPrstRsp,     stIdle},
        {stOnStandCancel,     evFail,        stOnStandCancelPrst},
        {stOnStandCancelPrst, evPrstRsp,     stOnStandCancel},
        {stOnSuspCancel,      evPrstRsp,     stOnSuspSusp},
        {stOnSuspCancel,      evFail,        stOnSuspCancelPrst},
        {stOnSuspCancelPrst,  evPrstRsp,     stOnSuspCancel},
        {stOnSuspSusp,        evAutoCtrlRsp, stRscFault,       when(&T::schedulerFailed)},
        {stOnSuspSusp,        evAutoCtrlRsp, stIdle},
        {stProcess,           evTrans,       stIdle,           when(&T::passWaits)},
        {stProcess,           evTrans,       stChange,         when(&T::passChanges)},
        {stProcess,           evTrans,       stWaitScheduleRsp, when(&T::passSchedules)},
    }));
    // clang-format on
    return tablesOf<states, transitions>(this);
}

const vorn::ApplClass class_vlauto = vorn::applclass<vlauto>("vlauto");
