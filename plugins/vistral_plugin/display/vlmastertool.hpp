// The master image tool: a bounded set of master pictures of the web, each grabbed from a camera with the camera's
// position and flashes, kept per job in the job database. The operator stores, shows, refreshes, erases and attaches
// masters; each operation runs as one coordinated process. The class is split by subject: the machine and the
// operations (vlmastertool.cpp), the records and the job database (vlmastertool_store.cpp), and the master list and
// the operator's tools (vlmastertool_list.cpp).
#pragma once

#include "ifaces/dataman_ifc/idatabase.hpp"
#include "ifaces/vistral_ifc/iimgcpt.hpp"
#include "ifaces/vistral_ifc/ipixer.hpp"
#include "ifaces/vistral_ifc/ipreset.hpp"
#include "platform/vorn/interfaces/itimerdrv.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/objctreg.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/common/coordination/cop_port.hpp"
#include "plugins/vistral_plugin/display/sheet_geometry.hpp"
#include "plugins/vistral_plugin/mixer/mode_config.hpp"
#include "plugins/vistral_plugin/presets/product_frame.hpp"

#include <array>

namespace master {

namespace FlashCfgDef {
// Columns of the FlashCfg attribute, where a row ties a flash preset to a camera. They are
// declared once here so that the attribute and the code reading its rows share the same names.
inline constexpr vorn::Field<vorn::Str> Id{"Id"};
inline constexpr vorn::Field<vorn::Str> Type{"Type"};   ///< the flash preset's dimension
inline constexpr vorn::Field<vorn::Str> CamId{"CamId"}; ///< the camera it belongs to
} // namespace FlashCfgDef

namespace Flash {
// Columns of the flashes record in a master: a row holds one flash by name and the intensity that
// goes with it.
inline constexpr vorn::Field<vorn::Str> Name{"Name"};
inline constexpr vorn::Field<double> Intensity{"Intensity"};
} // namespace Flash

/// One master picture. The picture itself stays in the job database; the tool keeps its thumbnail.
struct vlmasterobj {
    // The registry of masters uses this number as text for its key, so the master with id 12 is
    // found under "12". Changing the id of a registered master would leave it under the old key.
    std::int32_t id = 0;
    std::int16_t srcTyp = 0;
    vorn::Str camId, printSide;
    vorn::Drect camRect; ///< in product coordinates
    double iris = 0;
    // The record gets its two columns at construction, so a new master can take flash rows without
    // further setup.
    vorn::Mrcrd flashes{vorn::Rcrddscr{Flash::Name, Flash::Intensity}};
    bool grabbed = false;
    // Says only whether the master is selected. The order of selection is kept in the tool's own
    // list, so the two have to change together.
    bool selected = false;
    vorn::image thumbnail;
    vorn::ymddate date{};
    vorn::hmstime time{};
};

/// The sheet rectangle of a master: its product rectangle turned by the camera's traverse and sheet directions. A
/// missing or unreadable sign counts as 0 and skips its step; the sheet offset cancels out.
vorn::Drect sheetRectOf(const vorn::Drect& camRect, std::int16_t kx, std::int16_t xDir, std::int16_t yDir,
                        double sheetOffsX);

/// The product rectangle of a camera at traverse, trigger and zoom, or (0, 0, 0, 0) when a sign is missing.
vorn::Drect productRectOf(double traverse, double trigger, double zoom, vorn::Dpnt view, const Direction& kx,
                          const Direction& ky, double sheetOffsX);

} // namespace master

// A state machine driven by callbacks. The ports turn each answer into an event through fsm_event,
// while the operation's data stays in members, because a step that asks a port for something ends
// before the answer arrives. The handlers capture this and use members declared further down, such
// as op and grabbed, which are initialised later, so no handler may run before construction is
// complete.
class vlmastertool : public vorn::applobjct {
public:
    vlmastertool();

private:
    // clang-format off
    enum State {
        // The first states register with the coordination and load the data; stIdle is the resting
        // point between operations. The later ones are grouped by operation, and the waiting
        // states are separate from the starting ones because the answers come back as events.
        stIni, stFault, stReady, stCopReg, stCopRegCamEvt, stCopRegMasterEvt, stLoadDataSrc, stOperational, stIdle,
        stReload, stMasterBegin, stMasterEnd, stMasterAttach, stPrepAttach, stAttachStart, stMasterUnDisplay,
        stUnDisplayResp, stMasterDisplay, stDisplayStart, stDisplayQuerPixer, stDisplaySetPixer, stMasterRefresh,
        stPrepRefresh, stRefreshStart, stRefreshSetPix, stRefreshWait, stRefreshFlash, stWaitGrabRsp, stRefreshThumb,
        stRefreshGrab, stRefreshSendEvt, stSaveData, stSaveWait, stMasterErase, stEraseStart, stEraseData,
        stEraseWait, stMasterStore, stStoreStart, stWaitStore, stPrepGrab, stGrab, stQueryThumb, stDoStore
    };
    enum Event {
        // The tool's own events begin at firstClassEvent so that they stay clear of the numbers
        // below it. evCopRsp takes that value, evMasterStart the next, and so on; a new event
        // placed in the middle shifts those after it.
        evCopRsp = vorn::firstClassEvent, evMasterStart, evAttachReady, evDataOk, evDataFault, evPresetReady,
        evGrabReady, evQueryReady, evGrabFault, evPixerFault, evPixerRespond, evPresetFault, evGrabRspOk,
        evGrabRspFault
    };
    // clang-format on
    enum class Op : std::int16_t {
        // The numbers are written out, so reordering the lines does not change a code. The value
        // none marks that no operation is in hand.
        none = 0,
        store = 1,
        erase = 2,
        refresh = 3,
        display = 4,
        undisplay = 5,
        attach = 6
    };
    /// The places of the store list's accesses, in the order in which they run.
    enum Entry : std::size_t { eSource, eFlash, eThumb, eChainErase, eChainInsert, ePicture, entries };

    using Presets = MultiPort<ipreset::Client>;
    using Preset = Presets::Channel;
    using Mixers = MultiPort<ipixer::Client>;
    using Mixer = Mixers::Channel;
    using Grabbers = MultiPort<iimgcpt::Client>;
    using Grabber = Grabbers::Channel;

    Attr<vorn::Mstrpair> CamMonAss{this, "CamMonAss"};
    // The columns come from the mixer's mode configuration, so a change there reaches this
    // attribute as well.
    Attr<vorn::Mrcrd> ModeCfg{this, "ModeCfg", {.columns = vistral::modeCfgColumns()}};
    Attr<vorn::Str> JobDataBase{this, "JobDataBase"};
    Attr<vorn::Str> MasterToolProc{this, "MasterToolProc", required};
    Attr<vorn::Str> CamSelectEvt{this, "CamSelectEvt", required};
    Attr<vorn::Str> MasterSelectEvt{this, "MasterSelectEvt", required};
    Attr<vorn::Str> FullMode{this, "FullMode"};
    Attr<vorn::Str> ImageTbl{this, "ImageTbl"};
    Attr<vorn::Str> RectTbl{this, "RectTbl"};
    Attr<vorn::Str> ItemTbl{this, "ItemTbl"};
    // The range admits 0, so code using this value has to cope with it as well as with the default
    // of 5.
    Attr<std::int16_t> ThumbZoom{this, "ThumbZoom", {.init = 5, .min = 0, .max = 999}};
    // The bound on the set of masters: 3 unless configured, at most 100. A configured 0 is
    // accepted too.
    Attr<std::int16_t> MaxMasterAnz{this, "MaxMasterAnz", {.init = 3, .min = 0, .max = 100}};
    Attr<vorn::Str> DimTrav{this, "DimTrav", required};
    Attr<vorn::Str> DimTrig{this, "DimTrig", required};
    Attr<vorn::Str> DimZoom{this, "DimZoom", required};
    Attr<vorn::Str> DimIris{this, "DimIris", required};
    // XDir, YDir, KX and KY share one layout, an id with a direction. By their parameters,
    // sheetRectOf works with the KX, XDir and YDir signs and productRectOf with KX and KY, so a
    // wrong KX row disturbs both conversions.
    Attr<vorn::Mrcrd> XDir{this, "XDir", {.columns = {DirDef::Id, DirDef::Direction}}};
    Attr<vorn::Mrcrd> YDir{this, "YDir", {.columns = {DirDef::Id, DirDef::Direction}}};
    Attr<vorn::Mrcrd> KX{this, "KX", {.columns = {DirDef::Id, DirDef::Direction}}};
    Attr<vorn::Mrcrd> KY{this, "KY", {.columns = {DirDef::Id, DirDef::Direction}}};
    Attr<vorn::Mrcrd> PrintSideCfg{this, "PrintSideCfg", {.columns = {PSDef::Id, PSDef::PrintSide}}};
    Attr<vorn::Mrcrd> FlashCfg{
        this,
        "FlashCfg",
        {.columns = {master::FlashCfgDef::Id, master::FlashCfgDef::Type, master::FlashCfgDef::CamId}}};
    Attr<vorn::Mrcrd> ViewSize{
        this, "ViewSize", {.columns = {ViewSizeDef::Id, ViewSizeDef::ViewSize, ViewSizeDef::CamChipSize}}};
    Attr<double> SheetW{this, "SheetW", {.init = 100.0, .min = 0.0, .max = 99999.0}};
    Attr<double> SheetH{this, "SheetH", {.init = 100.0, .min = 0.0, .max = 99999.0}};
    // May be negative, unlike the sheet's width and height.
    Attr<double> SheetOffsX{this, "SheetOffsX", {.init = 0.0, .min = -999999.0, .max = 999999.0}};
    Attr<std::int16_t> MasterTypNo{this, "MasterTypNo", {.init = 1, .min = 1, .max = 2}};

    CopPort scpCopCtrl{
        this,
        "scpCopCtrl",
        required,
        {.cbRespond = on(&vlmastertool::scpCopCtrl_cbRespond), .cbNotify = on(&vlmastertool::scpCopCtrl_cbNotify)}};
    // The camera and flash presets share one set of handlers from presetHandlers and differ only
    // in the member called when a query completes. A change in that function therefore affects
    // both ports.
    Presets mcpCamPreset{this, "mcpCamPreset", required,
                         [this](Preset&) { return presetHandlers(&vlmastertool::camQueried); }};
    Presets mcpFlashPreset{this, "mcpFlashPreset", required,
                           [this](Preset&) { return presetHandlers(&vlmastertool::flashQueried); }};
    // The function builds the handlers for one channel at a time. The response handler does not
    // say which mixer answered: status 0 from any of them becomes evPixerRespond, so the waiting
    // state must know whom it asked. The source list handler does keep its channel, by reference,
    // and passes it on to set_srclist.
    Mixers mcpMix{this, "mcpMix", required, [this](Mixer& mixer) {
                      return ipixer::Client::Handlers{
                          .cbRespond =
                              [this](std::int16_t status) {
                                  diagn(".mcpMix_cbRespond() %d\n", status);
                                  fsm_event(status == 0 ? evPixerRespond : evPixerFault);
                              },
                          .cbSrclist = [this, &mixer](const vorn::Mstrpair&) { set_srclist(mixer); }};
                  }};
    // A grab reports in two stages. The response only tells whether the request was accepted, as
    // evGrabRspOk or evGrabRspFault; the picture or its failure follows as evGrabReady or
    // evGrabFault. Taking the first answer for the second would use a picture that has not
    // arrived.
    Grabbers mcpGrab{this, "mcpGrab", required, [this](Grabber& grabber) {
                         return iimgcpt::Client::Handlers{.cbRespond =
                                                              [this](std::int16_t status) {
                                                                  diagn(".mcpGrab_cbRespond() %d\n", status);
                                                                  fsm_event(status == 0 ? evGrabRspOk : evGrabRspFault);
                                                              },
                                                          .cbDone =
                                                              [this, &grabber](const vorn::image&) {
                                                                  diagn(".mcpGrab_cbDone()\n");
                                                                  // The picture is read from the channel that
                                                                  // delivered it and stored before the event is
                                                                  // raised, so the step which the event triggers finds
                                                                  // the new picture and not the one from an earlier
                                                                  // grab.
                                                                  grabbed = grabber.read_image();
                                                                  fsm_event(evGrabReady);
                                                              },
                                                          .cbFault =
                                                              [this] {
                                                                  diagn(".mcpGrab_cbFault()\n");
                                                                  fsm_event(evGrabFault);
                                                              }};
                     }};
    // Loading, saving and erasing share this handler. Status 0 becomes evDataOk and any other
    // value evDataFault, so it is the current state that tells which access was answered.
    Port<idatabase::Client> scpDatabase{this, "scpDatabase", required, {.cbRespond = [this](std::int16_t status) {
                                            diagn(".scpDatabase_cbRespond() %d\n", status);
                                            fsm_event(status == 0 ? evDataOk : evDataFault);
                                        }}};
    Port<itimerdrv::Client> scpTimer{this, "scpTimer", required};
    // The browser asks for what it needs, and the tool answers from itemList, stateDiff, added and
    // removed. The value difference is the whole itemList, so every listed master counts as having
    // changed values.
    vorn::ListBrowser MasterIf{this,
                               "MasterIf",
                               {.onClear = [this] { select_all(false); },
                                .onQryState = on(&vlmastertool::MasterIf_onQryState),
                                .onQryValue = on(&vlmastertool::MasterIf_onQryValue),
                                .onSelect = on(&vlmastertool::MasterIf_onSelect),
                                .onSelectAll = [this](bool all) { select_all(all); },
                                .onGetItemList = [this] { return itemList; },
                                .onGetListDiff =
                                    [this] {
                                        // The differences are handed out as they stand, so they
                                        // must fit itemList at the moment the browser asks.
                                        return vorn::ListDiff{added, removed};
                                    },
                                .onGetStateDiff = [this] { return stateDiff; },
                                .onGetValueDiff = [this] { return itemList; }}};
    // An abort of this tool is only logged, and the same holds for the other activators and for
    // ShowActIf. It changes neither op nor the running process.
    vorn::Activator StoreActIf{
        this, "StoreActIf", {.onActivate = on(&vlmastertool::StoreActIf_onActivate), .onAbort = [this] {
                                 diagn(".StoreActIf_onAbort()\n");
                             }}};
    vorn::Activator EraseActIf{
        this, "EraseActIf", {.onActivate = on(&vlmastertool::EraseActIf_onActivate), .onAbort = [this] {
                                 diagn(".EraseActIf_onAbort()\n");
                             }}};
    vorn::Activator RefreshActIf{
        this, "RefreshActIf", {.onActivate = on(&vlmastertool::RefreshActIf_onActivate), .onAbort = [this] {
                                   diagn(".RefreshActIf_onAbort()\n");
                               }}};
    vorn::Activator AttachActIf{
        this, "AttachActIf", {.onActivate = on(&vlmastertool::AttachActIf_onActivate), .onAbort = [this] {
                                  diagn(".AttachActIf_onAbort()\n");
                              }}};
    // The text is worked out from op at each query and not stored. During a refresh this display
    // gives "INACTIVE" and RefreshDspIf "ACTIVE"; during an erase both give "INACTIVE".
    vorn::StrDisplay StoreDspIf{
        this, "StoreDspIf", {.onGetValue = [this] { return vorn::Str(op == Op::store ? "ACTIVE" : "INACTIVE"); }}};
    vorn::StrDisplay RefreshDspIf{
        this, "RefreshDspIf", {.onGetValue = [this] { return vorn::Str(op == Op::refresh ? "ACTIVE" : "INACTIVE"); }}};
    vorn::Pointer ShowActIf{this, "ShowActIf", {.onDeliver = on(&vlmastertool::ShowActIf_onDeliver), .onAbort = [this] {
                                                    diagn(".ShowActIf_onAbort()\n");
                                                }}};

    Resource viewSizeValid{this};

    // The masters
    vorn::objctreg<vorn::Str, master::vlmasterobj> masters; ///< named by the id in decimal
    // Kept as a number because the registry's keys are text, and in text order "10" comes before
    // "9".
    std::int32_t highestId = 0;
    std::vector<vorn::Str> selection; ///< in order of selection; the last is the current master
    vorn::Str currentKey;
    vorn::Mstr itemList, stateDiff, added, removed;

    // The operation in hand
    Op op = Op::none;
    vorn::Str selectedCam;
    // Points to a channel of mcpMix and does not own it; null until a camera's mixer is known.
    Mixer* camChn = nullptr;  ///< the mixer of the selected camera
    // Kept apart from camChn, so that selecting another camera during an operation does not turn
    // the rest of its steps to a different mixer.
    Mixer* workChn = nullptr; ///< the mixer of the running operation
    vorn::Str splitMode;      ///< "splFull", "splSplit", or empty until known
    bool show = false;
    // Null means that there is no saved setting to put back.
    Mixer* displayed = nullptr; ///< the mixer whose setting a display saved, which an undisplay sets back
    CopProcess process;
    std::int32_t camEvent = 0, masterEvent = 0;
    vorn::Strpair masterEventPair;
    bool attachPending = false;
    bool copUnsent = false;
    // One flag for each query, so the answers may come in either order. Both must be false before
    // new queries go out, or an old answer would pass for a new one.
    bool camQueryDone = false, flashQueryDone = false;
    bool writeFault = false;    ///< a write step failed: the store list is not sent
    bool reloadPending = false; ///< what the tool holds may differ from the database

    vorn::Mrcrd fullView{ipixer::rdfViewBuf(), 1}, mixerPictures{ipixer::rdfImgBuf(), 1};
    // The mixer setting saved by a display. It belongs to the mixer in displayed and is of use
    // only while that pointer is set.
    vorn::Mrcrd savedViews{ipixer::rdfViewBuf()}, savedPictures{ipixer::rdfImgBuf()};
    vorn::Mrcrd picture; ///< one VlPicture row
    // grabbed is filled by the grabber's done handler and overwritten by the next grab, so a
    // picture that is still needed must be used or copied before then.
    vorn::image grabbed, thumbnail;
    // The 4 agrees with the number of camera dimensions configured above: DimTrav, DimTrig,
    // DimZoom and DimIris. The flash record is given no such number.
    vorn::Mrcrd camPreset{ipreset::rdfPresetDef(), 4}, flashPreset{ipreset::rdfPresetDef()};
    dbacccont access;
    // Indexed by Entry, whose last enumerator serves as the size: eSource is 0, ePicture is 5 and
    // entries is 6. A new access must go before entries, at the place where it should run. A place
    // may stay empty when an operation has no use for it.
    std::array<std::optional<dbacc>, entries> writes;

    // The argument is the member to call when a query completes; it takes no parameters and
    // returns nothing, so it can pass on its result only through the tool's members.
    ipreset::Client::Handlers presetHandlers(void (vlmastertool::*queried)());

    // vlmastertool.cpp: coordination, the mixers and the operations
    void scpCopCtrl_cbRespond(std::int16_t status);
    void scpCopCtrl_cbNotify();
    // Only notes the answer; it raises no event itself.
    void camQueried() { camQueryDone = true; }
    void flashQueried() { flashQueryDone = true; }
    std::int16_t copStatus() const;
    void sentCop(int status);
    Mixer* build_pixerchn(const vorn::Str& camera) const;
    // Takes the mixer that reported its source list, which need not be the one of the selected
    // camera.
    void set_srclist(Mixer& mixer);
    void take_camera(const vorn::Str& camera);

    // The enter and leave actions return nothing, so a failure in one of them has to show as an
    // event or in a member.
    void enter_stReady();
    void enter_stCopReg();
    void enter_stCopRegCamEvt();
    void enter_stCopRegMasterEvt();
    void read_prochndl();
    void read_camevthndl();
    void read_masterevthndl();
    bool coprsp_fault() const;
    // The operation is a template argument, so check_master<Op::erase> is a plain condition
    // without parameters. Only the declaration stands here, so a use outside the source file with
    // the body needs an explicit instantiation.
    template <Op code>
    bool check_master() const;
    void copctrl_abort();
    void enter_stOperational();
    void leave_stOperational();
    void enter_stIdle();
    void leave_stIdle();
    void enter_masterbegin();
    void enter_masterend();
    void clear_proc();
    void reload();
    void reload_failed();

    // The steps from here to attach_master take no arguments and share their data through members
    // such as picture, grabbed and thumbnail. Their result covers the step itself, while the
    // answer of a port comes later as an event.
    bool query_masterpos();
    bool grab_master();
    bool ok_stQueryThumb();
    bool query_pixer();
    bool refreshpixer();
    bool preset_cam();
    bool preset_flash();
    bool grab_refresh();
    bool grab_event();
    bool load_master();
    bool display_master();
    bool restore_pixer();
    bool attach_master();

    // vlmastertool_store.cpp: the records and the job database
    master::vlmasterobj* currentMaster();
    vorn::Str selectionOf(const master::vlmasterobj& master) const;
    void enter_stLoadData();
    void create_action();
    bool create_newobj();
    // The source, flash and thumbnail builders take the same arguments: the master's key, and
    // whether existing records are updated or new ones written.
    bool build_sourcetab(const vorn::Str& key, bool update);
    bool build_flashtab(const vorn::Str& key, bool update);
    bool build_thumbtab(const vorn::Str& key, bool update);
    bool build_idlist();
    void prep_save();
    bool SaveData();
    void enter_stDoErase();
    bool EraseData();
    // Only leaves a mark and reloads nothing itself, so it can be called in the middle of an
    // operation without replacing the masters being worked on.
    void data_fault() { reloadPending = true; }

    // vlmastertool_list.cpp: the master list and the operator's tools
    void build_namelist();
    void update_iacts();
    std::int16_t itemState(const master::vlmasterobj& master) const;
    void MasterIf_onQryState(const vorn::Mstr& ids, vorn::Mrcrd& rows);
    void MasterIf_onQryValue(const vorn::Mstr& ids, const vorn::Str& table, vorn::Mrcrd& rows);
    void MasterIf_onSelect(const vorn::Str& id);
    // Serves two requests of the browser: clearing the selection calls it with false, and
    // selecting all passes the browser's own choice on.
    void select_all(bool all);
    void start(Op code);
    void StoreActIf_onActivate();
    void EraseActIf_onActivate();
    void RefreshActIf_onActivate();
    void AttachActIf_onActivate();
    void ShowActIf_onDeliver(const vorn::Str& text);

    bool attr_check() override;
    void attr_postupd() override;
    vorn::Tables tables() override;
};
