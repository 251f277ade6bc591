// The operator's tool for colour references. A reference is a stored camera position with a reference picture
// combined from aligned grabs and the pattern that aligns later grabs to it. The tool lists the references of the
// job in a browser with their thumbnails, stores a new one at the selected camera's position, moves the camera to
// one, erases their reference pictures so that the next measurement takes new ones, deletes them, keeps a repeat
// mode for each and shows the selected one's picture on its camera's monitor while it holds that monitor's process.
#pragma once

#include "ifaces/colmeas_ifc/icmrefgen.hpp"
#include "ifaces/dataman_ifc/idatabase.hpp"
#include "ifaces/vistral_ifc/idatamap.hpp"
#include "ifaces/vistral_ifc/ilistdata.hpp"
#include "ifaces/vistral_ifc/ipixer.hpp"
#include "ifaces/vistral_ifc/iposdata.hpp"
#include "ifaces/vistral_ifc/iposprst.hpp"
#include "ifaces/vistral_ifc/ircrdlisten.hpp"
#include "platform/vorn/interfaces/itimerdrv.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/colmeas_plugin/positions/reference_browser.hpp"
#include "plugins/common/coordination/cop_port.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <map>

namespace colmeas {

/// What the tool keeps of one monitor channel.
struct MonitorChannel {
    // The values double as indices into channelLists, from chnIdle = 0 to chnHalt = 7, which is
    // why that array has eight lists. A new state needs the array enlarged with it, and reordering
    // the values changes which list a state means.
    enum State : std::int16_t { chnIdle, chnRun, chnWait, chnQuery, chnSet, chnActive, chnRestore, chnHalt };

    // Has to agree with the list in channelLists that holds the channel. Setting it directly would
    // leave the channel in the list of its former state, where the list guards would still count
    // it; moveChannel takes both the channel and the new state for that reason.
    State state = chnIdle;
    Mrcrd savedView{iposdata::rdfViewBuf()}, savedImage{iposdata::rdfImgBuf()}; ///< what it showed before
    Mrcrd newView{iposdata::rdfViewBuf()}, newImage{iposdata::rdfImgBuf()};     ///< what it is to show
    // Every channel has a process of its own, apart from the tool's gotoProcess, so one monitor
    // can be at a different stage from the next and from the goto.
    CopProcess process;
};

// The work is cut into small steps of a state machine: enter_ and leave_ methods belong to a
// state, action_ methods to a transition, and check_ methods are the guards that choose the way
// on. Steps share no arguments, so whatever one hands to the next goes through the fields.
// Requests to ports are answered later: the answer leaves a status and an event, and flags keep
// what happened until a guard looks at it.
class cmreferencetool : public vorn::applobjct {
public:
    cmreferencetool();
    ~cmreferencetool() override;

private:
    using T = cmreferencetool;
    using Presets = MultiPort<iposprst::Client>;
    using Displays = MultiPort<ipixer::Client, MonitorChannel>;
    using Display = Displays::Channel;
    static constexpr vorn::Role restart = vorn::Role::restarts;

    // clang-format off
    enum State {
        stIni, stRscFault, stRscReady, stCopReg, stCopRegEvt, stChnProcBegin, stChnProcSave, stGotoProcReg,
        stPosListReg, stDataBaseReg, stAlignTableAttach, stDataBaseAttach, stQueryTable, stRefGenReg, stOperational,
        stClear, stLoadPosBegin, stLoadPos, stLoadPosDatMap, stLoadPosNext, stIdle, stEraseTablePict, stUpdDataMap,
        stChnSetImage, stQueryImg, stStorePosData, stStorePosDataWait, stStoreTableData, stStorePosList,
        stStorePosDatMap, stRefGenBegin, stQueryPos, stBuildPresetPos, stGetPosData, stSetPos, stCancel, stProcHalt,
        stRefGenCancel, stCancelPosPrs, stLoadThumbBegin, stLoadThumb, stLoadThumbNext, stDeletePos, stEraseTablePos,
        stErasePosData, stErasePosList, stErasePosDatMap, stCopRun, stChnActivate, stChkList, stChnProcHalt,
        stChnRestore, stChnSet, stChnQuery, stChnProcRun
    };
    enum Event {
        // Numbering begins at firstClassEvent to stay clear of the values below it, which belong
        // to the base. The rest follow without gaps, so evUpdatePos is firstClassEvent + 1 and an
        // event can be inserted without assigning numbers by hand.
        evDeletePos = vorn::firstClassEvent, evUpdatePos, evSavePos, evUpdDataMap, evCopRsp, evCopRun, evProcLevel,
        evPosRsp, evPosStoreOk, evPosStoreFault, evListChange, evPosListRsp, evDataMapRsp, evThumb, evPosPrsRsp,
        evPosPrsRdy, evPixRsp, evDataRsp, evRefGenRdy, evRefGenRsp, evSkip, evSelect, evCancel
    };
    // clang-format on

    /// One repeat mode: its text and its two elements.
    struct RepeatMode {
        // Neither the name nor the text is owned: the name has to outlive the tool, as a string
        // literal does, and the text points to an attribute that must stay at its address while
        // the mode exists. The two elements are owned and go with the mode.
        const char* name;
        Attr<Str>* text;
        std::unique_ptr<vorn::Activator> activator;
        std::unique_ptr<vorn::StrDisplay> display;
    };

    /// What a reference generation gave, until it is stored.
    struct Generated {
        // The initialisers make a fresh object start with modelDefined false and both qualities 0,
        // so replacing the whole object before a new generation keeps figures of the previous
        // reference from being stored with the next one.
        vorn::image resultPict, corPict;
        vorn::Lpnt corPos{};
        vorn::Dpnt range{};
        bool modelDefined = false;
        double alignQuality = 0, medianQuality = 0;
        vorn::ymddate date{};
        vorn::hmstime time{};
    };

    // Ports
    CopPort scpCopCtrl;
    Port<iposdata::Client> scpPos;
    Port<ilistdata::Client> scpPosList;
    Port<idatamap::Client> scpDataMap;
    Presets mcpPreset;
    Displays mcpDisplay;
    Port<idatabase::Client> scpDatabase;
    Port<icmrefgen::Client> scpRefGen;
    Port<itimerdrv::Client> TimerPort;
    Port<ircrdlisten::Server> spControl;

    // Attributes
    Attr<vorn::Mstrpair> CamMonAss{this, "CamMonAss"};
    // Pairs of camera name and connection name, in that order: channelOf searches the first half
    // and looks up the second in the port. With the halves swapped no camera would be found.
    Attr<vorn::Mstrpair> CamPrstAss{this, "CamPrstAss"};
    Attr<Str> CamselEvt{this, "CamselEvt", restart};
    // These have no initialiser here, unlike the attributes around them, so the constructor
    // settles how they are set up.
    Attr<Mrcrd> XDir, YDir, KX, KY, PrintSideCfg, CMCamera, ViewSize;
    Attr<Str> GotoProc{this, "GotoProc", required};
    // Not marked as required, unlike GotoProc, so code that uses it has to reckon with an empty
    // name.
    Attr<Str> ShowProc{this, "ShowProc"};
    // The first half of the three table pairs built by refPosTable, refPictTable and corrMdlTable,
    // so a change of it moves these tables to another database together.
    Attr<Str> JobDataBase{this, "JobDataBase", required};
    Attr<Str> CMRefPosTable{this, "CMRefPosTable", required};
    Attr<Str> CMRefPictTable{this, "CMRefPictTable", required};
    Attr<Str> CorrMdlTable{this, "CorrMdlTable", required};
    Attr<Str> ImageTbl{this, "ImageTbl"};
    Attr<Str> RectTbl{this, "RectTbl"};
    Attr<Str> ItemTbl{this, "ItemTbl"};
    Attr<Str> ViewName{this, "ViewName"};
    Attr<Str> RepeatOffStr{this, "RepeatOffStr"};
    Attr<Str> RepeatXStr{this, "RepeatXStr"};
    Attr<Str> RepeatYStr{this, "RepeatYStr"};
    Attr<Str> RepeatRowStr{this, "RepeatRowStr"};
    Attr<Str> RepeatBordStr{this, "RepeatBordStr"};
    Attr<Str> RepeatColStr{this, "RepeatColStr"};
    Attr<Str> DefaultRepeat{this, "DefaultRepeat"};
    Attr<vorn::Mstr> AllowStoreSrc{this, "AllowStoreSrc"};
    Attr<std::int16_t> ThumbWidth{this, "ThumbWidth", {.init = 100, .min = 1, .max = 500}};
    Attr<std::int16_t> ThumbHeight{this, "ThumbHeight", {.init = 75, .min = 1, .max = 500}};
    Attr<std::int16_t> ThumbZoom{this, "ThumbZoom", {.init = 5, .min = 0, .max = 999}};
    // The range admits 0, so a calculation that divides by the sheet width has to deal with that
    // value itself. The same holds for SheetH.
    Attr<double> SheetW{this, "SheetW", {.init = 100.0, .min = 0.0, .max = 99999.0}};
    Attr<double> SheetH{this, "SheetH", {.init = 100.0, .min = 0.0, .max = 99999.0}};
    Attr<double> SheetOffsX{this, "SheetOffsX", {.init = 0.0, .min = -999999.0, .max = 999999.0}};
    Attr<std::int16_t> ImgNum{this, "ImgNum", {.init = 1, .min = 1, .max = 100}};
    Attr<std::int16_t> RefLimit{this, "RefLimit", {.init = 1, .min = 9, .max = 100}};
    Attr<double> CmMedianQuality{this, "CmMedianQuality", {.init = 50.0, .min = 0.0, .max = 100.0}};
    Attr<double> ZoomMax{this, "ZoomMax", {.init = 3.0, .min = 0.0, .max = 100.0}};
    Attr<double> MidFieldSize{this, "MidFieldSize", {.init = 30.0, .min = 1.0, .max = 100.0}};

    // Panel elements
    ReferenceBrowser browser; ///< before its element, which keeps a pointer to its client
    // Members are destroyed in the reverse of their order here, so this element also goes before
    // the browser it points to. Moving it above the browser would break both ends of its life.
    vorn::ListBrowser BrowseIf;
    vorn::Activator CmStorePosIf, CmStorePosCancelIf;
    vorn::StrDisplay CmStorePosStrIf;
    vorn::Activator UpdatePosIf, GotoPosIf, DeletePosIf;
    // Six entries for the six texts RepeatOffStr to RepeatColStr; DefaultRepeat is not a seventh
    // mode. A further mode needs its text attribute and a larger array.
    std::array<RepeatMode, 6> repeats;
    vorn::Activator ImpressionIf;

    // The references
    ReferenceRegistry refs;
    long lastNumber = 0;
    Mrcrd loaded;
    // Keyed by client, so a client has at most one buffer here however often it registers.
    std::map<vorn::cltpctxt, vorn::Buffer<Mrcrd>> listeners;

    // The position under way and the position list
    Mrcrd camData{iposdata::rdfVlCamera()}, flashData{iposdata::rdfVlFlash()}, viewData{iposdata::rdfViewBuf()},
        imgData{iposdata::rdfImgBuf()}, thumbData{iposdata::rdfThumbBuf(), 1};
    Mrcrd ownView{iposdata::rdfViewBuf(), 1};
    // Two records of the same layout: action_stPosListReg assigns delivered to posList. Code that
    // reads posList therefore sees a new list only after such a step, not at the moment it comes
    // in.
    Mrcrd delivered{ilistdata::rdfIdxValList()}, posList{ilistdata::rdfIdxValList()};
    std::size_t posIndex = 0;
    // Read by the guard check_PosListItOk. It starts false, so no entry passes as valid before a
    // step has set it.
    bool posValid = false;
    // Starts true so that check_ListChanged already holds the first time, before any notice of a
    // change has come.
    bool listChanged = true;
    std::int32_t currentKey = 0, insertedKey = 0, newPosId = 0, erasedPosId = 0;
    Str posIdText;     ///< of the entry being loaded
    Str currentItem;   ///< the reference that the goto and the picture are for
    Mrcrd dataMapRows; ///< of a query
    // Driven by the transitions of the thumbnail states: check_ThumbListItFirst starts it,
    // action_stLoadThumb or action_stLoadThumbFailed settles the entry under way, and
    // check_ThumbListItNext goes on to the next.
    ThumbnailLoop thumbs;
    Str activeRepeat;

    // Storing
    Generated generated;
    icmrefgen::Result refGenResult;
    // Empty means that the store was refused, as check_storeTableRefused reads it. It has to be
    // emptied before a new attempt, or the id of the last reference would make a refusal look like
    // a success.
    Str storedRefId;
    dbacccont access;

    // The coordination
    CopProcess gotoProcess;
    CameraSelection camSel;
    // Points to a channel that mcpDisplay owns. Null is an ordinary value, since channelOf gives
    // null for a camera without an assigned monitor, so test it before use.
    const Display* storeDisplay = nullptr;
    // Points into mcpPreset and owns nothing, like presetInUse. The two are separate fields, so
    // changing one does not redirect the other.
    Presets::Channel* storePreset = nullptr;
    Presets::Channel* presetInUse = nullptr;
    std::int16_t gotoLevel = 0, lowestLevel = 2;
    // Does not own the process. The process objects of the tool are gotoProcess and the one in
    // each monitor channel; null means that none is current.
    const CopProcess* currentProcess = nullptr;

    // The monitor channels
    std::array<std::deque<Display*>, 8> channelLists; ///< by state; chnIdle's stays empty
    // Like the pointers in channelLists, this refers to a channel owned by mcpDisplay. Taking a
    // channel out of a list therefore does not end its life.
    Display* currentChannel = nullptr;
    std::size_t channelIndex = 0;
    vorn::image showPicture;
    Mrcrd showRows;

    // Flags
    bool storeAllowed = false, storeInProgress = false, newJob = false, updateRequested = false;
    // Requests and grants can come while the machine is busy elsewhere, so they are kept here
    // until a guard asks. A flag stays set until a step clears it; one left over would let a later
    // wait pass at once.
    bool gotoRequested = false, cancelRequested = false, runGranted = false, gotoRunning = false;
    // Running and done are kept apart: the running flags answer whether an operation is in
    // progress, the done flags remember that its completion has been reported, even if the machine
    // was not waiting for it at that moment.
    bool refGenRunning = false, presetRunning = false, refGenDone = false, presetDone = false;
    bool levelChanged = false, monitorProcess = false, deleteStarted = false, firstErase = false;
    bool operational = false;

    // The latest answer of each port
    std::int16_t copStatus = 0, posStatus = 0, posListStatus = 0, dataMapStatus = 0, dataStatus = 0, refGenStatus = 0,
                 presetStatus = 0, pixStatus = 0;

    // The code is passed by reference and is the status field that the port's failure guard reads.
    // Guards test the sign alone: with posStatus at -1 check_PosData_fail holds, with 0 or 5 it
    // does not.
    void answer(std::int16_t& code, std::int16_t status, Event event, const char* port);
    /// A request that its port refuses at once counts as a negative answer.
    void sent(int result, std::int16_t& code, Event event);

    // Configuration (cmreferencetool.cpp)
    bool attr_check() override;
    void attr_postupd() override;
    // Built from the attributes at every call and not cached, so a changed database or table name
    // counts from the next call on. With "job" and "pos" the result is the pair "job", "pos".
    vorn::Strpair refPosTable() const { return {*JobDataBase, *CMRefPosTable}; }
    vorn::Strpair refPictTable() const { return {*JobDataBase, *CMRefPictTable}; }
    vorn::Strpair corrMdlTable() const { return {*JobDataBase, *CorrMdlTable}; }
    /// The connection that the assignment names for a camera; none without a pair or a connection of that name.
    template <class Channels>
    static typename Channels::Channel* channelOf(Channels& port, const vorn::Mstrpair& assignment, const Str& camera) {
        // Compares the first halves in order and stops at the first match, so of two pairs for one
        // camera the earlier wins. With cam1/monA and cam2/monB, asking for cam2 goes on to look
        // up monB in the port.
        const auto pair = std::ranges::find(assignment, camera, &vorn::Strpair::first);
        // The test against end has to come before pair->second is read, because the end iterator
        // refers to no pair.
        return pair == assignment.end() ? nullptr : port.find(pair->second);
    }

    // Start-up
    void enter_stRscReady();
    void copctrl_abort();
    void enter_stCopReg();
    void enter_stCopRegEvt();
    void action_read_evthndl();
    // Declared without const, unlike the guards at the end of the class, so do not take it for a
    // mere question that can be asked twice with the same result. The same goes for
    // check_cltpit_next.
    bool check_cltpit_first();
    bool check_cltpit_next();
    void enter_stChnProcBegin();
    void enter_stChnProcSave();
    void enter_stGotoProcReg();
    void read_gotoprochndl();
    void enter_stPosListReg();
    void action_stPosListReg() { posList = delivered; }
    void enter_stDataBaseReg();
    void enter_stAlignTableAttach();
    void enter_stDataBaseAttach();
    void enter_stQueryTable();
    void action_stQueryTable_getloadedData();
    void enter_stRefGenReg();
    void enter_stOperational();
    void leave_stOperational();
    void enter_stIdle();

    // Panel (cmreferencetool_panel.cpp)
    void UpdateIacts();
    void updateRepeatDisplays();
    void disableAll();
    void refreshStoreState() { CmStorePosStrIf.update(); }
    void cancelStore();
    void check_Srclist();
    /// The monitor's sources or the selected camera changed: whether storing is allowed, and the keys.
    void sourcesChanged();
    void scpCopCtrl_cbNotify();
    void scpCopCtrl_cbProcLevel();
    void scpCopCtrl_cbProcRun();
    void scpCopCtrl_cbRespond(std::int16_t status);
    void levelCancel();
    void CmStorePosIf_onActivate();
    void CmStorePosCancelIf_onActivate();
    void GotoPosIf_onActivate();
    void RepeatIf_onActivate(RepeatMode& mode);
    void set_selRepeat();
    void BrowseIf_onQryValue(const PanelSession& panel, const Mstr& items, const Str& table, Mrcrd& answer);
    void BrowseIf_onSelect(const PanelSession& panel, const Str& item);
    void BrowseIf_onSelectAll(const PanelSession& panel, bool selected);
    void BrowseIf_onClear();
    void spControl_register(const vorn::cltpctxt& client, const vorn::Buffer<Mrcrd>& buffer);
    Mrcrd protocolList() const;
    void send_cbChange();

    // Positions (cmreferencetool_positions.cpp)
    std::optional<vorn::Drect> store_to_tool(const Str& key, const vorn::Drect& stored) const;
    // The opposite direction of store_to_tool. Either may return no rectangle, so the caller has
    // to test the result before using it.
    std::optional<vorn::Drect> tool_to_store(const Str& key, const vorn::Drect& machine) const;
    bool axesOk(const Str& key, const char* way) const;
    vorn::Drect calc_sheetrect(const vorn::Drect& machine, const Str& key) const;
    Str get_printside(const Str& key) const;
    bool check_setZoomIris();
    void enter_stClear();
    void enter_stLoadPosBegin();
    void enter_stLoadPos();
    void action_stLoadPos();
    // Writes a trace and changes no field, so the failed entry leaves no mark of its own here.
    // action_stLoadPosDatMapFailed does the same.
    void action_stLoadPosFailed() { diagn(".action_stLoadPosFailed()\n"); }
    void enter_stLoadPosDatMap();
    void action_stLoadPosDatMap();
    void action_stLoadPosDatMapFailed() { diagn(".action_stLoadPosDatMapFailed()\n"); }
    void enter_stLoadPosNext();
    void PosBrowser_UpdateList() { BrowseIf.list(); }
    void enter_stEraseTablePict();
    void action_EraseTablePict();
    void enter_stUpdDataMap();
    void enter_stQueryPos();
    void enter_stBuildPresetPos();
    void enter_stRefGenBegin();
    void scpRefGen_cbDone();
    void enter_stStorePosData();
    void clear_Thumbnail();
    void enter_stStoreTableData();
    void action_storeTableFailed();
    void action_clearCont();
    void enter_stStorePosList();
    void enter_stStorePosDatMap();
    void enter_stGetPosData();
    void enter_stSetPos();
    void enter_stCancel();
    void enter_stProcHalt();
    void set_AttFalse();
    // The request holds until this runs, so check_Cancel keeps answering yes in every state passed
    // before then.
    void set_CancelFalse() { cancelRequested = false; }
    void set_CancelTrue() { cancelRequested = true; }
    // Uses up the grant. Without it check_evCopRun would stay true and the next wait for a grant
    // would be over at once on the strength of the old one.
    void set_evCopRunFalse() { runGranted = false; }
    void action_runFailed();
    void enter_stRefGenCancel();
    void enter_stCancelPosPrs();
    void enter_stLoadThumbBegin() { diagn(".enter_stLoadThumbBegin()\n"); }
    // A guard that acts: it starts the loop over the thumbnails and tells whether there is one.
    // Evaluating it again in the middle of the loop would start over.
    bool check_ThumbListItFirst() { return thumbs.first(); }
    void enter_stLoadThumb();
    void action_stLoadThumb() { thumbs.take(); }
    // Also a step and not just a question, so it belongs on one transition per thumbnail, after
    // the current one has been taken or has failed.
    bool check_ThumbListItNext() { return thumbs.next(); }
    void action_stLoadThumbEnd();
    void action_stLoadThumbFailed() { thumbs.fail(); }
    void enter_stEraseTablePos();
    void enter_stErasePosData();
    bool check_NextPosOk();
    void enter_stErasePosDatMap();
    void enter_stErasePosList();
    void action_stErasePosList_end();
    void set_StartDeleteFalse() { deleteStarted = false; }
    void enter_stCopRun();
    // The counterpart is leave_stChnProcHalt, which clears the flag. A path that sets it and never
    // passes through that state would leave check_CopProcInProgress true.
    void set_CopProcInProgressTrue() { gotoRunning = true; }
    void CancelIni();

    // Monitor channels (cmreferencetool_monitor.cpp)
    void moveChannel(Display& channel, MonitorChannel::State to);
    // The state selects the list by its value, chnRun for instance being index 1. The name does
    // not take part in the choice, so each guard has to pass a matching pair.
    std::size_t listSize(MonitorChannel::State list, const char* name) const;
    void enter_stQueryImg();
    void action_stQueryImg();
    void enter_stChnSetImage();
    void enter_stChnActivate();
    // Entering this state uses up a grant, so check_evCopRun fails from here until a new grant
    // comes.
    void enter_stChkList() { runGranted = false; }
    void enter_stChnProcRun();
    void enter_stChnQuery();
    void enter_stChnSet();
    void enter_stChnRestore();
    void enter_stChnProcHalt();
    // Cleared on leaving and not on entering, so check_CopProcInProgress still holds while the
    // channels' processes are being halted.
    void leave_stChnProcHalt() { gotoRunning = false; }
    void mcpDisplay_cbRespond(Display& channel, std::int16_t status);
    void releaseChannels();

    // Guards
    bool check_CopCtrl_fail() const { return copStatus < 0; }
    // The status fields start at 0, so a port that has not answered yet does not count as failed
    // here.
    bool check_PosData_fail() const { return posStatus < 0; }
    bool check_PosListPort_fail() const { return posListStatus < 0; }
    bool check_DataMap_fail() const { return dataMapStatus < 0; }
    bool check_DataRsp_fail() const { return dataStatus < 0; }
    bool check_RefGen_fail() const { return refGenStatus < 0; }
    bool check_PosPrs_fail() const { return presetStatus < 0; }
    bool check_Display_fail() const { return pixStatus < 0; }
    // Asks the port at the moment of the call, whereas the failure guards above read a stored
    // status. A port can thus be closed without check_DataMap_fail being true.
    bool check_DataMap_isopen() const { return scpDataMap.isopen(); }
    bool check_PosListItOk() const { return posValid; }
    bool check_PosBrowser_selected() const { return browser.client.hasSelection(); }
    bool check_CopProcInProgress() const { return gotoRunning; }
    bool check_evGoto() const { return gotoRequested; }
    bool check_Cancel() const { return cancelRequested; }
    bool check_evUpdate() const { return updateRequested; }
    // Whenever this holds, check_evCopRun holds too. Where both lead out of one state this one has
    // to be tested first, or the goto's transition would never be taken. The same applies to
    // check_evPosPrsRdyGoto and check_evPosPrsRdy.
    bool check_evCopRunGoto() const { return runGranted && gotoRequested; }
    bool check_evCopRun() const { return runGranted; }
    bool check_evPosPrsRdyGoto() const { return presetDone && gotoRequested; }
    bool check_evPosPrsRdy() const { return presetDone; }
    bool check_evRefGenRdy() const { return refGenDone; }
    bool check_ListChanged() const { return listChanged; }
    bool check_ProcLevelChanged() const { return levelChanged; }
    bool check_PosPrsInProgress() const { return presetRunning; }
    bool check_RefGenInProgress() const { return refGenRunning; }
    bool check_monPictProc() const { return monitorProcess; }
    bool check_RunList_filled() const { return listSize(MonitorChannel::chnRun, "RunList") > 0; }
    bool check_QueryList_filled() const { return listSize(MonitorChannel::chnQuery, "QueryList") > 0; }
    bool check_SetList_filled() const { return listSize(MonitorChannel::chnSet, "SetList") > 0; }
    bool check_RestoreList_filled() const { return listSize(MonitorChannel::chnRestore, "RestoreList") > 0; }
    bool check_HaltList_filled() const { return listSize(MonitorChannel::chnHalt, "HaltList") > 0; }
    bool check_WaitList_empty() const { return listSize(MonitorChannel::chnWait, "WaitList") == 0; }
    // Defined as the negation of the filled guard, so exactly one of the two holds and a pair of
    // transitions on them leaves no case open.
    bool check_QueryList_empty() const { return !check_QueryList_filled(); }
    bool check_SetList_empty() const { return !check_SetList_filled(); }
    bool check_RestoreList_empty() const { return !check_RestoreList_filled(); }
    // Judges by the id and not by dataStatus, so a negative answer of the database and a refused
    // store are told apart by different guards.
    bool check_storeTableRefused() const { return storedRefId.empty(); }

    vorn::Tables tables() override;
};

} // namespace colmeas
