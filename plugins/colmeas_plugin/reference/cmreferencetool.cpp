/*
 * Runs the colour reference tool as a state machine driven by port callbacks. The start-up states
 * register with one port after another and load the stored references; the operational states then
 * fill the position browser, wait in stIdle and branch off to store, approach or delete a
 * position, switch monitor channels or read thumbnails. Callbacks record a status or a flag and
 * raise an event, and the tables at the end decide what follows. Since stIdle is where new work
 * starts, some requests are also kept as flags, which its evTrans rows take up later.
 */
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

// The four direction attributes share this column set, so rows of XDir, YDir, KX and KY can be
// read with the same two fields.
vorn::AttrOptions<Mrcrd> directions() {
    return {.columns = {DirDef::Id, DirDef::Direction}};
}

} // namespace

// Binds the callbacks of ports and interactions to this object. The lambdas hold this, and some a
// channel or a repeat mode as well, so none of these may move while a callback can still come.
// browser.handlers() is called during construction, which means browser has to be declared ahead
// of BrowseIf: members are built in the order of the class, not of this list.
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
                   // delivered is the buffer passed to scpPosList.register_(), which the next
                   // notice may overwrite; the tool works on this copy.
                   posList = delivered;
                   // Set before the event because the table has an evListChange row for stIdle
                   // alone. A list that changes during another step is found through this flag by
                   // the check_ListChanged row, which leads to stClear and a fresh browser.
                   listChanged = true;
                   fsm_event(evListChange);
               }}),
      scpDataMap(
          this, "scpDataMap", optional,
          {.cbRespond = [this](std::int16_t status) { answer(dataMapStatus, status, evDataMapRsp, "scpDataMap"); }}),
      mcpPreset(
          this, "mcpPreset", required | restart,
          [this](Presets::Channel&) {
              // The channel is not looked at: the preset channels share presetStatus and the two
              // flags, so the code counts on one preset movement at a time.
              return iposprst::Client::Handlers{
                  .cbRespond = [this](std::int16_t status) { answer(presetStatus, status, evPosPrsRsp, "mcpPreset"); },
                  .cbDone =
                      [this] {
                          imgData.clear();
                          presetDone = true;
                          // Has to be false before the event is handled: evPosPrsRdy can lead to
                          // stCancel, whose first row asks whether a preset is in progress and
                          // would then cancel one that has finished.
                          presetRunning = false;
                          fsm_event(evPosPrsRdy);
                      },
                  .cbFault =
                      [this] {
                          diagn(".mcpPreset_cbFault()\n");
                          // evCancel has a row for stIdle alone, which is where the tool waits for
                          // cbDone or cbFault after the preset request was accepted; cancelStore()
                          // runs first so that stCancel finds its changes in place.
                          cancelStore();
                          fsm_event(evCancel);
                      }};
          }),
      mcpDisplay(this, "mcpDisplay", required | restart,
                 [this](Display& channel) {
                     // Here the handler does take the channel: stChnSet, stChnRestore and
                     // stChnQuery wait until their list is empty, so replies of several monitors
                     // can be outstanding and have to be booked to the right one.
                     return ipixer::Client::Handlers{
                         .cbRespond = [this, &channel](std::int16_t status) { mcpDisplay_cbRespond(channel, status); },
                         .cbSrclist = [this](const vorn::Mstrpair&) { sourcesChanged(); }};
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
                         // The generator works while the tool sits in stIdle, so its fault takes
                         // the same way as a preset fault, through evCancel to stCancel.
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
                         // The 0 is sent whether or not the client was listed; detach and abort
                         // above drop the client without a reply.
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
                           // Flag and event belong together: evUpdatePos is handled in stIdle
                           // alone, and a request made during another step waits in the flag for
                           // the check_evUpdate row.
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
                           // Set anew for each request, because stErasePosData and stErasePosList
                           // go round once per position while check_NextPosOk holds.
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
    // Builds the activator and the display of a repeat mode from its name: "RepeatX" gives
    // RepeatXIf and RepeatXStrIf. They capture mode by reference, so the elements of repeats must
    // stay in place as long as the interactions exist.
    for (RepeatMode& mode : repeats) {
        const Str name = mode.name;
        mode.activator = std::make_unique<vorn::Activator>(
            this, name + "If", vorn::Activator::Handlers{.onActivate = [this, &mode] { RepeatIf_onActivate(mode); }},
            vorn::startsDisabled);
        // The state is worked out on each query by comparing the mode's text with activeRepeat, so
        // a change of activeRepeat needs no update here, and two modes set to the same text would
        // both read ACTIVE.
        mode.display = std::make_unique<vorn::StrDisplay>(
            this, name + "StrIf",
            vorn::StrDisplay::Handlers{
                .onGetInfo = [] { return Str{}; },
                .onGetValue = [this, &mode] { return Str(**mode.text == activeRepeat ? "ACTIVE" : "INACTIVE"); }});
    }
}

cmreferencetool::~cmreferencetool() = default;

// Shared end of the port responses. The status is stored before the event is raised because the
// guards that pick the row, such as check_DataRsp_fail, depend on it.
void cmreferencetool::answer(std::int16_t& code, std::int16_t status, Event event, const char* port) {
    diagn(".%s_cbRespond() %d\n", port, status);
    code = status;
    fsm_event(event);
}

// Turns a call that was refused at once into the response the state is waiting for, so the failure
// rows of the table cover both cases. If register_() gives -3 in stCopReg, copStatus becomes -1
// and evCopRsp is raised, and check_CopCtrl_fail sends the tool to stRscFault. A result of 0 or
// more changes nothing; the callback brings the real status later.
void cmreferencetool::sent(int result, std::int16_t& code, Event event) {
    if (result >= 0)
        return;
    code = -1;
    fsm_event(event);
}

// Configuration

bool cmreferencetool::attr_check() {
    // True when the second part of each assignment names a configured channel. With channels mon1
    // and mon2, an assignment of cam1 to mon3 fails. An empty channel list accepts whatever is
    // assigned, and an empty assignment passes, since all_of holds for no elements.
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
    // Both kinds of change end in the same restart, since the tool registers its ports and reads
    // its tables on the way up. One call covers them when they come together.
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
    // Clears the channel work lists before the first registration, so that stChkList does not act
    // on channels left from an earlier run. A restart by evRscChange goes from stOperational
    // straight to stCopReg and stays inside stRscReady, so it does not pass here.
    diagn(".enter_stRscReady()\n");
    for (auto& list : channelLists)
        list.clear();
}

// Runs as the exit action of stRscReady and also as the action of some rows. A fault in
// stGotoProcReg goes through both, so abort() must bear being called twice in a row.
void cmreferencetool::copctrl_abort() {
    scpCopCtrl.abort();
}

// Shows the pattern of the start-up registrations: entry sends one request, and the response event
// leads either to stRscFault or on to the next state. A further port needs a state of its own and
// two rows, the failure row ahead of the success row, as the latter has no guard.
void cmreferencetool::enter_stCopReg() {
    sent(scpCopCtrl.register_(), copStatus, evCopRsp);
}

void cmreferencetool::enter_stCopRegEvt() {
    sent(scpCopCtrl.event_register(*CamselEvt, ""), copStatus, evCopRsp);
}

// Attached to both rows that leave stCopRegEvt after a success, so the event registration is taken
// over with or without monitor channels.
void cmreferencetool::action_read_evthndl() {
    camSel.registered(scpCopCtrl);
}

// A guard that also moves the iteration: it puts currentChannel on the first monitor channel
// before stChnProcBegin uses it. Without channels it is false and the next row goes to
// stGotoProcReg.
bool cmreferencetool::check_cltpit_first() {
    channelIndex = 0;
    currentChannel = mcpDisplay.size() > 0 ? &mcpDisplay[0] : nullptr;
    return currentChannel != nullptr;
}

bool cmreferencetool::check_cltpit_next() {
    // Counts up before comparing, so it may be asked once per channel. With two channels the first
    // call moves from 0 to 1 and is true, the second reaches 2 and is false, and the tool goes on
    // to stGotoProcReg.
    if (++channelIndex >= mcpDisplay.size())
        return false;
    currentChannel = &mcpDisplay[channelIndex];
    return true;
}

void cmreferencetool::enter_stChnProcBegin() {
    diagn(".enter_stChnProcBegin() %s:%s\n", *ShowProc, currentChannel->name);
    currentProcess = nullptr;
    // The handle and level are kept in the channel's own process object, so channels that run the
    // same ShowProc stay apart; the channel name is passed next to it.
    sent(scpCopCtrl.begin(currentChannel->data.process, {*ShowProc, currentChannel->name}), copStatus, evCopRsp);
}

void cmreferencetool::enter_stChnProcSave() {
    // Reached only after a successful begin, so a channel becomes idle once it has a process.
    // Nothing is sent here; evTrans goes to the next channel or, after the last, to stGotoProcReg.
    currentChannel->data.state = MonitorChannel::chnIdle;
    diagn(".enter_stChnProcSave() handle=%d level=%d\n", currentChannel->data.process.handle(),
          currentChannel->data.process.level());
}

void cmreferencetool::enter_stGotoProcReg() {
    sent(scpCopCtrl.begin(gotoProcess, {*GotoProc, ""}), copStatus, evCopRsp);
}

void cmreferencetool::read_gotoprochndl() {
    // Valid once begin() has been answered, hence the call from the success row of stGotoProcReg
    // and not from its entry.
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
    // corrMdlTable() was attached on its own in the state before; here it is named again together
    // with refPosTable(), which stQueryTable reads next. A failed attach ends in stRscFault before
    // the query is tried.
    sent(scpDatabase.attach({corrMdlTable()}, {corrMdlTable(), refPosTable()}), dataStatus, evDataRsp);
}

void cmreferencetool::enter_stQueryTable() {
    // A fresh record with the expected columns. The query takes its address and the rows are read
    // after evDataRsp, so loaded must not be touched in between.
    loaded = Mrcrd(tables::rdfCMRefHead());
    sent(scpDatabase.query(0, refPosTable(), idatabase::AllRows, &loaded), dataStatus, evDataRsp);
}

// Rebuilds refs from the rows of stQueryTable. Rows without a name are passed over, and so are
// rows whose name is taken, so of two rows with the same RefId the first one counts. corPos and
// nextField are not set here and start with their defaults.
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
    // Worked out over the accepted references: names "3", "0x0A" and "7" give 10. With no
    // references lastNumber is 0.
    lastNumber = highestNumber(refs);
    diagn(".action_stQueryTable_getloadedData() %d references, last %ld\n", int(refs.size()), lastNumber);
    // Sent after the loop, when refs is complete, so whoever reacts to the change does not see a
    // partly filled list.
    send_cbChange();
    loaded.clear();
}

void cmreferencetool::enter_stRefGenReg() {
    sent(scpRefGen.register_(&refGenResult), refGenStatus, evRefGenRsp);
}

void cmreferencetool::enter_stOperational() {
    // run() belongs to stIdle: enter_stIdle() calls it and the exit action of stIdle is halt().
    // The states from stClear up to the first stIdle are busy with loading, so the tool starts out
    // halted.
    halt();
    operational = true;
    check_Srclist();
    UpdateIacts();
    for (RepeatMode& mode : repeats)
        mode.activator->enable(true);
    // The view names itself as previous and next, and source and destination are the same 0 to 1
    // square.
    ownView[0]
        .set(View::ViewName, *ViewName)
        .set(View::PrevView, *ViewName)
        .set(View::NextView, *ViewName)
        .set(View::SrcRect, vorn::Drect{0, 0, 1, 1})
        .set(View::DstRect, vorn::Drect{0, 0, 1, 1});
    // Comes last, when the view and the interactions are set up; svrp_close() is its counterpart
    // in leave_stOperational().
    svrp_open();
}

// Exit action for the ways out of stOperational, be it a restart by evRscChange or a fault in
// stQueryImg or a channel state. It ends what is pending at the ports and clears what the next
// start builds again, so that old steps are not resumed after the registrations.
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
    // updateRequested and newJob are left out of these resets: attr_postupd() sets them before the
    // restart, and they have to last until stIdle is reached again.
    gotoRequested = cancelRequested = runGranted = gotoRunning = refGenRunning = presetRunning = false;
    refGenDone = presetDone = storeInProgress = monitorProcess = levelChanged = deleteStarted = false;
    lowestLevel = 2;
    // A picture request that was still being read gets its -1 here, because stLoadThumb will not
    // come back to answer it.
    thumbs.fail();
    disableAll();
    svrp_close();
}

// Finished, failed and cancelled operations come back here, so this is where the tool is set
// running and the interactions are matched to the new state. The evTrans rows then take up what
// was asked for meanwhile, in this order: cancel, update, the goto and store steps, a changed list
// and changed channel levels.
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
    static constexpr auto states = join(resourceStates<T, State>({.first = stCopReg, .entry = &T::enter_stRscReady, .exit = &T::copctrl_abort}), rowsOf<S>({
        {stCopReg,           stRscReady,    leaf,              &T::enter_stCopReg},
        {stCopRegEvt,        stRscReady,    leaf,              &T::enter_stCopRegEvt},
        {stChnProcBegin,     stRscReady,    leaf,              &T::enter_stChnProcBegin},
        {stChnProcSave,      stRscReady,    leaf,              &T::enter_stChnProcSave},
        {stGotoProcReg,      stRscReady,    leaf,              &T::enter_stGotoProcReg},
        {stPosListReg,       stRscReady,    leaf,              &T::enter_stPosListReg},
        {stDataBaseReg,      stRscReady,    leaf,              &T::enter_stDataBaseReg},
        {stAlignTableAttach, stRscReady,    leaf,              &T::enter_stAlignTableAttach},
        {stDataBaseAttach,   stRscReady,    leaf,              &T::enter_stDataBaseAttach},
        {stQueryTable,       stRscReady,    leaf,              &T::enter_stQueryTable},
        {stRefGenReg,        stRscReady,    leaf,              &T::enter_stRefGenReg},
        {stOperational,      stRscReady,    initial(stClear),  &T::enter_stOperational,     &T::leave_stOperational},
        {stClear,            stOperational, leaf,              &T::enter_stClear},
        {stLoadPosBegin,     stOperational, leaf,              &T::enter_stLoadPosBegin},
        {stLoadPos,          stOperational, leaf,              &T::enter_stLoadPos},
        {stLoadPosDatMap,    stOperational, leaf,              &T::enter_stLoadPosDatMap},
        {stLoadPosNext,      stOperational, leaf,              &T::enter_stLoadPosNext},
        {stIdle,             stOperational, leaf,              &T::enter_stIdle,            &T::halt},
        {stEraseTablePict,   stOperational, leaf,              &T::enter_stEraseTablePict},
        {stUpdDataMap,       stOperational, leaf,              &T::enter_stUpdDataMap},
        {stChnSetImage,      stOperational, leaf,              &T::enter_stChnSetImage},
        {stQueryImg,         stOperational, leaf,              &T::enter_stQueryImg},
        {stStorePosData,     stOperational, leaf,              &T::enter_stStorePosData,    &T::clear_Thumbnail},
        {stStorePosDataWait, stOperational},
        {stStoreTableData,   stOperational, leaf,              &T::enter_stStoreTableData,  &T::action_clearCont},
        {stStorePosList,     stOperational, leaf,              &T::enter_stStorePosList},
        {stStorePosDatMap,   stOperational, leaf,              &T::enter_stStorePosDatMap},
        {stRefGenBegin,      stOperational, leaf,              &T::enter_stRefGenBegin},
        {stQueryPos,         stOperational, leaf,              &T::enter_stQueryPos},
        {stBuildPresetPos,   stOperational, leaf,              &T::enter_stBuildPresetPos},
        {stGetPosData,       stOperational, leaf,              &T::enter_stGetPosData},
        {stSetPos,           stOperational, leaf,              &T::enter_stSetPos},
        {stCancel,           stOperational, leaf,              &T::enter_stCancel},
        {stProcHalt,         stOperational, leaf,              &T::enter_stProcHalt},
        {stRefGenCancel,     stOperational, leaf,              &T::enter_stRefGenCancel},
        {stCancelPosPrs,     stOperational, leaf,              &T::enter_stCancelPosPrs},
        {stLoadThumbBegin,   stOperational, leaf,              &T::enter_stLoadThumbBegin},
        {stLoadThumb,        stOperational, leaf,              &T::enter_stLoadThumb},
        {stLoadThumbNext,    stOperational},
        {stDeletePos,        stOperational, initial(stEraseTablePos)},
        {stEraseTablePos,    stDeletePos,   leaf,              &T::enter_stEraseTablePos},
        {stErasePosData,     stDeletePos,   leaf,              &T::enter_stErasePosData},
        {stErasePosList,     stDeletePos,   leaf,              &T::enter_stErasePosList},
        {stErasePosDatMap,   stDeletePos,   leaf,              &T::enter_stErasePosDatMap},
        {stCopRun,           stOperational, leaf,              &T::enter_stCopRun},
        {stChnActivate,      stOperational, leaf,              &T::enter_stChnActivate},
        {stChkList,          stOperational, leaf,              &T::enter_stChkList},
        {stChnProcHalt,      stOperational, leaf,              &T::enter_stChnProcHalt,     &T::leave_stChnProcHalt},
        {stChnRestore,       stOperational, leaf,              &T::enter_stChnRestore},
        {stChnSet,           stOperational, leaf,              &T::enter_stChnSet},
        {stChnQuery,         stOperational, leaf,              &T::enter_stChnQuery},
        {stChnProcRun,       stOperational, leaf,              &T::enter_stChnProcRun},
    }));
    // Rows of one state and event are tried from the top and the first whose guard holds wins, so
    // a row without a guard comes last in its group. In stCancel a running preset is cancelled
    // first, and stCancelPosPrs then goes on to stRefGenCancel if the generator is running too. A
    // store goes stIdle, stCopRun, stIdle, stQueryPos, stBuildPresetPos, stIdle, stRefGenBegin,
    // stIdle, stStorePosData and on to stStorePosList; it ends in stCancel even on success, since
    // the process still has to be halted there.
    static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
        {stCopReg,           evCopRsp,        stRscFault,         when(&T::check_CopCtrl_fail), leaving(stRscReady)},
        {stCopReg,           evCopRsp,        stCopRegEvt},
        {stCopRegEvt,        evCopRsp,        stRscFault,         when(&T::check_CopCtrl_fail), leaving(stRscReady)},
        {stCopRegEvt,        evCopRsp,        stChnProcBegin,     when(&T::check_cltpit_first), then(&T::action_read_evthndl)},
        {stCopRegEvt,        evCopRsp,        stGotoProcReg,      then(&T::action_read_evthndl)},
        {stChnProcBegin,     evCopRsp,        stRscFault,         when(&T::check_CopCtrl_fail), leaving(stRscReady)},
        {stChnProcBegin,     evCopRsp,        stChnProcSave},
        {stChnProcSave,      evTrans,         stChnProcBegin,     when(&T::check_cltpit_next)},
        {stChnProcSave,      evTrans,         stGotoProcReg},
        {stGotoProcReg,      evCopRsp,        stRscFault,         when(&T::check_CopCtrl_fail), then(&T::copctrl_abort), leaving(stRscReady)},
        {stGotoProcReg,      evCopRsp,        stPosListReg,       then(&T::read_gotoprochndl)},
        {stPosListReg,       evPosListRsp,    stRscFault,         when(&T::check_PosListPort_fail), then(&T::copctrl_abort), leaving(stRscReady)},
        {stPosListReg,       evPosListRsp,    stDataBaseReg,      then(&T::action_stPosListReg)},
        {stDataBaseReg,      evDataRsp,       stRscFault,         when(&T::check_DataRsp_fail), leaving(stRscReady)},
        {stDataBaseReg,      evDataRsp,       stAlignTableAttach},
        {stAlignTableAttach, evDataRsp,       stRscFault,         when(&T::check_DataRsp_fail), leaving(stRscReady)},
        {stAlignTableAttach, evDataRsp,       stDataBaseAttach},
        {stDataBaseAttach,   evDataRsp,       stRscFault,         when(&T::check_DataRsp_fail), leaving(stRscReady)},
        {stDataBaseAttach,   evDataRsp,       stQueryTable},
        {stQueryTable,       evDataRsp,       stRscFault,         when(&T::check_DataRsp_fail), leaving(stRscReady)},
        {stQueryTable,       evDataRsp,       stRefGenReg,        then(&T::action_stQueryTable_getloadedData)},
        {stRefGenReg,        evRefGenRsp,     stRscFault,         when(&T::check_RefGen_fail), leaving(stRscReady)},
        {stRefGenReg,        evRefGenRsp,     stOperational},
        {stOperational,      evRscChange,     stCopReg,           then(&T::copctrl_abort), leaving(stOperational)},
        {stClear,            evTrans,         stLoadPosBegin},
        {stLoadPosBegin,     evTrans,         stLoadPos,          when(&T::check_PosListItOk)},
        {stLoadPosBegin,     evTrans,         stLoadPosNext},
        {stLoadPos,          evPosRsp,        stLoadPosNext,      when(&T::check_PosData_fail), then(&T::action_stLoadPosFailed)},
        {stLoadPos,          evPosRsp,        stLoadPosDatMap,    when(&T::check_DataMap_isopen), then(&T::action_stLoadPos)},
        {stLoadPos,          evPosRsp,        stLoadPosNext,      then(&T::action_stLoadPos)},
        {stLoadPos,          evSkip,          stLoadPosNext},
        {stLoadPosDatMap,    evDataMapRsp,    stLoadPosNext,      when(&T::check_DataMap_fail), then(&T::action_stLoadPosDatMapFailed)},
        {stLoadPosDatMap,    evDataMapRsp,    stLoadPosNext,      then(&T::action_stLoadPosDatMap)},
        {stLoadPosNext,      evTrans,         stLoadPos,          when(&T::check_PosListItOk)},
        {stLoadPosNext,      evTrans,         stIdle,             then(&T::PosBrowser_UpdateList)},
        {stIdle,             evDeletePos,     stDeletePos},
        {stIdle,             evSavePos,       stIdle,             when(&T::check_CopProcInProgress)},
        {stIdle,             evSavePos,       stCopRun},
        {stIdle,             evProcLevel,     stChnActivate},
        {stIdle,             evThumb,         stLoadThumbBegin},
        {stIdle,             evListChange,    stClear},
        {stIdle,             evCancel,        stCancel},
        {stIdle,             evCopRun,        stGetPosData,       when(&T::check_evGoto)},
        {stIdle,             evCopRun,        stQueryPos},
        {stIdle,             evPosPrsRdy,     stCancel,           when(&T::check_evGoto)},
        {stIdle,             evPosPrsRdy,     stRefGenBegin},
        {stIdle,             evRefGenRdy,     stStorePosData},
        {stIdle,             evSelect,        stQueryImg,         when(&T::check_PosBrowser_selected)},
        {stIdle,             evSelect,        stChnSetImage},
        {stIdle,             evUpdDataMap,    stUpdDataMap,       when(&T::check_DataMap_isopen)},
        {stIdle,             evUpdatePos,     stEraseTablePict},
        {stIdle,             evTrans,         stCancel,           when(&T::check_Cancel)},
        {stIdle,             evTrans,         stEraseTablePict,   when(&T::check_evUpdate)},
        {stIdle,             evTrans,         stGetPosData,       when(&T::check_evCopRunGoto)},
        {stIdle,             evTrans,         stQueryPos,         when(&T::check_evCopRun)},
        {stIdle,             evTrans,         stCancel,           when(&T::check_evPosPrsRdyGoto)},
        {stIdle,             evTrans,         stRefGenBegin,      when(&T::check_evPosPrsRdy)},
        {stIdle,             evTrans,         stStorePosData,     when(&T::check_evRefGenRdy)},
        {stIdle,             evTrans,         stClear,            when(&T::check_ListChanged)},
        {stIdle,             evTrans,         stChnActivate,      when(&T::check_ProcLevelChanged)},
        {stEraseTablePict,   evDataRsp,       stIdle,             then(&T::action_EraseTablePict)},
        {stUpdDataMap,       evDataMapRsp,    stIdle},
        {stChnSetImage,      evTrans,         stChnActivate},
        {stQueryImg,         evDataRsp,       stRscFault,         when(&T::check_DataRsp_fail), leaving(stRscReady)},
        {stQueryImg,         evDataRsp,       stChnSetImage,      then(&T::action_stQueryImg)},
        {stQueryImg,         evSkip,          stChnSetImage},
        {stStorePosData,     evPosRsp,        stCancel,           when(&T::check_PosData_fail)},
        {stStorePosData,     evPosRsp,        stStorePosDataWait},
        {stStorePosData,     evSkip,          stCancel},
        {stStorePosDataWait, evPosStoreOk,    stStoreTableData},
        {stStorePosDataWait, evPosStoreFault, stCancel},
        {stStoreTableData,   evSkip,          stCancel},
        {stStoreTableData,   evDataRsp,       stCancel,           when(&T::check_DataRsp_fail), then(&T::action_storeTableFailed)},
        {stStoreTableData,   evDataRsp,       stStorePosList},
        {stStorePosList,     evPosListRsp,    stStorePosDatMap,   when(&T::check_DataMap_isopen)},
        {stStorePosList,     evPosListRsp,    stCancel,           then(&T::send_cbChange)},
        {stStorePosDatMap,   evDataMapRsp,    stCancel,           then(&T::send_cbChange)},
        {stRefGenBegin,      evRefGenRsp,     stCancel,           when(&T::check_RefGen_fail)},
        {stRefGenBegin,      evRefGenRsp,     stIdle},
        {stQueryPos,         evPosPrsRsp,     stCancel,           when(&T::check_PosPrs_fail)},
        {stQueryPos,         evPosPrsRsp,     stBuildPresetPos,   when(&T::check_setZoomIris)},
        {stQueryPos,         evPosPrsRsp,     stIdle,             then(&T::CancelIni)},
        {stBuildPresetPos,   evPosPrsRsp,     stCancel,           when(&T::check_PosPrs_fail)},
        {stBuildPresetPos,   evPosPrsRsp,     stIdle},
        {stGetPosData,       evPosRsp,        stCancel,           when(&T::check_PosData_fail)},
        {stGetPosData,       evPosRsp,        stSetPos},
        {stGetPosData,       evSkip,          stCancel},
        {stSetPos,           evPosPrsRsp,     stCancel,           when(&T::check_PosPrs_fail)},
        {stSetPos,           evPosPrsRsp,     stIdle},
        {stSetPos,           evSkip,          stCancel},
        {stCancel,           evTrans,         stCancelPosPrs,     when(&T::check_PosPrsInProgress)},
        {stCancel,           evTrans,         stRefGenCancel,     when(&T::check_RefGenInProgress)},
        {stCancel,           evTrans,         stChnSetImage,      when(&T::check_monPictProc), then(&T::set_CancelFalse)},
        {stCancel,           evTrans,         stProcHalt},
        {stProcHalt,         evCopRsp,        stIdle,             then(&T::set_AttFalse)},
        {stRefGenCancel,     evRefGenRsp,     stProcHalt},
        {stCancelPosPrs,     evPosPrsRsp,     stRefGenCancel,     when(&T::check_RefGenInProgress)},
        {stCancelPosPrs,     evPosPrsRsp,     stProcHalt},
        {stLoadThumbBegin,   evTrans,         stLoadThumb,        when(&T::check_ThumbListItFirst)},
        {stLoadThumbBegin,   evTrans,         stIdle,             then(&T::action_stLoadThumbFailed)},
        {stLoadThumb,        evPosRsp,        stIdle,             when(&T::check_PosData_fail), then(&T::action_stLoadThumbFailed)},
        {stLoadThumb,        evPosRsp,        stLoadThumbNext,    then(&T::action_stLoadThumb)},
        {stLoadThumb,        evSkip,          stLoadThumbNext},
        {stLoadThumbNext,    evTrans,         stLoadThumb,        when(&T::check_ThumbListItNext)},
        {stLoadThumbNext,    evTrans,         stIdle,             then(&T::action_stLoadThumbEnd)},
        {stEraseTablePos,    evDataRsp,       stIdle,             when(&T::check_DataRsp_fail), then(&T::set_StartDeleteFalse), leaving(stDeletePos)},
        {stEraseTablePos,    evDataRsp,       stErasePosData},
        {stErasePosData,     evPosRsp,        stIdle,             when(&T::check_PosData_fail), then(&T::set_StartDeleteFalse), leaving(stDeletePos)},
        {stErasePosData,     evPosRsp,        stErasePosDatMap,   when(&T::check_DataMap_isopen)},
        {stErasePosData,     evPosRsp,        stErasePosList},
        {stErasePosData,     evSkip,          stIdle,             then(&T::set_StartDeleteFalse), leaving(stDeletePos)},
        {stErasePosList,     evPosListRsp,    stErasePosData,     when(&T::check_NextPosOk)},
        {stErasePosList,     evPosListRsp,    stChnSetImage,      then(&T::action_stErasePosList_end), leaving(stDeletePos)},
        {stErasePosDatMap,   evDataMapRsp,    stErasePosList},
        {stErasePosDatMap,   evSkip,          stErasePosList},
        {stCopRun,           evCopRsp,        stIdle,             when(&T::check_CopCtrl_fail), then(&T::action_runFailed)},
        {stCopRun,           evCopRsp,        stIdle,             then(&T::set_CopProcInProgressTrue)},
        {stChnActivate,      evTrans,         stChkList},
        {stChkList,          evTrans,         stCancel,           when(&T::check_Cancel)},
        {stChkList,          evTrans,         stChnProcRun,       when(&T::check_RunList_filled)},
        {stChkList,          evTrans,         stChnQuery,         when(&T::check_QueryList_filled)},
        {stChkList,          evTrans,         stChnSet,           when(&T::check_SetList_filled)},
        {stChkList,          evTrans,         stChnRestore,       when(&T::check_RestoreList_filled)},
        {stChkList,          evTrans,         stChnProcHalt,      when(&T::check_HaltList_filled)},
        {stChkList,          evTrans,         stCopRun,           when(&T::check_evGoto)},
        {stChkList,          evTrans,         stIdle},
        {stChnProcHalt,      evCopRsp,        stRscFault,         when(&T::check_CopCtrl_fail), then(&T::set_evCopRunFalse), leaving(stRscReady)},
        {stChnProcHalt,      evCopRsp,        stChnProcHalt,      when(&T::check_HaltList_filled), then(&T::set_evCopRunFalse)},
        {stChnProcHalt,      evCopRsp,        stChkList,          then(&T::set_evCopRunFalse)},
        {stChnRestore,       evPixRsp,        stRscFault,         when(&T::check_Display_fail), leaving(stRscReady)},
        {stChnRestore,       evPixRsp,        stChkList,          when(&T::check_RestoreList_empty)},
        {stChnSet,           evPixRsp,        stRscFault,         when(&T::check_Display_fail), leaving(stRscReady)},
        {stChnSet,           evPixRsp,        stChkList,          when(&T::check_SetList_empty)},
        {stChnQuery,         evPixRsp,        stRscFault,         when(&T::check_Display_fail), leaving(stRscReady)},
        {stChnQuery,         evPixRsp,        stChkList,          when(&T::check_QueryList_empty)},
        {stChnProcRun,       evCopRsp,        stIdle,             when(&T::check_CopCtrl_fail), then(&T::set_CancelTrue)},
        {stChnProcRun,       evCopRsp,        stChkList,          when(&T::check_WaitList_empty)},
        {stChnProcRun,       evCopRsp,        stChnProcRun,       when(&T::check_RunList_filled)},
        {stChnProcRun,       evCopRun,        stChkList,          when(&T::check_WaitList_empty), then(&T::set_CopProcInProgressTrue)},
    }));
    // clang-format on
    return tablesOf<states, transitions>(this);
}

} // namespace colmeas

// module.cpp reaches this object by way of classes.hpp alone. A const at namespace scope is local
// to its file unless declared extern first, so the include of classes.hpp above is needed for the
// module to link.
const vorn::ApplClass class_cmreferencetool = vorn::applclass<colmeas::cmreferencetool>("cmreferencetool");
