/*
 * Runs the cycle as a state machine in which an enter method typically sends one request and the
 * answer's event picks the next state. A pass goes from the scheduler's assignment over the start
 * of the process to camera data, range check, camera move, reference picture and measurement, then
 * to the next position or the list's end. Callbacks that may come at a bad moment also set flags,
 * which the guards of stIdle read when the cycle rests. The word in state, the two mode flags and
 * posId with srcPosId steer it. The process must be begun before the list is read.
 */
#include "ifaces/colmeas_ifc/icmmeasure.hpp"
#include "ifaces/machine_ifc/iwebdrive.hpp"
#include "ifaces/protocol_ifc/istatus.hpp"
#include "ifaces/vistral_ifc/icamprst.hpp"
#include "ifaces/vistral_ifc/ilistdata.hpp"
#include "ifaces/vistral_ifc/iposdata.hpp"
#include "ifaces/vistral_ifc/ischedule.hpp"
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/colmeas_plugin/classes.hpp"
#include "plugins/colmeas_plugin/tables.hpp"
#include "plugins/common/automatic/position_cycle.hpp"
#include "plugins/common/coordination/cop_port.hpp"

#include <algorithm>

namespace {

using vorn::Mrcrd;
using vorn::Str;
namespace Camera = iposdata::VlCamera;
namespace Word = automatic::Word;

/// A position of the automatic list and the position it was generated from.
struct ListedPosition {
    int32_t value = 0, source = 0;
};

/// Measures the colour of the stored positions of the automatic list one after the other while the press runs: for
/// each it reads the camera data, presets the web video camera within its devices' ranges, lets the reference store
/// make the position's reference picture on first use and starts the measurement. In the continued mode it measures
/// the position of the current colour reference, which the coordination announces, again and again. The camera is
/// shared through the scheduler, each pass is a coordinated process, and a slow or accelerating web, a lost
/// synchronisation, a reel change or the scheduler suspend it.
class cmauto : public automatic::PositionCycle<cmauto> {
    using T = cmauto;
    friend PositionCycle;

public:
    cmauto()
        : PositionCycle({.procRun = ".scpCopCtrl_cbProcRun()\n",
                         .startAssign = ".scpAutoCtrl_cbStartAssign()\n",
                         .presetOpen = ".mcpPreset_cbOpen()\n",
                         .presetClose = ".mcpPreset_cbClose()\n",
                         .readyList = ".mcpPreset_cbReadylist(): %s, %d\n",
                         .readyLost = ".applobjct_rsc_fault()\n",
                         .readyBack = ".applobjct_rsc_ready()\n",
                         .readyCheck = ".check_deviceready()\n",
                         .positionServer = ".->'%s' %d\n",
                         .cameraCheck = ".check_DataPointerOk()\n",
                         .toTool = ".store_to_tool",
                         .presetPos = ".build_PresetPos"}) {}

private:
    // clang-format off
    enum State {
        // stReady holds the registration states and stOperational, and stOperational holds the
        // states of the cycle. A resource fault is therefore handled once, at stReady, and leaves
        // stOperational through its exit method from whichever inner state is current.
        stIni, stRscFault, stReady, stCopReg, stCopRegEvt, stCopBegin, stOperational, stRegList, stCreateList, stIdle,
        stQueryData, stCheckRange, stGoto, stRefStoreMeas, stStartAna, stNextPos, stListEnd, stCopRun, stAutomatikOn,
        stStop, stCopHalt, stAutoCtrlTerm, stSusp, stCancel, stRefMeasCancel
    };
    enum Event {
        // The events ending in Rsp answer a request that the current state has sent. The others
        // come unasked, and one that has no row in the current state is not acted on, which is why
        // several of them also leave a flag.
        evCopRsp = vorn::firstClassEvent, evPrstRsp, evPrstRdy, evPDRsp, evCbListCh, evLDRsp, evAutoCtrlRsp, evStart,
        evCopRun, evStartAssign, evStop, evCheck, evAnalysed, evAnalyseFlt, evAnalyseRsp, evRefMeasRsp, evRefMeasRdy,
        evRefMeasFlt
    };
    // clang-format on

    using Reels = MultiPort<idigin::Client>;

    Attr<double> CMIrisTop{this, "CMIrisTop", {.init = 1.0, .min = -1.0, .max = 999.0}}; // declared only
    Attr<double> CMIrisBot{this, "CMIrisBot", {.init = 1.0, .min = -1.0, .max = 999.0}};
    Attr<double> SheetOffsX{this, "SheetOffsX", {.init = 0.0, .min = -999999.0, .max = 999999.0}};
    Attr<double> OprSpeed{this, "OprSpeed", {.init = 1.0, .min = 0.0, .max = 100000.0}};  // m/min
    Attr<double> AccLimit{this, "AccLimit", {.init = 10.0, .min = 0.0, .max = 100000.0}}; // m/min²
    Attr<Mrcrd> KX{this, "KX", {.columns = automatic::rdfDirDef()}, required};
    Attr<Mrcrd> KY{this, "KY", {.columns = automatic::rdfDirDef()}, required};
    Attr<Str> GotoProc{this, "GotoProc", required};
    Attr<Str> CbNotify{this, "CbNotify", required};
    Attr<Str> DimTrav{this, "DimTrav", required};
    Attr<Str> DimTrig{this, "DimTrig", required};
    Attr<Str> DimZoom{this, "DimZoom", required};
    Attr<Str> DimIris{this, "DimIris", required};
    Attr<Mrcrd> ViewSize{this, "ViewSize", {.columns = tables::rdfViewSizeDef()}, required};

    vorn::Activator CMAutoIf{this, "CMAutoIf", {.onActivate = on(&T::CMAutoIf_onActivate)}};
    vorn::StrDisplay CMAutoStrIf{this, "CMAutoStrIf", {.onGetValue = [this] { return stateText(autoOn); }}};
    vorn::StrDisplay CMAutoWorkIf{this, "CMAutoWorkIf", {.onGetValue = [this] { return workText(false); }}};
    vorn::Activator CMContinuedAutoIf{this, "CMContinuedAutoIf", {.onActivate = on(&T::CMContinuedAutoIf_onActivate)}};
    vorn::StrDisplay CMContinuedAutoStrIf{
        this, "CMContinuedAutoStrIf", {.onGetValue = [this] { return stateText(continuedOn); }}};
    vorn::StrDisplay CMContinuedAutoWorkIf{
        this, "CMContinuedAutoWorkIf", {.onGetValue = [this] { return workText(true); }}};
    Port<istatus::Server> spStatus{this, "spStatus", {.getStatus = [this] { return status; }}};

    Presets mcpPreset{this, "mcpPreset", required, [this](Presets::Channel& c) { return presetHandlers(c); }};
    PosData mcpPosData{this, "mcpPosData", required, [this](PosData::Channel&) { return posDataHandlers(); }};
    Port<ilistdata::Client> scpListData{this,
                                        "scpListData",
                                        required,
                                        {.cbRespond = [this](int16_t s) { answer(ldRsp, s, evLDRsp); },
                                         .cbListChange =
                                             [this] {
                                                 // The notice only takes the buffer over and sets the
                                                 // flag. posList is rebuilt in stCreateList, which is
                                                 // reached from stIdle, so the steps between two
                                                 // rests keep working on the list they began with.
                                                 list = listBuf;
                                                 listChanged = true;
                                                 fsm_event(evCbListCh);
                                             }}};
    CopPort scpCopCtrl{this, "scpCopCtrl", required, copHandlers([this] { scpCopCtrl_cbNotify(); })};
    Port<ischedule::Client> scpAutoCtrl{this, "scpAutoCtrl", required, scheduleHandlers()};
    Port<iwebdrive::Client> scpWeb{this,
                                   "scpWeb",
                                   optional,
                                   {.cbOpen = [this] { webChange(".scpWeb_cbOpen()\n"); },
                                    .cbClose = [this] { webChange(".scpWeb_cbClose()\n"); },
                                    .cbRespond = [this](int16_t s) { diagn(".scpWeb_cbRespond(): %d\n", s); },
                                    .cbSpeed =
                                        [this](double v) {
                                            diagn(".scpWeb_cbSpeed() : %f [m/min]\n", automatic::metresPerMinute(v));
                                            webChange(nullptr);
                                        },
                                    .cbAccel =
                                        [this](double a) {
                                            diagn(".scpWeb_cbAcceleration() : %f [m/min2]\n",
                                                  automatic::metresPerMinute2(a));
                                            webChange(nullptr);
                                        },
                                    .cbMove =
                                        [this](bool moving) {
                                            diagn(".scpWeb_cbMove() %s\n", moving ? "true" : "false");
                                            webChange(nullptr);
                                        },
                                    .cbSyncState =
                                        [this](int16_t fault) {
                                            diagn(".scpWeb_cbSyncState() SyncFail=%s\n", fault ? "true" : "false");
                                            webChange(nullptr);
                                        }}};
    Reels mcpReelChg{this, "mcpReelChg", optional, [this](Reels::Channel&) {
                         return idigin::Client::Handlers{.cbOpen = [this] { reelOpened(); },
                                                         .cbClose = [this] { reelClosed(); },
                                                         .cbState = [this](bool set) { reelStateChanged(set); }};
                     }};
    Port<icmmeasure::Client> scpMeasure{this,
                                        "scpMeasure",
                                        required,
                                        {.cbRespond = [this](int16_t s) { answer(measureRsp, s, evAnalyseRsp); },
                                         .cbDone = [this] { measured(false); },
                                         .cbFault = [this] { measured(true); }}};
    Port<icmmeasure::Client> scpRefMeas{this,
                                        "scpRefMeas",
                                        required,
                                        {.cbRespond = [this](int16_t s) { answer(refMeasRsp, s, evRefMeasRsp); },
                                         .cbDone =
                                             [this] {
                                                 // Cleared before the event, so that a stop from here
                                                 // on does not go through stRefMeasCancel for a
                                                 // measurement that has ended.
                                                 refMeasStarted = false;
                                                 fsm_event(evRefMeasRdy);
                                             },
                                         .cbFault =
                                             [this] {
                                                 refMeasStarted = false;
                                                 fsm_event(evRefMeasFlt);
                                             }}};

    // The automatic and its conditions.
    Str state = Word::Off, schedState = Word::Undefined, webState = Word::On, reelState = Word::On;
    // status is what spStatus answers: 0 for off or faulty, 1 for on, 2 for suspended and for the
    // moment a pass ends. A syncFault of 0 means that the web is in step.
    int16_t status = 0, schedCode = -1, syncFault = 0;
    bool speedOk = true, accelOk = true, reelChg = false;
    // Both modes can be on together. continuedOn then decides which position is measured, and
    // autoOn keeps the automatic going when the continued mode is switched off.
    bool autoOn = false, continuedOn = false, working = false, measFault = false, passEnd = false;
    // Requests to stIdle: cancel asks for a stop, condOk says that the conditions have turned
    // good, waiting that a key was pressed before they were, and startReq asks for a new pass
    // after one that reached no position.
    bool cancel = false, condOk = false, waiting = false, startReq = false;
    // Set by the callbacks and cleared by enter_stIdle once it has judged the conditions; without
    // one of them it does not judge at all.
    bool schedChanged = false, webChanged = false, reelChanged = false;
    Str reference; ///< the current colour reference's position, as the coordination announces it

    // The list and the position under way.
    Mrcrd listBuf{tables::rdfIdxValList()}, list{tables::rdfIdxValList()};
    std::vector<ListedPosition> posList;
    int32_t posId = 0, srcPosId = 0;
    // posReached tells a pass with at least one position in range from one with none. The first
    // ends normally through listEnd, the second stops with allPosBad. listEmpty and refLost are
    // left by stCreateList for enter_stIdle to act on.
    bool listChanged = false, listEnd = false, listEmpty = false, refLost = false, posReached = false,
         allPosBad = false;
    CopProcess process;

    // Callbacks that came while the cycle was elsewhere.
    bool analysed = false, analyseFault = false, waitAssign = false, waitRun = false, refMeasStarted = false;

    // The last answers of the ports; the guards take a negative one as a failure.
    int16_t ldRsp = 0, measureRsp = 0, refMeasRsp = 0;

    // Displays and status

    Str stateText(bool on) const {
        if (!on)
            return "AUTOMATIKOFF";
        if (state == Word::Fault || state == Word::On)
            return "AUTOMATIKON";
        return state == Word::Susp ? "WAITING" : "AUTOMATIKOFF";
    }
    Str workText(bool continued) const {
        // With both modes on only the continued one is shown at work, because its position is the
        // one being measured.
        if (!working || continuedOn != continued)
            return "INACTIVE";
        return measFault ? "ERROR" : "ACTIVE";
    }
    void updateStateDisplays() {
        CMAutoStrIf.update();
        CMContinuedAutoStrIf.update();
    }
    void updateWorkDisplays() {
        CMAutoWorkIf.update();
        CMContinuedAutoWorkIf.update();
    }
    void setWorking(bool now) {
        working = now;
        updateWorkDisplays();
    }
    void sendStatus() {
        // passEnd comes first because the state is still On when a pass ends: the reader gets 2
        // instead of 1 at that moment.
        status = passEnd ? 2 : state == Word::On ? 1 : state == Word::Susp ? 2 : 0;
        spStatus.cbStatus();
    }
    // Used as the action of failed answers. In this state web changes only refresh the values
    // without raising evCheck, and a notice of the scheduler has its code stored and traced,
    // nothing more.
    void set_stateFault() {
        state = Word::Fault;
        sendStatus();
    }
    bool running() const { return state != Word::Off && state != Word::Fault; }

    // The conditions

    void readWeb() {
        const automatic::WebCondition web = automatic::webConditionOf(scpWeb, *OprSpeed, *AccLimit);
        speedOk = web.speedOk;
        accelOk = web.accelOk;
        // A closed port or a missing answer reads as 0, in step, so that an absent web drive
        // cannot suspend the automatic through this value.
        syncFault = scpWeb.isopen() ? scpWeb.getSyncState().value_or(0) : 0;
        webState = speedOk && accelOk && syncFault == 0 ? Word::On : Word::Susp;
    }
    // Compares the conditions, not the measured values: if the speed changes but speedOk stays
    // true, nothing is raised. The old flags have to be saved before readWeb overwrites them.
    // trace is null when the callback has already written its own line.
    void webChange(const char* trace) {
        if (trace)
            diagn(trace);
        const bool speed = speedOk, accel = accelOk;
        const int16_t sync = syncFault;
        readWeb();
        if (!running() || (speed == speedOk && accel == accelOk && sync == syncFault))
            return;
        diagn(".accSpeed_event1 \n");
        // Set besides the event because evCheck only has a row in stIdle; elsewhere the flag keeps
        // the change until the next rest.
        webChanged = true;
        fsm_event(evCheck);
    }

    void get_ReelChg() {
        reelChg = automatic::reelChanging(mcpReelChg);
        diagn(".get_ReelChg %s\n", reelChg ? "true" : "false");
        reelState = reelChg ? Word::Susp : Word::On;
    }
    void reelChanging() {
        reelChanged = true;
        fsm_event(evCheck);
    }
    void reelStateChanged(bool set) {
        diagn(".mcpReelChg_cbState %s\n", set ? "true" : "false");
        const bool before = reelChg;
        get_ReelChg();
        if (running() && before != reelChg)
            reelChanging();
    }
    void reelOpened() {
        diagn(".mcpReelChg_cbOpen() \n");
        if (reelChg)
            return;
        get_ReelChg();
        if (reelChg)
            reelChanging();
    }
    void reelClosed() {
        diagn(".mcpReelChg_cbClose() \n");
        if (!reelChg)
            return;
        get_ReelChg();
        reelChanging();
    }

    void scpAutoCtrl_cbState() {
        // A missing answer counts as Disabled and ends in the last branch. In a fault only
        // schedCode is renewed, so schedState keeps the word it had.
        schedCode = scpAutoCtrl.getState().value_or(int16_t(ischedule::State::Disabled));
        if (state == Word::Fault)
            return diagn(".scpAutoCtrl_cbState() state: %i  \n", schedCode);
        schedChanged = true;
        if (schedCode == ischedule::State::Suspended) {
            diagn(".scpAutoCtrl_cbState() state: %i  (Suspend)\n", schedCode);
            schedState = Word::Susp;
        } else if (schedCode == ischedule::State::Enabled) {
            diagn(".scpAutoCtrl_cbState() state: %i  (Enable)\n", schedCode);
            schedState = Word::On;
        } else {
            diagn(".scpAutoCtrl_cbState() state: %i  (Stop)\n", schedCode);
            schedState = Word::Off;
            if (state == Word::Off)
                return;
            autoOn = continuedOn = false;
        }
        fsm_event(evCheck);
    }

    void attr_postupd() override {
        diagn(".__cmauto_attr_postupd: SheetOffsX= %f, SheetOffsXtmp= %f\n", SheetOffsX.previous(), *SheetOffsX);
        // No position was usable with the old offset and the new one may bring some into range, so
        // a new pass is asked for.
        if (SheetOffsX.changed() && (autoOn || continuedOn) && allPosBad) {
            startReq = true;
            fsm_event(evCheck);
        }
        if (!scpWeb.isopen() || !running() || !(OprSpeed.changed() || AccLimit.changed()))
            return;
        const bool speed = speedOk, accel = accelOk;
        readWeb();
        if (speed != speedOk || accel != accelOk) {
            webChanged = true;
            fsm_event(evCheck);
        }
    }

    // The reference of the continued mode

    /// The current reference's position, from the first text of the notice.
    void takeReference() {
        // Text that is no pair gives an empty reference. Both callers take that as no reference
        // and lock the continued key.
        reference = vorn::fromText<vorn::Strpair>(scpCopCtrl.notice().Text).value_or(vorn::Strpair{}).first;
    }
    void action_stCopRegEvt() {
        takeReference();
        diagn(".action_stCopRegEvt (referenz = %s)\n", reference);
        if (!reference.empty())
            set_continuedPos();
        else
            CMContinuedAutoIf.enable(false);
    }
    void scpCopCtrl_cbNotify() {
        takeReference();
        diagn(".scpCopCtrl_cbNotify(%s)  State=%s\n", reference, state);
        if (reference.empty())
            return CMContinuedAutoIf.enable(false);
        CMContinuedAutoIf.enable(true);
        if (allPosBad && state != Word::Off) {
            set_continuedPos();
            // evStart works when the cycle rests in stIdle at this moment. Otherwise startReq
            // stays set and check_evStart finds it at the next rest; enter_stAutomatikOn clears
            // it, so one notice does not start two passes.
            startReq = true;
            fsm_event(evStart);
        }
    }
    void set_continuedPos() {
        // A reference without a number gives 0. If the position is not in posList, srcPosId keeps
        // its former value. With rows 5 from 2 and 7 from 7, reference 5 gives posId 5 and
        // srcPosId 2.
        posId = int32_t(automatic::positionNumber(reference).value_or(0));
        diagn(".set_continuedPos()  PosId=%d\n", posId);
        const auto row = std::ranges::find(posList, posId, &ListedPosition::value);
        if (row != posList.end()) {
            srcPosId = row->source;
            diagn(".set_continuedPos()  SrcPosId=%d\n", srcPosId);
        }
    }
    // Sets the two numbers together, so that they belong to the same row. The index must lie
    // within posList; the callers check that.
    void toRow(size_t i) {
        posId = posList[i].value;
        srcPosId = posList[i].source;
    }

    // The operator's keys

    /// Reads the web and the reels; true when the automatic may start at once.
    bool conditionsMet(bool continued) {
        // With the port closed the flags keep what they last held, which is good after
        // enter_stOperational.
        if (scpWeb.isopen()) {
            readWeb();
            diagn(continued ? ".CMContinuedAutoIf_onActivate() sync = %s\n" : ".CMAutoIf_onAbort() sync = %s\n",
                  syncFault ? "true" : "false");
        }
        get_ReelChg();
        return accelOk && speedOk && syncFault == 0 && !reelChg && schedState != Word::Susp;
    }
    /// Switches on, at once or as soon as the conditions are met.
    void switchOn(bool continued) {
        if (schedState == Word::Undefined || schedState == Word::Off)
            return;
        const bool met = conditionsMet(continued);
        // Starts the list at its first row; the continued mode then replaces this by the
        // reference's position.
        if (!posList.empty())
            toRow(0);
        if (continued)
            set_continuedPos();
        (continued ? continuedOn : autoOn) = true;
        if (met)
            return fsm_event(evStart);
        // The conditions are not met: the key stays set and the state is suspended from the start.
        // cancel leads over stStop and stCopHalt to stSusp, so the camera is asked of the
        // scheduler while the conditions are awaited.
        waiting = true;
        state = Word::Susp;
        (continued ? CMContinuedAutoStrIf : CMAutoStrIf).update();
        cancel = true;
        fsm_event(evCheck);
    }
    void switchOff() {
        // Set before the event, because stCopHalt reads the state to choose between stSusp, which
        // schedules again, and stAutoCtrlTerm, which ends the claim on the scheduler.
        state = Word::Off;
        sendStatus();
        fsm_event(evStop);
    }
    // A press toggles the automatic, except while the continued mode runs: then it only changes
    // autoOn, the pass goes on, and the flag tells CMContinuedAutoIf_onActivate later whether
    // there is a list mode to fall back to.
    int CMAutoIf_onActivate() {
        diagn(".CMAutoIf_onActivate() state: %s\n", state);
        if (state == Word::Off) {
            switchOn(false);
        } else if (continuedOn) {
            autoOn = !autoOn;
            CMAutoStrIf.update();
        } else {
            autoOn = false;
            switchOff();
        }
        return 0;
    }
    int CMContinuedAutoIf_onActivate() {
        diagn(".CMContinuedAutoIf_onActivate() state: %s\n", state);
        if (state == Word::Off) {
            switchOn(true);
            return 0;
        }
        if (!autoOn) {
            continuedOn = false;
            switchOff();
            return 0;
        }
        const bool wasOn = continuedOn;
        if (!wasOn)
            set_continuedPos();
        // The automatic stays on either way. Switched off, the current step is finished and
        // stNextPos, whose check_continuedAuto now fails, goes on with the row after the
        // reference's. Switched on, evStop does not end in stCopHalt as long as one of the guards
        // built on continued() holds, and the cycle returns to stQueryData or to its wait.
        continuedOn = !wasOn;
        CMContinuedAutoStrIf.update();
        updateWorkDisplays();
        if (!wasOn)
            fsm_event(evStop); // the pass is interrupted and the reference position measured next
        else if (allPosBad)
            fsm_event(evStart);
        return 0;
    }

    // Start-up and the list

    void enter_stCopRegEvt() { sent(scpCopCtrl.event_register(*CbNotify, ""), copRsp, evCopRsp); }
    // Begins the process once per start-up without running it; enter_stCopRun and the two halts
    // then use the same process for pass after pass.
    void enter_stCopBegin() {
        sent(scpCopCtrl.begin(process, {*GotoProc, ""}, {.run = false, .wait = true}), copRsp, evCopRsp);
    }
    void enter_stOperational() {
        diagn(".enter_stOperational() \n");
        status = 0;
        svrp_open();
        // Good values first, as readWeb is only called for an open port. The reels are not read
        // here but when a key is pressed or a reel reports.
        speedOk = accelOk = true;
        reelChg = refMeasStarted = false;
        if (scpWeb.isopen())
            readWeb();
        CMAutoIf.enable(true);
        CMContinuedAutoIf.enable(!reference.empty());
        // The scheduler tells a client its state only on a change: read it as if it had.
        scpAutoCtrl_cbState();
    }
    // Also runs when a resource fails in the middle of a pass. The flags are dropped and the ports
    // aborted so that the broken pass does not carry over; the next entry begins with the list and
    // a switched-off automatic.
    void leave_stOperational() {
        diagn(".leave_stOperational() \n");
        state = Word::Off;
        cancel = condOk = presetFault = startAssign = copRun = presetReady = analysed = analyseFault = false;
        schedChanged = webChanged = reelChanged = working = measFault = false;
        autoOn = continuedOn = refLost = posReached = listEnd = allPosBad = startReq = false;
        waitAssign = waitRun = passEnd = move = false;
        syncFault = 0;
        presetConn = nullptr;
        updateStateDisplays();
        CMAutoIf.enable(false);
        CMContinuedAutoIf.enable(false);
        updateWorkDisplays();
        svrp_close();
        for (vorn::Cltp* port :
             std::initializer_list<vorn::Cltp*>{&scpListData, &scpAutoCtrl, &scpMeasure, &scpRefMeas, &scpWeb})
            port->abort();
        scpCopCtrl.abort();
        mcpPosData.abort();
        mcpPreset.abort();
        mcpReelChg.abort();
    }
    void enter_stRegList() { sent(scpListData.register_(&listBuf), ldRsp, evLDRsp); }
    void action_stRegList() { list = listBuf; }

    void enter_stCreateList() {
        diagn(".check_List()\n");
        // Cleared before the list is read, so that check_list_change does not bring the cycle
        // straight back here.
        listChanged = false;
        const int32_t refNo = reference.empty() ? -1 : int32_t(automatic::positionNumber(reference).value_or(-1));
        posList.clear();
        for (size_t row = 0; row < list.size(); ++row) {
            const int32_t value = list.get(row, ilistdata::IdxValList::Value);
            // Without a SrcValue the position is its own source: a row with the Value 7 gives 7
            // and 7.
            const int32_t source = list.tryGet<int32_t>(row, "SrcValue").value_or(value);
            diagn(".check_List() PosId=%ld  SrcPosId=%ld\n", long(value), long(source));
            posList.push_back({value, source});
        }
        const bool found = std::ranges::find(posList, refNo, &ListedPosition::value) != posList.end();
        // Both keys are locked on an empty list. listEmpty is only left behind for an automatic
        // that is not off, as only that one has to be stopped.
        if (posList.empty()) {
            CMAutoIf.enable(false);
            CMContinuedAutoIf.enable(false);
            autoOn = continuedOn = false;
            if (state != Word::Off)
                listEmpty = true;
            return;
        }
        CMContinuedAutoIf.enable(true);
        CMAutoIf.enable(true);
        // posId starts at the reference in the continued mode and at the first row in the list
        // mode, even when the list changed in mid-pass.
        if (found) {
            if (continuedOn)
                set_continuedPos();
            else
                toRow(0);
            return;
        }
        // The reference is not in the list, so the continued mode cannot go on; refLost makes
        // enter_stIdle stop the automatic, even if autoOn is set.
        refLost = false;
        CMContinuedAutoIf.enable(false);
        toRow(0);
        if (continuedOn) {
            refLost = true;
            continuedOn = false;
        }
    }

    // The conditions, looked at whenever the cycle rests.

    void enter_stIdle() {
        // Runs on each return to rest and again on evCheck, which leads from stIdle to itself. It
        // turns what has changed into cancel or condOk, which the evTrans guards of this state
        // read next.
        diagn(".enter_stIdle()\n");
        run();
        // Nothing is judged while off. Changes already flagged stay flagged and are looked at in
        // the first rest after switching on.
        if (state == Word::Off)
            return;
        // An emptied list, or a reference that left it in the continued mode, switches the automatic off.
        const bool emptied = std::exchange(listEmpty, false), lost = std::exchange(refLost, false);
        // Off instead of Susp makes stCopHalt go on to stAutoCtrlTerm, so the automatic does not
        // come back by itself.
        if (emptied || lost) {
            cancel = true;
            state = Word::Off;
            return;
        }
        if (!schedChanged && !webChanged && !reelChanged)
            return;
        const automatic::Verdict verdict = automatic::verdictOf(schedState, webState, reelState);
        if (verdict.wait) {
            // cancel brings the cycle to stStop right after this entry; the state Susp then makes
            // it schedule again and wait.
            cancel = true;
            becomeByConditions(Word::Susp);
        }
        if (verdict.on) {
            // Needed by check_evOnSchedule and check_evOncbAssign, which start the cycle again
            // after a wait.
            condOk = true;
            becomeByConditions(Word::On);
        }
        if (verdict.off) {
            cancel = true;
            state = Word::Off;
            sendStatus();
        }
        schedChanged = webChanged = reelChanged = false;
    }
    /// A state that the conditions bring is reported, and shown while either mode is switched on.
    void becomeByConditions(const Str& now) {
        if (state == now)
            return;
        state = now;
        sendStatus();
        if (autoOn || continuedOn)
            updateStateDisplays();
    }
    void leave_stIdle() { halt(); }

    // One pass

    void enter_stAutomatikOn() {
        setWorking(false);
        diagn(".ischedule_schedule()\n");
        // The requests that led here are used up; left set, startReq would start another pass at
        // the next rest.
        startReq = allPosBad = false;
        // From now on the assignment is outstanding. The guards after stStop read this to return
        // to waiting instead of measuring without the camera.
        waitAssign = true;
        sent(scpAutoCtrl.schedule(), autoCtrlRsp, evAutoCtrlRsp);
        // A fault is not lifted here. A state that turns On is not reported before enter_stCopRun,
        // when the scheduler has made its assignment.
        if (state == Word::On || state == Word::Fault)
            return;
        state = Word::On;
        if (autoOn || continuedOn)
            updateStateDisplays();
    }
    void enter_stCopRun() {
        if (std::exchange(startAssign, false))
            setWorking(true);
        sendStatus();
        diagn(".enter_stCopRun(icopctrl_proc_run)\n");
        waitRun = true;
        waitAssign = false;
        sent(scpCopCtrl.run(process, false), copRsp, evCopRsp);
    }

    void enter_stQueryData() {
        // The process runs, so its notice is used up and no longer awaited; in the continued mode
        // a stop during the measurement can come straight back to this state.
        copRun = waitRun = false;
        diagn(".cmauto_query_data(): PosId=%ld\n", long(posId));
        sent(queryPosition(posId), posDataRsp, evPDRsp);
    }

    void enter_stCheckRange() {
        diagn(".enter_stCheckRange() \n");
        // A camera without valid signs would be driven to another camera's rectangle: its position is skipped.
        storeToTool();
        const automatic::PositionPreset preset = takePreset();
        // The data are only traced here; whether the preset can be used is decided in
        // check_badRange, when the ranges asked for below have arrived.
        if (!camData.empty()) {
            traceViewSize(preset);
            diagn(". IrisTop fuer CMinspection1 : %le\n", preset.values[3].pos);
            tracePreset(preset);
            diagn(".build_PresetFlash()\n");
            traceFlashes();
        }
        sent(queryRanges(), presetRsp, evPrstRsp);
    }
    /// A position that cannot be reached is skipped; a pass that reaches none stops.
    bool check_badRange() {
        // A guard with side effects: it clamps the preset and may advance posId. Its row stands
        // before those of check_allPosBad and check_listEnd, because they read the flags it
        // leaves.
        diagn(".check_badRange()\n");
        const std::optional<Str> missing = clampToRanges();
        if (!missing && !badCamera) {
            allPosBad = false;
            return false;
        }
        if (missing)
            diagn(".->no range for %s!\n", *missing);
        // The continued mode has no other position to turn to. It stops until a new reference, a
        // new offset or a key asks for a start.
        if (continuedOn) {
            allPosBad = true;
            return false;
        }
        // With the list 5, 7, 9 and 7 out of reach, posId becomes 9 and the data are queried anew.
        // If 9 fails too, there is no next row: the pass ends normally if 5 was reached and stops
        // as allPosBad if it was not.
        const auto at = std::ranges::find(posList, posId, &ListedPosition::value);
        if (at != posList.end() && at + 1 != posList.end()) {
            allPosBad = false;
            toRow(size_t(at - posList.begin()) + 1);
            return true;
        }
        if (!posReached)
            allPosBad = true;
        else
            listEnd = true;
        return false;
    }

    void enter_stGoto() {
        // Set once the range check is passed, before the camera has arrived, so a preset that
        // fails later still counts as a reached position.
        posReached = true;
        diagn(".enter_stGoto(icamprst_start)\n");
        sent(startPreset(), presetRsp, evPrstRsp);
    }

    vorn::Strpair positionPair() const { return {std::to_string(posId), std::to_string(srcPosId)}; }
    Str cameraKey() const {
        if (camData.empty())
            diagn(".m_CamData leer!");
        return camData.empty() ? Str{} : camData.get(0, Camera::SrcKey);
    }
    void enter_stRefStoreMeas() {
        // Used up here; otherwise check_evPrstRdy would start the reference again at the next
        // rest.
        presetReady = false;
        const Str key = cameraKey();
        diagn(".enter_stRefStoreMeas()  %s:%s\t%s\n", std::to_string(posId), std::to_string(srcPosId), key);
        // Set before the request, so that a stop while it is under way goes through
        // stRefMeasCancel. Its evRefMeasRdy, taken in stIdle, starts the measurement proper.
        refMeasStarted = true;
        sent(scpRefMeas.start(positionPair(), key, 0), refMeasRsp, evRefMeasRsp);
    }
    void enter_stStartAna() {
        const Str key = cameraKey();
        diagn(".enter_stStartAna()  %s:%s\t%s\n", std::to_string(posId), std::to_string(srcPosId), key);
        sent(scpMeasure.start(positionPair(), key, continuedOn ? 1 : 0), measureRsp, evAnalyseRsp);
    }
    // A failed measurement shows ERROR but does not stop the pass: both results lead to stNextPos.
    // The next good one clears measFault again.
    void measured(bool failed) {
        (failed ? analyseFault : analysed) = true;
        measFault = failed;
        updateWorkDisplays();
        fsm_event(failed ? evAnalyseFlt : evAnalysed);
    }
    void enter_stNextPos() {
        diagn(".enter_stNextPos()\n");
        analysed = analyseFault = false;
    }
    // Used as a guard that also moves on. With the list 5, 7, 9 it takes 7 to 9 and returns true;
    // at 9 it goes back to 5, sets listEnd and returns false, which leads to stListEnd. A posId
    // that is no longer in the list counts as the end.
    bool get_nextPosId() {
        diagn(".get_nextPosId()\n");
        for (const ListedPosition& row : posList)
            diagn(".Pos = %d\n", row.value);
        const auto at = std::ranges::find(posList, posId, &ListedPosition::value);
        diagn(".Size = %d\n", int(posList.size()));
        diagn(".pos = %d\n", int(at - posList.begin()));
        if (at != posList.end() && at + 1 != posList.end()) {
            listEnd = false;
            toRow(size_t(at - posList.begin()) + 1);
            diagn(".Next Pos = %d\n", posId);
            return true;
        }
        listEnd = true;
        if (!posList.empty())
            toRow(0);
        return false;
    }

    void enter_stListEnd() {
        diagn(".enter_stListEnd(): icopctrl_proc_halt()\n");
        posReached = listEnd = false;
        if (!posList.empty())
            toRow(0);
        // The process is halted between passes and stAutomatikOn asks the scheduler anew, so other
        // users of the camera can get their turn at this point.
        sent(scpCopCtrl.halt(process), copRsp, evCopRsp);
    }
    void action_setProtocolDataOff() {
        // Raised for one report only; enter_stCopRun reports 1 again when the next pass runs.
        passEnd = true;
        sendStatus();
        passEnd = false;
    }

    // Stopping

    void enter_stStop() {
        // cancel is used up. The measurement is cancelled even if none is under way, and the rows
        // that follow do not test the answer, so a refusal does not hold up the stop.
        cancel = false;
        sent(scpMeasure.cancel(), measureRsp, evAnalyseRsp);
    }
    void enter_stRefMeasCancel() {
        refMeasStarted = false;
        sent(scpRefMeas.cancel(), refMeasRsp, evRefMeasRsp);
    }
    void enter_stCopHalt() {
        diagn(".icopctrl_proc_halt\n");
        sent(scpCopCtrl.halt(process), copRsp, evCopRsp);
    }
    // Schedules again at once, so that the claim on the camera is already made while the web, the
    // reels or the scheduler are still waited for.
    void enter_stSusp() {
        diagn(".ischedule_schedule\n");
        setWorking(false);
        if (autoOn || continuedOn)
            updateStateDisplays();
        sent(scpAutoCtrl.schedule(), autoCtrlRsp, evAutoCtrlRsp);
    }
    // Reached for a stop by the operator as well as for a pass in which no position could be used;
    // in the second case the state is still On.
    void enter_stAutoCtrlTerm() {
        diagn(".ischedule_terminate\n");
        setWorking(false);
        updateStateDisplays();
        sent(scpAutoCtrl.terminate(), autoCtrlRsp, evAutoCtrlRsp);
    }
    // Drops what was reported for the earlier schedule, so that it does not start a step of the
    // next one.
    void set_Callbacks_false() { startAssign = copRun = presetReady = analysed = analyseFault = waiting = false; }
    void set_Callbacks_false_end() {
        set_Callbacks_false();
        measFault = false;
    }

    // Guards

    bool isOn() const { return state == Word::On; }
    bool isSusp() const { return state == Word::Susp; }
    bool copOk() const { return copRsp >= 0; }
    bool listOk() const { return ldRsp >= 0; }
    bool autoCtrlOk() const { return autoCtrlRsp >= 0; }
    bool measureOk() const { return measureRsp >= 0; }
    bool refMeasOk() const { return refMeasRsp >= 0; }
    bool presetOk() const { return presetRsp >= 0; }
    bool presetFailed() const { return presetRsp < 0; }
    bool posDataFailed() const { return posDataRsp < 0; }
    /// Writes the guard's name and the flag it tests to the trace.
    void traceGuard(const char* guard, bool flag) const { diagn(".%s():%i\n", guard, int(flag)); }
    // Stands first at stNextPos: the continued mode measures the reference's position again and
    // does not reach get_nextPosId, which would move posId.
    bool check_continuedAuto() const {
        traceGuard("check_continuedAuto", continuedOn);
        return continuedOn && state == Word::On;
    }
    // The common part of the four guards that let the continued mode resume after a stop.
    // Suspension, a fault or an unusable position makes all four fail, and the fallback row leads
    // to stCopHalt.
    bool continued(const char* guard) const {
        traceGuard(guard, continuedOn);
        return continuedOn && !allPosBad && state == Word::On;
    }
    bool check_continuedAutoBadPos() const { return continued("check_continuedAutoBadPos") && !waitAssign && !waitRun; }
    // One of the two callbacks is still missing, so the cycle returns to stIdle and waits for it.
    // With waitRun true and copRun false this holds; once copRun is true check_gotoQueryData takes
    // over.
    bool check_waitStartAssignOrCopRun() const {
        return continued("check_waitStartAssignOrCopRun") && ((waitAssign && !startAssign) || (waitRun && !copRun));
    }
    bool check_gotoCopRun() const { return continued("check_gotoCopRun") && waitAssign && startAssign; }
    bool check_gotoQueryData() const { return continued("check_gotoQueryData") && waitRun && copRun; }
    bool check_evCancel() const {
        traceGuard("check_evCancel", cancel);
        return cancel;
    }
    // The request stays set while suspended, and is cleared by enter_stAutomatikOn rather than
    // here.
    bool check_evStart() {
        traceGuard("check_evStart", startReq);
        if (!startReq || state == Word::Susp)
            return false;
        set_continuedPos();
        return true;
    }
    // Needs both the key pressed earlier and conditions that have turned good, and uses both up;
    // if one is missing, the other is kept.
    bool check_evOnSchedule() {
        traceGuard("check_evOnSchedule", waiting);
        if (!condOk || !waiting)
            return false;
        condOk = waiting = false;
        return true;
    }
    // startAssign is only read here, since enter_stCopRun takes it to show the automatic at work.
    bool check_evOncbAssign() {
        traceGuard("check_evOncbAssign", startAssign);
        if (!condOk || !startAssign)
            return false;
        condOk = false;
        return true;
    }
    bool check_list_change() const {
        traceGuard("check_list_change", listChanged);
        return listChanged;
    }
    bool check_evStartAssign() {
        traceGuard("check_evStartAssign", startAssign);
        if (startAssign && (autoOn || continuedOn))
            return true;
        startAssign = false;
        return false;
    }
    bool check_evCopRun() const {
        traceGuard("check_evCopRun", copRun);
        return copRun;
    }
    // The guard clears the fault itself; the position is then given up and stNextPos moves on.
    bool check_evPrstFault() {
        traceGuard("check_evPrstFault", presetFault);
        return std::exchange(presetFault, false);
    }
    bool check_evPrstRdy() const {
        traceGuard("check_evPrstRdy", presetReady);
        return presetReady;
    }
    bool check_evAnalysed() const {
        traceGuard("check_evAnalysed", analysed);
        return analysed;
    }
    bool check_evAnalyseFlt() const {
        traceGuard("check_evAnalyseFlt", analyseFault);
        return analyseFault;
    }
    bool check_listEnd() const {
        traceGuard("check_listEnd", listEnd);
        return listEnd;
    }
    bool check_allPosBad() const {
        traceGuard("check_allPosBad", allPosBad);
        return allPosBad;
    }
    // While the camera may still be moving, a stop goes through stCancel, whose exit clears move.
    bool check_move() const {
        traceGuard("check_move", move);
        return move;
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stRscFault},
            {stReady,         top,           initial(stCopReg)},
            {stCopReg,        stReady,       leaf,               &T::enter_stCopReg},
            {stCopRegEvt,     stReady,       leaf,               &T::enter_stCopRegEvt},
            {stCopBegin,      stReady,       leaf,               &T::enter_stCopBegin},
            {stOperational,   stReady,       initial(stRegList), &T::enter_stOperational,  &T::leave_stOperational},
            {stRegList,       stOperational, leaf,               &T::enter_stRegList},
            {stCreateList,    stOperational, leaf,               &T::enter_stCreateList},
            {stIdle,          stOperational, leaf,               &T::enter_stIdle,         &T::leave_stIdle},
            {stQueryData,     stOperational, leaf,               &T::enter_stQueryData},
            {stCheckRange,    stOperational, leaf,               &T::enter_stCheckRange},
            {stGoto,          stOperational, leaf,               &T::enter_stGoto},
            {stRefStoreMeas,  stOperational, leaf,               &T::enter_stRefStoreMeas},
            {stStartAna,      stOperational, leaf,               &T::enter_stStartAna},
            {stNextPos,       stOperational, leaf,               &T::enter_stNextPos},
            {stListEnd,       stOperational, leaf,               &T::enter_stListEnd},
            {stCopRun,        stOperational, leaf,               &T::enter_stCopRun},
            {stAutomatikOn,   stOperational, leaf,               &T::enter_stAutomatikOn},
            {stStop,          stOperational, leaf,               &T::enter_stStop},
            {stCopHalt,       stOperational, leaf,               &T::enter_stCopHalt},
            {stAutoCtrlTerm,  stOperational, leaf,               &T::enter_stAutoCtrlTerm},
            {stSusp,          stOperational, leaf,               &T::enter_stSusp},
            {stCancel,        stOperational, leaf,               &T::enter_stCancel,       &T::set_move_false},
            {stRefMeasCancel, stOperational, leaf,               &T::enter_stRefMeasCancel},
        };
        // Rows with the same state and event are tried from the top, so the order counts: a row
        // without a guard is the fallback, and at stIdle a cancel comes before each start. Those
        // evTrans rows repeat many of the event rows above them for callbacks that came while the
        // cycle was elsewhere. After stStop the order is reference measurement, camera move,
        // resumption of the continued mode, and last the halt.
        static constexpr Transition<T, State> transitions[] = {
            {stIni,           evTrans,       stReady,         when(&T::rsc_check)},
            {stIni,           evTrans,       stRscFault},
            {stRscFault,      evRscReady,    stReady},
            {stReady,         evRscFault,    stRscFault},
            {stCopReg,        evCopRsp,      stCopRegEvt,     when(&T::copOk)},
            {stCopReg,        evCopRsp,      stRscFault},
            {stCopRegEvt,     evCopRsp,      stCopBegin,      when(&T::copOk), then(&T::action_stCopRegEvt)},
            {stCopRegEvt,     evCopRsp,      stRscFault},
            {stCopBegin,      evCopRsp,      stOperational,   when(&T::copOk)},
            {stCopBegin,      evCopRsp,      stRscFault},
            {stRegList,       evLDRsp,       stCreateList,    when(&T::listOk), then(&T::action_stRegList)},
            {stRegList,       evLDRsp,       stRscFault},
            {stCreateList,    evTrans,       stIdle},
            {stIdle,          evCbListCh,    stCreateList},
            {stIdle,          evStop,        stStop},
            {stIdle,          evStart,       stAutomatikOn},
            {stIdle,          evStartAssign, stCopRun,        when(&T::isOn)},
            {stIdle,          evCopRun,      stQueryData,     when(&T::isOn)},
            {stIdle,          evPrstRdy,     stRefStoreMeas,  when(&T::isOn)},
            {stIdle,          evAnalysed,    stNextPos,       when(&T::isOn)},
            {stIdle,          evAnalyseFlt,  stNextPos,       when(&T::isOn)},
            {stIdle,          evRefMeasRdy,  stStartAna,      when(&T::isOn)},
            {stIdle,          evRefMeasFlt,  stNextPos,       when(&T::isOn)},
            {stIdle,          evCheck,       stIdle},
            {stIdle,          evTrans,       stStop,          when(&T::check_evCancel)},
            {stIdle,          evTrans,       stAutomatikOn,   when(&T::check_evStart)},
            {stIdle,          evTrans,       stAutomatikOn,   when(&T::check_evOnSchedule)},
            {stIdle,          evTrans,       stCopRun,        when(&T::check_evOncbAssign)},
            {stIdle,          evTrans,       stCreateList,    when(&T::check_list_change)},
            {stIdle,          evTrans,       stCopRun,        when(&T::check_evStartAssign)},
            {stIdle,          evTrans,       stQueryData,     when(&T::check_evCopRun)},
            {stIdle,          evTrans,       stNextPos,       when(&T::check_evPrstFault)},
            {stIdle,          evTrans,       stRefStoreMeas,  when(&T::check_evPrstRdy)},
            {stIdle,          evTrans,       stNextPos,       when(&T::check_evAnalysed)},
            {stIdle,          evTrans,       stNextPos,       when(&T::check_evAnalyseFlt)},
            {stStartAna,      evAnalyseRsp,  stIdle,          when(&T::measureOk)},
            {stStartAna,      evAnalyseRsp,  stIdle,          then(&T::set_stateFault)},
            {stNextPos,       evTrans,       stQueryData,     when(&T::check_continuedAuto), then(&T::set_continuedPos)},
            {stNextPos,       evTrans,       stQueryData,     when(&T::get_nextPosId)},
            {stNextPos,       evTrans,       stListEnd},
            {stListEnd,       evCopRsp,      stAutomatikOn,   when(&T::copOk), then(&T::action_setProtocolDataOff)},
            {stListEnd,       evCopRsp,      stStop,          then(&T::set_stateFault)},
            {stRefStoreMeas,  evRefMeasRsp,  stIdle,          when(&T::refMeasOk)},
            {stRefStoreMeas,  evRefMeasRsp,  stIdle,          then(&T::set_stateFault)},
            {stQueryData,     evPDRsp,       stStop,          when(&T::posDataFailed), then(&T::set_stateFault)},
            {stQueryData,     evPDRsp,       stCheckRange,    when(&T::check_DataPointerOk)},
            {stQueryData,     evPDRsp,       stStop,          then(&T::set_stateFault)},
            {stCheckRange,    evPrstRsp,     stStop,          when(&T::presetFailed), then(&T::set_stateFault)},
            {stCheckRange,    evPrstRsp,     stQueryData,     when(&T::check_badRange)},
            {stCheckRange,    evPrstRsp,     stStop,          when(&T::check_allPosBad)},
            {stCheckRange,    evPrstRsp,     stListEnd,       when(&T::check_listEnd)},
            {stCheckRange,    evPrstRsp,     stGoto},
            {stGoto,          evPrstRsp,     stIdle,          when(&T::presetOk), then(&T::set_move_true)},
            {stGoto,          evPrstRsp,     stStop,          then(&T::set_stateFault)},
            {stCopRun,        evCopRsp,      stIdle,          when(&T::copOk)},
            {stCopRun,        evCopRsp,      stRscFault,      then(&T::set_stateFault)},
            {stAutomatikOn,   evAutoCtrlRsp, stIdle,          when(&T::autoCtrlOk), then(&T::set_Callbacks_false)},
            {stAutomatikOn,   evAutoCtrlRsp, stStop,          then(&T::set_stateFault)},
            {stStop,          evAnalyseRsp,  stRefMeasCancel, when(flag<&T::refMeasStarted>)},
            {stStop,          evAnalyseRsp,  stCancel,        when(&T::check_move)},
            {stStop,          evAnalyseRsp,  stQueryData,     when(&T::check_continuedAutoBadPos)},
            {stStop,          evAnalyseRsp,  stIdle,          when(&T::check_waitStartAssignOrCopRun)},
            {stStop,          evAnalyseRsp,  stCopRun,        when(&T::check_gotoCopRun)},
            {stStop,          evAnalyseRsp,  stQueryData,     when(&T::check_gotoQueryData)},
            {stStop,          evAnalyseRsp,  stCopHalt},
            {stCopHalt,       evCopRsp,      stSusp,          when(&T::isSusp)},
            {stCopHalt,       evCopRsp,      stAutoCtrlTerm},
            {stAutoCtrlTerm,  evAutoCtrlRsp, stIdle,          then(&T::set_Callbacks_false_end)},
            {stSusp,          evAutoCtrlRsp, stIdle,          when(&T::autoCtrlOk), then(&T::set_Callbacks_false)},
            {stSusp,          evAutoCtrlRsp, stAutoCtrlTerm,  then(&T::set_stateFault)},
            {stCancel,        evPrstRsp,     stQueryData,     when(&T::check_continuedAutoBadPos)},
            {stCancel,        evPrstRsp,     stIdle,          when(&T::check_waitStartAssignOrCopRun)},
            {stCancel,        evPrstRsp,     stCopRun,        when(&T::check_gotoCopRun)},
            {stCancel,        evPrstRsp,     stQueryData,     when(&T::check_gotoQueryData)},
            {stCancel,        evPrstRsp,     stCopHalt},
            {stRefMeasCancel, evRefMeasRsp,  stCancel,        when(&T::check_move)},
            {stRefMeasCancel, evRefMeasRsp,  stQueryData,     when(&T::check_continuedAutoBadPos)},
            {stRefMeasCancel, evRefMeasRsp,  stIdle,          when(&T::check_waitStartAssignOrCopRun)},
            {stRefMeasCancel, evRefMeasRsp,  stCopRun,        when(&T::check_gotoCopRun)},
            {stRefMeasCancel, evRefMeasRsp,  stQueryData,     when(&T::check_gotoQueryData)},
            {stRefMeasCancel, evRefMeasRsp,  stCopHalt},
        };
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

// All else here is in the unnamed namespace, so this constant is the way to the class from
// outside.
const vorn::ApplClass class_cmauto = vorn::applclass<cmauto>("cmauto");
