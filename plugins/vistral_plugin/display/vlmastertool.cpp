/*
 * Stores, refreshes, shows, attaches and erases masters, which are pictures grabbed from a camera
 * together with its position, iris and flash intensities. After registering with the coordination
 * service and loading its data the tool idles; an operation first asks that service to begin a
 * process, works through its own states and then ends the process, also when one of its steps
 * fails. Guards in the transition table send requests to the preset, grabber, mixer and database
 * channels, and the answers come back as events. The operation code, the working mixer and the
 * record members carry data from step to step.
 */
#include "plugins/vistral_plugin/display/vlmastertool.hpp"

#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/presets/channel_assignment.hpp"
#include "plugins/vistral_plugin/tables.hpp"

#include <algorithm>
#include <utility>

using vorn::Mrcrd;
using vorn::Str;
namespace View = ipixer::ViewBuf;
namespace Img = ipixer::ImgBuf;
namespace Pos = ipreset::PresetDef;

vlmastertool::vlmastertool() = default;

// Builds the callbacks of a preset channel. The member function passed as queried runs on a good
// answer, before the test whether both queries of a store are done. The first answer of the two
// raises nothing; whichever comes second finds both flags set and raises evQueryReady.
ipreset::Client::Handlers vlmastertool::presetHandlers(void (vlmastertool::*queried)()) {
    return {.cbRespond =
                [this, queried](std::int16_t status) {
                    diagn(".mcpPreset_cbRespond() %d\n", status);
                    if (status != 0)
                        return fsm_event(evPresetFault);
                    (this->*queried)();
                    if (op == Op::store && copStatus() >= 0 && camQueryDone && flashQueryDone)
                        fsm_event(evQueryReady);
                },
            .cbDone = raise(evPresetReady),
            .cbFault = raise(evPresetFault)};
}

// Coordination

void vlmastertool::scpCopCtrl_cbRespond(std::int16_t status) {
    diagn(".scpCopCtrl_cbRespond() %d\n", status);
    copUnsent = false;
    // The answer to the notice of an attach comes in on the same callback as the others. Turning
    // it into evAttachReady and clearing the flag leaves the following answer, the one to the end
    // request, as a plain evCopRsp for stMasterEnd.
    if (attachPending) {
        attachPending = false;
        return fsm_event(evAttachReady);
    }
    fsm_event(evCopRsp);
}

std::int16_t vlmastertool::copStatus() const {
    return copUnsent ? std::int16_t(-1) : std::int16_t(scpCopCtrl.retval());
}

/// A request that cannot be sent is answered negatively at once.
void vlmastertool::sentCop(int status) {
    // The flag makes copStatus() return -1 until a real answer arrives, because retval() says
    // nothing about a request that was not sent.
    copUnsent = status < 0;
    if (copUnsent)
        fsm_event(evCopRsp);
}

void vlmastertool::scpCopCtrl_cbNotify() {
    const icopctrl::Coordination& notice = scpCopCtrl.notice();
    // The handles come from the two event registrations, and a notice with another handle is
    // ignored. Text that does not parse as a pair leaves masterEventPair empty instead of keeping
    // the former one.
    if (notice.Handle == camEvent)
        take_camera(notice.Text);
    else if (notice.Handle == masterEvent)
        masterEventPair = vorn::fromText<vorn::Strpair>(notice.Text).value_or(vorn::Strpair{});
}

vlmastertool::Mixer* vlmastertool::build_pixerchn(const Str& camera) const {
    return vistral::channelOf(mcpMix, *CamMonAss, camera);
}

/// A camera without a monitor keeps the mixer found before.
void vlmastertool::take_camera(const Str& camera) {
    // The camera changes even when no mixer is found for it, and set_srclist() depends on it being
    // the new one already.
    selectedCam = camera;
    if (Mixer* mixer = build_pixerchn(camera)) {
        camChn = mixer;
        set_srclist(*mixer);
    }
}

void vlmastertool::set_srclist(Mixer& mixer) {
    const vorn::Mstrpair sources = mixer.getSrclist().value_or(vorn::Mstrpair{});
    // A mixer whose source list lacks the selected camera leaves the split mode as it was. A list
    // with the camera as its one source gives splFull; two or more sources give splSplit.
    if (std::ranges::find(sources, selectedCam, &vorn::Strpair::second) == sources.end())
        return;
    const Str mode = sources.size() == 1 ? "splFull" : "splSplit";
    if (mode == std::exchange(splitMode, mode))
        return;
    update_iacts();
}

void vlmastertool::enter_stReady() {
    // Prepares the row that refreshpixer() and display_master() send to a mixer, taken from the
    // first configured window whose mode is FullMode. Both of them overwrite SrcKey before
    // sending. Without a match the row keeps its initial values.
    fullView = Mrcrd(ipixer::rdfViewBuf(), 1);
    for (const vistral::ModeWindow& row : vistral::modeWindows(*ModeCfg))
        if (row.mode == *FullMode) {
            fullView.set(0, View::ViewName, row.view);
            fullView.set(0, View::PrevView, row.prevView);
            fullView.set(0, View::NextView, row.nextView);
            fullView.set(0, View::SrcKey, row.srcKey);
            fullView.set(0, View::SrcRect, row.srcRect);
            fullView.set(0, View::DstRect, row.dstRect);
            break;
        }
}

void vlmastertool::enter_stCopReg() {
    sentCop(scpCopCtrl.register_());
}
void vlmastertool::enter_stCopRegCamEvt() {
    sentCop(scpCopCtrl.event_register(*CamSelectEvt, ""));
}
void vlmastertool::enter_stCopRegMasterEvt() {
    sentCop(scpCopCtrl.event_register(*MasterSelectEvt, ""));
}

void vlmastertool::read_prochndl() {
    diagn(".read_prochndl(): %s handle=%p\n", *MasterToolProc, process.handle());
}

void vlmastertool::read_camevthndl() {
    // The answer to the registration carries the event's handle together with a text, so a camera
    // can be taken over without waiting for the first notice.
    camEvent = scpCopCtrl.notice().Handle;
    take_camera(scpCopCtrl.notice().Text);
}

void vlmastertool::read_masterevthndl() {
    masterEvent = scpCopCtrl.notice().Handle;
    masterEventPair = vorn::fromText<vorn::Strpair>(scpCopCtrl.notice().Text).value_or(vorn::Strpair{});
}

bool vlmastertool::coprsp_fault() const {
    diagn(".coprsp_fault(): %d\n", copStatus());
    return copStatus() < 0;
}

// Guard for one operation in stMasterBegin. The row for coprsp_fault comes before these rows, so
// when op matches none of them the last row clears it and ends the process again.
template <vlmastertool::Op code>
bool vlmastertool::check_master() const {
    diagn(".check_master(): %d\n", copStatus());
    return op == code && copStatus() >= 0;
}

// Serves as the exit action of stReady and also as the action on the way from stOperational back
// to stCopReg, which lies within stReady.
void vlmastertool::copctrl_abort() {
    diagn(".copctrl_abort()\n");
    scpCopCtrl.abort();
}

void vlmastertool::enter_stOperational() {
    show = false;
    svrp_open();
}

void vlmastertool::leave_stOperational() {
    for (vorn::PanelElement* tool : std::initializer_list<vorn::PanelElement*>{&StoreActIf, &MasterIf, &EraseActIf,
                                                                               &ShowActIf, &RefreshActIf, &AttachActIf})
        tool->enable(false);
    svrp_close();
    // Requests still under way are aborted and op is reset, so that a broken-off operation is not
    // carried into the next entry of stOperational.
    mcpCamPreset.abort();
    mcpFlashPreset.abort();
    mcpGrab.abort();
    mcpMix.abort();
    op = Op::none;
}

void vlmastertool::enter_stIdle() {
    op = Op::none;
    update_iacts();
    run();
}
void vlmastertool::leave_stIdle() {
    halt();
}

void vlmastertool::enter_masterbegin() {
    const int sent =
        scpCopCtrl.begin(process, {*MasterToolProc, ""}, {.run = true, .wait = true, .argument = selectedCam});
    diagn(sent < 0 ? ".copctrl_begin(): fail\n" : ".copctrl_begin(): ok\n");
    StoreDspIf.update();
    RefreshDspIf.update();
    sentCop(sent);
}

void vlmastertool::enter_masterend() {
    StoreDspIf.update();
    RefreshDspIf.update();
    sentCop(scpCopCtrl.end(process));
}

/// The list shows again what the database holds; the panel compares it with what it showed.
void vlmastertool::reload() {
    create_action();
    added.clear();
    removed.clear();
    MasterIf.list();
}

/// Nothing that the database may not hold stays in the list.
void vlmastertool::reload_failed() {
    diagn(".create_action(): LOAD FAULT\n");
    // The selection and the current key refer to entries of masters, so they are cleared with it,
    // before build_namelist() makes the names again.
    masters = {};
    selection.clear();
    currentKey.clear();
    build_namelist();
    added.clear();
    removed.clear();
    MasterIf.list();
}

void vlmastertool::clear_proc() {
    op = Op::none;
    update_iacts();
}

// Store

bool vlmastertool::query_masterpos() {
    // The flags are cleared before either query goes out, because evQueryReady is raised when both
    // are set. One left over from an earlier store would let this one go on with half its data.
    camQueryDone = flashQueryDone = false;
    Preset* camera = mcpCamPreset.find(selectedCam);
    Preset* flashes = mcpFlashPreset.find(selectedCam);
    if (!camera || !flashes) {
        diagn(".query_masterpos() Channel Fail\n");
        return false;
    }
    // The records list the dimensions to ask for, and the queries get their addresses; being
    // members, they outlast this call until the answers are in. With FlashCfg rows for cameras A,
    // A and B and with A selected, flashPreset gets two rows.
    flashPreset = Mrcrd(ipreset::rdfPresetDef());
    for (const auto row : *FlashCfg)
        if (row[master::FlashCfgDef::CamId] == selectedCam)
            flashPreset.append().set(Pos::Dim, row[master::FlashCfgDef::Type]);
    camPreset = Mrcrd(ipreset::rdfPresetDef());
    for (const Str* dim : {&*DimTrav, &*DimTrig, &*DimZoom, &*DimIris})
        camPreset.append().set(Pos::Dim, *dim);
    if (camera->query(&camPreset) < 0) {
        diagn(".query_masterpos() CameraFault \n");
        return false;
    }
    if (flashes->query(&flashPreset) < 0) {
        diagn(".query_masterpos() FlashFault \n");
        return false;
    }
    return true;
}

bool vlmastertool::grab_master() {
    Grabber* grabber = mcpGrab.find(selectedCam);
    return grabber && grabber->grab() >= 0;
}

bool vlmastertool::ok_stQueryThumb() {
    // Serves store and refresh alike, after evGrabReady. The read is just started here: thumbnail
    // is handed over by address, and the next state waits for evPixerRespond before the operation
    // goes on to save.
    thumbnail.clear();
    if (!workChn || workChn->read(&thumbnail, *ThumbZoom, *ThumbZoom) < 0) {
        diagn(".vlmastertool_enter_stQueryThumb() FAIL - 1\n ");
        return false;
    }
    return true;
}

// Refresh and display

/// A refresh saves over what a display saved, and leaves the live camera on the monitor.
bool vlmastertool::query_pixer() {
    // While this is null, restore_pixer() refuses to run, so views saved for a refresh are not put
    // back as if they came from a display. In a display, display_master() sets it again.
    displayed = nullptr;
    savedViews = Mrcrd(ipixer::rdfViewBuf());
    savedPictures = Mrcrd(ipixer::rdfImgBuf());
    // The mixer gets the addresses of both records and its answer comes later; what they then hold
    // is what restore_pixer() sends back.
    const bool sent = workChn && workChn->query(&savedViews, &savedPictures) >= 0;
    diagn(sent ? ".vlmastertool_query_pixer() OK\n " : ".vlmastertool_query_pixer() FAIL\n ");
    return sent;
}

bool vlmastertool::refreshpixer() {
    const master::vlmasterobj* master = currentMaster();
    if (!master || fullView.empty() || !workChn)
        return false;
    // With the camera's id as source key the full window shows the live image; display_master()
    // puts the master's own key there instead.
    fullView.set(0, View::SrcKey, master->camId);
    return workChn->set(fullView, mixerPictures) >= 0;
}

/// The camera goes back to where the master was grabbed. Without its signs or its view size there is no such place,
/// and the refresh ends before the camera moves.
bool vlmastertool::preset_cam() {
    diagn(".preset_cam(): %s\n", currentKey);
    const master::vlmasterobj* master = currentMaster();
    if (!master)
        return false;
    Preset* camera = mcpCamPreset.find(master->camId);
    if (!camera)
        return false;
    const Direction kx = directionOf(*KX, master->camId), ky = directionOf(*KY, master->camId);
    for (const auto& [d, name] : {std::pair{kx, "KX"}, std::pair{ky, "KY"}})
        if (d.fault != Direction::Fault::none) {
            diagn(d.fault == Direction::Fault::missing ? ".store_to_tool FAULT - parameter %s missing\n"
                                                       : ".store_to_tool FAULT - parameter %s range\n",
                  name);
            return false;
        }
    const vorn::Drect machine = productToMachine(master->camRect, kx.sign, ky.sign, *SheetOffsX);
    // The camera is aimed at the middle of the rectangle. With x from 100 to 300 and y from 50 to
    // 150, traverse is 200, trigger 100 and width 200; a view width of 400 then gives zoom 2.
    const double traverse = (machine.x0 + machine.x1) * 0.5, trigger = (machine.y0 + machine.y1) * 0.5;
    const double width = machine.x1 - machine.x0;
    double zoom = 1;
    // A rectangle of width 0 keeps the zoom at 1, which avoids the division, and needs no view
    // size.
    if (width != 0) {
        diagn(".vlmastertool_preset_cam() CamID(): %s \n", master->camId);
        const auto view = sheet::viewSizeOf(*ViewSize, master->camId);
        if (!view) {
            diagn(".ViewSize(): FAIL - ViewSize missing\n");
            return false;
        }
        zoom = view->x / width;
    }
    camPreset = Mrcrd(ipreset::rdfPresetDef());
    camPreset.append().set(Pos::Dim, *DimTrav).set(Pos::Pos, traverse);
    camPreset.append().set(Pos::Dim, *DimTrig).set(Pos::Pos, trigger);
    camPreset.append().set(Pos::Dim, *DimZoom).set(Pos::Pos, zoom);
    camPreset.append().set(Pos::Dim, *DimIris).set(Pos::Pos, master->iris);
    diagn(".preset_cam(): Trav: %f, Trig: %f, Zoom: %f, Iris: %f\n", traverse, trigger, zoom, master->iris);
    // The movement is just started here. stRefreshWait goes on when cbDone raises evPresetReady,
    // so the flashes are set after the camera has reported that it is done.
    if (camera->start(camPreset) < 0)
        return false;
    diagn(".preset_cam(): start\n");
    return true;
}

bool vlmastertool::preset_flash() {
    const master::vlmasterobj* master = currentMaster();
    // The flash channel is that of the master's own camera, which need not be the selected one.
    // Without a current master the pointer stays null and the refresh ends.
    Preset* flashes = master ? mcpFlashPreset.find(master->camId) : nullptr;
    if (!flashes)
        return false;
    flashPreset = Mrcrd(ipreset::rdfPresetDef());
    for (const auto row : master->flashes) {
        flashPreset.append().set(Pos::Dim, row[master::Flash::Name]).set(Pos::Pos, row[master::Flash::Intensity]);
        diagn(".preset_flash(): Anz: %d, Flash: %s, Intensity: %f\n", std::int32_t(master->flashes.size()),
              row[master::Flash::Name], row[master::Flash::Intensity]);
    }
    return flashes->start(flashPreset) >= 0;
}

bool vlmastertool::grab_refresh() {
    const master::vlmasterobj* master = currentMaster();
    Grabber* grabber = master ? mcpGrab.find(master->camId) : nullptr;
    if (!grabber || grabber->grab() < 0) {
        diagn(".vlmastertool_grab_refresh() FAIL\n ");
        return false;
    }
    // The pair has an empty first part and the master's key as its second. It is set now, but
    // grab_event() sends it after the save has succeeded.
    masterEventPair = {"", currentKey};
    MasterIf.value();
    return true;
}

/// The others hear of the refreshed master once it is saved.
bool vlmastertool::grab_event() {
    // Store and refresh share stSaveWait. For a store the false result lets the next row go to
    // stMasterEnd without sending a notice.
    if (op != Op::refresh)
        return false;
    // This notice does not set attachPending, so its answer arrives as evCopRsp, which
    // stRefreshSendEvt waits for.
    const bool sent = scpCopCtrl.notify(*MasterSelectEvt, vorn::toText(masterEventPair)) >= 0;
    diagn(sent ? ".grab_event(): OK\n " : ".grab_event(): FAULT\n ");
    return sent;
}

bool vlmastertool::load_master() {
    const master::vlmasterobj* master = currentMaster();
    if (!master || !master->grabbed)
        return false;
    Mixer* mixer = build_pixerchn(master->camId);
    if (!mixer)
        return false;
    // The working mixer is switched once the lookups have succeeded. It belongs to the monitor of
    // the master's camera, which may differ from that of the selected one, and query_pixer() and
    // display_master() go on with it.
    workChn = mixer;
    const Str selector = selectionOf(*master);
    diagn(".enter_masterdisplay() Selstr: %s\n", selector);
    picture = Mrcrd(vorn::Rcrddscr{tables::VlSource::SrcId, tables::VlSource::SrcTyp, tables::VlSource::Pict});
    // The query fills picture through its address. evDataOk then leads to query_pixer(), so the
    // monitor's present views are asked for after the picture has been loaded.
    return scpDatabase.query(0, {*JobDataBase, "VlSource"}, selector, &picture) >= 0;
}

bool vlmastertool::display_master() {
    bool sent = false;
    if (workChn && !mixerPictures.empty() && !picture.empty() && !fullView.empty()) {
        // Noted before sending, so that restore_pixer() knows which mixer the saved views belong
        // to.
        displayed = workChn;
        mixerPictures.set(0, Img::Pict, picture.get(0, tables::VlSource::Pict));
        // The same key in the picture row and in the view row ties the loaded picture to the full
        // window.
        mixerPictures.set(0, Img::SrcKey, currentKey);
        fullView.set(0, View::SrcKey, currentKey);
        sent = workChn->set(fullView, mixerPictures) >= 0;
    }
    // Both records are replaced whether or not the request went out, which lets go of the loaded
    // picture. The new mixerPictures has one row again; with none, the test above would refuse the
    // next display.
    picture = Mrcrd(picture.descriptor(), 1);
    mixerPictures = Mrcrd(ipixer::rdfImgBuf(), 1);
    return sent;
}

/// The monitor that the display changed, though another operation may have worked on another since.
bool vlmastertool::restore_pixer() {
    if (!displayed)
        return false;
    // Taking the pointer out makes the restore a one-time step: a second one without a display in
    // between returns false and goes straight to stMasterEnd.
    workChn = std::exchange(displayed, nullptr);
    const bool sent = workChn->set(savedViews, savedPictures) >= 0;
    savedPictures = Mrcrd(ipixer::rdfImgBuf());
    return sent;
}

bool vlmastertool::attach_master() {
    if (currentKey.empty() || !masters.contains(currentKey) || scpCopCtrl.notify(*MasterSelectEvt, currentKey) < 0) {
        diagn(".attach_master(): Fault\n ");
        return false;
    }
    // Set after a successful send, so that scpCopCtrl_cbRespond() reports the answer as
    // evAttachReady. If it were set after a failed one, the answer to the end request would be
    // taken for it and stMasterEnd would miss its evCopRsp.
    attachPending = true;
    diagn(".attach_master(): key: %s\n", currentKey);
    return true;
}

// Configuration

bool vlmastertool::attr_check() {
    // The check looks at the values about to be taken over, hence next(). Optional tables left
    // empty are not compared with the cameras, and without cameras just the monitor assignment is
    // tested.
    const vorn::Mstrpair& cameras = mcpCamPreset.pairs().next();
    const auto all = [&](auto ok) {
        return std::ranges::all_of(cameras, [&](const auto& pair) { return ok(pair.first); });
    };
    if (!cameras.empty()) {
        for (const Attr<Mrcrd>* directions : {&XDir, &YDir})
            if (!directions->next().empty() && !all([&](const Str& camera) {
                    return directionOf(directions->next(), camera).fault == Direction::Fault::none;
                }))
                return false;
        if (!PrintSideCfg.next().empty() &&
            !all([&](const Str& camera) { return PrintSideCfg.next().contains(PSDef::Id, camera); }))
            return false;
    }
    if (!vistral::namesChannels(mcpMix.pairs().next(), CamMonAss.next())) {
        diagn(".check_cfg() monport failed\n");
        return false;
    }
    // Once the table has rows, each camera needs a view size in it. Zero passes, a missing or
    // negative value is refused, and the message is written for the negative case.
    if (!cameras.empty() && !ViewSize.next().empty())
        return all([&](const Str& camera) {
            const auto view = sheet::viewSizeOf(ViewSize.next(), camera);
            if (view && (view->x < 0 || view->y < 0))
                diagn(".attr_check(): invalid 'ViewSize' value, (%f,%f)\n", view->x, view->y);
            return view && view->x >= 0 && view->y >= 0;
        });
    return true;
}

void vlmastertool::attr_postupd() {
    if (ViewSize.changed()) {
        // A switch between two valid tables restarts the work from here. If the old or the new one
        // is invalid, this branch passes the change on through viewSizeValid alone.
        const bool valid = sheet::validViewSizes(*ViewSize);
        if (valid && sheet::validViewSizes(ViewSize.previous()))
            rsc_change();
        viewSizeValid.report(valid);
    }
    if (JobDataBase.changed())
        highestId = 0;
    if (mcpMix.pairs().changed()) { // the mixers are new: so are the camera's and the split mode
        // The three pointers lead to channels of the former list. With displayed null a later
        // undisplay has nothing to restore, and take_camera() finds camChn again when the camera
        // event has been registered anew.
        camChn = workChn = displayed = nullptr;
        rsc_change();
    }
    if (XDir.changed() || YDir.changed() || KX.changed() || KY.changed() || PrintSideCfg.changed() ||
        FlashCfg.changed() || SheetW.changed() || SheetH.changed() || SheetOffsX.changed() || JobDataBase.changed())
        rsc_change();
}

// Store and refresh leave their parent states for stSaveData and stSaveWait, which they share, so
// the evPresetFault row of stMasterStore no longer applies while the data is saved. A refresh then
// goes back into stMasterRefresh, directly to stRefreshSendEvt, to send its notice.
vorn::Tables vlmastertool::tables() {
    using namespace vorn::rows;
    using T = vlmastertool;
    // clang-format off
    static constexpr StateRow<T, State> states[] = {
        {stIni},
        {stFault,            top,             leaf,                traceEntry},
        {stReady,            top,             initial(stCopReg),   &T::enter_stReady,           &T::copctrl_abort},
        {stCopReg,           stReady,         leaf,                &T::enter_stCopReg},
        {stCopRegCamEvt,     stReady,         leaf,                &T::enter_stCopRegCamEvt},
        {stCopRegMasterEvt,  stReady,         leaf,                &T::enter_stCopRegMasterEvt},
        {stLoadDataSrc,      stReady,         leaf,                &T::enter_stLoadData},
        {stOperational,      stReady,         initial(stIdle),     &T::enter_stOperational,     &T::leave_stOperational},
        {stIdle,             stOperational,   leaf,                &T::enter_stIdle,            &T::leave_stIdle},
        {stReload,           stOperational,   leaf,                &T::enter_stLoadData},
        {stMasterBegin,      stOperational,   leaf,                &T::enter_masterbegin},
        {stMasterEnd,        stOperational,   leaf,                &T::enter_masterend},
        {stMasterAttach,     stOperational,   initial(stPrepAttach), traceEntry},
        {stPrepAttach,       stMasterAttach},
        {stAttachStart,      stMasterAttach},
        {stMasterUnDisplay,  stOperational},
        {stUnDisplayResp,    stOperational},
        {stMasterDisplay,    stOperational,   initial(stDisplayStart), traceEntry},
        {stDisplayStart,     stMasterDisplay},
        {stDisplayQuerPixer, stMasterDisplay},
        {stDisplaySetPixer,  stMasterDisplay},
        {stMasterRefresh,    stOperational,   initial(stPrepRefresh), traceEntry},
        {stPrepRefresh,      stMasterRefresh},
        {stRefreshStart,     stMasterRefresh},
        {stRefreshSetPix,    stMasterRefresh},
        {stRefreshWait,      stMasterRefresh},
        {stRefreshFlash,     stMasterRefresh},
        {stWaitGrabRsp,      stMasterRefresh},
        {stRefreshThumb,     stMasterRefresh},
        {stRefreshGrab,      stMasterRefresh},
        {stRefreshSendEvt,   stMasterRefresh},
        {stSaveData,         stOperational},
        {stSaveWait,         stOperational},
        {stMasterErase,      stOperational,   initial(stEraseStart), traceEntry},
        {stEraseStart,       stMasterErase},
        {stEraseData,        stOperational},
        {stEraseWait,        stOperational},
        {stMasterStore,      stOperational,   initial(stStoreStart), traceEntry},
        {stStoreStart,       stMasterStore},
        {stWaitStore,        stMasterStore},
        {stPrepGrab,         stMasterStore},
        {stGrab,             stMasterStore},
        {stQueryThumb,       stMasterStore},
        {stDoStore,          stMasterStore},
    };
    // Much of the work is done in the guards: a function under when() can send the next request
    // and return whether it went out, and the row below it catches a false by going to
    // stMasterEnd. The order of the rows therefore matters. A state reached this way waits for the
    // answer to the request sent on the way in: stRefreshStart waits for the answer to
    // query_pixer() and then runs refreshpixer(). Rows of a parent state, such as evPixerFault on
    // stMasterDisplay, hold for its child states too.
    static constexpr auto transitions = join(resourceRows<T, State>({.fault = stFault, .ready = stReady}), rowsOf<Transition<T, State>>({
        {stFault,            evRscChange,    stReady,            when(&T::rsc_check)},
        {stReady,            evRscChange,    stReady},
        {stCopReg,           evCopRsp,       stCopRegCamEvt,     then(&T::read_prochndl)},
        {stCopRegCamEvt,     evCopRsp,       stFault,            when(&T::coprsp_fault)},
        {stCopRegCamEvt,     evCopRsp,       stCopRegMasterEvt,  then(&T::read_camevthndl)},
        {stCopRegMasterEvt,  evCopRsp,       stFault,            when(&T::coprsp_fault)},
        {stCopRegMasterEvt,  evCopRsp,       stLoadDataSrc,      then(&T::read_masterevthndl)},
        {stLoadDataSrc,      evDataFault,    stOperational},
        {stLoadDataSrc,      evDataOk,       stOperational,      then(&T::create_action)},
        {stOperational,      evRscChange,    stCopReg,           then(&T::copctrl_abort)},
        {stIdle,             evTrans,        stReload,           when(flag<&T::reloadPending>)},
        {stIdle,             evMasterStart,  stMasterBegin},
        {stReload,           evDataOk,       stIdle,             then(&T::reload)},
        {stReload,           evDataFault,    stIdle,             then(&T::reload_failed)},
        {stMasterBegin,      evCopRsp,       stIdle,             when(&T::coprsp_fault), then(&T::clear_proc)},
        {stMasterBegin,      evCopRsp,       stMasterStore,      when(&T::check_master<Op::store>), then(&T::read_prochndl)},
        {stMasterBegin,      evCopRsp,       stMasterErase,      when(&T::check_master<Op::erase>), then(&T::read_prochndl)},
        {stMasterBegin,      evCopRsp,       stMasterRefresh,    when(&T::check_master<Op::refresh>), then(&T::read_prochndl)},
        {stMasterBegin,      evCopRsp,       stMasterDisplay,    when(&T::check_master<Op::display>), then(&T::read_prochndl)},
        {stMasterBegin,      evCopRsp,       stMasterUnDisplay,  when(&T::check_master<Op::undisplay>), then(&T::read_prochndl)},
        {stMasterBegin,      evCopRsp,       stMasterAttach,     when(&T::check_master<Op::attach>), then(&T::read_prochndl)},
        {stMasterBegin,      evCopRsp,       stMasterEnd,        then(&T::clear_proc)},
        {stMasterEnd,        evCopRsp,       stIdle},
        {stMasterAttach,     evAttachReady,  stMasterEnd},
        {stPrepAttach,       evTrans,        stAttachStart,      when(&T::attach_master)},
        {stPrepAttach,       evTrans,        stMasterEnd},
        {stMasterUnDisplay,  evTrans,        stUnDisplayResp,    when(&T::restore_pixer)},
        {stMasterUnDisplay,  evTrans,        stMasterEnd},
        {stUnDisplayResp,    evPixerRespond, stMasterEnd},
        {stUnDisplayResp,    evPixerFault,   stMasterEnd},
        {stMasterDisplay,    evPixerFault,   stMasterEnd},
        {stDisplayStart,     evTrans,        stDisplayQuerPixer, when(&T::load_master)},
        {stDisplayStart,     evTrans,        stMasterEnd},
        {stDisplayQuerPixer, evDataOk,       stDisplaySetPixer,  when(&T::query_pixer)},
        {stDisplayQuerPixer, evDataOk,       stMasterEnd},
        {stDisplayQuerPixer, evDataFault,    stMasterEnd},
        {stDisplaySetPixer,  evPixerRespond, stMasterEnd,        when(&T::display_master)},
        {stDisplaySetPixer,  evPixerRespond, stMasterEnd},
        {stDisplaySetPixer,  evPixerFault,   stMasterEnd},
        {stPrepRefresh,      evTrans,        stRefreshStart,     when(&T::query_pixer)},
        {stPrepRefresh,      evTrans,        stMasterEnd},
        {stRefreshStart,     evPixerRespond, stRefreshSetPix,    when(&T::refreshpixer)},
        {stRefreshStart,     evPixerRespond, stMasterEnd},
        {stRefreshStart,     evPixerFault,   stMasterEnd},
        {stRefreshSetPix,    evPixerRespond, stRefreshWait,      when(&T::preset_cam)},
        {stRefreshSetPix,    evPixerRespond, stMasterEnd},
        {stRefreshSetPix,    evPixerFault,   stMasterEnd},
        {stRefreshWait,      evPresetFault,  stMasterEnd},
        {stRefreshWait,      evPresetReady,  stRefreshFlash,     when(&T::preset_flash)},
        {stRefreshWait,      evPresetReady,  stMasterEnd},
        {stRefreshFlash,     evPresetFault,  stMasterEnd},
        {stRefreshFlash,     evPresetReady,  stWaitGrabRsp,      when(&T::grab_refresh)},
        {stRefreshFlash,     evPresetReady,  stMasterEnd},
        {stWaitGrabRsp,      evGrabRspOk,    stRefreshThumb},
        {stWaitGrabRsp,      evGrabRspFault, stMasterEnd},
        {stRefreshThumb,     evGrabReady,    stRefreshGrab,      when(&T::ok_stQueryThumb)},
        {stRefreshThumb,     evGrabReady,    stMasterEnd},
        {stRefreshThumb,     evGrabFault,    stMasterEnd},
        {stRefreshGrab,      evPixerRespond, stSaveData,         then(&T::prep_save)},
        {stRefreshGrab,      evPixerFault,   stMasterEnd},
        {stRefreshSendEvt,   evCopRsp,       stMasterEnd},
        {stSaveData,         evTrans,        stSaveWait,         when(&T::SaveData)},
        {stSaveData,         evTrans,        stMasterEnd},
        {stSaveWait,         evDataOk,       stRefreshSendEvt,   when(&T::grab_event)},
        {stSaveWait,         evDataOk,       stMasterEnd},
        {stSaveWait,         evDataFault,    stMasterEnd,        then(&T::data_fault)},
        {stEraseStart,       evTrans,        stEraseData,        then(&T::enter_stDoErase)},
        {stEraseData,        evTrans,        stEraseWait,        when(&T::EraseData)},
        {stEraseData,        evTrans,        stMasterEnd},
        {stEraseWait,        evDataOk,       stMasterEnd},
        {stEraseWait,        evDataFault,    stMasterEnd,        then(&T::data_fault)},
        {stMasterStore,      evPresetFault,  stMasterEnd},
        {stStoreStart,       evTrans,        stWaitStore,        when(&T::query_masterpos)},
        {stStoreStart,       evTrans,        stMasterEnd},
        {stWaitStore,        evQueryReady,   stPrepGrab},
        {stPrepGrab,         evTrans,        stGrab,             when(&T::grab_master)},
        {stPrepGrab,         evTrans,        stMasterEnd},
        {stGrab,             evGrabRspOk,    stQueryThumb},
        {stGrab,             evGrabRspFault, stMasterEnd},
        {stQueryThumb,       evGrabFault,    stMasterEnd},
        {stQueryThumb,       evGrabReady,    stDoStore,          when(&T::ok_stQueryThumb)},
        {stQueryThumb,       evGrabReady,    stMasterEnd},
        {stDoStore,          evPixerRespond, stSaveData,         when(&T::create_newobj)},
        {stDoStore,          evPixerRespond, stMasterEnd},
        {stDoStore,          evPixerFault,   stMasterEnd},
    }));
    // clang-format on
    return tablesOf<states, transitions>(this);
}

const vorn::ApplClass class_vlmastertool = vorn::applclass<vlmastertool>("vlmastertool");
