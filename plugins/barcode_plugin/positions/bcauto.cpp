/*
 * Drives a table-based state machine in which entry methods send requests and the next transition
 * waits for the answer. Callbacks latch flags and raise events, and stCheck is the hub: set_state
 * first derives the mode from scheduler, web and reel, then ordered rows pick the next step from
 * the flags. A good pass runs from stAutomatikOn through stCopRun, stQueryData, stCheckRange,
 * stGoto, stGetOrientation, stStartAna and stAnalysed, repeats this for further positions and
 * closes in stListEnd. Stopping leads through stStop and stCopHalt to stSusp or stAutoCtrlTerm, so
 * analysis and process are ended before the scheduler is addressed.
 */
#include "ifaces/barcode_ifc/ianalyse.hpp"
#include "ifaces/barcode_ifc/ibcdataman.hpp"
#include "ifaces/machine_ifc/iwebdrive.hpp"
#include "ifaces/protocol_ifc/istatus.hpp"
#include "ifaces/vistral_ifc/icamprst.hpp"
#include "ifaces/vistral_ifc/ilistdata.hpp"
#include "ifaces/vistral_ifc/iposdata.hpp"
#include "ifaces/vistral_ifc/ipreset.hpp"
#include "ifaces/vistral_ifc/ischedule.hpp"
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/barcode_plugin/classes.hpp"
#include "plugins/barcode_plugin/tables.hpp"
#include "plugins/barcode_plugin/verify/verify_data.hpp"
#include "plugins/common/automatic/position_cycle.hpp"
#include "plugins/common/coordination/cop_port.hpp"

#include <algorithm>

namespace {

using vorn::Mrcrd;
using vorn::Str;
namespace Camera = iposdata::VlCamera;
namespace Word = automatic::Word;

/// Verifies the stored barcode positions one after the other while the press runs: for each it fetches the stored
/// camera data, presets the web video camera to it within the devices' ranges, has the barcode graded and hands the
/// result to the data manager, as often as the position needs. The camera is shared through the scheduler, each
/// pass is a coordinated process, and a standing web, a reel change or the scheduler suspend it.
class bcauto : public automatic::PositionCycle<bcauto> {
    using T = bcauto;
    // The base is a template over this class and can reach its private members only as a friend.
    friend PositionCycle;

public:
    bcauto() : PositionCycle({.toTool = ".bcauto_store_to_tool", .presetPos = ".bcauto_build_PresetPos"}) {}

private:
    // clang-format off
    enum State {
        // The states from stRegList on lie inside stOperational, so whichever step is active, a
        // move to stFault runs leave_stOperational and resets the pass.
        stIni, stFault, stReady, stCopReg, stCopBegin, stOperational, stRegList, stCreateList, stCheck, stIdle,
        stAutomatikOn, stCopRun, stQueryData, stCheckRange, stGoto, stGetOrientation, stStartAna, stAnalysed,
        stNextPos, stListEnd, stStop, stCancel, stCopHalt, stSusp, stAutoCtrlTerm
    };
    enum Event {
        // Events ending in Rsp answer the request of the state that waits for them. The others
        // have rows in stIdle only, so a callback whose report must survive a running step also
        // sets a flag that stCheck reads later.
        evCopRsp, evPrstRsp, evPrstRdy, evPDRsp, evCbListCh, evLDRsp, evAutoCtrlRsp, evStart, evCopRun, evBCDRsp,
        evAnalysed, evAnalyseFlt, evStartAssign, evStop, evAnalyseRsp, evCheck
    };
    // clang-format on

    using Reels = MultiPort<idigin::Client>;

    Attr<int16_t> RepAnaErr{this, "RepAnaErr", {.init = 3, .min = 0, .max = 100}};
    Attr<int16_t> RepAna{this, "RepAna", {.init = 3, .min = 1, .max = 100}};
    // Iris for camTop while grading, in place of the stored one; a negative value keeps the stored
    // iris, see overrideIris.
    Attr<double> BCIrisTop{this, "BCIrisTop", {.init = 405.0, .min = -1, .max = 999}};
    Attr<double> BCIrisBot{this, "BCIrisBot", {.init = 405.0, .min = -1, .max = 999}};
    // A change also restarts the automatic after a pass in which no position could be reached, see
    // attr_postupd.
    Attr<double> SheetOffsX{this, "SheetOffsX", {.init = 0.0, .min = -999999, .max = 999999}};
    Attr<double> OprSpeed{this, "OprSpeed", {.init = 1.0, .min = 0, .max = 100000}};  // m/min
    Attr<double> AccLimit{this, "AccLimit", {.init = 10.0, .min = 0, .max = 100000}}; // m/min²
    Attr<double> ErrTol{this, "ErrTol", {.init = 2.0, .min = 0, .max = 4}};
    Attr<Mrcrd> XDir{this, "XDir", {.columns = automatic::rdfDirDef()}}; // declared only
    Attr<Mrcrd> YDir{this, "YDir", {.columns = automatic::rdfDirDef()}};
    Attr<Mrcrd> KX{this, "KX", {.columns = automatic::rdfDirDef()}};
    Attr<Mrcrd> KY{this, "KY", {.columns = automatic::rdfDirDef()}};
    Attr<Mrcrd> ViewSize{this, "ViewSize", {.columns = tables::rdfCamDef()}};
    Attr<Str> DimTrav{this, "DimTrav"};
    Attr<Str> DimTrig{this, "DimTrig"};
    Attr<Str> DimZoom{this, "DimZoom"};
    Attr<Str> DimIris{this, "DimIris"};
    Attr<vorn::Strpair> GotoProc{this, "GotoProc"};
    Presets mcpPreset{this, "mcpPreset", required, [this](Presets::Channel& c) { return presetHandlers(c); }};
    PosData mcpPosData{this, "mcpPosData", required, [this](PosData::Channel&) { return posDataHandlers(); }};
    Port<ilistdata::Client> scpListData{this,
                                        "scpListData",
                                        required,
                                        {.cbRespond = [this](int16_t status) { answer(ldRsp, status, evLDRsp); },
                                         .cbListChange =
                                             [this] {
                                                 // The flag keeps a change that arrives during a
                                                 // step: stIdle reacts to the event at once,
                                                 // otherwise stCheck finds the flag and has the walk
                                                 // rebuilt.
                                                 listChanged = true;
                                                 fsm_event(evCbListCh);
                                             }}};
    CopPort scpCopCtrl{this, "scpCopCtrl", required, copHandlers()};
    Port<ischedule::Client> scpAutoCtrl{this, "scpAutoCtrl", required, scheduleHandlers()};
    // Opening, closing and the speed, acceleration and move callbacks ignore their arguments and
    // reread the port, so one method judges the web in each case.
    Port<iwebdrive::Client> scpWeb{this,
                                   "scpWeb",
                                   optional,
                                   {.cbOpen = [this] { accSpeed_event(); },
                                    .cbClose = [this] { accSpeed_event(); },
                                    .cbRespond = [this](int16_t status) { diagn(".scpWeb_cbRespond %d\n", status); },
                                    .cbSpeed = [this](double) { accSpeed_event(); },
                                    .cbAccel = [this](double) { accSpeed_event(); },
                                    .cbMove = [this](bool) { accSpeed_event(); },
                                    .cbSyncState = [this](int16_t) { readSyncState(); }}};
    Reels mcpReelChg{this, "mcpReelChg", optional, [this](Reels::Channel&) {
                         return idigin::Client::Handlers{.cbOpen = [this] { reelOpened(); },
                                                         .cbClose = [this] { reelClosed(); },
                                                         .cbState = [this](bool) { reelState(); }};
                     }};
    Port<ianalyse::Client> scpAnalyse{
        this,
        "scpAnalyse",
        required,
        {.cbRespond = [this](int16_t status) { answer(analyseRsp, status, evAnalyseRsp); },
         .cbReady =
             [this] {
                 // The analysis may report before the answer to its request has been handled in
                 // stStartAna, which has no row for this event. The flag holds the report until
                 // stCheck.
                 analysed = true;
                 fsm_event(evAnalysed);
             },
         .cbFault =
             [this] {
                 // A failed verification also leads to stAnalysed, so it counts in the repetitions
                 // and a result is written for it.
                 analyseFault = true;
                 fsm_event(evAnalyseFlt);
             }}};
    Port<ibcdataman::Client> scpBCDataman{
        this, "scpBCDataman", required, {.cbRespond = [this](int16_t status) { answer(bcdRsp, status, evBCDRsp); }}};
    vorn::Activator BCAutoIf{this, "BCAutoIf", {.onActivate = on(&T::BCAutoIf_onActivate)}};
    vorn::StrDisplay BCAutoStrIf{this, "BCAutoStrIf", {.onGetValue = on(&T::BCAutoStrIf_onGetValue)}};
    vorn::StrDisplay BCAutoWorkIf{
        this, "BCAutoWorkIf", {.onGetValue = [this] { return Str(working ? "ACTIVE" : "INACTIVE"); }}};
    Port<istatus::Server> spStatus{this, "spStatus", {.getStatus = [this] { return status; }}};

    // Mode of the automatic, kept apart from the State of the machine: Off, On, Susp or Fault. The
    // guards read it to choose between going on, waiting and ending.
    Str state = Word::Off;
    // As long as this is Undefined the button cannot start the automatic; entering stOperational
    // reads the scheduler and replaces it.
    Str schedState = Word::Undefined;
    Str speedState = Word::On;
    Str reelState_ = Word::On;
    // Served through spStatus: 1 while on, 2 while waiting and for the end of a list, otherwise 0.
    int16_t status = 0;
    // Position whose camera data was queried last, to be compared with the walk when the result
    // arrives.
    int32_t inspectPos = 0;
    automatic::PositionWalk walk;
    automatic::Repetitions repetitions;
    // Decided in enter_stAnalysed but read by check_counter only after the data manager has
    // answered, so it must outlive the entry method.
    bool moreAnalyses = false;
    CopProcess process;
    int16_t schedValue = -1;
    int16_t syncState = 0;
    // register_, queryTrend and verify get the addresses of these three, and their contents are
    // read in later states, so they have to be members and not locals.
    Mrcrd posSrcList{ilistdata::rdfIdxValList()};
    Mrcrd trend{tables::rdfBcTest()};
    verify_data verify{};

    // Last answer of each port; the guards take a negative one as a failure.
    int16_t ldRsp = 0, analyseRsp = 0, bcdRsp = 0;

    // Flags that outlast the event that set them. One that selects a row in stCheck must be
    // cleared by the guard that takes it or by the entry of the step it selects, as listChanged is
    // in enter_stCreateList; left standing, it would select the same step on the next visit.
    bool listChanged = false, listEnd = false, speedOk = true, accelOk = true, analysing = false, cancelling = false,
         on_ = false, listEmpty = false, analysed = false, analyseFault = false, schedChanged = false,
         speedChanged = false, reelChanged = false, reelChange = false, onSchedule = false, working = false,
         listEndReport = false, moved = false, allPosBad = false, startRequest = false;

    bool running() const { return state != Word::Off && state != Word::Fault; }

    Str BCAutoStrIf_onGetValue() const {
        // A fault shows as on: the button still has to be pressed once, which switches the mode to
        // Off, before a new start.
        if (state == Word::On || state == Word::Fault)
            return "AUTOMATIKON";
        return state == Word::Susp ? "WAITING" : "AUTOMATIKOFF";
    }
    void setWorking(bool now) {
        working = now;
        BCAutoWorkIf.update();
    }
    void setProtocolData() {
        // The end of a list is reported once. enter_stListEnd sends 2 although the mode is still
        // On, and the next call, from enter_stCopRun in the following pass, takes the status from
        // the mode again and sends 1.
        if (std::exchange(listEndReport, false))
            status = 2;
        else
            status = state == Word::On ? 1 : state == Word::Susp ? 2 : 0;
        spStatus.cbStatus();
    }
    void setState(const Str& now) {
        state = now;
        setProtocolData();
        BCAutoStrIf.update();
    }
    void set_stateFault() { setState(Word::Fault); }

    automatic::WebCondition readWeb() const {
        if (scpWeb.isopen()) {
            diagn(".scpWeb_cbSpeed() : %f [m/min]\n", automatic::metresPerMinute(scpWeb.getSpeed().value_or(0.0)));
            diagn(".scpWeb_cbAcceleration() : %f [m/min2]\n",
                  automatic::metresPerMinute2(scpWeb.getAccel().value_or(0.0)));
        }
        return automatic::webConditionOf(scpWeb, *OprSpeed, *AccLimit);
    }
    /// The web's condition; a change while the automatic is on or waiting is looked at in stCheck.
    void accSpeed_event() {
        // The old values decide whether anything turned. Speed changes within the limits raise no
        // check, while speedState is refreshed even when the automatic is off.
        const bool oldSpeed = speedOk, oldAccel = accelOk;
        const automatic::WebCondition web = readWeb();
        speedOk = web.speedOk;
        accelOk = web.accelOk;
        speedState = web.steady() ? Word::On : Word::Susp;
        if (running() && (oldSpeed != speedOk || oldAccel != accelOk)) {
            speedChanged = true;
            fsm_event(evCheck);
        }
    }
    void readSyncState() {
        syncState = scpWeb.getSyncState().value_or(0);
        diagn(".scpWeb_cbSyncState() SyncFail=%d\n", syncState);
    }

    void get_ReelChg() {
        reelChange = automatic::reelChanging(mcpReelChg);
        reelState_ = reelChange ? Word::Susp : Word::On;
    }
    void reelChanging() {
        reelChanged = true;
        fsm_event(evCheck);
    }
    void reelState() {
        // reelChange is formed over the whole port, so the report of one channel matters only when
        // the overall condition turns.
        const bool before = reelChange;
        get_ReelChg();
        if (before != reelChange && running())
            reelChanging();
    }
    void reelClosed() {
        // A channel that closes may take a running reel change with it, so the condition is judged
        // again. There is no test for running() here; set_state returns by itself when the mode is
        // Off.
        const bool before = reelChange;
        get_ReelChg();
        if (before)
            reelChanging();
    }
    void reelOpened() {
        // Only a channel that brings in a reel change where there was none raises a check.
        const bool before = reelChange;
        get_ReelChg();
        if (!before && reelChange)
            reelChanging();
    }

    void scpAutoCtrl_cbState() {
        // A state that cannot be read counts as disabled and so as Off.
        schedValue = scpAutoCtrl.getState().value_or(int16_t(ischedule::State::Disabled));
        diagn(".scpAutoCtrl_cbState() %d\n", schedValue);
        // The scheduler does not lift a fault; the mode stays until the button or
        // leave_stOperational changes it.
        if (state == Word::Fault)
            return;
        schedChanged = true;
        if (schedValue == ischedule::State::Suspended) {
            schedState = Word::Susp;
        } else if (schedValue == ischedule::State::Enabled) {
            schedState = Word::On;
        } else {
            schedState = Word::Off;
            // Off on both sides leaves nothing to end, so no check is raised; schedChanged stays
            // set for a later set_state.
            if (state == Word::Off)
                return;
        }
        fsm_event(evCheck);
    }

    void BCAutoIf_onActivate() {
        // The button toggles: from On, Susp and Fault alike it leads to Off.
        if (state != Word::Off) {
            setState(Word::Off);
            return fsm_event(evStop);
        }
        // Without a scheduler that is enabled or suspended there is no start, not even into
        // waiting.
        if (schedState == Word::Undefined || schedState == Word::Off)
            return;
        // Web and reel are read afresh, so that the choice between starting and waiting rests on
        // the conditions at this moment.
        const automatic::WebCondition web = readWeb();
        speedOk = web.speedOk;
        accelOk = web.accelOk;
        speedState = web.steady() ? Word::On : Word::Susp;
        get_ReelChg();
        if (web.steady() && !reelChange && schedState != Word::Susp)
            return fsm_event(evStart);
        onSchedule = true;
        // Waiting is entered through the stop path: cancelling leads stCheck to stStop, and after
        // the halt isSusp chooses stSusp. The mode is set directly because enter_stSusp reports
        // the status.
        state = Word::Susp;
        BCAutoStrIf.update();
        cancelling = true;
        fsm_event(evCheck);
    }

    // Condition logic: the scheduler, the web and the reel decide between on, waiting and off.
    void set_state() {
        // Entry of stCheck, run before its rows are tried, so the flags set here already count for
        // the choice of the next step.
        if (state == Word::Off) {
            diagn(".bcauto_set_state() StateOFF\n");
            return;
        }
        // Set by enter_stCreateList: with no positions left, the automatic switches itself off and
        // ends a running pass through stStop.
        if (std::exchange(listEmpty, false)) {
            cancelling = true;
            state = Word::Off;
            BCAutoStrIf.update();
            return;
        }
        // stCheck is passed many times during a cycle. Without a new condition the mode stands, so
        // an unchanged verdict does not cancel or start anything a second time.
        if (!schedChanged && !speedChanged && !reelChanged)
            return;
        const automatic::Verdict verdict = automatic::verdictOf(schedState, speedState, reelState_);
        // Waiting cancels the running step but reports the mode only when it changes. The row for
        // cancelling comes before those that would continue the pass.
        if (verdict.wait) {
            cancelling = true;
            if (state != Word::Susp)
                setState(Word::Susp);
        }
        if (verdict.on) {
            on_ = true;
            if (state != Word::On)
                setState(Word::On);
        }
        if (verdict.off) {
            cancelling = true;
            setState(Word::Off);
        }
        // Cleared only after the verdict, so one evaluation covers changes of all three sources.
        schedChanged = speedChanged = reelChanged = false;
    }

    void attr_postupd() override {
        // New limits reach the running count without waiting for the next pass.
        repetitions.update(*RepAna, *RepAnaErr);
        // After a pass without a reachable position the automatic rests in stIdle with its mode
        // still On. A new offset may bring positions into range, so startRequest makes stCheck go
        // to stAutomatikOn, which clears both flags.
        if (SheetOffsX.changed() && allPosBad && state != Word::Off) {
            startRequest = true;
            fsm_event(evCheck);
        }
        // New limits can turn the verdict on the web although its speed has not changed, so they
        // take the same path as a speed change.
        if (scpWeb.isopen() && (OprSpeed.changed() || AccLimit.changed()) && running())
            accSpeed_event();
    }

    // Run on the way from stAutomatikOn, stSusp and stAutoCtrlTerm to stCheck. It drops reports of
    // the ended pass; a late analysed, for instance, would otherwise send the new pass straight to
    // stAnalysed.
    void callbacks_false() { startAssign = copRun = presetReady = analysed = analyseFault = onSchedule = false; }

    // The position cycle

    void enter_stRegList() { sent(scpListData.register_(&posSrcList), ldRsp, evLDRsp); }

    void enter_stCreateList() {
        // Cleared first, since stCheck follows at once and would come back here.
        listChanged = false;
        walk.assign(posSrcList.column(ilistdata::IdxValList::Value));
        BCAutoIf.enable(!walk.empty());
        // The mode is not changed here; set_state does that in stCheck, which comes next. When
        // already Off there is nothing to end.
        if (walk.empty() && state != Word::Off)
            listEmpty = true;
    }

    void enter_stQueryData() {
        // The release to run is used up here. Repeated and further positions come directly from
        // stAnalysed, stCheckRange or stNextPos and need no new one.
        copRun = false;
        diagn(".bcauto_enter_stQueryData() position: %i\n", walk.current());
        inspectPos = walk.current();
        sent(queryPosition(walk.current()), posDataRsp, evPDRsp);
    }
    bool check_LDRsp() const { return ldRsp >= 0; }
    bool check_PosDataRspNeg() const { return posDataRsp < 0; }

    void overrideIris() {
        if (camData.empty()) {
            diagn(".Iris fuer BCinspection nicht eingestellt IrisTop: %le\n", *BCIrisTop);
            diagn(".Iris fuer BCinspection nicht eingestellt IrisBot: %le\n", *BCIrisBot);
            return;
        }
        // Each camera has its own iris: with BCIrisTop at 405 a camTop row gets 405, with -1 it
        // keeps the stored value. A row with another key is left as it is.
        const Str key = camData.get(0, Camera::SrcKey);
        if (key == "camTop" && *BCIrisTop >= 0)
            camData.set(0, Camera::Iris, *BCIrisTop);
        else if (key == "camBot" && *BCIrisBot >= 0)
            camData.set(0, Camera::Iris, *BCIrisBot);
        else
            diagn(key == "camTop" ? ". Iris fuer BCinspection vom Video uebernommen IrisTop: %le\n"
                                  : ".Iris fuer BCinspection vom Video uebernommen IrisBot: %le\n",
                  key == "camTop" ? *BCIrisTop : *BCIrisBot);
    }

    void buildPreset() {
        const automatic::PositionPreset preset = takePreset();
        // From here on there is only tracing, which needs a camera row; takePreset runs in both
        // cases.
        if (camData.empty())
            return;
        traceViewSize(preset);
        tracePreset(preset);
        traceFlashes();
    }

    void enter_stCheckRange() {
        // The iris comes first, so that the steps after it find the changed row in camData.
        // verify.Rect is filled here too, because the verification several states later takes it
        // from verify.
        overrideIris();
        verify.Rect = camData.empty() ? vorn::Drect{} : camData.get(0, Camera::CamRect);
        storeToTool();
        buildPreset();
        sent(queryRanges(), presetRsp, evPrstRsp);
    }
    bool check_PresetRspNeg() const { return presetRsp < 0; }
    bool check_PresetRsp() const { return presetRsp >= 0; }

    /// A position that cannot be reached is skipped; a pass that reaches none stops.
    bool check_badRange() {
        // This guard has side effects: it moves the walk and sets the flags that check_allPosBad
        // and check_listEnd read. Its row must therefore stay before theirs and after the one for
        // a negative answer. True means only that another position is to be queried.
        const std::optional<Str> missing = clampToRanges();
        if (!missing && !badCamera) {
            diagn(".check_badRange End()\n");
            allPosBad = false;
            return false;
        }
        diagn(missing ? ".->no range for %s!\n" : ".->no signs for the camera%s!\n", missing.value_or(""));
        const int32_t skipped = walk.current();
        // With positions 7, 8 and 9 and 7 out of range, the walk moves to 8 and stQueryData
        // fetches the data of 8.
        if (walk.next()) {
            diagn(".check_badRange() position %i skipped\n", skipped);
            allPosBad = false;
            return true;
        }
        // The list is at its end and no preset was started since moved was last cleared: with 7, 8
        // and 9 all out of range, check_allPosBad leads to stStop. Going to stListEnd instead
        // would start the same fruitless pass over and over.
        if (!moved) {
            allPosBad = true;
            return false;
        }
        // An earlier position was reached and only the tail is out of range, for example 9 after 7
        // and 8 were graded. The pass ends as usual through stListEnd.
        listEnd = true;
        allPosBad = false;
        return false;
    }
    bool check_allPosBad() const { return allPosBad; }
    bool check_listEnd() const { return listEnd; }

    void enter_stGoto() {
        // From here on the pass counts as having reached a position, which check_badRange needs at
        // the end of the list.
        moved = true;
        sent(startPreset(), presetRsp, evPrstRsp);
    }

    void enter_stGetOrientation() {
        // Used up here; otherwise the next visit to stCheck would choose this state again and not
        // the finished analysis.
        presetReady = false;
        // Emptied before the query, so that enter_stStartAna does not take rows of the previous
        // position for this one.
        trend.clear();
        sent(scpBCDataman.queryTrend(&trend, walk.current(), 1), bcdRsp, evBCDRsp);
    }
    bool check_BCDRsp() const { return bcdRsp >= 0; }
    bool check_BCDRspNeg() const { return bcdRsp < 0; }

    /// Nothing of the previous verification is left for a failed one to hand on as this position's result.
    void clearResult() {
        // With Overall at 0, a verification that fails without writing anything gives 0.0, which
        // is below the default ErrTol of 2.0 and so counts as outside the tolerance.
        std::ranges::fill(verify.Digits, int16_t(-1));
        verify.Rmin = verify.SC = verify.ECmin = verify.Mod = verify.Def = verify.V = verify.D = verify.Overall = 0;
    }

    void enter_stStartAna() {
        verify.PosId = walk.current();
        if (!trend.empty()) {
            verify.Orientation = trend.get(0, tables::BcTest::Orientation);
            verify.BcRect = trend.get(0, tables::BcTest::BcRect);
        } else {
            // Without an earlier result there is no known place of the code, and the rectangle of
            // the previous position must not be handed on.
            verify.BcRect = vorn::Drect{};
        }
        if (camData.empty())
            diagn(".m_CamData leer!\n");
        clearResult();
        // The answer only tells whether the request was accepted. The end of the verification
        // comes separately through cbReady or cbFault, so the machine passes stCheck and waits in
        // stIdle.
        sent(scpAnalyse.verify(camData.empty() ? Str{} : camData.get(0, Camera::SrcKey), &verify), analyseRsp,
             evAnalyseRsp);
        analysing = true;
    }
    bool check_AnalyseRsp() const { return analyseRsp >= 0; }

    void enter_stAnalysed() {
        // Both are cleared, since success and failure share this step and either flag would lead
        // back here.
        analysed = analyseFault = false;
        // Overall is ten times the grade: 15 gives 1.5, which is below an ErrTol of 2.0, while 20
        // gives 2.0 and is not. If more analyses are due, check_counter goes back to stQueryData
        // without moving the walk, so the same position is fetched, preset and graded again.
        moreAnalyses = repetitions.result(verify.Overall / 10.0 < *ErrTol);
        analysing = false;
        verify.PosId = walk.current();
        verify.ResultValid = 1; // a result of the automatic
        diagn(".ibcdataman_writeResult() m_actPos: %i m_InspectPos: %i\n", walk.current(), inspectPos);
        // A changed list can rebuild the walk between query and result, since stCheck prefers
        // listChanged to the steps of the pass. The rectangle found then belongs to another
        // position than the one written, so it is emptied.
        if (walk.current() != inspectPos) {
            diagn(".ibcdataman_writeResult() Reset of Rectsize\n");
            verify.BcRect = vorn::Drect{};
        }
        sent(scpBCDataman.writeResult(&verify), bcdRsp, evBCDRsp);
    }
    bool check_counter() const { return moreAnalyses; }
    bool get_nextPosId() {
        // As a guard this moves the walk on, so it must be tried once per visit to stNextPos. The
        // unguarded row after it takes the end of the list.
        const bool next = walk.next();
        listEnd = !next;
        return next;
    }

    void enter_stAutomatikOn() {
        // Reached from the button, after the end of each list and from startRequest, so the
        // counters and flags of the previous pass are reset here for all of them.
        repetitions.start(*RepAna, *RepAnaErr);
        allPosBad = startRequest = false;
        setWorking(false);
        // Each pass asks the scheduler anew. The answer only confirms the request; work starts in
        // stCopRun once startAssign or its event arrives.
        sent(scpAutoCtrl.schedule(), autoCtrlRsp, evAutoCtrlRsp);
        if (state != Word::On && state != Word::Fault)
            setState(Word::On);
    }
    bool check_AutoCtrlRsp() const { return autoCtrlRsp >= 0; }
    void enter_stCopRun() {
        // The flag is taken here and not by the guard in stCheck, because it decides whether the
        // panel shows the automatic as working.
        if (std::exchange(startAssign, false))
            setWorking(true);
        // Replaces the 2 reported at the end of the last list.
        setProtocolData();
        sent(scpCopCtrl.run(process, false), copRsp, evCopRsp);
    }
    bool check_CopCtrlRsp() const { return copRsp >= 0; }
    void enter_stListEnd() {
        // Both describe the finished pass; a moved left standing would hide from check_badRange
        // that the next pass reaches nothing.
        listEnd = moved = false;
        sent(scpCopCtrl.halt(process), copRsp, evCopRsp);
        // Must be set before setProtocolData, which consumes it. Once the halt is confirmed the
        // machine goes to stAutomatikOn, so the list is repeated until something stops it.
        listEndReport = true;
        setProtocolData();
    }
    void enter_stStop() {
        // Cleared here, because the stop path returns to stCheck and would otherwise start again.
        cancelling = false;
        // Sent whether or not an analysis is running. The rows of stStop do not test the status of
        // the answer, so a refused cancel does not hold up the stop; they only ask whether the
        // camera is still moving and needs stCancel first.
        sent(scpAnalyse.cancel(), analyseRsp, evAnalyseRsp);
        analysing = false;
    }
    // The answer is not tested either: the mode alone decides between waiting in stSusp and ending
    // in stAutoCtrlTerm.
    void enter_stCopHalt() { sent(scpCopCtrl.halt(process), copRsp, evCopRsp); }
    bool isSusp() const { return state == Word::Susp; }
    void enter_stSusp() {
        setWorking(false);
        // The request to the scheduler is made again although the automatic waits, so it is
        // already placed when the conditions allow work. If it is refused, the mode becomes Fault
        // and stAutoCtrlTerm withdraws.
        sent(scpAutoCtrl.schedule(), autoCtrlRsp, evAutoCtrlRsp);
        BCAutoStrIf.update();
        setProtocolData();
    }
    void enter_stAutoCtrlTerm() {
        // Reached with the mode at Off or Fault, and also at On when no position could be reached.
        // The mode is left alone, so the display goes on showing which case it is.
        setWorking(false);
        sent(scpAutoCtrl.terminate(), autoCtrlRsp, evAutoCtrlRsp);
        BCAutoStrIf.update();
    }

    // Start-up

    void enter_stCopBegin() { sent(scpCopCtrl.begin(process, {GotoProc->first, ""}), copRsp, evCopRsp); }
    void enter_stOperational() {
        // Reset before svrp_open, so that a client does not read a value from an earlier run.
        status = 0;
        svrp_open();
        // The web port is optional: when it is not open, these values stand and the web does not
        // hold up the automatic.
        speedOk = accelOk = true;
        reelChange = false;
        if (scpWeb.isopen()) {
            readSyncState();
            const automatic::WebCondition web = readWeb();
            speedOk = web.speedOk;
            accelOk = web.accelOk;
        }
        // Provisional; enter_stCreateList disables the button again if the registered list is
        // empty.
        BCAutoIf.enable(true);
        // The scheduler tells a client its state only on a change: read it as if it had.
        scpAutoCtrl_cbState();
    }
    void leave_stOperational() {
        // Set directly, without a status report. The flags are cleared as well, because this can
        // happen in the middle of any step and the next entry has to begin without traces of it.
        state = Word::Off;
        cancelling = on_ = schedChanged = speedChanged = reelChanged = presetFault = working = allPosBad = listEnd =
            moved = startRequest = false;
        repetitions.start(*RepAna, *RepAnaErr);
        callbacks_false();
        presetConn = nullptr;
        BCAutoStrIf.update();
        BCAutoWorkIf.update();
        BCAutoIf.enable(false);
        svrp_close();
        // Requests may still be open when the state is left early. The ports held here have Cltp
        // as a common base; the coordination port and the multi-client ports are aborted one by
        // one.
        for (vorn::Cltp* port :
             std::initializer_list<vorn::Cltp*>{&scpListData, &scpAutoCtrl, &scpWeb, &scpAnalyse, &scpBCDataman})
            port->abort();
        scpCopCtrl.abort();
        mcpPreset.abort();
        mcpPosData.abort();
        mcpReelChg.abort();
    }
    void enter_stIdle() { run(); }
    void leave_stIdle() { halt(); }

    bool isFault() const { return state == Word::Fault; }
    bool isOn() const { return state == Word::On; }
    bool notOn() const { return state != Word::On; }
    bool takeOnSchedule() {
        if (!on_ || !onSchedule)
            return false;
        on_ = onSchedule = false;
        return true;
    }
    bool takeOnAssigned() {
        // startAssign stays set, because enter_stCopRun still needs it; only on_ is consumed.
        if (!on_ || !startAssign)
            return false;
        on_ = false;
        return true;
    }
    // Tried after the two guards above, so it catches a change to On with no assignment yet; the
    // machine then waits for one in stIdle.
    bool takeOn() { return std::exchange(on_, false); }
    // A failed preset does not end the pass: the fault is consumed and stNextPos goes on with the
    // following position.
    bool takePresetFault() { return std::exchange(presetFault, false); }

    // The states form a tree: stOperational encloses the whole working cycle, and only its leave
    // method tidies up. A new working state belongs under it, or a fault would skip that clean-up.
    vorn::Tables tables() override {
        using namespace vorn::rows;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stFault},
            {stReady,          top,           initial(stCopReg)},
            {stCopReg,         stReady,       leaf,               &T::enter_stCopReg},
            {stCopBegin,       stReady,       leaf,               &T::enter_stCopBegin},
            {stOperational,    stReady,       initial(stRegList), &T::enter_stOperational,  &T::leave_stOperational},
            {stRegList,        stOperational, leaf,               &T::enter_stRegList},
            {stCreateList,     stOperational, leaf,               &T::enter_stCreateList},
            {stCheck,          stOperational, leaf,               &T::set_state},
            {stIdle,           stOperational, leaf,               &T::enter_stIdle,         &T::leave_stIdle},
            {stAutomatikOn,    stOperational, leaf,               &T::enter_stAutomatikOn},
            {stCopRun,         stOperational, leaf,               &T::enter_stCopRun},
            {stQueryData,      stOperational, leaf,               &T::enter_stQueryData},
            {stCheckRange,     stOperational, leaf,               &T::enter_stCheckRange},
            {stGoto,           stOperational, leaf,               &T::enter_stGoto},
            {stGetOrientation, stOperational, leaf,               &T::enter_stGetOrientation},
            {stStartAna,       stOperational, leaf,               &T::enter_stStartAna},
            {stAnalysed,       stOperational, leaf,               &T::enter_stAnalysed},
            {stNextPos,        stOperational},
            {stListEnd,        stOperational, leaf,               &T::enter_stListEnd},
            {stStop,           stOperational, leaf,               &T::enter_stStop},
            {stCancel,         stOperational, leaf,               &T::enter_stCancel,       &T::set_move_false},
            {stCopHalt,        stOperational, leaf,               &T::enter_stCopHalt},
            {stSusp,           stOperational, leaf,               &T::enter_stSusp},
            {stAutoCtrlTerm,   stOperational, leaf,               &T::enter_stAutoCtrlTerm},
        };
        // Rows of one state and event are tried from top to bottom, and a row without a guard
        // serves as the else, so the order is part of the logic. In stCheck a fault comes first,
        // then cancelling, a start, a changed list and the test for On; only then the steps of the
        // pass follow. A stop thus wins over a finished analysis waiting in its flag. The evTrans
        // rows need no outside event and leave their state right after its entry.
        static constexpr Transition<T, State> transitions[] = {
            {stIni,            evTrans,       stReady,          when(&T::rsc_check)},
            {stIni,            evTrans,       stFault},
            {stFault,          evRscReady,    stReady},
            {stReady,          evRscFault,    stFault},
            {stCopReg,         evCopRsp,      stCopBegin,       when(&T::check_CopCtrlRsp)},
            {stCopReg,         evCopRsp,      stFault},
            {stCopBegin,       evCopRsp,      stOperational,    when(&T::check_CopCtrlRsp)},
            {stCopBegin,       evCopRsp,      stFault},
            {stRegList,        evLDRsp,       stCreateList,     when(&T::check_LDRsp)},
            {stRegList,        evLDRsp,       stFault},
            {stCreateList,     evTrans,       stCheck},
            {stCheck,          evTrans,       stIdle,           when(&T::isFault)},
            {stCheck,          evTrans,       stStop,           when(flag<&T::cancelling>)},
            {stCheck,          evTrans,       stAutomatikOn,    when(flag<&T::startRequest>)},
            {stCheck,          evTrans,       stAutomatikOn,    when(&T::takeOnSchedule)},
            {stCheck,          evTrans,       stCopRun,         when(&T::takeOnAssigned)},
            {stCheck,          evTrans,       stIdle,           when(&T::takeOn)},
            {stCheck,          evTrans,       stCreateList,     when(flag<&T::listChanged>)},
            {stCheck,          evTrans,       stIdle,           when(&T::notOn)},
            {stCheck,          evTrans,       stCopRun,         when(flag<&T::startAssign>)},
            {stCheck,          evTrans,       stQueryData,      when(flag<&T::copRun>)},
            {stCheck,          evTrans,       stNextPos,        when(&T::takePresetFault)},
            {stCheck,          evTrans,       stGetOrientation, when(flag<&T::presetReady>)},
            {stCheck,          evTrans,       stAnalysed,       when(flag<&T::analysed>)},
            {stCheck,          evTrans,       stAnalysed,       when(flag<&T::analyseFault>)},
            {stCheck,          evTrans,       stIdle},
            {stIdle,           evCbListCh,    stCreateList},
            {stIdle,           evStop,        stStop},
            {stIdle,           evStart,       stAutomatikOn},
            {stIdle,           evStartAssign, stCopRun,         when(&T::isOn)},
            {stIdle,           evCopRun,      stQueryData,      when(&T::isOn)},
            {stIdle,           evPrstRdy,     stGetOrientation, when(&T::isOn)},
            {stIdle,           evAnalysed,    stAnalysed,       when(&T::isOn)},
            {stIdle,           evAnalyseFlt,  stAnalysed,       when(&T::isOn)},
            {stIdle,           evCheck,       stCheck},
            {stAutomatikOn,    evAutoCtrlRsp, stCheck,          when(&T::check_AutoCtrlRsp), then(&T::callbacks_false)},
            {stAutomatikOn,    evAutoCtrlRsp, stStop,           then(&T::set_stateFault)},
            {stCopRun,         evCopRsp,      stCheck,          when(&T::check_CopCtrlRsp)},
            {stCopRun,         evCopRsp,      stFault,          then(&T::set_stateFault)},
            {stQueryData,      evPDRsp,       stStop,           when(&T::check_PosDataRspNeg), then(&T::set_stateFault)},
            {stQueryData,      evPDRsp,       stCheckRange,     when(&T::check_DataPointerOk)},
            {stQueryData,      evPDRsp,       stStop,           then(&T::set_stateFault)},
            {stCheckRange,     evPrstRsp,     stStop,           when(&T::check_PresetRspNeg), then(&T::set_stateFault)},
            {stCheckRange,     evPrstRsp,     stQueryData,      when(&T::check_badRange)},
            {stCheckRange,     evPrstRsp,     stStop,           when(&T::check_allPosBad)},
            {stCheckRange,     evPrstRsp,     stListEnd,        when(&T::check_listEnd)},
            {stCheckRange,     evPrstRsp,     stGoto},
            {stGoto,           evPrstRsp,     stCheck,          when(&T::check_PresetRsp), then(&T::set_move_true)},
            {stGoto,           evPrstRsp,     stStop,           then(&T::set_stateFault)},
            {stGetOrientation, evBCDRsp,      stStartAna,       when(&T::check_BCDRsp)},
            {stGetOrientation, evBCDRsp,      stStop,           then(&T::set_stateFault)},
            {stStartAna,       evAnalyseRsp,  stCheck,          when(&T::check_AnalyseRsp)},
            {stStartAna,       evAnalyseRsp,  stStop,           then(&T::set_stateFault)},
            {stAnalysed,       evBCDRsp,      stStop,           when(&T::check_BCDRspNeg), then(&T::set_stateFault)},
            {stAnalysed,       evBCDRsp,      stQueryData,      when(&T::check_counter)},
            {stAnalysed,       evBCDRsp,      stNextPos},
            {stNextPos,        evTrans,       stQueryData,      when(&T::get_nextPosId)},
            {stNextPos,        evTrans,       stListEnd},
            {stListEnd,        evCopRsp,      stAutomatikOn,    when(&T::check_CopCtrlRsp)},
            {stListEnd,        evCopRsp,      stStop,           then(&T::set_stateFault)},
            {stStop,           evAnalyseRsp,  stCancel,         when(flag<&T::move>)},
            {stStop,           evAnalyseRsp,  stCopHalt},
            {stCancel,         evPrstRsp,     stCopHalt},
            {stCopHalt,        evCopRsp,      stSusp,           when(&T::isSusp)},
            {stCopHalt,        evCopRsp,      stAutoCtrlTerm},
            {stSusp,           evAutoCtrlRsp, stCheck,          when(&T::check_AutoCtrlRsp), then(&T::callbacks_false)},
            {stSusp,           evAutoCtrlRsp, stAutoCtrlTerm,   then(&T::set_stateFault)},
            {stAutoCtrlTerm,   evAutoCtrlRsp, stCheck,          then(&T::callbacks_false)},
        };
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

// A const object at namespace scope is local to its source file unless declared extern before; the
// declaration from classes.hpp is what lets the module table refer to it.
const vorn::ApplClass class_bcauto = vorn::applclass<bcauto>("bcauto");
