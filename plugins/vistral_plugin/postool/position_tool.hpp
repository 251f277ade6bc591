// What the two position tools share: the operator stores the selected camera's view as a position, browses the
// stored positions with their thumbnails and sheet rectangles, deletes them, gives them repeat modes and sends the
// cameras back to one under a coordinated process. `vlpostool` adds the quick and automatic lists, `postool` keeps
// one repeat mode per position in a data map. Each class declares its own main machine; the goto machine is here.
#pragma once

#include "ifaces/vistral_ifc/idatamap.hpp"
#include "ifaces/vistral_ifc/ilistdata.hpp"
#include "ifaces/vistral_ifc/ipixer.hpp"
#include "ifaces/vistral_ifc/iposdata.hpp"
#include "ifaces/vistral_ifc/iposprst.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "platform/vorn/panel/listbrowserclient.hpp"
#include "plugins/common/coordination/cop_port.hpp"
#include "plugins/vistral_plugin/presets/channel_assignment.hpp"
#include "plugins/vistral_plugin/presets/product_frame.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <map>

namespace postools {

using vistral::channelOf;
using vorn::Mrcrd;
using vorn::Mstr;
using vorn::PanelSession;
using vorn::Str;

namespace PSDef {
inline constexpr vorn::Field<Str> Id{"Id"};
inline constexpr vorn::Field<Str> PrintSide{"PrintSide"};
} // namespace PSDef

inline constexpr const char* fullWindow = "winFull";
inline constexpr const char* entryType = "typelive";

/// One entry of the position browser.
struct BrowserRow {
    Str itemName, posId;
    Str side1, side2;
    vorn::Drect rect1{}, rect2{};
    Str viewName;
    Str sheetText;
    vorn::image thumbnail, autoThumbnail; ///< only while an image request is answered
    Str repeat;
    std::int32_t listIdx = 0;
};

/// The repeat mode that the selected entries share; empty when two differ or none is selected.
inline Str commonRepeat(const Mstr& repeats) {
    const bool differ = std::ranges::any_of(repeats, [&](const Str& repeat) { return repeat != repeats.front(); });
    return repeats.empty() || differ ? Str{} : repeats.front();
}

/// Which machine a request belongs to, so that its answer reaches only that one.
enum class Machine { main, go };

/// The requests of one port in order of sending: one outstanding, the others wait until it is answered.
struct Route {
    std::optional<Machine> owner;
    std::deque<std::pair<Machine, std::function<int()>>> waiting;
    std::array<std::int16_t, 2> status{}; ///< the latest answer, by machine
};

/// A panel request whose answer follows when the thumbnails are read.
struct ImageRequest {
    Mstr items, posIds;
    std::size_t index = 0;
    bool valid = false;
    std::optional<PanelSession> session;
};

class position_tool : public vorn::applobjct {
protected:
    // clang-format off
    enum Event {
        evGotoPosAct = vorn::firstClassEvent, evDeletePosAct, evStorePosAct, evAutoInsertAct, evAutoDeleteAct,
        evCopRsp, evProcRun, evProcLevel, evPosRsp, evPosStoreOk, evPosStoreFault, evListChange, evAutoListChange,
        evQuickListRsp, evPosListRsp, evAutoListRsp, evAutoDataRsp, evThumb, evThumbAuto, evPrstRsp, evPrstReady,
        evPrstFault, evPixRsp, evReset, evSkip, evUpdDataMap, evNewQuickCfg, evDataMapRsp
    };
    enum GotoState {
        stGotoPosReady, stGotoPosIdle, stGotoPosBegin, stGotoPosWaitRun, stGotoPosGetPosData, stGotoPosWaitData,
        stGotoPosSetPos, stGotoPosWaitPrst, stGotoPosMoving, stGotoPosCancel, stGotoPosSuspCancel, stGotoPosSusp,
        stGotoPosCancelNew, stGotoPosEnd
    };
    // clang-format on

    using Presets = MultiPort<iposprst::Client>;
    using Displays = MultiPort<ipixer::Client>;
    static constexpr vorn::Role restart = vorn::Role::restarts;

    /// One repeat mode: its text, its activator and its display.
    struct RepeatTool {
        Attr<Str>* text;
        std::unique_ptr<vorn::Activator> activator;
        std::unique_ptr<vorn::StrDisplay> display;
    };

    position_tool();
    ~position_tool() override;

    Attr<vorn::Mstrpair> CamMonAss{this, "CamMonAss"};
    Attr<vorn::Mstrpair> CamPrstAss{this, "CamPrstAss"};
    Attr<Str> CamselEvt{this, "CamselEvt", required | restart};
    Attr<Mrcrd> XDir{this, "XDir", {.columns = {DirDef::Id, DirDef::Direction}}, restart};
    Attr<Mrcrd> YDir{this, "YDir", {.columns = {DirDef::Id, DirDef::Direction}}, restart};
    Attr<Mrcrd> KX{this, "KX", {.columns = {DirDef::Id, DirDef::Direction}}, restart};
    Attr<Mrcrd> KY{this, "KY", {.columns = {DirDef::Id, DirDef::Direction}}, restart};
    Attr<Mrcrd> PrintSideCfg{this, "PrintSideCfg", {.columns = {PSDef::Id, PSDef::PrintSide}}};
    Attr<Str> GotoProc{this, "GotoProc", required};
    Attr<Str> JobDataBase{this, "JobDataBase", restart};
    Attr<Str> ImageTbl{this, "ImageTbl"};
    Attr<Str> RectTbl{this, "RectTbl"};
    Attr<Str> ItemTbl{this, "ItemTbl"};
    CopPort scpCopCtrl;
    Port<iposdata::Client> scpPos;
    Port<ilistdata::Client> scpMainList;
    Port<ilistdata::Client> scpPosList;
    Presets mcpPreset; ///< a new channel list restarts the tool: the channels in use may be gone
    Displays mcpDisplay;
    Attr<Str> RepeatOffStr{this, "RepeatOffStr"};
    Attr<Str> RepeatXStr{this, "RepeatXStr"};
    Attr<Str> RepeatYStr{this, "RepeatYStr"};
    Attr<Str> RepeatRowStr{this, "RepeatRowStr"};
    Attr<Str> RepeatBordStr{this, "RepeatBordStr"};
    Attr<Str> RepeatColStr{this, "RepeatColStr"};
    Attr<Str> DefaultRepeat{this, "DefaultRepeat"};
    Attr<std::int16_t> ThumbZoom{this, "ThumbZoom", {.init = 5, .min = 0, .max = 999}};
    Attr<double> SheetW{this, "SheetW", {.init = 100, .min = 0, .max = 99999}, restart};
    Attr<double> SheetH{this, "SheetH", {.init = 100, .min = 0, .max = 99999}, restart};
    Attr<double> SheetOffsX{this, "SheetOffsX", {.init = 0, .min = -999999, .max = 999999}, restart};
    Attr<Mstr> AllowStoreSrc{this, "AllowStoreSrc"};

    vorn::listbrowserclient positions; ///< before its element, which keeps a pointer to it
    vorn::ListBrowser BrowseIf;
    vorn::Activator StorePosIf{
        this, "StorePosIf", {.onActivate = on(&position_tool::StorePosIf_onActivate)}, vorn::startsDisabled};
    vorn::Activator GotoPosIf{
        this, "GotoPosIf", {.onActivate = on(&position_tool::GotoPosIf_onActivate)}, vorn::startsDisabled};
    vorn::Activator DeletePosIf{this, "DeletePosIf", {.onActivate = raise(evDeletePosAct)}, vorn::startsDisabled};
    vorn::Activator DeleteAllPosIf{
        this, "DeleteAllPosIf", {.onActivate = on(&position_tool::DeleteAllPosIf_onActivate)}, vorn::startsDisabled};
    std::array<RepeatTool, 6> repeatTools;
    vorn::Activator ImpressionIf;

    // State behind the attributes.
    bool operational = false;
    bool storeAllowed = false;
    std::int16_t lastGotoLevel = 0;
    std::int32_t currentKey = 0; ///< the list key of the entry being loaded
    const Mrcrd noDescriptor{iposdata::rdfDscrDef()};
    CopProcess gotoProcess;
    CameraSelection camSel;
    std::int32_t newPosId = 0;
    Mrcrd camData, flashData, viewData, imgData, thumbData, dscrData; ///< the main machine's position
    Mrcrd gotoCam, gotoFlash, gotoView, gotoImg, gotoThumb, gotoDscr; ///< the goto machine's own
    vorn::image capturedThumb;
    Mrcrd mainDelivered{ilistdata::rdfIdxValList()}; ///< registered only to hear the main list's changes
    Mrcrd posDelivered{ilistdata::rdfIdxValList()}, posList{ilistdata::rdfIdxValList()};
    std::size_t posIndex = 0;
    bool posValid = false;
    bool posChanged = true;
    std::int32_t insertedKey = 0; ///< the stored-position list's key of the last append
    std::vector<BrowserRow> rows;
    bool firstInsert = true;
    ImageRequest thumbs;
    Str itemName, posId;
    Str activeRepeat;
    Displays::Channel* storeDisplay = nullptr;
    Presets::Channel* storePreset = nullptr;
    Presets::Channel* gotoPreset = nullptr;
    std::int16_t pixStatus = 0;
    std::int16_t posListStatus = 0;

    // Routes of the ports that both machines use.
    Route copRoute, posRoute;
    std::map<const void*, Route> presetRoutes;
    vorn::fsm gotoFsm{gotoTables()};

    /// The class name, in front of every trace text.
    const char* prefix() const { return className().c_str(); }

    // Requests through a route, and their answers.
    int send(Route& route, Machine machine, std::function<int()> request);
    void answered(Route& route, std::int16_t status, Event event);
    void post(Machine machine, Event event);
    void clearRoutes();
    Route& presetRoute(const void* channel) { return presetRoutes[channel]; }
    bool failedFor(const Route& route, Machine machine) const { return route.status[int(machine)] < 0; }

    // Start-up, shared by both main machines.
    void enter_stRscReady();
    void copctrl_abort();
    void enter_stCopReg();
    void enter_stCopRegEvt();
    void action_read_evthndl();
    void enter_stGotoProcReg();
    void read_gotoprochndl();
    void enter_stPosListReg();
    void action_stPosListReg() { posList = posDelivered; }
    void openOperation();
    void closeOperation();
    void enter_stIdle();
    void leave_stIdle() { halt(); }
    bool check_CopCtrl_fail() const { return failedFor(copRoute, Machine::main); }
    bool check_PosPort_fail() const { return failedFor(posRoute, Machine::main); }
    bool check_PosListPort_fail() const { return posListStatus < 0; }
    bool check_PresetPort_fail() const;
    bool check_Display_fail() const { return pixStatus < 0; }
    bool check_ListChanged() const { return posChanged; }
    bool check_PosListItOk() const { return posValid; }
    bool check_ThumbListItOk() const { return thumbs.valid; }
    bool check_PosBrowser_selected() const { return positions.hasSelection(); }

    // Tools and configuration.
    virtual void UpdateIacts() = 0;
    void UpdateRepeatIacts();
    virtual void disableTools();
    bool attr_check() override;
    void scpCopCtrl_cbProcLevel();
    void scpCopCtrl_cbNotify();
    void StorePosIf_onActivate();
    void GotoPosIf_onActivate();
    void DeleteAllPosIf_onActivate();
    /// The repeat mode `mode` for the selection; each class decides which entries take it.
    virtual void setRepeat(const Str& mode) = 0;
    void RepeatIf_onActivate(const RepeatTool& tool);
    Str RepeatStrIf_onGetValue(const RepeatTool& tool) const;

    // Coordinates.
    /// `KX` and `KY` of a camera; nothing, with the fault traced under `way`, when either is missing or not ±1.
    std::optional<std::pair<double, double>> productSigns(const Str& key, const char* way) const;
    std::optional<vorn::Drect> store_to_tool(const Str& key, vorn::Drect product) const;
    std::optional<vorn::Drect> tool_to_store(const Str& key, vorn::Drect machine) const;
    vorn::Drect calc_sheetrect(vorn::Drect machine, const Str& key) const;
    Str get_printside(const Str& key) const;

    // Storing.
    void check_Srclist();
    /// The monitor's sources or the selected camera changed: whether storing is allowed, and the keys.
    void sourcesChanged();
    void enter_stQueryPos();
    void enter_stQueryThumb();
    void enter_stStorePosData();
    void enter_stStorePosList();

    // The browser.
    void enter_stClear();
    void startPosList();
    void enter_stLoadPos();
    void queryPosition(const Str& name, std::int32_t value);
    /// Adds the position just read as an entry; `text` is its sheet text.
    BrowserRow& addEntry(const char* action, const Str& text);
    /// The two sheet rectangles of an entry; each class decides which side a camera fills.
    virtual bool isFrontCamera(const Str& key, const Str& side) const = 0;
    void action_stLoadPosFailed() { diagn(".action_stLoadPosFailed()\n"); }
    void enter_stLoadPosNext();
    void PosBrowser_UpdateList() { BrowseIf.list(); }
    BrowserRow* rowOf(const Str& posId);
    const BrowserRow* rowOf(const Str& posId) const;
    BrowserRow* rowByItem(const Str& item);
    const BrowserRow* rowByItem(const Str& item) const;
    /// A change of the main list: the lists it concerns are read again.
    virtual void mainListChanged() = 0;
    /// The entries whose values changed, for `onGetValueDiff`.
    virtual Mstr browserValueDiff() const { return {}; }
    virtual void clearSelections();
    void BrowseIf_onClear();
    void BrowseIf_onQryState(const PanelSession& panel, const Mstr& items, Mrcrd& answer);
    void BrowseIf_onQryValue(const PanelSession& panel, const Mstr& items, const Str& table, Mrcrd& answer);
    void BrowseIf_onSelect(const PanelSession& panel, const Str& item);
    void BrowseIf_onSelectAll(const PanelSession& panel, bool selected);
    void BrowseIf_onSetCursor(const PanelSession& panel, const Str& item);
    /// After a selection change of the position browser.
    virtual void positionsSelected() {}
    /// The item table's answer; `postool` adds each entry's repeat.
    virtual void buildItemCont(const Mstr& items, Mrcrd& answer) const;
    /// The rectangle table's answer: for each item named that shows an entry, its two sheet rectangles under the
    /// item's name; four rows per item in all.
    void buildRectCont(const Mstr& items, const std::function<const BrowserRow*(const Str&)>& entryOf,
                       Mrcrd& answer) const;
    /// Starts an image request of the browser; `event` loads the thumbnails.
    void keepImageRequest(ImageRequest& request, const PanelSession& panel, const Mstr& items, const Mstr& posIds,
                          Event event);

    // Thumbnails.
    void enter_stLoadThumbBegin() { startImages(thumbs); }
    void enter_stLoadThumb() { loadImage(thumbs, thumbRecord, "enter_stLoadThumb"); }
    void action_stLoadThumb() { takeImage(thumbs, false); }
    void action_stLoadThumbEnd() { answerImages(thumbs, false); }
    void action_stLoadThumbFailed();
    void startImages(ImageRequest& request);
    void loadImage(ImageRequest& request, Mrcrd& record, const char* name);
    void takeImage(ImageRequest& request, bool automatic);
    void answerImages(ImageRequest& request, bool automatic);
    Mrcrd thumbRecord{iposdata::rdfThumbBuf()}, autoThumbRecord{iposdata::rdfThumbBuf()};

    // Deleting.
    std::int32_t erasedId = 0;
    void enter_stErasePosData();
    void enter_stErasePosList();

    // The goto machine.
    vorn::Tables gotoTables();
    void enter_stGotoPosBegin();
    void enter_stGotoPosGetPosData();
    bool check_prst_chn_ok();
    void action_stGotoPosGetPosData();
    void enter_stGotoPosSetPos();
    void cancelGoto();
    void enter_stGotoPosSusp();
    void enter_stGotoPosEnd();
    bool check_gotoproc_run() const { return gotoProcess.level() == icopctrl::Level::lvRun; }
    bool check_gotoproc_susp() const { return gotoProcess.level() == icopctrl::Level::lvSusp; }
    bool check_gotoproc_halt() const { return gotoProcess.level() == icopctrl::Level::lvNone; }
    bool check_GotoCop_fail() const { return failedFor(copRoute, Machine::go); }
    bool check_GotoPos_fail() const { return failedFor(posRoute, Machine::go); }
    bool check_GotoPrst_fail() const;
};

} // namespace postools
