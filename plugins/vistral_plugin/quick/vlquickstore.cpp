/*
 * Turns the callbacks of the preset, position, list, display, grab and coordination ports into
 * events, and holds the state tables that decide where each event leads. Start-up sends one
 * request at a time: the coordination registration, two event registrations and the start of the
 * process, then the main list and the quick list. After that stIdle is the hub from which a store,
 * a goto, a list change or a configuration change sets out and to which it comes back. In the
 * coordination steps a request that fails at once raises the same evFlt as a failed reply, so one
 * table row covers both.
 */
#include "plugins/vistral_plugin/quick/vlquickstore.hpp"
#include "platform/vorn/objects/resource_rows.hpp"

#include "plugins/vistral_plugin/classes.hpp"

namespace quick {

namespace {

// The one column of quickListToWrite, which the constructor creates with slotCount rows and so
// with room for 12 values.
constexpr vorn::Field<std::int32_t> Value{"Value"};

} // namespace

// The preset, position, list and coordination ports map a negative status to evFlt and any other
// to a response event of their own, so a state can wait for exactly the port it has asked. The
// display and grab ports differ, as told at their handlers. The lambdas capture this, so the
// object has to stay at the address where it was built.
vlquickstore::vlquickstore()
    : mcpPosPrst(this, "mcpPosPrst", required,
                 [this](Presets::Channel&) {
                     // A move to a preset is answered twice: evPPRsp takes stGoto to stMoving, and
                     // evPPRdy ends stMoving. A query in stPresetQuery waits for evPPRsp alone.
                     return iposprst::Client::Handlers{
                         .cbRespond = [this](std::int16_t status) { fsm_event(status < 0 ? evFlt : evPPRsp); },
                         .cbBusy = [this](bool busy) { diagn(".mcpPosPrst_cbBusy() %d\n", busy); },
                         .cbDone = raise(evPPRdy),
                         .cbFault = raise(evFlt)};
                 }),
      scpPosData(this, "scpPosData", required,
                 {.cbRespond = [this](std::int16_t status) { fsm_event(status < 0 ? evFlt : evPDRsp); },
                  .cbStoreOk = raise(evCbStoreOk),
                  .cbStoreFault = raise(evCbStoreFlt)}),
      scpListData(this, "scpListData", required,
                  {.cbRespond = [this](std::int16_t status) { fsm_event(status < 0 ? evFlt : evLDRsp); },
                   .cbListChange =
                       [this] {
                           // The flag goes up before the event because evCbListCh has a row in
                           // stIdle only. If the change arrives during a store or goto, the event
                           // finds no row there, and the flag lets stIdle pick the change up later
                           // through check_LDListChanged.
                           quickListChanged = true;
                           fsm_event(evCbListCh);
                       }}),
      scpMainListData(this, "scpMainListData", required,
                      {.cbRespond = [this](std::int16_t status) { fsm_event(status < 0 ? evFlt : evMLDRsp); },
                       .cbListChange =
                           [this] {
                               // Remembered for the same reason as the quick list's change. In
                               // addition resetMLCBuff may drop this flag during a store, when the
                               // change does not yet hold the new position.
                               mainListChanged = true;
                               fsm_event(evCbMainListCh);
                           }}),
      scpCopCtrl(this, "scpCopCtrl", required,
                 {.cbRespond = [this](std::int16_t status) { fsm_event(status < 0 ? evFlt : evCopRsp); },
                  .cbProcLevel = on(&T::scpCopCtrl_cbProcLevel),
                  .cbProcRun = raise(evCopRun),
                  .cbNotify = on(&T::scpCopCtrl_cbNotify)}),
      mcpDisplay(this, "mcpDisplay", required,
                 [this](Displays::Channel&) {
                     return ipixer::Client::Handlers{.cbRespond =
                                                         [this](std::int16_t status) {
                                                             // Kept before the event is raised, since the guard
                                                             // pixerrsp reads it while evPixerRsp is handled.
                                                             // Good and bad replies share that event: a status of
                                                             // -1 leads to stIdle, a status of 0 goes on with the
                                                             // store.
                                                             pixerStatus = status;
                                                             fsm_event(evPixerRsp);
                                                         },
                                                     .cbSrclist =
                                                         [this](const vorn::Mstrpair&) {
                                                             set_Srclist();
                                                             // Outside operation the tools stay disabled, so a
                                                             // new source list is taken over but changes no tool
                                                             // until the object is operational.
                                                             if (operational)
                                                                 applyToolEnabling();
                                                         }};
                 }),
      mcpGrab(this, "mcpGrab", required,
              [this](Grabbers::Channel&) {
                  return iimgcpt::Client::Handlers{.cbRespond =
                                                       [this](std::int16_t status) {
                                                           // A good status raises nothing, because it only
                                                           // acknowledges the request. The store goes on when
                                                           // the picture itself arrives with cbDone.
                                                           if (status < 0)
                                                               fsm_event(evFlt);
                                                       },
                                                   .cbDone =
                                                       [this](const vorn::image& picture) {
                                                           // The picture has to be in place before evGrabDne,
                                                           // which leads to stStore, whose entry function puts
                                                           // grabbedImage into the position.
                                                           grabbedImage = picture;
                                                           fsm_event(evGrabDne);
                                                       },
                                                   .cbFault = raise(evGrabFlt)};
              }),
      camData(vorn::Rcrddscr{iposdata::VlCamera::SrcKey, iposdata::VlCamera::CamRect, iposdata::VlCamera::Iris}, 1),
      flashData(vorn::Rcrddscr{iposdata::VlFlash::Name, iposdata::VlFlash::Intensity, iposdata::VlFlash::SrcKey}, 1),
      viewData(iposdata::rdfViewBuf(), 1),
      pictureData(iposdata::rdfImgBuf(), 1),
      dscrData(iposdata::rdfDscrDef()),
      quickList(ilistdata::rdfIdxValList()),
      mainList(ilistdata::rdfIdxValList()),
      quickListToWrite(vorn::Rcrddscr{Value}, slotCount) {
    // -1 means that no position number is known for the slot; enter_stGotoWait treats a number
    // below 0 as a fault. Without this the array would start with indeterminate values, as its
    // declaration has no initialiser.
    slotPositions.fill(-1);
    // Slots count from 1 to 12, which leaves tools[0] null. Each lambda below copies slot, so a
    // tool keeps its own number after the loop has moved on.
    for (int slot = 1; slot <= slotCount; ++slot) {
        // Slot 3, for instance, gets the elements Quick3dspIf, Quick3IconIf, Quick3storeIf and
        // Quick3gotoIf. Mind the differing capitals when looking one up.
        const Str name = "Quick" + std::to_string(slot);
        const vorn::ElementOptions tool{.role = required};
        // The braces build the four elements directly inside the new object, so they need not be
        // movable, and the heap keeps their addresses fixed. Both activators start disabled.
        tools[slot] = std::unique_ptr<SlotTools>(new SlotTools{
            vorn::StrDisplay{this,
                             name + "dspIf",
                             {.onGetInfo = [] { return Str{}; },
                              .onGetValue = [this, slot] { return Str(slotFlags[slot] == 1 ? "ACTIVE" : "INACTIVE"); }},
                             tool},
            vorn::StrDisplay{this,
                             name + "IconIf",
                             {.onGetInfo = [] { return Str{}; }, .onGetValue = [this, slot] { return iconText(slot); }},
                             tool},
            vorn::Activator{this,
                            name + "storeIf",
                            {.onActivate = [this, slot] { Quick_storeIf_onActivate(slot); }},
                            {.enabled = false, .role = required}},
            vorn::Activator{this,
                            name + "gotoIf",
                            {.onActivate = [this, slot] { Quick_gotoIf_onActivate(slot); }},
                            {.enabled = false, .role = required}},
        });
    }
}

// Traces only. The first request is sent by stCopReg, which tables() names as the first state to
// enter.
void vlquickstore::enter_stRscReady() {
    diagn(".vlquickstore_enter_stRscReady\n");
}

// Success shows as evCopRsp, which leads on to the first event registration. A refusal, whether
// returned here or replied later, ends in stRscFault by way of copctrl_abort.
void vlquickstore::enter_stCopReg() {
    if (scpCopCtrl.register_() < 0) {
        diagn(".vlquickstore_enter_stCopReg icopctrl_register fault \n");
        fsm_event(evFlt);
    }
}

// The two event registrations run one after the other, because both replies are read from the same
// notice() of scpCopCtrl. Sent together, the handle and text of one could be taken for those of
// the other.
void vlquickstore::enter_stCopRegEvtCam() {
    if (scpCopCtrl.event_register(*CamselEvt, "") < 0) {
        diagn(".vlquickstore_enter_stCopRegEvtCam fault \n");
        fsm_event(evFlt);
    }
}

// Sent only after read_evthndlCam has been tied to the reply of the camera event; its own reply is
// read by read_evthndlSplit.
void vlquickstore::enter_stCopRegEvtSplit() {
    if (scpCopCtrl.event_register(*SplitSelEvt, "") < 0) {
        diagn(".vlquickstore_enter_stCopRegEvtSplit fault \n");
        fsm_event(evFlt);
    }
}

// Fills process, which run and halt use later for each goto. The process is begun once per
// start-up and then only run and halted.
void vlquickstore::enter_stCopBegin() {
    if (scpCopCtrl.begin(process, {GotoProc->first, ""}) < 0) {
        diagn(".vlquickstore_enter_stCopBegin icopctrl_begin fault \n");
        fsm_event(evFlt);
    }
}

// The reply to the registration carries a text besides the handle, so selectedCamera has a value
// before the first change of camera is notified.
void vlquickstore::read_evthndlCam() {
    camSelHandle = scpCopCtrl.notice().Handle;
    selectedCamera = scpCopCtrl.notice().Text;
}

// The text may be empty at this point; enter_stOperational then puts "winFull" in its place.
void vlquickstore::read_evthndlSplit() {
    splitSelHandle = scpCopCtrl.notice().Handle;
    m_splitmode = scpCopCtrl.notice().Text;
    diagn(".vlquickstore_read_evthndlSplit m_splitmode: %s\n", m_splitmode);
}

// Takes the starting level from the process once begin has been answered. Until then procLevel
// holds -1, and isProcLvl_Run works on this copy, not on the process.
void vlquickstore::storeCopBuf() {
    procLevel = process.level();
}

void vlquickstore::enter_stOperational() {
    svrp_open();
    set_Srclist();
    // An empty mode would differ from "winFull" in buildPosition and pass for a split screen,
    // which cuts the stored cameras down to a single one.
    if (m_splitmode.empty())
        m_splitmode = "winFull";
}

// Runs on each way out of stOperational, a resource change included, which goes back to stCopReg
// and registers anew. The coordination port is therefore aborted here too, so that no old
// registration or process is left over when the new one starts.
void vlquickstore::leave_stOperational() {
    scpPosData.abort();
    scpListData.abort();
    scpMainListData.abort();
    scpCopCtrl.abort();
    mcpPosPrst.abort();
    mcpDisplay.abort();
    // Cleared before the tools are disabled, so that a source list arriving afterwards does not
    // enable them again.
    operational = false;
    disableTools();
    svrp_close();
}

// The main list comes first: stRegister is reached only with evMLDRsp, and stRegisterWait only
// with evLDRsp after that, so both lists have answered before the first pass through
// stRegisterWait.
void vlquickstore::enter_stRegMain() {
    if (scpMainListData.register_(&mainList) < 0)
        diagn(".vlquickstore_enter_stRegMain scpMainListData register Error\n");
}

// Hands over quickList as the mirror to keep; later changes are announced by cbListChange, not by
// a new reply.
void vlquickstore::enter_stRegister() {
    if (scpListData.register_(&quickList) < 0)
        diagn(".vlquickstore_enter_stRegister ilistdata register Error\n");
}

// Guards the way out of stIdle for a store and a goto. stChkProcLvl asks again after the position
// has been fetched, since the level may have changed while the reply was on its way.
bool vlquickstore::isProcLvl_Run() const {
    const bool running = procLevel == icopctrl::Level::lvRun;
    diagn(".vlquickstore_isProcLvl_Run\t%s\n", running ? " true" : " false");
    return running;
}

// The start-up states lie directly below stRscReady, and the working states below stOperational.
// An event that a working state does not handle itself can so be handled by its parent, as
// evRscChange is, and leave_stOperational cleans up whichever working state was active. A new
// working state belongs below stOperational for the same reason.
vorn::Tables vlquickstore::tables() {
    using namespace vorn::rows;
    using S = StateRow<T, State>;
    using R = Transition<T, State>;
    // clang-format off
    static constexpr auto states = join(resourceStates<T, State>({.first = stCopReg, .entry = &T::enter_stRscReady, .exit = &T::copctrl_abort}), rowsOf<S>({
        {stCopReg,         stRscReady,    leaf,                &T::enter_stCopReg},
        {stCopRegEvtCam,   stRscReady,    leaf,                &T::enter_stCopRegEvtCam},
        {stCopRegEvtSplit, stRscReady,    leaf,                &T::enter_stCopRegEvtSplit},
        {stCopBegin,       stRscReady,    leaf,                &T::enter_stCopBegin},
        {stOperational,    stRscReady,    initial(stRegMain),  &T::enter_stOperational, &T::leave_stOperational},
        {stRegMain,        stOperational, leaf,                &T::enter_stRegMain},
        {stRegister,       stOperational, leaf,                &T::enter_stRegister},
        {stRegisterWait,   stOperational, leaf,                &T::enter_stRegisterWait},
        {stIdle,           stOperational},
        {stChkState,       stOperational},
        {stConfDel,        stOperational, leaf,                &T::enter_stConfDel},
        {stChkSplitScr,    stOperational, leaf,                &T::enter_stChkSplitScr, &T::leave_stChkSplitScr},
        {stChkMainList,    stOperational, leaf,                &T::enter_stChkMainList},
        {stStoreNewList,   stOperational, leaf,                &T::enter_stStoreNewList},
        {stPresetQuery,    stOperational, leaf,                &T::enter_stPresetQuery, &T::showViewData},
        {stThumbQuery,     stOperational, leaf,                &T::enter_stThumbQuery},
        {stStore,          stOperational, leaf,                &T::enter_stStore},
        {stStoreList,      stOperational, leaf,                &T::enter_stStoreList},
        {stGrab,           stOperational, leaf,                &T::enter_stGrab},
        {stDel,            stOperational, leaf,                &T::enter_stDel},
        {stGotoWait,       stOperational, leaf,                &T::enter_stGotoWait},
        {stChkProcLvl,     stOperational},
        {stCopRun,         stOperational, leaf,                &T::enter_stCopRun},
        {stGoto,           stOperational, leaf,                &T::enter_stGoto},
        {stMoving,         stOperational},
        {stWaitCopHalt,    stOperational},
    }));
    // Rows for one state and event run from special to general, with the unguarded row last, so
    // their order matters. In stThumbQuery an occupied slot whose store would be refused must go
    // to stIdle before the PosIsStored row can send it to stDel and erase its position. Example:
    // status 0, slot occupied, store acceptable, no master mode gives stDel, stStore, stStoreList,
    // stIdle. In stIdle the evTrans rows work off changes that came in during a sequence: quick
    // list first, then main list, then configuration.
    static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
        {stRscFault,       evRscChange,    stRscReady,       when(&T::rsc_check)},
        {stCopReg,         evCopRsp,       stCopRegEvtCam},
        {stCopReg,         evFlt,          stRscFault,       then(&T::copctrl_abort)},
        {stCopRegEvtCam,   evCopRsp,       stCopRegEvtSplit, then(&T::read_evthndlCam)},
        {stCopRegEvtCam,   evFlt,          stRscFault,       then(&T::copctrl_abort)},
        {stCopRegEvtSplit, evCopRsp,       stCopBegin,       then(&T::read_evthndlSplit)},
        {stCopRegEvtSplit, evFlt,          stRscFault,       then(&T::copctrl_abort)},
        {stCopBegin,       evCopRsp,       stOperational,    then(&T::storeCopBuf)},
        {stCopBegin,       evFlt,          stRscFault,       then(&T::copctrl_abort)},
        {stOperational,    evRscChange,    stCopReg},
        {stRegMain,        evMLDRsp,       stRegister},
        {stRegMain,        evFlt,          stRscFault,       then(&T::copctrl_abort), leaving(stRscReady)},
        {stRegister,       evLDRsp,        stRegisterWait},
        {stRegister,       evFlt,          stRscFault,       then(&T::copctrl_abort), leaving(stRscReady)},
        {stRegisterWait,   evTrans,        stIdle},
        {stIdle,           evGoto,         stGotoWait,       when(&T::isProcLvl_Run)},
        {stIdle,           evStore,        stPresetQuery,    when(&T::isProcLvl_Run)},
        {stIdle,           evCbListCh,     stRegisterWait},
        {stIdle,           evCbMainListCh, stChkMainList},
        {stIdle,           evConfDel,      stChkState},
        {stIdle,           evTrans,        stRegisterWait,   when(&T::check_LDListChanged)},
        {stIdle,           evTrans,        stChkMainList,    when(&T::check_MLDListChanged)},
        {stIdle,           evTrans,        stChkState,       when(&T::check_newConfMast)},
        {stChkState,       evTrans,        stChkSplitScr,    when(&T::chkNext)},
        {stChkState,       evTrans,        stConfDel,        when(&T::delNext)},
        {stChkState,       evTrans,        stIdle},
        {stConfDel,        evPDRsp,        stConfDel,        when(&T::delNext)},
        {stConfDel,        evPDRsp,        stIdle},
        {stConfDel,        evFlt,          stIdle},
        {stChkSplitScr,    evPDRsp,        stChkState},
        {stChkSplitScr,    evFlt,          stIdle},
        {stChkMainList,    evTrans,        stStoreNewList,   when(&T::check_LDListChanged)},
        {stChkMainList,    evTrans,        stIdle},
        {stStoreNewList,   evLDRsp,        stIdle},
        {stStoreNewList,   evFlt,          stIdle},
        {stPresetQuery,    evPPRsp,        stThumbQuery},
        {stPresetQuery,    evFlt,          stIdle},
        {stThumbQuery,     evPixerRsp,     stIdle,           when(&T::pixerrsp)},
        {stThumbQuery,     evPixerRsp,     stIdle,           when(&T::storedAndRefused)},
        {stThumbQuery,     evPixerRsp,     stDel,            when(&T::PosIsStored)},
        {stThumbQuery,     evPixerRsp,     stGrab,           when(&T::PosIsMaster)},
        {stThumbQuery,     evPixerRsp,     stStore},
        {stStore,          evCbStoreOk,    stStoreList,      then(&T::resetMLCBuff)},
        {stStore,          evCbStoreFlt,   stChkMainList,    then(&T::reset_QuickPos)},
        {stStore,          evFlt,          stChkMainList,    then(&T::reset_QuickPos)},
        {stStoreList,      evTrans,        stIdle},
        {stGrab,           evFlt,          stIdle},
        {stGrab,           evGrabFlt,      stIdle},
        {stGrab,           evGrabDne,      stStore},
        {stDel,            evPDRsp,        stGrab,           when(&T::PosIsMaster), then(&T::resetMLCBuff)},
        {stDel,            evPDRsp,        stStore},
        {stDel,            evFlt,          stGrab,           when(&T::PosIsMaster)},
        {stDel,            evFlt,          stStore},
        {stGotoWait,       evPDRsp,        stChkProcLvl,     when(&T::check_prstchn)},
        {stGotoWait,       evPDRsp,        stIdle},
        {stGotoWait,       evFlt,          stIdle},
        {stChkProcLvl,     evTrans,        stCopRun,         when(&T::isProcLvl_Run)},
        {stChkProcLvl,     evTrans,        stIdle},
        {stCopRun,         evCopRun,       stGoto},
        {stCopRun,         evFlt,          stIdle},
        {stGoto,           evPPRsp,        stMoving},
        {stGoto,           evFlt,          stIdle,           then(&T::CopStop)},
        {stMoving,         evPPRdy,        stWaitCopHalt,    then(&T::CopStop)},
        {stMoving,         evFlt,          stWaitCopHalt,    then(&T::CopStop)},
        {stWaitCopHalt,    evCopRsp,       stIdle},
        {stWaitCopHalt,    evFlt,          stIdle},
    }));
    // clang-format on
    return tablesOf<states, transitions>(this);
}

} // namespace quick

const vorn::ApplClass class_vlquickstore = vorn::applclass<quick::vlquickstore>("vlquickstore");
