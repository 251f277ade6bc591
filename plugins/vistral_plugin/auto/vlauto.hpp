// The automatic mode of the web video: once switched on, it walks through the positions of the automatic list in
// the turns that the scheduler gives it, moves the cameras to each through a position preset, lets its clients work
// at the stop, dwells and goes on. The operator's switch, the scheduler and the web's motion decide between Off, On,
// Stand and Susp. vlauto.cpp holds the states and the changes of mode, vlauto_cycle.cpp the walk over the list and
// vlauto_clients.cpp the clients of the automatic-mode service.
#pragma once

#include "ifaces/machine_ifc/iwebdrive.hpp"
#include "ifaces/vistral_ifc/iautoctrl.hpp"
#include "ifaces/vistral_ifc/idatamap.hpp"
#include "ifaces/vistral_ifc/ilistdata.hpp"
#include "ifaces/vistral_ifc/iposdata.hpp"
#include "ifaces/vistral_ifc/iposprst.hpp"
#include "ifaces/vistral_ifc/ischedule.hpp"
#include "platform/vorn/interfaces/ianaout.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/loop/timer.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/objctreg.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/vistral_plugin/auto/flash_config.hpp"
#include "plugins/vistral_plugin/auto/vlautoclt.hpp"
#include "plugins/vistral_plugin/presets/product_frame.hpp"

#include <vector>

// Joins one state machine with a cycle of steps and a registry of clients. Handlers store what
// arrived in a field and raise an `Event` through `fsm_event`; the guards then read those fields.
// `reqState` and `curState` link the wanted mode with the one reached, `step` says where the cycle
// stands, and `waitingList` holds the clients whose answer is still due. The client service feeds
// back into the same machine: the last waiting client raises `evContinue`, and the loss of all
// enabled clients raises `evSwitch`.
class vlauto : public vorn::applobjct {
public:
    // `reqState` and `curState` hold these values as plain 16-bit numbers, and the `changing`
    // guard compares both fields with a pair of them.
    enum Mode : std::int16_t { Off = 0, On = 1, Stand = 2, Susp = 3 };

    vlauto();

private:
    // clang-format off
    enum State {
        stIni, stRscFault, stRscReady, stAutoListReg, stAutoUsrListReg, stIndexListReg, stOperational, stIdle,
        stChange, stProcess, stWaitScheduleRsp, stOffOn, stOffStand, stOffSusp,
        stOnOff, stOnOffCancel, stOnOffCancelPrst, stOnOffHalt,
        stOnStand, stOnStandCancel, stOnStandCancelPrst,
        stOnSusp, stOnSuspCancel, stOnSuspCancelPrst, stOnSuspSusp,
        stStandOff, stSuspOff, stStandOn, stStandSusp, stSuspOn, stSuspStand
    };
    // Numbering starts at `vorn::firstClassEvent` and runs on by one, so an event inserted in the
    // middle shifts the number of each one after it.
    enum Event {
        evSwitch = vorn::firstClassEvent, evStore, evAutoCtrlRsp, evProcLevel, evPosRsp, evListRsp, evListChange,
        evDataRsp, evPrstRsp, evPrstReady, evPrstFault, evMove, evContinue, evTimer, evFail, evEnabled
    };
    /// The steps of the position cycle, with the numbers that the traces of a step's state show.
    enum Step : std::int16_t {
        // The values are written out, so reordering the names leaves the traced numbers as they
        // are. `STEP_WAIT_CONTINUE` also matters outside the cycle: `continueClients` raises
        // `evContinue` only while `step` has that value.
        STEP_WAIT_ENABLE = 0, STEP_ITERATE = 1, STEP_GETID_FIRST = 2, STEP_GETID = 3, STEP_GETDATA = 4,
        STEP_GETTIME = 5, STEP_SET = 6, STEP_MOVE = 7, STEP_ARM = 8, STEP_PROCESS = 9, STEP_WAIT_CONTINUE = 10,
        STEP_START = 11
    };
    /// What `iautoctrl` reports.
    enum AutoState : std::int16_t { asOff = 0, asSuspended = 1, asMoving = 2, asAtPosition = 3, asFailed = 4,
                                    asRunning = 5 };
    // clang-format on
    /// How one pass of the cycle ends.
    enum class Pass { wait, change, schedule };

    using Presets = MultiPort<iposprst::Client>;
    using PositionStores = MultiPort<iposdata::Client>;
    using Irises = MultiPort<imotor::Client>;
    using Flashes = MultiPort<ianaout::Client>;

    Attr<bool> NoRemain{this, "NoRemain"};
    // Each name becomes one category in `createCategories`. A camera reaches its clients only if
    // its `SrcKey` equals one of these names; with no match, `notifyStopped` passes it over.
    Attr<vorn::Mstr> CategoryList{this, "CategoryList", required | restarts};
    Attr<vorn::Str> JobDataBase{this, "JobDataBase", required};
    Attr<vorn::Mstrpair> CamPrstAss{this, "CamPrstAss", required};
    Attr<vorn::Mrcrd> XDir{this, "XDir", {.columns = {DirDef::Id, DirDef::Direction}}};
    Attr<vorn::Mrcrd> YDir{this, "YDir", {.columns = {DirDef::Id, DirDef::Direction}}};
    Attr<vorn::Mrcrd> KX{this, "KX", {.columns = {DirDef::Id, DirDef::Direction}}, required};
    Attr<vorn::Mrcrd> KY{this, "KY", {.columns = {DirDef::Id, DirDef::Direction}}, required};
    Port<ischedule::Client> scpAutoCtrl{this,
                                        "scpAutoCtrl",
                                        required,
                                        {.cbRespond = on(&vlauto::scpAutoCtrl_cbRespond),
                                         .cbStartAssign = on(&vlauto::scpAutoCtrl_cbStartAssign),
                                         .cbState = on(&vlauto::scpAutoCtrl_cbState),
                                         .cbWork = [this] { diagn(".scpAutoCtrl_cbWork() \n"); }}};
    // The factory ignores its channel argument, so each preset channel gets the same three
    // handlers, and a callback does not tell which channel sent it. The channel in use has to be
    // remembered in `presetChannel`.
    Presets mcpPreset{this, "mcpPreset", required, [this](Presets::Channel&) {
                          return iposprst::Client::Handlers{.cbRespond = on(&vlauto::mcpPreset_cbRespond),
                                                            .cbDone = on(&vlauto::mcpPreset_cbDone),
                                                            .cbFault = on(&vlauto::mcpPreset_cbFault)};
                      }};
    // As with the presets, one handler serves all position stores and receives just a status, so
    // an answer cannot be matched to its store by the callback alone.
    PositionStores mcpPosPort{this, "mcpPosPort", required, [this](PositionStores::Channel&) {
                                  return iposdata::Client::Handlers{.cbRespond = on(&vlauto::mcpPosPort_cbRespond)};
                              }};
    Port<ilistdata::Client> scpAutoList{
        this,
        "scpAutoList",
        required,
        {.cbRespond = on(&vlauto::scpAutoList_cbRespond), .cbListChange = on(&vlauto::scpAutoList_cbListChange)}};
    Port<idatamap::Client> scpAutoData{
        this, "scpAutoData", optional, {.cbRespond = on(&vlauto::scpAutoData_cbRespond)}};
    Port<iwebdrive::Client> scpWeb{this,
                                   "scpWeb",
                                   optional,
                                   {.cbRespond = on(&vlauto::scpWeb_cbRespond),
                                    .cbMove = on(&vlauto::scpWeb_cbMove),
                                    .cbClock = on(&vlauto::scpWeb_cbClock)}};
    Port<ilistdata::Client> scpIndexList{
        this,
        "scpIndexList",
        optional,
        {.cbRespond = on(&vlauto::scpIndexList_cbRespond), .cbListChange = on(&vlauto::scpIndexList_cbListChange)}};
    Port<ilistdata::Client> scpAutoUsrList{
        this,
        "scpAutoUsrList",
        optional,
        {.cbRespond = on(&vlauto::scpAutoUsrList_cbRespond), .cbListChange = on(&vlauto::scpAutoUsrList_cbListChange)}};
    // Starts disabled, as does `StoreActIf`, so the operator cannot use either button before the
    // object enables it.
    vorn::Activator OnOffActIf{
        this, "OnOffActIf", {.onActivate = on(&vlauto::OnOffActIf_onActivate)}, vorn::startsDisabled};
    vorn::StrDisplay OnOffDspIf{
        this, "OnOffDspIf", {.onGetInfo = [] { return vorn::Str(); }, .onGetValue = on(&vlauto::modeText)}};
    vorn::StrDisplay WorkDspIf{
        this, "WorkDspIf", {.onGetInfo = [] { return vorn::Str(); }, .onGetValue = on(&vlauto::workText)}};
    vorn::StrDisplay QuickPosDspIf{
        this,
        "QuickPosDspIf",
        {.onGetInfo = [] { return vorn::Str(); }, .onGetValue = on(&vlauto::QuickPosDspIf_onGetValue)}};
    // Zero is inside the range of both sheet sizes, so a calculation that divides by one of them
    // needs its own check. The offset `SheetOffsX` may also be negative.
    Attr<double> SheetW{this, "SheetW", {.init = 100.0, .min = 0.0, .max = 99999.0}};
    Attr<double> SheetH{this, "SheetH", {.init = 100.0, .min = 0.0, .max = 99999.0}};
    Attr<double> SheetOffsX{this, "SheetOffsX", {.init = 0.0, .min = -999999.0, .max = 999999.0}};
    // The range excludes zero and ends at one minute; the initial 5000 stands for five seconds.
    Attr<std::int32_t> StdDuration{this, "StdDuration", {.init = 5000, .min = 1, .max = 60000}}; // ms
    vorn::Activator StoreActIf{
        this, "StoreActIf", {.onActivate = on(&vlauto::StoreActIf_onActivate)}, vorn::startsDisabled};
    // `getState` and `getPosId` answer straight from `autoState` and `posIdText`. `attach`,
    // `continue_` and `enable` reply through the client context, while `detach` and `abort` return
    // without a reply.
    Port<iautoctrl::Server> spProcessCtrl{this,
                                          "spProcessCtrl",
                                          {.attachreq = on(&vlauto::spProcessCtrl_attachreq),
                                           .detach = on(&vlauto::spProcessCtrl_detach),
                                           .abort = on(&vlauto::spProcessCtrl_abort),
                                           .getState = on(&vlauto::spProcessCtrl_getState),
                                           .getPosId = on(&vlauto::spProcessCtrl_getPosId),
                                           .attach = on(&vlauto::spProcessCtrl_attach),
                                           .continue_ = on(&vlauto::spProcessCtrl_continue),
                                           .enable = on(&vlauto::spProcessCtrl_enable)}};
    Irises mcpIris{this, "mcpIris", optional};
    Flashes mcpFlash{this, "mcpFlash", optional};
    Attr<vorn::Mrcrd> FlashCfg{this, "FlashCfg", {.columns = {FlashCfgDef::Id, FlashCfgDef::Type, FlashCfgDef::CamId}}};

    // The mode.
    std::int16_t reqState = Off;
    // The mode reached, as opposed to `reqState`, the mode asked for. With `curState` 0 and
    // `reqState` 1, `changing<Off, On>()` holds; once both are equal, no guard for two different
    // modes does.
    std::int16_t curState = Off;
    std::int16_t schedState = ischedule::State::Disabled;
    // Handed unchanged to clients by `spProcessCtrl_getState`, so the numbers of `AutoState` are
    // part of the service and must not be renumbered.
    std::int16_t autoState = asOff;
    bool assigned = false;
    // Starts as moving, so the web does not count as standing before anything has been reported
    // about it.
    bool webMoving = true;
    // Set before `evSwitch` is raised, because `flag_switch` reads it as a guard. The flag
    // outlasts the event, so a later transition can still see that a change is due.
    bool switchChanged = false;
    bool listChanged = false;
    bool procLevelChanged = false;
    bool moveChanged = false;

    // The cycle.
    std::int16_t step = STEP_WAIT_ENABLE;
    // The outcome that the guards `passWaits`, `passChanges` and `passSchedules` test; as it holds
    // one value, exactly one of them is true at a time.
    Pass procResult = Pass::wait;
    // Turns false as soon as one waiting client ends its wait without `clientDone`.
    // `continueClients` never sets it back, so of three clients answering done, not done, done,
    // the result stays false.
    bool allDone = true;
    std::int16_t clockCount = 0; ///< web clocks still to wait for at this stop
    bool elementValid = true;
    std::int32_t curIdx = 0;
    std::int32_t curPosId = 0;
    vorn::Str posIdText;
    // The id sent along with the Stopped callback. It is separate from `posIdText`, which
    // `getPosId` returns, so the two can differ while a stop is being announced.
    vorn::Str pendingPosIdText;
    // Reported to clients as `State` of the Stopped callback, 1 for true and 0 for false. It
    // starts as true, so a stop counts as faulty until the flag is cleared.
    bool presetFault = true;
    // Null while no channel is chosen, so check it before use. It is a plain pointer that owns
    // nothing.
    Presets::Channel* presetChannel = nullptr;
    std::int64_t dwellPeriod = 150; ///< ms, taken when the timer is armed
    // The callback captures `this`, so the object must stay at its address for as long as the
    // timer can fire.
    vorn::Timer dwellTimer{[this] { timer(); }};

    // The last answers, one per port.
    int autoCtrlCode = 0;
    int posCode = 0;
    int presetCode = 0;
    // Zero means success for `autoListFailed`, and `autoCtrlCode` works the same way for
    // `schedulerFailed`. Both start at zero, so neither guard reports a failure before an answer
    // has come.
    int autoListCode = 0;
    int dataCode = 0;

    // The position under way, in tool coordinates once converted.
    vorn::Mrcrd posCamData{iposdata::rdfVlCamera()};
    vorn::Mrcrd posFlashData{iposdata::rdfVlFlash()};
    vorn::Mrcrd posViewData{iposdata::rdfViewBuf()};
    vorn::Mrcrd posImgData{iposdata::rdfImgBuf()};
    // The cameras that `notifyStopped` reports. `positionConcernsClient` looks at `posCamData`
    // instead, so loading another position there leaves the announced stop untouched.
    vorn::Mrcrd stoppedCamData{iposdata::rdfVlCamera()};
    vorn::Mrcrd autoData{vorn::Rcrddscr("KeyId:int32,DurTime:int32")}; ///< the data map's row of the entry

    // The lists as the list servers keep them, and the copies that the cycle reads.
    vorn::Mrcrd autoListMirror{ilistdata::rdfIdxValList()};
    vorn::Mrcrd userListMirror{ilistdata::rdfIdxValList()};
    vorn::Mrcrd indexListMirror{ilistdata::rdfIdxValList()};
    // Kept apart from `autoListMirror`, so an update from the list server need not disturb a walk
    // in progress.
    vorn::Mrcrd autoList{ilistdata::rdfIdxValList()};
    vorn::Mrcrd userList{ilistdata::rdfIdxValList()};
    vorn::Mrcrd indexList{ilistdata::rdfIdxValList()};

    // What the store button took.
    vorn::Mrcrd storedIris{iposdata::rdfVlCamera()};
    vorn::Mrcrd storedFlash{iposdata::rdfVlFlash()};

    // The clients of the automatic-mode service.
    vorn::objctreg<vorn::cltpctxt, vlautoclt> clients;
    // Keyed by category name. A category and a client are linked many to many: a client may join
    // several categories, and a category may have several clients.
    vorn::objctreg<vorn::Str, vlautocat> categories;
    // Points at records owned by `clients`, so an entry must go before its record is destroyed.
    // `clientWaiting` mirrors membership and keeps a client from being entered twice.
    std::vector<vlautoclt*> waitingList; ///< in notification order

    bool attr_check() override;
    void attr_preupd() override;
    void attr_postupd() override;

    // vlauto.cpp: callbacks, panel, states.
    void scpAutoCtrl_cbRespond(std::int16_t status);
    void scpAutoCtrl_cbStartAssign();
    void scpAutoCtrl_cbState(std::int16_t);
    void mcpPreset_cbRespond(std::int16_t status);
    void mcpPreset_cbDone();
    void mcpPreset_cbFault();
    void mcpPosPort_cbRespond(std::int16_t status);
    void scpAutoList_cbRespond(std::int16_t status);
    void scpAutoList_cbListChange();
    void scpAutoData_cbRespond(std::int16_t status);
    void scpWeb_cbRespond(std::int16_t status);
    void scpWeb_cbMove(bool);
    void scpWeb_cbClock(std::uint32_t);
    void scpIndexList_cbRespond(std::int16_t);
    void scpIndexList_cbListChange();
    void scpAutoUsrList_cbRespond(std::int16_t);
    void scpAutoUsrList_cbListChange();
    void OnOffActIf_onActivate();
    void StoreActIf_onActivate();
    vorn::Str modeText() const;
    vorn::Str workText() const;
    vorn::Str QuickPosDspIf_onGetValue() const;
    void timer();
    void UpdateIacts();
    void refreshAssignment();
    void setRequest(std::int16_t state);
    /// A request that a port refuses at once counts as its negative answer.
    void sent(int status, int& code, Event answer);

    void enter_stRscReady();
    void leave_stRscReady();
    void enter_stAutoListReg();
    void enter_stAutoUsrListReg();
    void enter_stIndexListReg();
    void enter_stOperational();
    void leave_stOperational();
    void enter_stIdle();
    void leave_stIdle();
    void enter_stChange();
    void enter_stWaitScheduleRsp();
    void enter_stOffOn();
    void enter_stOffStand();
    void enter_stOffSusp();
    void enter_stOnOffCancel();
    void enter_stOnStandCancel();
    void enter_stOnSuspCancel();
    void enter_stOnOffCancelPrst();
    void enter_stOnStandCancelPrst();
    void enter_stOnSuspCancelPrst();
    void enter_stOnOffHalt();
    void enter_stOnSuspSusp();
    void enter_stStandOff();
    void enter_stSuspOff();
    void enter_stStandOn();
    void enter_stStandSusp();
    void enter_stSuspOn();
    void enter_stSuspStand();
    void askForTurn(const char* trace);
    void leaveScheduler(const char* trace);
    void cancelPreset(const char* trace);

    void action_Switch();
    void action_Scheduler();
    void action_Move();
    void action_ListChange();
    void action_Store();
    void copyAutoList();
    void copyUserList();
    void copyIndexList();
    bool autoListFailed() const { return autoListCode != 0; }
    bool schedulerFailed() const { return autoCtrlCode != 0; }
    // The port is optional, so a transition has to ask whether it is open before it relies on the
    // user list; `indexListOpen` does the same for the index list.
    bool userListOpen() const { return scpAutoUsrList.isopen(); }
    bool indexListOpen() const { return scpIndexList.isopen(); }
    // This and the next three guards only read their flag. Testing it does not clear it, so
    // whoever handles the change has to do that.
    bool flag_switch() const { return switchChanged; }
    bool flag_list() const { return listChanged; }
    bool flag_procLevel() const { return procLevelChanged; }
    bool flag_move() const { return moveChanged; }
    // Both modes are template arguments, which makes each instance a guard without parameters.
    // `changing<On, Off>()` is true just when `curState` is 1 and `reqState` is 0.
    template <Mode from, Mode to>
    bool changing() const {
        return curState == from && reqState == to;
    }
    bool passWaits() const { return procResult == Pass::wait; }
    bool passChanges() const { return procResult == Pass::change; }
    bool passSchedules() const { return procResult == Pass::schedule; }

    // vlauto_cycle.cpp: the position cycle.
    void enter_stProcess();
    bool runStep();
    bool step_waitEnable();
    bool step_start();
    bool step_getId();
    bool step_getData();
    bool step_getTime();
    bool step_set();
    bool step_move();
    bool step_process();
    bool step_waitContinue();
    bool step_arm();
    bool step_iterate();
    void endOfList();
    PositionStores::Channel* positionStore();
    // Being const, it only picks a channel; storing the choice in `presetChannel` is left to the
    // caller.
    Presets::Channel* choosePresetChannel() const;
    void storeToTool();
    void overrideStoredValues();
    bool listUsable() const;

    // vlauto_clients.cpp: the automatic-mode service.
    bool spProcessCtrl_attachreq(const vorn::cltpctxt& client);
    void spProcessCtrl_detach(const vorn::cltpctxt& client);
    void spProcessCtrl_abort(const vorn::cltpctxt& client);
    std::int16_t spProcessCtrl_getState() const;
    vorn::Str spProcessCtrl_getPosId() const;
    void spProcessCtrl_attach(const vorn::cltpctxt& client, const vorn::Mstr& leave, const vorn::Mstr& join);
    void spProcessCtrl_continue(const vorn::cltpctxt& client, bool done);
    void spProcessCtrl_enable(const vorn::cltpctxt& client, bool enable);
    void createCategories();
    void endClients();
    bool noEnabledClient() const;
    bool anyEnabled() const;
    bool positionConcernsClient() const;
    // Returns whether at least one client was told, which shows the caller if there is an answer
    // to wait for.
    bool notifyStopped();
    void continueClients(vlautoclt& client);

    vorn::Tables tables() override;
};
