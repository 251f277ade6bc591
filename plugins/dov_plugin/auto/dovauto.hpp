// The automatic sequencer of the sheet inspection: while the press prints, it drives the web video's camera from
// position to position of the automatic list, learns a reference where none is stored, has live images inspected and
// sends every result to the result server. Three machines run on the object: the outer one registers and decides the
// mode (dovauto.cpp), the work cycle runs the process (dovauto_work.cpp) and the position-data machine walks the list
// and prepares each position (dovauto_posdata.cpp). The inner ones reach the outer one only through kernel events, so
// that their news arrives after the transition under way.
#pragma once

#include "ifaces/dov_ifc/idovinspection.hpp"
#include "ifaces/dov_ifc/idovresult.hpp"
#include "ifaces/machine_ifc/iwebdrive.hpp"
#include "ifaces/protocol_ifc/istatus.hpp"
#include "ifaces/vistral_ifc/icamprst.hpp"
#include "ifaces/vistral_ifc/idatamap.hpp"
#include "ifaces/vistral_ifc/ilistdata.hpp"
#include "ifaces/vistral_ifc/iposdata.hpp"
#include "ifaces/vistral_ifc/ischedule.hpp"
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/loop/event.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/common/coordination/cop_port.hpp"
#include "plugins/dov_plugin/auto/dovautochn.hpp"
#include "plugins/dov_plugin/auto/position_prep.hpp"

// Binds the ports, attributes and buffers that three state machines share, and declares the
// handlers and guards that drive them. News from outside enters through port callbacks, which
// raise an event or run a method that can record what arrived. The guards take no arguments and
// judge by members or by a port's return value, so a value must be stored before the event that
// makes a guard read it. The outer machine takes events through fsm_event, the inner two through
// toWork and toPosData, and three kernel events lead back to the outer one. Members are
// constructed in declaration order, so the machines and kernel events come after the data they
// work on.
class dovauto : public vorn::applobjct {
public:
    /// The modes: Stand waits for the press, Susp for the scheduler.
    enum Mode : int16_t { Off = 0, On = 1, Stand = 2, Susp = 3 };

    /// The status that `StatusPort` gives.
    enum class Status : int16_t { Inactive = 0, Working = 1, Waiting = 2 };

    // clang-format off
    enum Event {
        // Numbering begins at vorn::firstClassEvent, which keeps these values apart from those the
        // framework reserves below it. One enumeration serves all three machines, so toWork and
        // toPosData accept the same constants and an event means the same wherever it is passed
        // on.
        evSwitch = vorn::firstClassEvent, evClean, evCopCtrlRsp, evCopCtrlRun, evAutoCtrlRsp, evProcLevel, evPosRsp,
        evListRsp, evListChange, evDataRsp, evPrstRsp, evPrstReady, evPrstFault, evMove, evSpeed, evAccel, evSync,
        evReelChg, evInspectionPortRsp, evIspReady, evIspFault, evResultRsp, evInit, evStartWork, evStopWork,
        evWorkStopped, evWorkError, evPosDataNext, evPosDataReady, evPosDataFault, evPosDataListEnd, evReset,
        evResetAck
    };
    // clang-format on

    dovauto();

private:
    // clang-format off
    enum State {
        // Each of the twelve ordered pairs of different modes has its own state, named from the
        // old mode to the new one. Leaving On for Off or Susp has further states, because there
        // the work cycle must be stopped before the change can be completed.
        stIni, stRscFault, stRscReady, stCopReg, stAutoProcReg, stAutoListReg, stIspReg, stOperational, stIdle,
        stCheckClean, stCleanReference, stCleanSegments, stCleanFeatures, stCleanPosData, stChange,
        stOffOn, stOffStand, stOffSusp, stOnOff, stOnOff_StopWork, stOnOff_Term, stOnStand, stOnSusp,
        stOnSusp_StopWork, stOnSusp_Sched, stStandOff, stStandOn, stStandSusp, stSuspOff, stSuspOn, stSuspStand
    };
    // Counting restarts at 0 here and again in PosDataState, so stIni, stWorkFsm and stPosDataFsm
    // are all 0. A bare state number means nothing without its machine, and comparing states
    // across machines would compile and give nonsense.
    enum WorkState {
        stWorkFsm, stWorkOff, stWorkRun, stWorkStopNew, stWorkHalt, stWorkRunWait, stWorkOn, stWorkHaltError,
        stWorkOnCheckPosData, stWorkOnRunPosData, stWorkOnWaitPosData,
        stWorkOnPreset, stWorkOnPresetStart, stWorkOnPresetQueryRange, stWorkOnPresetCheckFocus,
        stWorkOnPresetQueryFocus, stWorkOnPresetSet, stWorkOnPresetWaitPrstRsp, stWorkOnPresetWaitReset,
        stWorkOnPresetGetRef, stWorkOnPresetWaitStop, stWorkOnPresetWaitStop2, stWorkOnPresetGetRef2,
        stWorkOnPresetCheckRef,
        stWorkOnIsp, stWorkOnIspStart, stWorkOnIspLRN, stWorkOnIspISP, stWorkOnIspWaitRsp, stWorkOnIspWaitReset,
        stWorkOnIspWait, stWorkOnIspSend, stWorkOnIspSetRef, stWorkOnIspSetSegm, stWorkOnIspSetFeat
    };
    enum PosDataState {
        stPosDataFsm, stPosDataFirst, stPosDataBegin, stPosDataGetId, stPosDataGetData, stPosDataReady,
        stPosDataIterate, stPosDataResetWait
    };
    // clang-format on

    using Presets = MultiPort<icamprst::Client, dovautochn>;
    using PositionData = MultiPort<iposdata::Client>;
    using ReelInputs = MultiPort<idigin::Client>;

    // Clients fetch the status themselves. The handler works it out when asked, and announceStatus
    // only tells them to ask again.
    Port<istatus::Server> StatusPort{this, "StatusPort", {.getStatus = on(&dovauto::StatusPort_getStatus)}};
    Attr<vorn::Str> AutoProc{this, "AutoProc", required};
    Attr<vorn::Str> JobDataBase{this, "JobDataBase", required};
    CopPort CopCtrl{this,
                    "CopCtrl",
                    required,
                    {.cbRespond = on(&dovauto::CopCtrl_cbRespond), .cbProcRun = on(&dovauto::CopCtrl_cbProcRun)}};
    // The respond callback only raises evAutoCtrlRsp after tracing the status, so the status
    // itself is not stored here. cbWork is merely logged and moves no machine, while a start
    // assignment and a state change go to methods of their own.
    Port<ischedule::Client> AutoCtrl{this,
                                     "AutoCtrl",
                                     required,
                                     {.cbRespond = traced(".AutoCtrl_cbRespond(): %d\n", raise(evAutoCtrlRsp)),
                                      .cbStartAssign = on(&dovauto::AutoCtrl_cbStartAssign),
                                      .cbState = on(&dovauto::AutoCtrl_cbState),
                                      .cbWork = [this] { diagn(".AutoCtrl_cbWork()\n"); }}};
    // Each channel gets its own set of handlers that capture the channel by reference, so a
    // callback knows which camera port has answered. That matters because only the channel named
    // by m_SrcKey belongs to the position under way. The handlers must not outlive their channel.
    Presets PresetPort{this, "PresetPort", required, [this](Presets::Channel& channel) {
                           return icamprst::Client::Handlers{
                               .cbRespond = [this, &channel](int16_t status) { PresetPort_cbRespond(channel, status); },
                               .cbReadylist = [this, &channel] { PresetPort_cbReadylist(channel); },
                               .cbDone = [this, &channel] { PresetPort_cbDone(channel); },
                               .cbFault = [this, &channel] { PresetPort_cbFault(channel); }};
                       }};
    Attr<vorn::Str> DimTrav{this, "DimTrav", required};
    Attr<vorn::Str> DimTrig{this, "DimTrig", required};
    Attr<vorn::Str> DimZoom{this, "DimZoom", required};
    Attr<vorn::Str> DimIris{this, "DimIris", required};
    Attr<vorn::Str> DimFocus{this, "DimFocus", required};
    Attr<vorn::Mrcrd> ViewSize{this,
                               "ViewSize",
                               {.columns = {dovgeometry::ViewSizeDef::Id, dovgeometry::ViewSizeDef::ViewSize,
                                            dovgeometry::ViewSizeDef::CamChipSize}}};
    // The channel parameter is ignored: every channel answers into the same method with nothing
    // but a status. Answers of two channels could therefore not be told apart, and posStatus has
    // room for only one of them.
    PositionData PosPort{this, "PosPort", required, [this](PositionData::Channel&) {
                             return iposdata::Client::Handlers{.cbRespond = on(&dovauto::PosPort_cbRespond)};
                         }};
    Port<ilistdata::Client> AutoList{
        this,
        "AutoList",
        required,
        {.cbRespond = on(&dovauto::AutoList_cbRespond), .cbListChange = on(&dovauto::AutoList_cbListChange)}};
    Port<iwebdrive::Client> WebPort{this,
                                    "WebPort",
                                    required,
                                    {.cbSpeed = on(&dovauto::WebPort_cbSpeed),
                                     .cbAccel = on(&dovauto::WebPort_cbAccel),
                                     .cbMove = on(&dovauto::WebPort_cbMove),
                                     .cbSyncState = on(&dovauto::WebPort_cbSyncState)}};
    // Neither cbReady nor cbFault carries arguments. The outcome has to be read from the shared
    // work member, while cbRespond reports only the status of a request.
    Port<idovinspection::Client> InspectionPort{this,
                                                "InspectionPort",
                                                required,
                                                {.cbRespond = on(&dovauto::InspectionPort_cbRespond),
                                                 .cbReady = on(&dovauto::InspectionPort_cbReady),
                                                 .cbFault = on(&dovauto::InspectionPort_cbFault)}};
    Port<idovresult::Client> DovResultPort{
        this, "DovResultPort", required, {.cbRespond = on(&dovauto::DovResultPort_cbRespond)}};
    // This port, SegmentsData and FeatureData share one callback that receives just a status. The
    // handler cannot see which of them answered, so completion is found by counting answers in
    // dataResponses and not by ticking off ports.
    Port<idatamap::Client> ReferenceData{
        this, "ReferenceData", required, {.cbRespond = on(&dovauto::DataPort_cbRespond)}};
    Port<idatamap::Client> SegmentsData{
        this, "SegmentsData", required, {.cbRespond = on(&dovauto::DataPort_cbRespond)}};
    Port<idatamap::Client> FeatureData{this, "FeatureData", required, {.cbRespond = on(&dovauto::DataPort_cbRespond)}};
    // Declared plain where the other client ports are required. All three handlers drop the level,
    // including the bool that cbState brings, and pass on only the callback's name, so the method
    // behind them has to obtain the state of the inputs itself.
    ReelInputs ReelChgPort{this, "ReelChgPort", plain, [this](ReelInputs::Channel&) {
                               return idigin::Client::Handlers{
                                   .cbOpen = [this] { ReelChgPort_changed("cbOpen"); },
                                   .cbClose = [this] { ReelChgPort_changed("cbClose"); },
                                   .cbState = [this](bool) { ReelChgPort_changed("cbState"); }};
                           }};
    Attr<vorn::Mrcrd> DovCamera{
        this, "DovCamera", {.columns = {dovgeometry::DovCameraDef::CamId, dovgeometry::DovCameraDef::Iris}}};
    vorn::Activator OnOffActIf{this, "OnOffActIf", {.onActivate = on(&dovauto::OnOffActIf_onActivate)}};
    // The text is computed from the current mode at each request, so no copy of it can go stale
    // here. The info part is always empty.
    vorn::StrDisplay OnOffDspIf{
        this, "OnOffDspIf", {.onGetInfo = [] { return vorn::Str(); }, .onGetValue = [this] { return modeText(); }}};
    vorn::StrDisplay WorkDspIf{
        this, "WorkDspIf", {.onGetInfo = [] { return vorn::Str(); }, .onGetValue = [this] { return workText(); }}};
    Attr<double> SheetW{this, "SheetW", {.init = 100.0, .min = 0.0, .max = 99999.0}};
    Attr<double> SheetH{this, "SheetH", {.init = 100.0, .min = 0.0, .max = 99999.0}};
    Attr<double> WrnTol{this, "WrnTol", {.init = 0.9, .min = 0.0, .max = 100.0}};
    Attr<int16_t> ErrRep{this, "ErrRep", {.init = 3, .min = 0, .max = 10}};
    Attr<double> SheetOffsX{this, "SheetOffsX", {.init = 0.0, .min = -999999.0, .max = 999999.0}};
    Attr<vorn::Mrcrd> KX{this, "KX", {.columns = {dovgeometry::DirDef::Id, dovgeometry::DirDef::Direction}}};
    Attr<vorn::Mrcrd> KY{this, "KY", {.columns = {dovgeometry::DirDef::Id, dovgeometry::DirDef::Direction}}};
    Attr<int16_t> RefSize{this, "RefSize", {.init = 5, .min = 2, .max = 100}};
    Attr<double> NoiseX{this, "NoiseX", {.init = 0.0, .min = 0.0, .max = 25.0}};
    Attr<double> NoiseY{this, "NoiseY", {.init = 0.0, .min = 0.0, .max = 25.0}};
    Attr<bool> Drift{this, "Drift"};
    // The lower limit is 1 because tries also starts at 1: the first attempt is already counted.
    // With the default of 1 the counter stands at the limit from the outset, whereas ErrRep and
    // VerifyCnt may be 0, matching counters that start at 0.
    Attr<int16_t> MaxTrys{this, "MaxTrys", {.init = 1, .min = 1, .max = 5}};
    Attr<double> StrangeRating{this, "StrangeRating", {.init = 0.5, .min = 0.0, .max = 1.0}};
    Attr<int16_t> VerifyCnt{this, "VerifyCnt", {.init = 0, .min = 0, .max = 10}};
    Attr<double> OprSpeed{this, "OprSpeed", {.init = 1.0, .min = 0.0, .max = 100000.0}};  // m/min
    Attr<double> AccLimit{this, "AccLimit", {.init = 10.0, .min = 0.0, .max = 100000.0}}; // m/min²
    Attr<int16_t> ThumbWidth{this, "ThumbWidth", {.init = 100, .min = 1, .max = 500}};
    Attr<int16_t> ThumbHeight{this, "ThumbHeight", {.init = 75, .min = 1, .max = 500}};
    Attr<bool> KeepReference{this, "KeepReference"};
    Attr<double> RectFact{this, "RectFact", {.init = 1.0, .min = 0.0, .max = 1.0}};

    /// Every camera has a positive field of view.
    Resource viewSizesValid{this};

    // Process coordination and scheduler.
    CopProcess autoProcess;
    bool runGranted = false; ///< the latest cbProcRun found the process Ready or Suspended
    // Starts as Disabled, so the scheduler does not count as enabled before it has reported a
    // state.
    int16_t schedulerState = ischedule::State::Disabled;
    bool startAssigned = false;

    // The position under way and its preset.
    vorn::Mrcrd positions{ipreset::rdfPresetDef()};
    // Has the same columns as positions, focusQuery and noFlashQuery, since all four are built
    // from the same preset definition. They stay separate tables so that a query can be prepared
    // without disturbing the preset itself.
    vorn::Mrcrd flashes{ipreset::rdfPresetDef()};
    vorn::Mrcrd focusQuery{ipreset::rdfPresetDef()};
    vorn::Mrcrd noFlashQuery{ipreset::rdfPresetDef()};
    vorn::Str m_SrcKey;        ///< names the current preset channel
    // Unsigned, so a decrement at 0 would wrap to 255 and the wait for 0 would not end as
    // intended. A query of all three ports counts 3, 2, 1, 0, and only the last answer lets
    // check_noDataOutstanding hold.
    uint8_t dataResponses = 0; ///< outstanding answers of the three data ports
    // One flag for the whole group of data answers: a failure may come first and must still be
    // known when the last answer arrives.
    bool responseFailure = false;
    // Kept as a member because the guards take no arguments. Like the three statuses below, a
    // negative value means failure, and the initial 0 does not count as one.
    int16_t prstStatus = 0;
    int16_t posStatus = 0;
    int16_t resultStatus = 0;
    int16_t inspectionStatus = 0;

    // Position data, in sheet coordinates until converted.
    vorn::Mrcrd cameras;
    vorn::Mrcrd flashData;
    vorn::Mrcrd views{iposdata::rdfViewBuf()};
    vorn::Mrcrd pictures{iposdata::rdfImgBuf()};

    vorn::Mrcrd listMirror{ilistdata::rdfIdxValList()}; ///< as the list service keeps it
    vorn::Mrcrd listCopy{ilistdata::rdfIdxValList()};
    // The guard check_noElement is simply its negation. It starts true, so the end of the list, or
    // an empty list, shows only once this has been cleared.
    bool iterValid = true;

    vorn::Mrcrd m_ReferenceData;
    vorn::Mrcrd m_SegmentsData;
    vorn::Mrcrd m_FeatureData;

    // The press.
    bool moving = false;
    // The initial value is not 0, so the press counts as out of step until it has reported
    // otherwise. In the same way moving, speedOk and accelOk start false.
    int16_t syncState = 15; ///< 0 while synchronous
    bool speedOk = false;
    bool accelOk = false;
    bool reelChange = false;

    // Both this and listIndex start at -1, which lies outside any zero-based index, so no position
    // is selected yet.
    int32_t keyId = -1;
    int32_t listIndex = -1;
    // Differs from m_OldState while a mode change is pending. Once both are equal, none of the
    // twelve mode-change guards holds.
    int16_t m_State = Off;    ///< the mode asked for
    int16_t m_OldState = Off; ///< the mode last settled
    int16_t repeats = 0;
    int16_t tries = 1;
    int16_t verifies = 0;

    /// The inspection server writes every outcome here before cbReady.
    idovinspection::Work work;
    dovreference referenceCopy;
    dovresultmeasure measureCopy;
    vorn::Drect resultRect; ///< of the position on the sheet, sent with every result
    double driftOffset = 0.0;
    dovgeometry::NoiseSource noise;

    // What changed since `stIdle` last looked.
    bool switchChanged = false;
    // These flags latch and do not count: two list changes before the next look leave a single
    // true. Whoever handles one must therefore act on the current state and not on the number of
    // events.
    bool listChanged = false;
    bool levelChanged = false;
    bool moveChanged = false;
    bool syncChanged = false;
    bool speedChanged = false;
    bool accelChanged = false;
    bool reelChanged = false;
    bool workFailed = false; ///< the work cycle failed while a mode change waited for it to stop
    bool m_Clean = true;
    bool posDataReady = false;
    bool workOff = true;
    // Elapsed time should be taken as an unsigned 32-bit difference. That stays right when the
    // millisecond clock wraps after about 49.7 days: from 4294967290 to 4 gives 10.
    uint32_t requestClock = 0; ///< ms, when the latest reference query or store began

    // Built by calling workTables while the object is still under construction. The members above
    // exist by then, but posDataFsm and the kernel events below do not, so the tables may refer to
    // them only in code that runs later.
    vorn::fsm workFsm{workTables()};
    vorn::fsm posDataFsm{posDataTables()};
    // The lambda runs when the kernel dispatches the event, not at the point where an inner
    // machine signals it. Calling fsm_event directly there would enter the outer machine in the
    // middle of an inner transition.
    vorn::kernel_event evtResetAck{[this] { fsm_event(evResetAck); }};
    vorn::kernel_event evtWorkStopped{[this] { fsm_event(evWorkStopped); }};
    vorn::kernel_event evtWorkError{[this] { fsm_event(evWorkError); }};

    // Attributes, conditions and the panel (dovauto.cpp).
    void attr_postupd() override;
    void readSpeed();
    void readAccel();
    void readReelChange(const char* from);
    bool conditionsHold() const;
    // Looks the channel up by key at every call. A pointer taken before m_SrcKey changes still
    // refers to the former channel, so a request and its cancellation must run under the same key.
    Presets::Channel* presetChannel() const { return PresetPort.find(m_SrcKey); }
    bool channelReady(const Presets::Channel& channel);
    vorn::Str modeText() const;
    vorn::Str workText() const { return workOff ? "INACTIVE" : "ACTIVE"; }
    int16_t StatusPort_getStatus() const;
    void UpdateIacts();
    // Carries no value, so the members from which the status is derived must be up to date before
    // this is called; a client may ask at once.
    void announceStatus() { StatusPort.cbStatus(); }
    // The five names are matched to PresetDims by position alone. All come from string attributes,
    // so swapping two of them would still compile and send values to the wrong axis.
    dovgeometry::PresetDims dims() const { return {*DimTrav, *DimTrig, *DimZoom, *DimIris, *DimFocus}; }

    // Port callbacks.
    void OnOffActIf_onActivate();
    void CopCtrl_cbRespond(int16_t status);
    void CopCtrl_cbProcRun();
    void AutoCtrl_cbStartAssign();
    void AutoCtrl_cbState(int16_t state);
    void PresetPort_cbRespond(Presets::Channel& channel, int16_t status);
    void PresetPort_cbReadylist(Presets::Channel& channel);
    void PresetPort_cbDone(Presets::Channel& channel);
    void PresetPort_cbFault(Presets::Channel& channel);
    void PosPort_cbRespond(int16_t status);
    void AutoList_cbRespond(int16_t status);
    void AutoList_cbListChange();
    void WebPort_cbSpeed(double speed);
    void WebPort_cbAccel(double accel);
    void WebPort_cbMove(bool move);
    void WebPort_cbSyncState(int16_t state);
    void InspectionPort_cbRespond(int16_t status);
    void InspectionPort_cbReady();
    void InspectionPort_cbFault();
    void DovResultPort_cbRespond(int16_t status);
    void DataPort_cbRespond(int16_t status);
    void ReelChgPort_changed(const char* from);

    // The outer machine (dovauto.cpp).
    vorn::Tables tables() override;
    /// The modes last settled and asked for, read as one value with the one asked for in the low half.
    int32_t modeChange() const { return int32_t(uint32_t(uint16_t(m_OldState)) << 16 | uint16_t(m_State)); }
    /// The guards of the twelve mode changes.
    template <int16_t from, int16_t to>
    bool check_mode() const {
        // The old mode sits in the upper 16 bits and the new one in the lower. On to Susp is 1 *
        // 65536 + 3 = 65539, while Susp to On is 3 * 65536 + 1 = 196609, so direction matters. An
        // unchanged mode such as On and On gives 65537, which matches no guard whose two modes
        // differ.
        return modeChange() == int32_t(uint32_t(from) << 16 | uint32_t(to));
    }
    void enter_stRscReady();
    void leave_stRscReady();
    void enter_stCopReg();
    void enter_stAutoProcReg();
    void read_autoprochndl();
    void enter_stAutoListReg();
    void copyList();
    void enter_stIspReg();
    void enter_stOperational();
    void leave_stOperational();
    void enter_stIdle();
    void enter_stCheckClean();
    void enter_stCleanReference();
    void enter_stCleanSegments();
    void enter_stCleanFeatures();
    void enter_stCleanPosData();
    void enter_stChange();
    void enter_schedule();
    void enter_terminate();
    void enter_stopWork();
    void enter_stStandOn();
    void action_evSwitch();
    void action_evListChange();
    void action_evProcLevel();
    void action_evMove();
    void action_evSync();
    void action_evSpeed();
    void action_evAccel();
    void action_evReelChg();
    void action_StateOff();
    void action_FaultStateOff();
    void action_NoChange();
    void action_schedule();
    void note_workError();
    /// A press event while On or Stand: Stand when `lost`, On again once every condition holds.
    void decidePress(bool lost);

    // The work cycle (dovauto_work.cpp).
    vorn::Tables workTables();
    void workTrace() const;
    // Hands the event straight to the work machine. News in the opposite direction takes a kernel
    // event instead, since the outer machine may itself be what started the inner transition.
    void toWork(Event event) { workFsm.event(event); }
    void action_WorkFsm_On();
    void action_WorkFsm_Off();
    void deliver_evWorkStopped();
    void deliver_evWorkError();
    void enter_stWorkRun();
    void enter_stWorkHalt();
    void leave_stWorkOn();
    void enter_stWorkOnRunPosData();
    void enter_stWorkOnPresetQueryRange();
    void enter_stWorkOnPresetQueryFocus();
    void enter_stWorkOnPresetSet();
    void enter_stWorkOnPresetGetRef();
    void enter_stWorkOnPresetWaitStop();
    void enter_stWorkOnIspLRN();
    void enter_stWorkOnIspISP();
    void enter_stWorkOnIspSend();
    void enter_stWorkOnIspSetRef();
    void enter_stWorkOnIspSetSegm();
    void enter_stWorkOnIspSetFeat();
    void action_ClipRange();
    void action_StoreFocus();
    void action_SetFocus();
    void action_evIspReady();
    void action_tryAgain();
    void action_verify();
    void action_evDataRsp();
    void action_repeat();
    void action_stWorkOnIspSend();
    void cancelPreset();
    void cancelInspection();
    void sendMeasure();
    void clearReferenceLists();
    // Only negative values are failures; 0 and positive ones pass. The member keeps the latest
    // status, so the guard is meaningful only for the response event that has just stored it.
    bool check_PrstRsp_fail() const { return prstStatus < 0; }
    bool check_ResultRsp_fail() const { return resultStatus < 0; }
    bool check_InspectionRsp_fail() const { return inspectionStatus < 0; }
    bool check_rangesMissing() const;
    bool check_focusUnknown() const;
    // Also true before any query has gone out, since the counter starts at 0. It means that
    // everything has been answered only if the requests were counted beforehand.
    bool check_noDataOutstanding() const { return dataResponses == 0; }
    // An empty table stands for a position without a stored reference. Rows left over from the
    // previous position would make this false, so the table must be emptied or refilled for each
    // position before the guard is used.
    bool check_noReference() const { return m_ReferenceData.empty(); }
    bool check_learning() const;
    bool check_learnt() const;
    bool check_noResult() const;
    bool check_strange() const;
    bool check_verify() const;
    bool check_repeat() const;

    // The position data (dovauto_posdata.cpp).
    vorn::Tables posDataTables();
    void posDataTrace() const;
    // The counterpart of toWork for the machine that walks the list; both inner machines are fed
    // separately, so an event meant for both has to be passed to each.
    void toPosData(Event event) { posDataFsm.event(event); }
    void resetCounters();
    void enter_stPosDataFirst();
    void enter_stPosDataBegin();
    void enter_stPosDataGetId();
    void enter_stPosDataGetData();
    void enter_stPosDataIterate();
    void action_convert_deliver();
    void deliver_evPosDataFault();
    void deliver_evPosDataListEnd();
    void deliver_evResetAck();
    // Unlike the other response guards this one asks the port for its return value and not a
    // stored member. Another call on AutoList before the guard runs could change what it sees.
    bool check_ListRsp_fail() const { return AutoList.retval() < 0; }
    bool check_noElement() const { return !iterValid; }
    // Reads the one status shared by all channels of PosPort, so it speaks for the latest answer
    // whichever channel gave it.
    bool check_PosRsp_fail() const { return posStatus < 0; }
};
