/*
 * Switches the automatic work between the modes Off, On, Stand and Susp, driven by the operator's
 * switch, the scheduler, the work list and the state of the press. Callbacks store what they are
 * told, set a flag and raise an event. In stIdle an action turns that into the wanted mode
 * m_State, and stChange picks the state that carries out the step from m_OldState to it. Back in
 * stIdle the change is announced and m_OldState catches up. The work itself and the position data
 * run in two further machines, fed through toWork() and toPosData().
 */
#include "plugins/dov_plugin/auto/dovauto.hpp"

#include "platform/vorn/fsm/tables.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/dov_plugin/classes.hpp"

#include <cmath>
#include <limits>

namespace {

using vorn::Mrcrd;
using vorn::Str;

const char* modeName(int16_t mode) {
    switch (mode) {
    case dovauto::Off: return "Off";
    case dovauto::On: return "On";
    case dovauto::Stand: return "Stand";
    case dovauto::Susp: return "Susp";
    default: return "unknown";
    }
}

/// Differ by at least the relative double precision.
bool differs(double a, double b) {
    // The threshold grows with the values: near 100 it is about 2.2e-14, so two neighbouring
    // doubles, 1.4e-14 apart, count as equal. The last test is for two zeros, where 0 >= 0 would
    // otherwise report a difference.
    return std::fabs(a - b) >= std::numeric_limits<double>::epsilon() * std::max(std::fabs(a), std::fabs(b)) && a != b;
}

/// At least one camera, and every camera with a positive field of view.
bool validSizes(const Mrcrd& sizes) {
    if (sizes.empty())
        return false;
    for (size_t row = 0; row < sizes.size(); ++row) {
        const vorn::Dpnt size = sizes.get(row, dovgeometry::ViewSizeDef::ViewSize);
        // Written as a negation so that a NaN is refused too, as comparisons with it are false.
        if (!(size.x > 0 && size.y > 0))
            return false;
    }
    return true;
}

const char* truth(bool value) {
    return value ? "true" : "false";
}

} // namespace

// The records get their columns before the two inner machines start, so that no state of theirs
// can meet a record without them.
dovauto::dovauto() {
    cameras.redef(vorn::Rcrddscr{dovgeometry::CameraDef::SrcKey, dovgeometry::CameraDef::CamRect,
                                 dovgeometry::CameraDef::Iris, dovgeometry::CameraDef::Focus});
    flashData.redef(
        vorn::Rcrddscr{dovgeometry::FlashDef::SrcKey, dovgeometry::FlashDef::Name, dovgeometry::FlashDef::Intensity});
    workFsm.start();
    posDataFsm.start();
}

void dovauto::attr_postupd() {
    if (ViewSize.changed()) {
        // Going from one valid set of sizes to another calls for a new start of the resources,
        // while a flip between valid and invalid is reported instead. From invalid to invalid
        // nothing happens.
        const bool now = validSizes(*ViewSize), before = validSizes(ViewSize.previous());
        if (now && before)
            rsc_change();
        else if (now != before)
            viewSizesValid.report(now);
    }
    // A request to clean stays pending until enter_stCleanFeatures() clears it, so a later update
    // without a relevant change does not lose it.
    m_Clean = m_Clean || KX.changed() || KY.changed() || DovCamera.changed() || JobDataBase.changed() ||
              differs(*SheetW, SheetW.previous()) || differs(*SheetH, SheetH.previous());
    diagn(".attr_postupd(): m_Clean=%s\n", truth(m_Clean));
    if (*KeepReference) {
        diagn(".->KeepReference set: m_Clean=false!\n");
        // Also drops a request that an earlier update left pending.
        m_Clean = false;
    }
    if (m_Clean)
        fsm_event(evClean);
    // While the port is closed there is nothing to compare with the new limits;
    // enter_stOperational() reads both values anyway.
    if (!WebPort.isopen())
        return;
    // The limit has changed, not the speed, so the verdict is worked out again. Unlike in
    // WebPort_cbSpeed(), the event is raised even if the verdict stays the same.
    if (differs(*OprSpeed, OprSpeed.previous())) {
        readSpeed();
        speedChanged = true;
        fsm_event(evSpeed);
    }
    if (differs(*AccLimit, AccLimit.previous())) {
        readAccel();
        accelChanged = true;
        fsm_event(evAccel);
    }
}

void dovauto::readSpeed() {
    const double speed = WebPort.getSpeed().value_or(0.0) * 60.0 / 1000.0; // mm/s to m/min
    diagn(".dovauto_get_speed() = %f [m/min]\t  (%f)\n", speed, *OprSpeed);
    // The speed must reach OprSpeed, and being equal is enough: 2000 mm/s are 120 m/min, which
    // passes for a limit of 120 and fails for 121. A missing value counts as 0 and so fails for
    // every positive limit.
    speedOk = !(*OprSpeed > speed);
}

void dovauto::readAccel() {
    const double accel = WebPort.getAccel().value_or(0.0) * 3600.0 / 1000.0; // mm/s² to m/min²
    diagn(".dovauto_get_accel() = %f [m/min2]\t(%f)\n", accel, *AccLimit);
    // Slowing down counts like speeding up. 1 mm/s² is 3.6 m/min², so a value of -1 passes for a
    // limit of 3.6 or more. A missing value counts as 0, which passes for any limit that is not
    // negative.
    accelOk = !(std::fabs(accel) > *AccLimit);
}

// Works the answer out from all channels each time, because one channel that ends its change says
// nothing about the others. A closed channel or one without a value counts as not changing.
void dovauto::readReelChange(const char* from) {
    reelChange = false;
    for (const auto& channel : ReelChgPort)
        if (channel.isopen() && channel.getState().value_or(false))
            reelChange = true;
    diagn(".ReelChgPort_%s %s\n", from, truth(reelChange));
}

// Decides between On and Stand. It uses the values that the callbacks and enter_stOperational()
// have stored and asks no port, so those must be updated before it is called.
bool dovauto::conditionsHold() const {
    return moving && syncState == 0 && speedOk && accelOk && !reelChange;
}

// A channel is ready if each position and each flash it lists is also in its ready list. A list
// that cannot be had counts as empty, so a channel without positions and flashes is ready. The
// search ends at the first missing name, and flashes are looked at only if all positions are
// there.
bool dovauto::channelReady(const Presets::Channel& channel) {
    const vorn::Mstr ready = channel.getReadylist().value_or(vorn::Mstr{});
    const auto allReady = [&](const vorn::Mstr& names, const char* format) {
        for (const Str& name : names) {
            diagn(format, name);
            if (std::find(ready.begin(), ready.end(), name) == ready.end()) {
                diagn(".->not ready!\n");
                return false;
            }
        }
        return true;
    };
    return allReady(channel.getPoslist().value_or(vorn::Mstr{}), ".->plist: %s\n") &&
           allReady(channel.getFlashlist().value_or(vorn::Mstr{}), ".->flist: %s\n");
}

Str dovauto::modeText() const {
    if (m_OldState == Off && m_State == Off)
        return "INACTIVE";
    if (m_OldState == On && m_State == On)
        return "ACTIVE";
    // Covers Stand, Susp and each change under way: from Off to On the text is this one until
    // enter_stIdle() has made both modes On.
    return "WAITING_OFF";
}

// Waiting needs workOff in each mode. Stand or Susp with workOff unset is given as Inactive, like
// Off.
int16_t dovauto::StatusPort_getStatus() const {
    Status status = Status::Inactive;
    if (m_State == On)
        status = workOff ? Status::Waiting : Status::Working;
    else if ((m_State == Stand || m_State == Susp) && workOff)
        status = Status::Waiting;
    diagn(".StatusPort_getStatus stat=%d\n", int16_t(status));
    return int16_t(status);
}

// The switch can be used only with a non-empty list and every channel ready; if there are no
// channels, the list alone decides. It relies on `ready` being up to date in each channel.
void dovauto::UpdateIacts() {
    diagn(".UpdateIacts(): m_OldState=%d, m_State=%d\n", m_OldState, m_State);
    bool enabled = !listCopy.empty();
    for (const auto& channel : PresetPort)
        enabled = enabled && channel.data.ready;
    OnOffActIf.enable(enabled);
    OnOffDspIf.update();
}

// The flag goes up before the event. Only stIdle has a row for evSwitch; in any other state the
// event is lost and the flag starts the action once stIdle is reached. Set after an event that is
// handled at once, the flag would switch a second time. The other callbacks with a flag follow the
// same pattern.
void dovauto::OnOffActIf_onActivate() {
    diagn(".OnOffActIf_onActivate()\n");
    switchChanged = true;
    fsm_event(evSwitch);
}

// The main machine waits for this answer in stCopReg and stAutoProcReg and has no row for it
// elsewhere. The work machine is told as well, as it shares the port.
void dovauto::CopCtrl_cbRespond(int16_t status) {
    diagn(".CopCtrl_cbRespond(): %d\n", status);
    fsm_event(evCopCtrlRsp);
    toWork(evCopCtrlRsp);
}

void dovauto::CopCtrl_cbProcRun() {
    // The port also tells of processes other than the one begun in enter_stAutoProcReg().
    if (!CopCtrl.concerns(autoProcess))
        return;
    const int16_t state = CopCtrl.notice().State;
    runGranted = state == icopctrl::State::Ready || state == icopctrl::State::Suspend;
    diagn(".CopCtrl_cbProcRun(): state %d\n", state);
    toWork(evCopCtrlRun);
}

// In On the work starts at once. In another mode the assignment is only remembered, and
// enter_stStandOn() makes up for it when the mode becomes On.
void dovauto::AutoCtrl_cbStartAssign() {
    diagn(".AutoCtrl_cbStartAssign()\n");
    startAssigned = true;
    if (m_State == On)
        toWork(evStartWork);
}

void dovauto::AutoCtrl_cbState(int16_t state) {
    diagn(".AutoCtrl_cbState(): %d\n", state);
    schedulerState = state;
    levelChanged = true;
    fsm_event(evProcLevel);
}

void dovauto::PresetPort_cbRespond(Presets::Channel& channel, int16_t status) {
    // Only the channel named by m_SrcKey concerns the work machine. An answer from another one
    // would otherwise pass for the one it waits for; the same test guards the done and fault
    // callbacks.
    if (channel.name != m_SrcKey)
        return;
    diagn(".PresetPort_cbRespond(): %d\n", status);
    prstStatus = status;
    toWork(evPrstRsp);
}

void dovauto::PresetPort_cbReadylist(Presets::Channel& channel) {
    diagn(".PresetPort_cbReadylist(): %s\n", channel.name);
    channel.data.ready = channelReady(channel);
    // The ranges are emptied with every new ready list, so that none from the former list is used
    // again.
    channel.data.positionRanges.clear();
    channel.data.flashRanges.clear();
    // Outside stOperational the switch stays disabled; entering that state brings it up to date.
    if (fsm_in(stOperational))
        UpdateIacts();
}

void dovauto::PresetPort_cbDone(Presets::Channel& channel) {
    if (channel.name != m_SrcKey)
        return;
    diagn(".PresetPort_cbDone()\n");
    toWork(evPrstReady);
}

void dovauto::PresetPort_cbFault(Presets::Channel& channel) {
    if (channel.name != m_SrcKey)
        return;
    diagn(".PresetPort_cbFault()\n");
    responseFailure = true;
    toWork(evPrstFault);
}

void dovauto::PosPort_cbRespond(int16_t status) {
    diagn(".PosPort_cbRespond(): %d\n", status);
    posStatus = status;
    toPosData(evPosRsp);
}

void dovauto::AutoList_cbRespond(int16_t status) {
    diagn(".AutoList_cbRespond(): %d\n", status);
    fsm_event(evListRsp);
    toPosData(evListRsp);
}

void dovauto::AutoList_cbListChange() {
    diagn(".AutoList_cbListChange(): %ld\n", listMirror.size());
    // The port was given listMirror to fill, while the code here decides by listCopy, which
    // changes only at this point and in copyList().
    listCopy = listMirror;
    listChanged = true;
    fsm_event(evListChange);
}

// The value passed in is not used, as readSpeed() asks the port. An event is raised only if the
// verdict flips, so a stream of speeds does not send the machine through stChange each time.
// WebPort_cbAccel() does the same.
void dovauto::WebPort_cbSpeed(double) {
    diagn(".WebPort_cbSpeed()\n");
    const bool before = speedOk;
    readSpeed();
    if (speedOk == before)
        return;
    speedChanged = true;
    fsm_event(evSpeed);
}

void dovauto::WebPort_cbAccel(double) {
    diagn(".WebPort_cbAcceleration()\n");
    const bool before = accelOk;
    readAccel();
    if (accelOk == before)
        return;
    accelChanged = true;
    fsm_event(evAccel);
}

void dovauto::WebPort_cbMove(bool move) {
    diagn(".WebPort_cbMove() %s\n", truth(move));
    moving = move;
    moveChanged = true;
    fsm_event(evMove);
}

void dovauto::WebPort_cbSyncState(int16_t state) {
    diagn(".WebPort_cbSyncState() SyncFail=%d\n", state);
    syncState = state;
    syncChanged = true;
    fsm_event(evSync);
}

void dovauto::InspectionPort_cbRespond(int16_t status) {
    diagn(".InspectionPort_cbRespond(): %d\n", status);
    inspectionStatus = status;
    fsm_event(evInspectionPortRsp);
    toWork(evInspectionPortRsp);
}

void dovauto::InspectionPort_cbReady() {
    diagn(".InspectionPort_cbReady()\n");
    // `work` is the record registered with the port, so the results are copied out before the work
    // machine goes on and the port can fill it again.
    referenceCopy = work.Reference;
    measureCopy = work.Measure;
    toWork(evIspReady);
}

void dovauto::InspectionPort_cbFault() {
    diagn(".InspectionPort_cbFault()\n");
    toWork(evIspFault);
}

void dovauto::DovResultPort_cbRespond(int16_t status) {
    diagn(".DovResultPort_cbRespond(): %d\n", status);
    resultStatus = status;
    toWork(evResultRsp);
}

void dovauto::DataPort_cbRespond(int16_t status) {
    diagn(".DataPort_cbRespond(): %d\n", status);
    // Leaving stOperational sets the count to 0, and the erasing of the cleaning states does not
    // raise it here, so an answer may come with nothing counted. The test keeps the count from
    // going below 0.
    if (dataResponses > 0)
        --dataResponses;
    if (status < 0)
        responseFailure = true;
    fsm_event(evDataRsp);
    toWork(evDataRsp);
}

void dovauto::ReelChgPort_changed(const char* from) {
    readReelChange(from);
    reelChanged = true;
    fsm_event(evReelChg);
}

void dovauto::enter_stRscReady() {
    diagn(".enter_stRscReady()\n");
}

// Needed besides the abort in leave_stOperational(), since a registration that fails on the way
// leaves stRscReady without ever having been in stOperational.
void dovauto::leave_stRscReady() {
    CopCtrl.abort();
}

// The first of four registrations, each a state that sends one request and waits for its answer:
// stCopReg, stAutoProcReg, stAutoListReg and stIspReg. A refusal leads to stRscFault, and the last
// success to stOperational.
void dovauto::enter_stCopReg() {
    diagn(".enter_stCopReg()\n");
    CopCtrl.register_();
}

void dovauto::enter_stAutoProcReg() {
    diagn(".enter_stAutoProcReg()\n");
    CopCtrl.begin(autoProcess, {*AutoProc, ""});
}

void dovauto::read_autoprochndl() {
    diagn(".read_autoprochndl(): %p\n", autoProcess.handle());
}

void dovauto::enter_stAutoListReg() {
    diagn(".enter_stAutoListReg()\n");
    AutoList.register_(&listMirror);
}

// Runs on the successful answer to the registration, so that enter_stOperational() already finds
// the list when it decides whether the switch is usable.
void dovauto::copyList() {
    listCopy = listMirror;
}

void dovauto::enter_stIspReg() {
    diagn(".enter_stIspReg()\n");
    InspectionPort.register_(&work);
}

// Asks each port for its present value, so that no decision depends on a callback having come
// first. A missing value is read as a standstill or a disabled scheduler; only syncState keeps
// what it had. The channels must be checked before UpdateIacts(), which goes by their result.
void dovauto::enter_stOperational() {
    diagn(".enter_stOperational()\n");
    svrp_open();
    moving = WebPort.getMove().value_or(false);
    syncState = WebPort.getSyncState().value_or(syncState);
    readSpeed();
    readAccel();
    readReelChange("cbOpen");
    schedulerState = AutoCtrl.getState().value_or(ischedule::State::Disabled);
    for (auto& channel : PresetPort)
        channel.data.ready = channelReady(channel);
    UpdateIacts();
    WorkDspIf.update();
}

void dovauto::leave_stOperational() {
    CopCtrl.abort();
    AutoCtrl.abort();
    PresetPort.abort();
    PosPort.abort();
    AutoList.abort();
    WebPort.abort();
    InspectionPort.abort();
    DovResultPort.abort();
    ReferenceData.abort();
    SegmentsData.abort();
    FeatureData.abort();
    ReelChgPort.abort();
    // The requests behind this count have just been aborted, so it would not come down by itself.
    dataResponses = 0;
    startAssigned = false;
    // m_OldState is left alone on purpose of the next entry: if the mode was On, enter_stIdle()
    // then finds On and Off and announces the change.
    m_State = Off;
    // Takes back the events that the inner machines may have sent, as a late evWorkStopped would
    // otherwise be taken for an answer after the next entry. Only then are both machines reset.
    evtResetAck.kill();
    evtWorkStopped.kill();
    evtWorkError.kill();
    toWork(evInit);
    toPosData(evInit);
    diagn(".DisableIacts()\n");
    // Disabled directly, because UpdateIacts() goes by the list and the channels and could enable
    // the switch again.
    OnOffActIf.enable(false);
    OnOffDspIf.update();
    svrp_close();
}

// Every change of mode ends here. The status is announced while both modes still differ, and only
// then does m_OldState follow. run() has its counterpart in halt(), the exit action of this state.
void dovauto::enter_stIdle() {
    diagn(".enter_stIdle()\n");
    run();
    if (m_OldState != m_State) {
        announceStatus();
        m_OldState = m_State;
    }
    UpdateIacts();
}

// The rows for this state do the work. If the mode is Off, cleaning begins. Otherwise
// action_evSwitch() turns it Off first; m_Clean is still set then, so stIdle leads back here and
// the second pass cleans.
void dovauto::enter_stCheckClean() {
    diagn(".enter_stCheckClean()\n");
}

void dovauto::enter_stCleanReference() {
    diagn(".enter_stCleanReference()\n");
    ReferenceData.eraseAll();
    // The known focus of each camera is given up together with the reference data.
    for (auto& channel : PresetPort)
        channel.data.focusKnown = false;
}

void dovauto::enter_stCleanSegments() {
    diagn(".enter_stCleanSegments()\n");
    SegmentsData.eraseAll();
}

void dovauto::enter_stCleanFeatures() {
    diagn(".enter_stCleanFeatures()\n");
    FeatureData.eraseAll();
    // Cleared only in the last of the three erasing steps. If stOperational is left before this,
    // the request survives and cleaning starts over later.
    m_Clean = false;
}

// The position data belong to the other machine, so it is asked to reset, and evResetAck leads
// back to stIdle.
void dovauto::enter_stCleanPosData() {
    diagn(".enter_stCleanPosData()\n");
    toPosData(evReset);
}

// Only a junction: the rows for evTrans compare the pair of modes and pick one of twelve states.
// If both modes are equal, the last row leads back to stIdle.
void dovauto::enter_stChange() {
    diagn(".enter_stChange(): %s -> %s\n", modeName(m_OldState), modeName(m_State));
    UpdateIacts();
}

void dovauto::enter_schedule() {
    diagn(".enter_%s()\n", stateName());
    // An assignment from an earlier schedule no longer counts. It is cleared before the request,
    // so that one arriving in reply is not wiped out.
    startAssigned = false;
    AutoCtrl.schedule();
}

void dovauto::enter_terminate() {
    diagn(".enter_%s()\n", stateName());
    startAssigned = false;
    AutoCtrl.terminate();
}

// Entered on each way out of On. The machine waits here until the work machine reports
// evWorkStopped or evWorkError, so the scheduler is called only after the work has ended.
void dovauto::enter_stopWork() {
    diagn(".enter_%s()\n", stateName());
    toWork(evStopWork);
}

void dovauto::enter_stStandOn() {
    diagn(".enter_stStandOn()\n");
    // The start was assigned during Stand, when AutoCtrl_cbStartAssign() could only remember it.
    // Without this the work would wait for an assignment that has already come.
    if (startAssigned)
        toWork(evStartWork);
}

// The switch toggles: from any mode but Off it leads to Off. From Off the scheduler decides:
// Enabled gives On, or Stand if a condition is missing, and Suspended gives Susp. If it is
// disabled, the mode stays Off.
void dovauto::action_evSwitch() {
    diagn(".action_evSwitch()\n");
    switchChanged = false;
    if (m_OldState != Off) {
        m_State = Off;
        return;
    }
    if (schedulerState == ischedule::State::Enabled)
        m_State = conditionsHold() ? On : Stand;
    else if (schedulerState == ischedule::State::Suspended)
        m_State = Susp;
}

void dovauto::action_evListChange() {
    diagn(".action_evListChange()\n");
    listChanged = false;
    // An empty list ends the automatic work, but a list that fills again does not start it; that
    // takes the switch.
    if (m_OldState != Off && listCopy.empty())
        m_State = Off;
}

// A disabled scheduler turns any mode Off. The other levels leave Off as it is, so a scheduler
// that comes back never switches the work on by itself. After Susp the conditions are weighed
// anew, since they may have changed meanwhile.
void dovauto::action_evProcLevel() {
    diagn(".action_evProcLevel()\n");
    levelChanged = false;
    if (schedulerState == ischedule::State::Disabled)
        m_State = Off;
    else if (m_OldState != Off && schedulerState == ischedule::State::Suspended)
        m_State = Susp;
    else if (m_OldState == Susp && schedulerState == ischedule::State::Enabled)
        m_State = conditionsHold() ? On : Stand;
}

// One lost condition is enough to go from On to Stand, but the way back needs all of them. For
// example, a stop gives Stand; when the press moves again but is still too slow, it stays, and
// evSpeed later gives On. Off and Susp are not touched here.
void dovauto::decidePress(bool lost) {
    if (m_OldState == On && lost)
        m_State = Stand;
    else if (m_OldState == Stand && conditionsHold())
        m_State = On;
}

void dovauto::action_evMove() {
    diagn(".action_evMove()\n");
    // If the flag stayed set, the rows for evTrans would run this action again at each return to
    // stIdle.
    moveChanged = false;
    decidePress(!moving);
}

void dovauto::action_evSync() {
    diagn(".action_evSync()\n");
    syncChanged = false;
    decidePress(syncState != 0);
}

void dovauto::action_evSpeed() {
    diagn(".action_evSpeed()\n");
    speedChanged = false;
    decidePress(!speedOk);
}

void dovauto::action_evAccel() {
    diagn(".action_evAccel()\n");
    accelChanged = false;
    decidePress(!accelOk);
}

void dovauto::action_evReelChg() {
    diagn(".action_evReelChg()\n");
    reelChanged = false;
    decidePress(reelChange);
}

void dovauto::action_StateOff() {
    diagn(".action_StateOff()\n");
    workFailed = false;
    // Makes the pair of modes start from the present one, so that stChange finds, say, On and Off
    // and stops the work properly.
    m_OldState = m_State;
    m_State = Off;
}

// Runs when the scheduler refuses a schedule. As both modes become Off, enter_stIdle() sees no
// difference and announces nothing, and no terminate() is sent.
void dovauto::action_FaultStateOff() {
    diagn(".action_FaultStateOff()\n");
    m_State = Off;
    m_OldState = Off;
}

void dovauto::action_NoChange() {
    diagn(".action_NoChange()\n");
}

// The work has ended by itself while the mode stays, so the next run is scheduled. Unlike
// enter_schedule(), this does not wait for the answer: stIdle has no row for evAutoCtrlRsp.
void dovauto::action_schedule() {
    diagn(".action_schedule()\n");
    startAssigned = false;
    AutoCtrl.schedule();
}

void dovauto::note_workError() {
    diagn(".note_workError()\n");
    // The change under way is still completed. After it, the first evTrans row of stIdle sees the
    // flag and turns the mode Off: a failure between On and Stand thus goes on from Stand to Off.
    workFailed = true;
}

// The states show the steps of a change. Leaving On for Off or Susp takes two: first the work is
// stopped, then the scheduler is called, which is why stOnOff and stOnSusp have inner states. The
// direct children of stOperational share its exit, so whatever they were doing is aborted there.
vorn::Tables dovauto::tables() {
    using namespace vorn::rows;
    using T = dovauto;
    using R = Transition<T, State>;
    // For states that have nothing to do on entry but log their name. It captures nothing, so it
    // can stand in a constexpr table.
    constexpr auto trace = [](T& object) { object.diagn(".enter_%s()\n", object.stateName()); };
    // clang-format off
    static constexpr StateRow<T, State> states[] = {
        {stIni},
        {stRscFault,        top,           leaf,                      trace},
        {stRscReady,        top,           initial(stCopReg),         &T::enter_stRscReady,       &T::leave_stRscReady},
        {stCopReg,          stRscReady,    leaf,                      &T::enter_stCopReg},
        {stAutoProcReg,     stRscReady,    leaf,                      &T::enter_stAutoProcReg},
        {stAutoListReg,     stRscReady,    leaf,                      &T::enter_stAutoListReg},
        {stIspReg,          stRscReady,    leaf,                      &T::enter_stIspReg},
        {stOperational,     stRscReady,    initial(stIdle),           &T::enter_stOperational,    &T::leave_stOperational},
        {stIdle,            stOperational, leaf,                      &T::enter_stIdle,           &T::halt},
        {stCheckClean,      stOperational, leaf,                      &T::enter_stCheckClean},
        {stCleanReference,  stOperational, leaf,                      &T::enter_stCleanReference},
        {stCleanSegments,   stOperational, leaf,                      &T::enter_stCleanSegments},
        {stCleanFeatures,   stOperational, leaf,                      &T::enter_stCleanFeatures},
        {stCleanPosData,    stOperational, leaf,                      &T::enter_stCleanPosData},
        {stChange,          stOperational, leaf,                      &T::enter_stChange},
        {stOffOn,           stOperational, leaf,                      &T::enter_schedule},
        {stOffStand,        stOperational, leaf,                      &T::enter_schedule},
        {stOffSusp,         stOperational, leaf,                      &T::enter_schedule},
        {stOnOff,           stOperational, initial(stOnOff_StopWork)},
        {stOnOff_StopWork,  stOnOff,       leaf,                      &T::enter_stopWork},
        {stOnOff_Term,      stOnOff,       leaf,                      &T::enter_terminate},
        {stOnStand,         stOperational, leaf,                      &T::enter_stopWork},
        {stOnSusp,          stOperational, initial(stOnSusp_StopWork)},
        {stOnSusp_StopWork, stOnSusp,      leaf,                      &T::enter_stopWork},
        {stOnSusp_Sched,    stOnSusp,      leaf,                      &T::enter_schedule},
        {stStandOff,        stOperational, leaf,                      &T::enter_terminate},
        {stStandOn,         stOperational, leaf,                      &T::enter_stStandOn},
        {stStandSusp,       stOperational, leaf,                      &T::enter_schedule},
        {stSuspOff,         stOperational, leaf,                      &T::enter_terminate},
        {stSuspOn,          stOperational, leaf,                      trace},
        {stSuspStand,       stOperational, leaf,                      trace},
    };
    // Rows for the same state and event are tried from the top, so a row with a guard must stand
    // above the one without: a failed answer is caught before the plain row takes it as a success.
    // In stIdle the order of the evTrans rows also sets the priority, with a work error first and
    // cleaning last. Each flag tested there must be cleared by the path it starts, or the machine
    // would not come to rest.
    static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
        {stCopReg,          evCopCtrlRsp,        stRscFault,       when(failed<&T::CopCtrl>)},
        {stCopReg,          evCopCtrlRsp,        stAutoProcReg},
        {stAutoProcReg,     evCopCtrlRsp,        stRscFault,       when(failed<&T::CopCtrl>)},
        {stAutoProcReg,     evCopCtrlRsp,        stAutoListReg,    then(&T::read_autoprochndl)},
        {stAutoListReg,     evListRsp,           stRscFault,       when(failed<&T::AutoList>)},
        {stAutoListReg,     evListRsp,           stIspReg,         then(&T::copyList)},
        {stIspReg,          evInspectionPortRsp, stRscFault,       when(&T::check_InspectionRsp_fail)},
        {stIspReg,          evInspectionPortRsp, stOperational},
        {stOperational,     evRscChange,         stCopReg,         leaving(stOperational)},
        {stIdle,            evSwitch,            stChange,         then(&T::action_evSwitch)},
        {stIdle,            evListChange,        stChange,         then(&T::action_evListChange)},
        {stIdle,            evProcLevel,         stChange,         then(&T::action_evProcLevel)},
        {stIdle,            evMove,              stChange,         then(&T::action_evMove)},
        {stIdle,            evSync,              stChange,         then(&T::action_evSync)},
        {stIdle,            evSpeed,             stChange,         then(&T::action_evSpeed)},
        {stIdle,            evAccel,             stChange,         then(&T::action_evAccel)},
        {stIdle,            evReelChg,           stChange,         then(&T::action_evReelChg)},
        {stIdle,            evWorkStopped,       stIdle,           then(&T::action_schedule)},
        {stIdle,            evWorkError,         stChange,         then(&T::action_StateOff)},
        {stIdle,            evClean,             stCheckClean},
        {stIdle,            evTrans,             stChange,         when(flag<&T::workFailed>), then(&T::action_StateOff)},
        {stIdle,            evTrans,             stChange,         when(flag<&T::switchChanged>), then(&T::action_evSwitch)},
        {stIdle,            evTrans,             stChange,         when(flag<&T::listChanged>), then(&T::action_evListChange)},
        {stIdle,            evTrans,             stChange,         when(flag<&T::levelChanged>), then(&T::action_evProcLevel)},
        {stIdle,            evTrans,             stChange,         when(flag<&T::moveChanged>), then(&T::action_evMove)},
        {stIdle,            evTrans,             stChange,         when(flag<&T::syncChanged>), then(&T::action_evSync)},
        {stIdle,            evTrans,             stChange,         when(flag<&T::speedChanged>), then(&T::action_evSpeed)},
        {stIdle,            evTrans,             stChange,         when(flag<&T::accelChanged>), then(&T::action_evAccel)},
        {stIdle,            evTrans,             stChange,         when(flag<&T::reelChanged>), then(&T::action_evReelChg)},
        {stIdle,            evTrans,             stCheckClean,     when(flag<&T::m_Clean>)},
        {stCheckClean,      evTrans,             stCleanReference, when([](T& o) { return o.m_State == Off; })},
        {stCheckClean,      evTrans,             stChange,         then(&T::action_evSwitch)},
        {stCleanReference,  evDataRsp,           stCleanSegments},
        {stCleanSegments,   evDataRsp,           stCleanFeatures},
        {stCleanFeatures,   evDataRsp,           stCleanPosData},
        {stCleanPosData,    evResetAck,          stIdle},
        {stChange,          evTrans,             stOffOn,          when(&T::check_mode<Off, On>)},
        {stChange,          evTrans,             stOffStand,       when(&T::check_mode<Off, Stand>)},
        {stChange,          evTrans,             stOffSusp,        when(&T::check_mode<Off, Susp>)},
        {stChange,          evTrans,             stOnOff,          when(&T::check_mode<On, Off>)},
        {stChange,          evTrans,             stOnStand,        when(&T::check_mode<On, Stand>)},
        {stChange,          evTrans,             stOnSusp,         when(&T::check_mode<On, Susp>)},
        {stChange,          evTrans,             stStandOff,       when(&T::check_mode<Stand, Off>)},
        {stChange,          evTrans,             stStandOn,        when(&T::check_mode<Stand, On>)},
        {stChange,          evTrans,             stStandSusp,      when(&T::check_mode<Stand, Susp>)},
        {stChange,          evTrans,             stSuspOff,        when(&T::check_mode<Susp, Off>)},
        {stChange,          evTrans,             stSuspOn,         when(&T::check_mode<Susp, On>)},
        {stChange,          evTrans,             stSuspStand,      when(&T::check_mode<Susp, Stand>)},
        {stChange,          evTrans,             stIdle,           then(&T::action_NoChange)},
        {stOffOn,           evAutoCtrlRsp,       stIdle,           when(failed<&T::AutoCtrl>), then(&T::action_FaultStateOff)},
        {stOffOn,           evAutoCtrlRsp,       stIdle},
        {stOffStand,        evAutoCtrlRsp,       stIdle,           when(failed<&T::AutoCtrl>), then(&T::action_FaultStateOff)},
        {stOffStand,        evAutoCtrlRsp,       stIdle},
        {stOffSusp,         evAutoCtrlRsp,       stIdle,           when(failed<&T::AutoCtrl>), then(&T::action_FaultStateOff)},
        {stOffSusp,         evAutoCtrlRsp,       stIdle},
        {stStandSusp,       evAutoCtrlRsp,       stIdle,           when(failed<&T::AutoCtrl>), then(&T::action_FaultStateOff)},
        {stStandSusp,       evAutoCtrlRsp,       stIdle},
        {stOnSusp_StopWork, evWorkStopped,       stOnSusp_Sched},
        {stOnSusp_StopWork, evWorkError,         stOnSusp_Sched,   then(&T::note_workError)},
        {stOnSusp_Sched,    evAutoCtrlRsp,       stIdle},
        {stOnOff_StopWork,  evWorkStopped,       stOnOff_Term},
        {stOnOff_StopWork,  evWorkError,         stOnOff_Term,     then(&T::note_workError)},
        {stOnOff_Term,      evAutoCtrlRsp,       stIdle},
        {stOnStand,         evWorkStopped,       stIdle},
        {stOnStand,         evWorkError,         stIdle,           then(&T::note_workError)},
        {stStandOff,        evAutoCtrlRsp,       stIdle},
        {stSuspOff,         evAutoCtrlRsp,       stIdle},
        {stStandOn,         evTrans,             stIdle},
        {stSuspOn,          evTrans,             stIdle},
        {stSuspStand,       evTrans,             stIdle},
    }));
    // clang-format on
    return tablesOf<states, transitions>(this);
}

const vorn::ApplClass class_dovauto = vorn::applclass<dovauto>("dovauto");
