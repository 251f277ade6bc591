#include "plugins/colmeas_plugin/reference/cmreferencetool.hpp"
#include "platform/vorn/objects/resource_rows.hpp"

#include "plugins/colmeas_plugin/classes.hpp"
#include "plugins/colmeas_plugin/tables.hpp"
#include "plugins/common/automatic/camera_preset.hpp"

#include <algorithm>

namespace colmeas {

namespace {

namespace DirDef = automatic::DirDef;
namespace View = iposdata::ViewBuf;

vorn::AttrOptions<Mrcrd> directions() {
    return {.columns = {DirDef::Id, DirDef::Direction}};
}

} // namespace

cmreferencetool::cmreferencetool()
    : scpCopCtrl(this, "scpCopCtrl", required,
                 {.cbRespond = [this](std::int16_t status) { scpCopCtrl_cbRespond(status); },
                  .cbProcLevel = [this] { scpCopCtrl_cbProcLevel(); },
                  .cbProcRun = [this] { scpCopCtrl_cbProcRun(); },
                  .cbNotify = [this] { scpCopCtrl_cbNotify(); }}),
      scpPos(this, "scpPos", required,
             {.cbRespond = [this](std::int16_t status) { answer(posStatus, status, evPosRsp, "scpPos"); },
              .cbStoreOk = raise(evPosStoreOk),
              .cbStoreFault = raise(evPosStoreFault)}),
      scpPosList(
          this, "scpPosList", required,
          {.cbRespond = [this](std::int16_t status) { answer(posListStatus, status, evPosListRsp, "scpPosList"); },
           .cbListChange =
               [this] {
                   posList = delivered;
                   listChanged = true;
                   fsm_event(evListChange);
               }}),
      scpDataMap(
          this, "scpDataMap", optional,
          {.cbRespond = [this](std::int16_t status) { answer(dataMapStatus, status, evDataMapRsp, "scpDataMap"); }}),
      mcpPreset(
          this, "mcpPreset", required | restart,
          [this](Presets::Channel&) {
              return iposprst::Client::Handlers{
                  .cbRespond = [this](std::int16_t status) { answer(presetStatus, status, evPosPrsRsp, "mcpPreset"); },
                  .cbDone =
                      [this] {
                          imgData.clear();
                          presetDone = true;
                          presetRunning = false;
                          fsm_event(evPosPrsRdy);
                      },
                  .cbFault =
                      [this] {
                          diagn(".mcpPreset_cbFault()\n");
                          cancelStore();
                          fsm_event(evCancel);
                      }};
          }),
      mcpDisplay(this, "mcpDisplay", required | restart,
                 [this](Display& channel) {
                     return ipixer::Client::Handlers{
                         .cbRespond = [this, &channel](std::int16_t status) { mcpDisplay_cbRespond(channel, status); },
                         .cbSrclist =
                             [this](const vorn::Mstrpair&) {
                                 check_Srclist();
                                 if (operational)
                                     UpdateIacts();
                             }};
                 }),
      scpDatabase(this, "scpDatabase", required,
                  {.cbRespond = [this](std::int16_t status) { answer(dataStatus, status, evDataRsp, "scpDatabase"); },
                   .cbTblModify = [this](const idatabase::Notice&) { diagn(".scpDatabase_cbTblModify()\n"); }}),
      scpRefGen(this, "scpRefGen", required,
                {.cbRespond = [this](std::int16_t status) { answer(refGenStatus, status, evRefGenRsp, "scpRefGen"); },
                 .cbDone = [this] { scpRefGen_cbDone(); },
                 .cbFault =
                     [this] {
                         diagn(".scpRefGen_cbFault()\n");
                         cancelStore();
                         fsm_event(evCancel);
                     }}),
      TimerPort(this, "TimerPort", required),
      spControl(this, "spControl",
                {.detach = [this](const vorn::cltpctxt& client) { listeners.erase(client); },
                 .abort = [this](const vorn::cltpctxt& client) { listeners.erase(client); },
                 .register_ = on(&T::spControl_register),
                 .unregister =
                     [this](const vorn::cltpctxt& client) {
                         listeners.erase(client);
                         client.respond(0);
                     }}),
      XDir(this, "XDir", directions()),
      YDir(this, "YDir", directions()),
      KX(this, "KX", directions(), required),
      KY(this, "KY", directions(), required),
      PrintSideCfg(this, "PrintSideCfg", {.columns = tables::rdfPSDef()}),
      CMCamera(this, "CMCamera", {.columns = tables::rdfCMCameraDef()}, required),
      ViewSize(this, "ViewSize", {.columns = tables::rdfViewSizeDef()}, required),
      BrowseIf(this, "BrowseIf",
               browser.handlers({.onClear = on(&T::BrowseIf_onClear),
                                 .onQryValue = on(&T::BrowseIf_onQryValue),
                                 .onSelect = on(&T::BrowseIf_onSelect),
                                 .onSelectAll = on(&T::BrowseIf_onSelectAll),
                                 .onGetValueDiff = [this] { return browser.client.GetSelectedRef(); }}),
               {.enabled = false, .answersExplicitly = true}),
      CmStorePosIf(this, "CmStorePosIf", {.onActivate = on(&T::CmStorePosIf_onActivate)}, vorn::startsDisabled),
      CmStorePosCancelIf(this, "CmStorePosCancelIf", {.onActivate = on(&T::CmStorePosCancelIf_onActivate)},
                         vorn::startsDisabled),
      CmStorePosStrIf(this, "CmStorePosStrIf",
                      {.onGetInfo = [] { return Str{}; },
                       .onGetValue = [this] { return Str(storeInProgress ? "ACTIVE" : "INACTIVE"); }}),
      UpdatePosIf(this, "UpdatePosIf",
                  {.onActivate =
                       [this] {
                           diagn(".UpdatePosIf_onActivate()\n");
                           updateRequested = true;
                           fsm_event(evUpdatePos);
                       }},
                  vorn::startsDisabled),
      GotoPosIf(this, "GotoPosIf", {.onActivate = on(&T::GotoPosIf_onActivate)}, vorn::startsDisabled),
      DeletePosIf(this, "DeletePosIf",
                  {.onActivate =
                       [this] {
                           diagn(".DeletePosIf_onActivate()\n");
                           deleteStarted = true;
                           firstErase = true;
                           fsm_event(evDeletePos);
                       }},
                  vorn::startsDisabled),
      repeats{RepeatMode{"RepeatOff", &RepeatOffStr},   RepeatMode{"RepeatX", &RepeatXStr},
              RepeatMode{"RepeatY", &RepeatYStr},       RepeatMode{"RepeatRow", &RepeatRowStr},
              RepeatMode{"RepeatBord", &RepeatBordStr}, RepeatMode{"RepeatCol", &RepeatColStr}},
      ImpressionIf(this, "ImpressionIf", {.onActivate = [this] { diagn(".ImpressionIf_onActivate()\n"); }},
                   vorn::startsDisabled),
      loaded(tables::rdfCMRefHead()),
      dataMapRows(tables::rdfRepeatMap()),
      showRows(tables::rdfCMResPict()) {
    for (RepeatMode& mode : repeats) {
        const Str name = mode.name;
        mode.activator = std::make_unique<vorn::Activator>(
            this, name + "If", vorn::Activator::Handlers{.onActivate = [this, &mode] { RepeatIf_onActivate(mode); }},
            vorn::startsDisabled);
        mode.display = std::make_unique<vorn::StrDisplay>(
            this, name + "StrIf",
            vorn::StrDisplay::Handlers{
                .onGetInfo = [] { return Str{}; },
                .onGetValue = [this, &mode] { return Str(**mode.text == activeRepeat ? "ACTIVE" : "INACTIVE"); }});
    }
}

cmreferencetool::~cmreferencetool() = default;

void cmreferencetool::answer(std::int16_t& code, std::int16_t status, Event event, const char* port) {
    diagn(".%s_cbRespond() %d\n", port, status);
    code = status;
    fsm_event(event);
}

void cmreferencetool::sent(int result, std::int16_t& code, Event event) {
    if (result >= 0)
        return;
    code = -1;
    fsm_event(event);
}

// Configuration

bool cmreferencetool::attr_check() {
    const auto names = [](const vorn::Mstrpair& channels, const vorn::Mstrpair& assignment) {
        return channels.empty() || std::ranges::all_of(assignment, [&](const vorn::Strpair& pair) {
                   return std::ranges::find(channels, pair.second, &vorn::Strpair::first) != channels.end();
               });
    };
    if (!names(mcpDisplay.pairs().next(), CamMonAss.next())) {
        diagn(".check_cfg() monport failed\n");
        return false;
    }
    if (!names(mcpPreset.pairs().next(), CamPrstAss.next())) {
        diagn(".check_cfg() prstport failed\n");
        return false;
    }
    return true;
}

void cmreferencetool::attr_postupd() {
    const bool placement = XDir.changed() || YDir.changed() || KX.changed() || KY.changed() || SheetW.changed() ||
                           SheetH.changed() || SheetOffsX.changed();
    const bool job =
        JobDataBase.changed() || CMRefPosTable.changed() || CMRefPictTable.changed() || CorrMdlTable.changed();
    if (placement || job)
        rsc_change();
    // The new job's reference pictures are erased once its references are listed: the restart that the change
    // brings takes the request up on reaching stIdle. Told at once, it would reach the references still listed.
    if (JobDataBase.changed()) {
        updateRequested = true;
        newJob = true;
    }
}

// Start-up

void cmreferencetool::enter_stRscReady() {
    diagn(".enter_stRscReady()\n");
    for (auto& list : channelLists)
        list.clear();
}

void cmreferencetool::copctrl_abort() {
    scpCopCtrl.abort();
}

void cmreferencetool::enter_stCopReg() {
    sent(scpCopCtrl.register_(), copStatus, evCopRsp);
}

void cmreferencetool::enter_stCopRegEvt() {
    sent(scpCopCtrl.event_register(*CamselEvt, ""), copStatus, evCopRsp);
}

void cmreferencetool::action_read_evthndl() {
    camSelHandle = scpCopCtrl.notice().Handle;
    selectedCamera = scpCopCtrl.notice().Text;
}

bool cmreferencetool::check_cltpit_first() {
    channelIndex = 0;
    currentChannel = mcpDisplay.size() > 0 ? &mcpDisplay[0] : nullptr;
    return currentChannel != nullptr;
}

bool cmreferencetool::check_cltpit_next() {
    if (++channelIndex >= mcpDisplay.size())
        return false;
    currentChannel = &mcpDisplay[channelIndex];
    return true;
}

void cmreferencetool::enter_stChnProcBegin() {
    diagn(".enter_stChnProcBegin() %s:%s\n", *ShowProc, currentChannel->name);
    currentProcess = nullptr;
    sent(scpCopCtrl.begin(currentChannel->data.process, {*ShowProc, currentChannel->name}), copStatus, evCopRsp);
}

void cmreferencetool::enter_stChnProcSave() {
    currentChannel->data.state = MonitorChannel::chnIdle;
    diagn(".enter_stChnProcSave() handle=%d level=%d\n", currentChannel->data.process.handle(),
          currentChannel->data.process.level());
}

void cmreferencetool::enter_stGotoProcReg() {
    sent(scpCopCtrl.begin(gotoProcess, {*GotoProc, ""}), copStatus, evCopRsp);
}

void cmreferencetool::read_gotoprochndl() {
    gotoLevel = gotoProcess.level();
    diagn(".read_gotoprochndl(): %d level=%d\n", gotoProcess.handle(), gotoLevel);
}

void cmreferencetool::enter_stPosListReg() {
    sent(scpPosList.register_(&delivered), posListStatus, evPosListRsp);
}

void cmreferencetool::enter_stDataBaseReg() {
    sent(scpDatabase.register_(), dataStatus, evDataRsp);
}

void cmreferencetool::enter_stAlignTableAttach() {
    sent(scpDatabase.attach({}, {corrMdlTable()}), dataStatus, evDataRsp);
}

void cmreferencetool::enter_stDataBaseAttach() {
    sent(scpDatabase.attach({corrMdlTable()}, {corrMdlTable(), refPosTable()}), dataStatus, evDataRsp);
}

void cmreferencetool::enter_stQueryTable() {
    loaded = Mrcrd(tables::rdfCMRefHead());
    sent(scpDatabase.query(0, refPosTable(), idatabase::AllRows, &loaded), dataStatus, evDataRsp);
}

void cmreferencetool::action_stQueryTable_getloadedData() {
    namespace Head = tables::CMRefHead;
    refs.clear();
    lastNumber = 0;
    for (const auto row : loaded) {
        const Str refId = row[Head::RefId];
        if (refId.empty())
            continue;
        ColourReference* ref = refs.create(refId);
        if (!ref)
            continue;
        ref->posId = row[Head::PosId];
        ref->modelDefined = row[Head::ModelDefined];
        ref->alignQuality = row[Head::AlignQuality];
        ref->date = row[Head::Date];
        ref->time = row[Head::Time];
    }
    lastNumber = highestNumber(refs);
    diagn(".action_stQueryTable_getloadedData() %d references, last %ld\n", int(refs.size()), lastNumber);
    send_cbChange();
    loaded.clear();
}

void cmreferencetool::enter_stRefGenReg() {
    sent(scpRefGen.register_(&refGenResult), refGenStatus, evRefGenRsp);
}

void cmreferencetool::enter_stOperational() {
    halt();
    operational = true;
    check_Srclist();
    UpdateIacts();
    for (RepeatMode& mode : repeats)
        mode.activator->enable(true);
    ownView[0]
        .set(View::ViewName, *ViewName)
        .set(View::PrevView, *ViewName)
        .set(View::NextView, *ViewName)
        .set(View::SrcRect, vorn::Drect{0, 0, 1, 1})
        .set(View::DstRect, vorn::Drect{0, 0, 1, 1});
    svrp_open();
}

void cmreferencetool::leave_stOperational() {
    operational = false;
    scpPos.abort();
    scpPosList.abort();
    scpDataMap.abort();
    mcpPreset.abort();
    releaseChannels();
    scpDatabase.abort();
    scpRefGen.abort();
    scpCopCtrl.abort();
    refs.clear();
    gotoRequested = cancelRequested = runGranted = gotoRunning = refGenRunning = presetRunning = false;
    refGenDone = presetDone = storeInProgress = monitorProcess = levelChanged = deleteStarted = false;
    lowestLevel = 2;
    thumbs.fail();
    disableAll();
    svrp_close();
}

void cmreferencetool::enter_stIdle() {
    run();
    UpdateIacts();
}

// The machine

vorn::Tables cmreferencetool::tables() {
    using namespace vorn::rows;
    using S = StateRow<T, State>;
    using R = Transition<T, State>;
    // clang-format off
    static constexpr auto states = join(resourceStates<T, State>(stCopReg, &T::enter_stRscReady, &T::copctrl_abort), std::array{
        S{stCopReg,           stRscReady,    leaf,              &T::enter_stCopReg},
        S{stCopRegEvt,        stRscReady,    leaf,              &T::enter_stCopRegEvt},
        S{stChnProcBegin,     stRscReady,    leaf,              &T::enter_stChnProcBegin},
        S{stChnProcSave,      stRscReady,    leaf,              &T::enter_stChnProcSave},
        S{stGotoProcReg,      stRscReady,    leaf,              &T::enter_stGotoProcReg},
        S{stPosListReg,       stRscReady,    leaf,              &T::enter_stPosListReg},
        S{stDataBaseReg,      stRscReady,    leaf,              &T::enter_stDataBaseReg},
        S{stAlignTableAttach, stRscReady,    leaf,              &T::enter_stAlignTableAttach},
        S{stDataBaseAttach,   stRscReady,    leaf,              &T::enter_stDataBaseAttach},
        S{stQueryTable,       stRscReady,    leaf,              &T::enter_stQueryTable},
        S{stRefGenReg,        stRscReady,    leaf,              &T::enter_stRefGenReg},
        S{stOperational,      stRscReady,    initial(stClear),  &T::enter_stOperational,     &T::leave_stOperational},
        S{stClear,            stOperational, leaf,              &T::enter_stClear},
        S{stLoadPosBegin,     stOperational, leaf,              &T::enter_stLoadPosBegin},
        S{stLoadPos,          stOperational, leaf,              &T::enter_stLoadPos},
        S{stLoadPosDatMap,    stOperational, leaf,              &T::enter_stLoadPosDatMap},
        S{stLoadPosNext,      stOperational, leaf,              &T::enter_stLoadPosNext},
        S{stIdle,             stOperational, leaf,              &T::enter_stIdle,            &T::halt},
        S{stEraseTablePict,   stOperational, leaf,              &T::enter_stEraseTablePict},
        S{stUpdDataMap,       stOperational, leaf,              &T::enter_stUpdDataMap},
        S{stChnSetImage,      stOperational, leaf,              &T::enter_stChnSetImage},
        S{stQueryImg,         stOperational, leaf,              &T::enter_stQueryImg},
        S{stStorePosData,     stOperational, leaf,              &T::enter_stStorePosData,    &T::clear_Thumbnail},
        S{stStorePosDataWait, stOperational},
        S{stStoreTableData,   stOperational, leaf,              &T::enter_stStoreTableData,  &T::action_clearCont},
        S{stStorePosList,     stOperational, leaf,              &T::enter_stStorePosList},
        S{stStorePosDatMap,   stOperational, leaf,              &T::enter_stStorePosDatMap},
        S{stRefGenBegin,      stOperational, leaf,              &T::enter_stRefGenBegin},
        S{stQueryPos,         stOperational, leaf,              &T::enter_stQueryPos},
        S{stBuildPresetPos,   stOperational, leaf,              &T::enter_stBuildPresetPos},
        S{stGetPosData,       stOperational, leaf,              &T::enter_stGetPosData},
        S{stSetPos,           stOperational, leaf,              &T::enter_stSetPos},
        S{stCancel,           stOperational, leaf,              &T::enter_stCancel},
        S{stProcHalt,         stOperational, leaf,              &T::enter_stProcHalt},
        S{stRefGenCancel,     stOperational, leaf,              &T::enter_stRefGenCancel},
        S{stCancelPosPrs,     stOperational, leaf,              &T::enter_stCancelPosPrs},
        S{stLoadThumbBegin,   stOperational, leaf,              &T::enter_stLoadThumbBegin},
        S{stLoadThumb,        stOperational, leaf,              &T::enter_stLoadThumb},
        S{stLoadThumbNext,    stOperational},
        S{stDeletePos,        stOperational, initial(stEraseTablePos)},
        S{stEraseTablePos,    stDeletePos,   leaf,              &T::enter_stEraseTablePos},
        S{stErasePosData,     stDeletePos,   leaf,              &T::enter_stErasePosData},
        S{stErasePosList,     stDeletePos,   leaf,              &T::enter_stErasePosList},
        S{stErasePosDatMap,   stDeletePos,   leaf,              &T::enter_stErasePosDatMap},
        S{stCopRun,           stOperational, leaf,              &T::enter_stCopRun},
        S{stChnActivate,      stOperational, leaf,              &T::enter_stChnActivate},
        S{stChkList,          stOperational, leaf,              &T::enter_stChkList},
        S{stChnProcHalt,      stOperational, leaf,              &T::enter_stChnProcHalt,     &T::leave_stChnProcHalt},
        S{stChnRestore,       stOperational, leaf,              &T::enter_stChnRestore},
        S{stChnSet,           stOperational, leaf,              &T::enter_stChnSet},
        S{stChnQuery,         stOperational, leaf,              &T::enter_stChnQuery},
        S{stChnProcRun,       stOperational, leaf,              &T::enter_stChnProcRun},
    });
    static constexpr auto transitions = join(resourceRows<T, State>(), std::array{
        R{stCopReg,           evCopRsp,        stRscFault,         when(&T::check_CopCtrl_fail), leaving(stRscReady)},
        R{stCopReg,           evCopRsp,        stCopRegEvt},
        R{stCopRegEvt,        evCopRsp,        stRscFault,         when(&T::check_CopCtrl_fail), leaving(stRscReady)},
        R{stCopRegEvt,        evCopRsp,        stChnProcBegin,     when(&T::check_cltpit_first), then(&T::action_read_evthndl)},
        R{stCopRegEvt,        evCopRsp,        stGotoProcReg,      then(&T::action_read_evthndl)},
        R{stChnProcBegin,     evCopRsp,        stRscFault,         when(&T::check_CopCtrl_fail), leaving(stRscReady)},
        R{stChnProcBegin,     evCopRsp,        stChnProcSave},
        R{stChnProcSave,      evTrans,         stChnProcBegin,     when(&T::check_cltpit_next)},
        R{stChnProcSave,      evTrans,         stGotoProcReg},
        R{stGotoProcReg,      evCopRsp,        stRscFault,         when(&T::check_CopCtrl_fail), then(&T::copctrl_abort), leaving(stRscReady)},
        R{stGotoProcReg,      evCopRsp,        stPosListReg,       then(&T::read_gotoprochndl)},
        R{stPosListReg,       evPosListRsp,    stRscFault,         when(&T::check_PosListPort_fail), then(&T::copctrl_abort), leaving(stRscReady)},
        R{stPosListReg,       evPosListRsp,    stDataBaseReg,      then(&T::action_stPosListReg)},
        R{stDataBaseReg,      evDataRsp,       stRscFault,         when(&T::check_DataRsp_fail), leaving(stRscReady)},
        R{stDataBaseReg,      evDataRsp,       stAlignTableAttach},
        R{stAlignTableAttach, evDataRsp,       stRscFault,         when(&T::check_DataRsp_fail), leaving(stRscReady)},
        R{stAlignTableAttach, evDataRsp,       stDataBaseAttach},
        R{stDataBaseAttach,   evDataRsp,       stRscFault,         when(&T::check_DataRsp_fail), leaving(stRscReady)},
        R{stDataBaseAttach,   evDataRsp,       stQueryTable},
        R{stQueryTable,       evDataRsp,       stRscFault,         when(&T::check_DataRsp_fail), leaving(stRscReady)},
        R{stQueryTable,       evDataRsp,       stRefGenReg,        then(&T::action_stQueryTable_getloadedData)},
        R{stRefGenReg,        evRefGenRsp,     stRscFault,         when(&T::check_RefGen_fail), leaving(stRscReady)},
        R{stRefGenReg,        evRefGenRsp,     stOperational},
        R{stOperational,      evRscChange,     stCopReg,           then(&T::copctrl_abort), leaving(stOperational)},
        R{stClear,            evTrans,         stLoadPosBegin},
        R{stLoadPosBegin,     evTrans,         stLoadPos,          when(&T::check_PosListItOk)},
        R{stLoadPosBegin,     evTrans,         stLoadPosNext},
        R{stLoadPos,          evPosRsp,        stLoadPosNext,      when(&T::check_PosData_fail), then(&T::action_stLoadPosFailed)},
        R{stLoadPos,          evPosRsp,        stLoadPosDatMap,    when(&T::check_DataMap_isopen), then(&T::action_stLoadPos)},
        R{stLoadPos,          evPosRsp,        stLoadPosNext,      then(&T::action_stLoadPos)},
        R{stLoadPos,          evSkip,          stLoadPosNext},
        R{stLoadPosDatMap,    evDataMapRsp,    stLoadPosNext,      when(&T::check_DataMap_fail), then(&T::action_stLoadPosDatMapFailed)},
        R{stLoadPosDatMap,    evDataMapRsp,    stLoadPosNext,      then(&T::action_stLoadPosDatMap)},
        R{stLoadPosNext,      evTrans,         stLoadPos,          when(&T::check_PosListItOk)},
        R{stLoadPosNext,      evTrans,         stIdle,             then(&T::PosBrowser_UpdateList)},
        R{stIdle,             evDeletePos,     stDeletePos},
        R{stIdle,             evSavePos,       stIdle,             when(&T::check_CopProcInProgress)},
        R{stIdle,             evSavePos,       stCopRun},
        R{stIdle,             evProcLevel,     stChnActivate},
        R{stIdle,             evThumb,         stLoadThumbBegin},
        R{stIdle,             evListChange,    stClear},
        R{stIdle,             evCancel,        stCancel},
        R{stIdle,             evCopRun,        stGetPosData,       when(&T::check_evGoto)},
        R{stIdle,             evCopRun,        stQueryPos},
        R{stIdle,             evPosPrsRdy,     stCancel,           when(&T::check_evGoto)},
        R{stIdle,             evPosPrsRdy,     stRefGenBegin},
        R{stIdle,             evRefGenRdy,     stStorePosData},
        R{stIdle,             evSelect,        stQueryImg,         when(&T::check_PosBrowser_selected)},
        R{stIdle,             evSelect,        stChnSetImage},
        R{stIdle,             evUpdDataMap,    stUpdDataMap,       when(&T::check_DataMap_isopen)},
        R{stIdle,             evUpdatePos,     stEraseTablePict},
        R{stIdle,             evTrans,         stCancel,           when(&T::check_Cancel)},
        R{stIdle,             evTrans,         stEraseTablePict,   when(&T::check_evUpdate)},
        R{stIdle,             evTrans,         stGetPosData,       when(&T::check_evCopRunGoto)},
        R{stIdle,             evTrans,         stQueryPos,         when(&T::check_evCopRun)},
        R{stIdle,             evTrans,         stCancel,           when(&T::check_evPosPrsRdyGoto)},
        R{stIdle,             evTrans,         stRefGenBegin,      when(&T::check_evPosPrsRdy)},
        R{stIdle,             evTrans,         stStorePosData,     when(&T::check_evRefGenRdy)},
        R{stIdle,             evTrans,         stClear,            when(&T::check_ListChanged)},
        R{stIdle,             evTrans,         stChnActivate,      when(&T::check_ProcLevelChanged)},
        R{stEraseTablePict,   evDataRsp,       stIdle,             then(&T::action_EraseTablePict)},
        R{stUpdDataMap,       evDataMapRsp,    stIdle},
        R{stChnSetImage,      evTrans,         stChnActivate},
        R{stQueryImg,         evDataRsp,       stRscFault,         when(&T::check_DataRsp_fail), leaving(stRscReady)},
        R{stQueryImg,         evDataRsp,       stChnSetImage,      then(&T::action_stQueryImg)},
        R{stQueryImg,         evSkip,          stChnSetImage},
        R{stStorePosData,     evPosRsp,        stCancel,           when(&T::check_PosData_fail)},
        R{stStorePosData,     evPosRsp,        stStorePosDataWait},
        R{stStorePosData,     evSkip,          stCancel},
        R{stStorePosDataWait, evPosStoreOk,    stStoreTableData},
        R{stStorePosDataWait, evPosStoreFault, stCancel},
        R{stStoreTableData,   evSkip,          stCancel},
        R{stStoreTableData,   evDataRsp,       stCancel,           when(&T::check_DataRsp_fail), then(&T::action_storeTableFailed)},
        R{stStoreTableData,   evDataRsp,       stStorePosList},
        R{stStorePosList,     evPosListRsp,    stStorePosDatMap,   when(&T::check_DataMap_isopen)},
        R{stStorePosList,     evPosListRsp,    stCancel,           then(&T::send_cbChange)},
        R{stStorePosDatMap,   evDataMapRsp,    stCancel,           then(&T::send_cbChange)},
        R{stRefGenBegin,      evRefGenRsp,     stCancel,           when(&T::check_RefGen_fail)},
        R{stRefGenBegin,      evRefGenRsp,     stIdle},
        R{stQueryPos,         evPosPrsRsp,     stCancel,           when(&T::check_PosPrs_fail)},
        R{stQueryPos,         evPosPrsRsp,     stBuildPresetPos,   when(&T::check_setZoomIris)},
        R{stQueryPos,         evPosPrsRsp,     stIdle,             then(&T::CancelIni)},
        R{stBuildPresetPos,   evPosPrsRsp,     stCancel,           when(&T::check_PosPrs_fail)},
        R{stBuildPresetPos,   evPosPrsRsp,     stIdle},
        R{stGetPosData,       evPosRsp,        stCancel,           when(&T::check_PosData_fail)},
        R{stGetPosData,       evPosRsp,        stSetPos},
        R{stGetPosData,       evSkip,          stCancel},
        R{stSetPos,           evPosPrsRsp,     stCancel,           when(&T::check_PosPrs_fail)},
        R{stSetPos,           evPosPrsRsp,     stIdle},
        R{stSetPos,           evSkip,          stCancel},
        R{stCancel,           evTrans,         stCancelPosPrs,     when(&T::check_PosPrsInProgress)},
        R{stCancel,           evTrans,         stRefGenCancel,     when(&T::check_RefGenInProgress)},
        R{stCancel,           evTrans,         stChnSetImage,      when(&T::check_monPictProc), then(&T::set_CancelFalse)},
        R{stCancel,           evTrans,         stProcHalt},
        R{stProcHalt,         evCopRsp,        stIdle,             then(&T::set_AttFalse)},
        R{stRefGenCancel,     evRefGenRsp,     stProcHalt},
        R{stCancelPosPrs,     evPosPrsRsp,     stRefGenCancel,     when(&T::check_RefGenInProgress)},
        R{stCancelPosPrs,     evPosPrsRsp,     stProcHalt},
        R{stLoadThumbBegin,   evTrans,         stLoadThumb,        when(&T::check_ThumbListItFirst)},
        R{stLoadThumbBegin,   evTrans,         stIdle,             then(&T::action_stLoadThumbFailed)},
        R{stLoadThumb,        evPosRsp,        stIdle,             when(&T::check_PosData_fail), then(&T::action_stLoadThumbFailed)},
        R{stLoadThumb,        evPosRsp,        stLoadThumbNext,    then(&T::action_stLoadThumb)},
        R{stLoadThumb,        evSkip,          stLoadThumbNext},
        R{stLoadThumbNext,    evTrans,         stLoadThumb,        when(&T::check_ThumbListItNext)},
        R{stLoadThumbNext,    evTrans,         stIdle,             then(&T::action_stLoadThumbEnd)},
        R{stEraseTablePos,    evDataRsp,       stIdle,             when(&T::check_DataRsp_fail), then(&T::set_StartDeleteFalse), leaving(stDeletePos)},
        R{stEraseTablePos,    evDataRsp,       stErasePosData},
        R{stErasePosData,     evPosRsp,        stIdle,             when(&T::check_PosData_fail), then(&T::set_StartDeleteFalse), leaving(stDeletePos)},
        R{stErasePosData,     evPosRsp,        stErasePosDatMap,   when(&T::check_DataMap_isopen)},
        R{stErasePosData,     evPosRsp,        stErasePosList},
        R{stErasePosData,     evSkip,          stIdle,             then(&T::set_StartDeleteFalse), leaving(stDeletePos)},
        R{stErasePosList,     evPosListRsp,    stErasePosData,     when(&T::check_NextPosOk)},
        R{stErasePosList,     evPosListRsp,    stChnSetImage,      then(&T::action_stErasePosList_end), leaving(stDeletePos)},
        R{stErasePosDatMap,   evDataMapRsp,    stErasePosList},
        R{stErasePosDatMap,   evSkip,          stErasePosList},
        R{stCopRun,           evCopRsp,        stIdle,             when(&T::check_CopCtrl_fail), then(&T::action_runFailed)},
        R{stCopRun,           evCopRsp,        stIdle,             then(&T::set_CopProcInProgressTrue)},
        R{stChnActivate,      evTrans,         stChkList},
        R{stChkList,          evTrans,         stCancel,           when(&T::check_Cancel)},
        R{stChkList,          evTrans,         stChnProcRun,       when(&T::check_RunList_filled)},
        R{stChkList,          evTrans,         stChnQuery,         when(&T::check_QueryList_filled)},
        R{stChkList,          evTrans,         stChnSet,           when(&T::check_SetList_filled)},
        R{stChkList,          evTrans,         stChnRestore,       when(&T::check_RestoreList_filled)},
        R{stChkList,          evTrans,         stChnProcHalt,      when(&T::check_HaltList_filled)},
        R{stChkList,          evTrans,         stCopRun,           when(&T::check_evGoto)},
        R{stChkList,          evTrans,         stIdle},
        R{stChnProcHalt,      evCopRsp,        stRscFault,         when(&T::check_CopCtrl_fail), then(&T::set_evCopRunFalse), leaving(stRscReady)},
        R{stChnProcHalt,      evCopRsp,        stChnProcHalt,      when(&T::check_HaltList_filled), then(&T::set_evCopRunFalse)},
        R{stChnProcHalt,      evCopRsp,        stChkList,          then(&T::set_evCopRunFalse)},
        R{stChnRestore,       evPixRsp,        stRscFault,         when(&T::check_Display_fail), leaving(stRscReady)},
        R{stChnRestore,       evPixRsp,        stChkList,          when(&T::check_RestoreList_empty)},
        R{stChnSet,           evPixRsp,        stRscFault,         when(&T::check_Display_fail), leaving(stRscReady)},
        R{stChnSet,           evPixRsp,        stChkList,          when(&T::check_SetList_empty)},
        R{stChnQuery,         evPixRsp,        stRscFault,         when(&T::check_Display_fail), leaving(stRscReady)},
        R{stChnQuery,         evPixRsp,        stChkList,          when(&T::check_QueryList_empty)},
        R{stChnProcRun,       evCopRsp,        stIdle,             when(&T::check_CopCtrl_fail), then(&T::set_CancelTrue)},
        R{stChnProcRun,       evCopRsp,        stChkList,          when(&T::check_WaitList_empty)},
        R{stChnProcRun,       evCopRsp,        stChnProcRun,       when(&T::check_RunList_filled)},
        R{stChnProcRun,       evCopRun,        stChkList,          when(&T::check_WaitList_empty), then(&T::set_CopProcInProgressTrue)},
    });
    // clang-format on
    return tablesOf<states, transitions>(this);
}

} // namespace colmeas

const vorn::ApplClass class_cmreferencetool = vorn::applclass<colmeas::cmreferencetool>("cmreferencetool");
