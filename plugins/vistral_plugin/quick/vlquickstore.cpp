#include "plugins/vistral_plugin/quick/vlquickstore.hpp"
#include "platform/vorn/objects/resource_rows.hpp"

#include "plugins/vistral_plugin/classes.hpp"

namespace quick {

namespace {

constexpr vorn::Field<std::int32_t> Value{"Value"};

} // namespace

vlquickstore::vlquickstore()
    : mcpPosPrst(this, "mcpPosPrst", required,
                 [this](Presets::Channel&) {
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
                           quickListChanged = true;
                           fsm_event(evCbListCh);
                       }}),
      scpMainListData(this, "scpMainListData", required,
                      {.cbRespond = [this](std::int16_t status) { fsm_event(status < 0 ? evFlt : evMLDRsp); },
                       .cbListChange =
                           [this] {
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
                                                             pixerStatus = status;
                                                             fsm_event(evPixerRsp);
                                                         },
                                                     .cbSrclist =
                                                         [this](const vorn::Mstrpair&) {
                                                             set_Srclist();
                                                             if (operational)
                                                                 applyToolEnabling();
                                                         }};
                 }),
      mcpGrab(this, "mcpGrab", required,
              [this](Grabbers::Channel&) {
                  return iimgcpt::Client::Handlers{.cbRespond =
                                                       [this](std::int16_t status) {
                                                           if (status < 0)
                                                               fsm_event(evFlt);
                                                       },
                                                   .cbDone =
                                                       [this](const vorn::image& picture) {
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
    slotPositions.fill(-1);
    for (int slot = 1; slot <= slotCount; ++slot) {
        const Str name = "Quick" + std::to_string(slot);
        const vorn::ElementOptions tool{.role = required};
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

void vlquickstore::enter_stRscReady() {
    diagn(".vlquickstore_enter_stRscReady\n");
}

void vlquickstore::enter_stCopReg() {
    if (scpCopCtrl.register_() < 0) {
        diagn(".vlquickstore_enter_stCopReg icopctrl_register fault \n");
        fsm_event(evFlt);
    }
}

void vlquickstore::enter_stCopRegEvtCam() {
    if (scpCopCtrl.event_register(*CamselEvt, "") < 0) {
        diagn(".vlquickstore_enter_stCopRegEvtCam fault \n");
        fsm_event(evFlt);
    }
}

void vlquickstore::enter_stCopRegEvtSplit() {
    if (scpCopCtrl.event_register(*SplitSelEvt, "") < 0) {
        diagn(".vlquickstore_enter_stCopRegEvtSplit fault \n");
        fsm_event(evFlt);
    }
}

void vlquickstore::enter_stCopBegin() {
    if (scpCopCtrl.begin(process, {GotoProc->first, ""}) < 0) {
        diagn(".vlquickstore_enter_stCopBegin icopctrl_begin fault \n");
        fsm_event(evFlt);
    }
}

void vlquickstore::read_evthndlCam() {
    camSelHandle = scpCopCtrl.notice().Handle;
    selectedCamera = scpCopCtrl.notice().Text;
}

void vlquickstore::read_evthndlSplit() {
    splitSelHandle = scpCopCtrl.notice().Handle;
    m_splitmode = scpCopCtrl.notice().Text;
    diagn(".vlquickstore_read_evthndlSplit m_splitmode: %s\n", m_splitmode);
}

void vlquickstore::storeCopBuf() {
    procLevel = process.level();
}

void vlquickstore::enter_stOperational() {
    svrp_open();
    set_Srclist();
    if (m_splitmode.empty())
        m_splitmode = "winFull";
}

void vlquickstore::leave_stOperational() {
    scpPosData.abort();
    scpListData.abort();
    scpMainListData.abort();
    scpCopCtrl.abort();
    mcpPosPrst.abort();
    mcpDisplay.abort();
    operational = false;
    disableTools();
    svrp_close();
}

void vlquickstore::enter_stRegMain() {
    if (scpMainListData.register_(&mainList) < 0)
        diagn(".vlquickstore_enter_stRegMain scpMainListData register Error\n");
}

void vlquickstore::enter_stRegister() {
    if (scpListData.register_(&quickList) < 0)
        diagn(".vlquickstore_enter_stRegister ilistdata register Error\n");
}

bool vlquickstore::isProcLvl_Run() const {
    const bool running = procLevel == icopctrl::Level::lvRun;
    diagn(".vlquickstore_isProcLvl_Run\t%s\n", running ? " true" : " false");
    return running;
}

vorn::Tables vlquickstore::tables() {
    using namespace vorn::rows;
    using S = StateRow<T, State>;
    using R = Transition<T, State>;
    // clang-format off
    static constexpr auto states = join(resourceStates<T, State>(stCopReg, &T::enter_stRscReady, &T::copctrl_abort), std::array{
        S{stCopReg,         stRscReady,    leaf,                &T::enter_stCopReg},
        S{stCopRegEvtCam,   stRscReady,    leaf,                &T::enter_stCopRegEvtCam},
        S{stCopRegEvtSplit, stRscReady,    leaf,                &T::enter_stCopRegEvtSplit},
        S{stCopBegin,       stRscReady,    leaf,                &T::enter_stCopBegin},
        S{stOperational,    stRscReady,    initial(stRegMain),  &T::enter_stOperational, &T::leave_stOperational},
        S{stRegMain,        stOperational, leaf,                &T::enter_stRegMain},
        S{stRegister,       stOperational, leaf,                &T::enter_stRegister},
        S{stRegisterWait,   stOperational, leaf,                &T::enter_stRegisterWait},
        S{stIdle,           stOperational},
        S{stChkState,       stOperational},
        S{stConfDel,        stOperational, leaf,                &T::enter_stConfDel},
        S{stChkSplitScr,    stOperational, leaf,                &T::enter_stChkSplitScr, &T::leave_stChkSplitScr},
        S{stChkMainList,    stOperational, leaf,                &T::enter_stChkMainList},
        S{stStoreNewList,   stOperational, leaf,                &T::enter_stStoreNewList},
        S{stPresetQuery,    stOperational, leaf,                &T::enter_stPresetQuery, &T::showViewData},
        S{stThumbQuery,     stOperational, leaf,                &T::enter_stThumbQuery},
        S{stStore,          stOperational, leaf,                &T::enter_stStore},
        S{stStoreList,      stOperational, leaf,                &T::enter_stStoreList},
        S{stGrab,           stOperational, leaf,                &T::enter_stGrab},
        S{stDel,            stOperational, leaf,                &T::enter_stDel},
        S{stGotoWait,       stOperational, leaf,                &T::enter_stGotoWait},
        S{stChkProcLvl,     stOperational},
        S{stCopRun,         stOperational, leaf,                &T::enter_stCopRun},
        S{stGoto,           stOperational, leaf,                &T::enter_stGoto},
        S{stMoving,         stOperational},
        S{stWaitCopHalt,    stOperational},
    });
    static constexpr auto transitions = join(resourceRows<T, State, OnChangeInFault::recheck>(), std::array{
        R{stCopReg,         evCopRsp,       stCopRegEvtCam},
        R{stCopReg,         evFlt,          stRscFault,       then(&T::copctrl_abort)},
        R{stCopRegEvtCam,   evCopRsp,       stCopRegEvtSplit, then(&T::read_evthndlCam)},
        R{stCopRegEvtCam,   evFlt,          stRscFault,       then(&T::copctrl_abort)},
        R{stCopRegEvtSplit, evCopRsp,       stCopBegin,       then(&T::read_evthndlSplit)},
        R{stCopRegEvtSplit, evFlt,          stRscFault,       then(&T::copctrl_abort)},
        R{stCopBegin,       evCopRsp,       stOperational,    then(&T::storeCopBuf)},
        R{stCopBegin,       evFlt,          stRscFault,       then(&T::copctrl_abort)},
        R{stOperational,    evRscChange,    stCopReg},
        R{stRegMain,        evMLDRsp,       stRegister},
        R{stRegMain,        evFlt,          stRscFault,       then(&T::copctrl_abort), leaving(stRscReady)},
        R{stRegister,       evLDRsp,        stRegisterWait},
        R{stRegister,       evFlt,          stRscFault,       then(&T::copctrl_abort), leaving(stRscReady)},
        R{stRegisterWait,   evTrans,        stIdle},
        R{stIdle,           evGoto,         stGotoWait,       when(&T::isProcLvl_Run)},
        R{stIdle,           evStore,        stPresetQuery,    when(&T::isProcLvl_Run)},
        R{stIdle,           evCbListCh,     stRegisterWait},
        R{stIdle,           evCbMainListCh, stChkMainList},
        R{stIdle,           evConfDel,      stChkState},
        R{stIdle,           evTrans,        stRegisterWait,   when(&T::check_LDListChanged)},
        R{stIdle,           evTrans,        stChkMainList,    when(&T::check_MLDListChanged)},
        R{stIdle,           evTrans,        stChkState,       when(&T::check_newConfMast)},
        R{stChkState,       evTrans,        stChkSplitScr,    when(&T::chkNext)},
        R{stChkState,       evTrans,        stConfDel,        when(&T::delNext)},
        R{stChkState,       evTrans,        stIdle},
        R{stConfDel,        evPDRsp,        stConfDel,        when(&T::delNext)},
        R{stConfDel,        evPDRsp,        stIdle},
        R{stConfDel,        evFlt,          stIdle},
        R{stChkSplitScr,    evPDRsp,        stChkState},
        R{stChkSplitScr,    evFlt,          stIdle},
        R{stChkMainList,    evTrans,        stStoreNewList,   when(&T::check_LDListChanged)},
        R{stChkMainList,    evTrans,        stIdle},
        R{stStoreNewList,   evLDRsp,        stIdle},
        R{stStoreNewList,   evFlt,          stIdle},
        R{stPresetQuery,    evPPRsp,        stThumbQuery},
        R{stPresetQuery,    evFlt,          stIdle},
        R{stThumbQuery,     evPixerRsp,     stIdle,           when(&T::pixerrsp)},
        R{stThumbQuery,     evPixerRsp,     stIdle,           when(&T::storedAndRefused)},
        R{stThumbQuery,     evPixerRsp,     stDel,            when(&T::PosIsStored)},
        R{stThumbQuery,     evPixerRsp,     stGrab,           when(&T::PosIsMaster)},
        R{stThumbQuery,     evPixerRsp,     stStore},
        R{stStore,          evCbStoreOk,    stStoreList,      then(&T::resetMLCBuff)},
        R{stStore,          evCbStoreFlt,   stChkMainList,    then(&T::reset_QuickPos)},
        R{stStore,          evFlt,          stChkMainList,    then(&T::reset_QuickPos)},
        R{stStoreList,      evTrans,        stIdle},
        R{stGrab,           evFlt,          stIdle},
        R{stGrab,           evGrabFlt,      stIdle},
        R{stGrab,           evGrabDne,      stStore},
        R{stDel,            evPDRsp,        stGrab,           when(&T::PosIsMaster), then(&T::resetMLCBuff)},
        R{stDel,            evPDRsp,        stStore},
        R{stDel,            evFlt,          stGrab,           when(&T::PosIsMaster)},
        R{stDel,            evFlt,          stStore},
        R{stGotoWait,       evPDRsp,        stChkProcLvl,     when(&T::check_prstchn)},
        R{stGotoWait,       evPDRsp,        stIdle},
        R{stGotoWait,       evFlt,          stIdle},
        R{stChkProcLvl,     evTrans,        stCopRun,         when(&T::isProcLvl_Run)},
        R{stChkProcLvl,     evTrans,        stIdle},
        R{stCopRun,         evCopRun,       stGoto},
        R{stCopRun,         evFlt,          stIdle},
        R{stGoto,           evPPRsp,        stMoving},
        R{stGoto,           evFlt,          stIdle,           then(&T::CopStop)},
        R{stMoving,         evPPRdy,        stWaitCopHalt,    then(&T::CopStop)},
        R{stMoving,         evFlt,          stWaitCopHalt,    then(&T::CopStop)},
        R{stWaitCopHalt,    evCopRsp,       stIdle},
        R{stWaitCopHalt,    evFlt,          stIdle},
    });
    // clang-format on
    return tablesOf<states, transitions>(this);
}

} // namespace quick

const vorn::ApplClass class_vlquickstore = vorn::applclass<quick::vlquickstore>("vlquickstore");
