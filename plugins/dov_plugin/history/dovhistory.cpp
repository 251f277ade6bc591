/*
 * Drives a panel list of inspected pictures through one state machine. Panel handlers change the
 * selection and a few flags and raise an event; stIdle takes it up, and the states after it send
 * requests to the database, the inspection or the monitors, whose answers raise the events that
 * lead on. A selection becomes a wanted picture number and a wanted position number, these become
 * loaded rows, and the rows become drawings that enter_stChnSetImage spreads over the channels.
 * Loaded rows are kept with their key, so a repeated request can skip the database. Methods that
 * write or forget rows must therefore keep key and rows in step.
 */
#include "ifaces/dataman_ifc/dbacc.hpp"
#include "ifaces/dataman_ifc/idatabase.hpp"
#include "ifaces/dov_ifc/idovinspection.hpp"
#include "ifaces/dov_ifc/iimagealbum.hpp"
#include "ifaces/dov_ifc/image/error_functions.hpp"
#include "ifaces/machine_ifc/iacknowledge.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "platform/vorn/panel/listbrowserclient.hpp"
#include "plugins/dov_plugin/classes.hpp"
#include "plugins/dov_plugin/monitors/browser_tool.hpp"
#include "plugins/dov_plugin/tables.hpp"

#include <ctime>
#include <map>
#include <set>

namespace {

using monitors::ChnState;
using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Mstrpair;
using vorn::Str;
namespace Album = tables::ImageAlbum;
namespace Data = tables::AlbumData;
namespace Ref = tables::DovReference;

const Str active = "ACTIVE", inactive = "INACTIVE";
// Characters without the terminating zero; the buffer in timeText is one larger.
constexpr size_t timeTextLimit = 30;

// Selects the rows of one key: for key 7 the text is "[]", "KeyId" and "7" on three lines.
Str keySelection(int32_t key) {
    return "[]\nKeyId\n" + std::to_string(key);
}

// Base 0 lets the prefix choose the base: "12" is 12, "0x10" is 16 and "010" is 8. Text without
// digits gives 0, not -1, so callers put in "-1" themselves where nothing is selected.
int32_t number(const Str& text) {
    return int32_t(std::strtol(text.c_str(), nullptr, 0));
}

/// A record of the job's tables held under the key of its rows; -1 for none.
struct Held {
    int32_t id = -1;
    Mrcrd rows;
    // The id must go together with the rows: load() takes a matching id as proof that the rows are
    // there and asks the database no more.
    void forget() {
        id = -1;
        rows.clear();
    }
};

/// The operator's browser of the inspected pictures of the job: it lists the result album, marks the entries not yet
/// looked at, and puts a selected entry's stored picture with its deviations outlined, or the reference of its
/// position, on the camera's monitor. It replays an entry against the reference, learns it into the reference,
/// deletes the reference, sends the camera to the entry's position and acknowledges the error lamp.
class dovhistory : public monitors::BrowserTool {
public:
    dovhistory() : BrowserTool("DovHistory") {}

private:
    enum State {
        stIni,
        stRscFault,
        stRscReady,
        stCopReg,
        stChnProcBegin,
        stChnProcSave,
        stGotoProcBegin,
        stAlbumReg,
        stDbReg,
        stDbAttach,
        stIspReg,
        stOperational,
        stClear,
        stLoadAlbum,
        stIdle,
        stUpdateDataId,
        stQueryAlbum,
        stQueryReference,
        stReplayGetRef,
        stReplayGetSegm,
        stReplayGetFeat,
        stReplay,
        stLearnGetRef,
        stLearnGetSegm,
        stLearnGetFeat,
        stLearn,
        stLearnSetRef,
        stDeleteRef,
        stDeleteSegm,
        stDeleteFeat,
        stErrorAck,
        stChnSetImage,
        stChnActivate,
        stChkList,
        stChnProcRun,
        stChnQuery,
        stChnSet,
        stChnRestore,
        stChnProcHalt,
        stGotoRun,
        stGetPosData,
        stSetPos,
        stSetPosMove,
        stGotoHalt
    };
    enum Event {
        evDeleteRef,
        evLearn,
        evReplay,
        evAlbumRsp,
        evAlbumChange,
        evDataRsp,
        evIspRsp,
        evIspReady,
        evIspFault,
        evErrorAckRsp
    };

    // The channel that shows the stored picture while the camera's own monitor shows the
    // reference. Empty means that there is none, and the two then take turns on the camera's
    // monitor.
    Attr<Str> ErrMonName{this, "ErrMonName"};
    Attr<Str> JobDataBase{this, "JobDataBase", required | restarts};
    Attr<Str> DateTimeFormat{this, "DateTimeFormat", {.init = "%H:%M:%S"}};
    Attr<Str> AlbumTable{this, "AlbumTable", required | restarts};
    Attr<Str> ReferenceTable{this, "ReferenceTable", required | restarts};
    Attr<Str> SegmentsTable{this, "SegmentsTable", required | restarts};
    Attr<Str> FeaturesTable{this, "FeaturesTable", required | restarts};
    Attr<double> SheetW{this, "SheetW", {.init = 100.0, .min = 0.0, .max = 999999.0}, restarts};
    Attr<double> SheetH{this, "SheetH", {.init = 100.0, .min = 0.0, .max = 999999.0}, restarts};
    // Both tolerances are upper limits of the rating, in which a higher number is better:
    // replayGrade() tests ErrTol first, then WrnTol.
    Attr<double> WrnTol{this, "WrnTol", {.init = 20.0, .min = 0.0, .max = 100.0}};
    Attr<double> ErrTol{this, "ErrTol", {.init = 10.0, .min = 0.0, .max = 100.0}};
    Attr<int16_t> CorrSize{this, "CorrSize", {.init = 15, .min = 1, .max = 100}};   // not used here
    Attr<int16_t> CorrRange{this, "CorrRange", {.init = 36, .min = 1, .max = 100}}; // not used here
    Attr<int16_t> OutlineMargin{this, "OutlineMargin", {.init = 10, .min = 1, .max = 25}};
    Attr<int16_t> OutlineWidth{this, "OutlineWidth", {.init = 1, .min = 1, .max = 10}};
    // Limits only the entries put into the list; updateNewItem() and markAllSeen() still go
    // through the whole album.
    Attr<int16_t> MaxSize{this, "MaxSize", {.init = 20, .min = 1, .max = 50}};

    // The new album is taken over at once, whatever the state. The event has a row only in stIdle;
    // the flag keeps the change until the machine is back there, where the evTrans row leads to
    // stClear.
    Port<iimagealbum::Client> scpAlbum{
        this, "scpAlbum", required, {.cbRespond = raise(evAlbumRsp), .cbAlbumChange = [this] {
                                         album = albumBuffer;
                                         albumChanged = true;
                                         fsm_event(evAlbumChange);
                                     }}};
    Port<idatabase::Client> scpDatabase{this,
                                        "scpDatabase",
                                        required,
                                        {.cbRespond =
                                             [this](int16_t code) {
                                                 diagn(".scpDatabase_cbRespond(): %d\n", code);
                                                 // Registering, attaching, reading, writing and
                                                 // erasing all answer with this one event; the
                                                 // current state tells which request it belongs to,
                                                 // and dataFailed() whether it went wrong.
                                                 fsm_event(evDataRsp);
                                             },
                                         .cbTblModify = on(&dovhistory::scpDatabase_cbTblModify)}};
    Port<idovinspection::Client> scpInspection{this,
                                               "scpInspection",
                                               required,
                                               {.cbRespond =
                                                    [this](int16_t code) {
                                                        diagn(".scpInspection_cbRespond(): %d\n", code);
                                                        // A refused job leaves stReplay or stLearn by the
                                                        // fault. stIspReg has no row for the fault and waits
                                                        // for evIspRsp, which is therefore raised in both
                                                        // cases.
                                                        if (code < 0)
                                                            fsm_event(evIspFault);
                                                        fsm_event(evIspRsp);
                                                    },
                                                .cbReady =
                                                    [this] {
                                                        // The results are copied out of the shared area
                                                        // before the event is raised, because the steps that
                                                        // follow it, replay_pictures() and
                                                        // enter_stLearnSetRef(), read these copies.
                                                        working = work.Reference;
                                                        replayResult = work.Measure;
                                                        fsm_event(evIspReady);
                                                    },
                                                .cbFault = raise(evIspFault)}};
    Port<iacknowledge::Client> scpErrorAck{this, "scpErrorAck", optional, {.cbRespond = [this](int16_t code) {
                                               diagn(".scpErrorAck_cbRespond(): %d\n", code);
                                               fsm_event(evErrorAckRsp);
                                           }}};

    vorn::listbrowserclient positions; ///< before its element
    // The initialiser calls positions.handlers(), and members are constructed in the order of
    // their declaration, so the list has to stand above.
    vorn::ListBrowser BrowseIf{this, "BrowseIf",
                               positions.handlers({.onClear = on(&dovhistory::BrowseIf_onClear),
                                                   .onQryValue = on(&dovhistory::BrowseIf_onQryValue),
                                                   .onSelect = on(&dovhistory::BrowseIf_onSelect),
                                                   .onSelectAll = on(&dovhistory::BrowseIf_onSelectAll),
                                                   .onGetValueDiff =
                                                       [this] {
                                                           // enter_stUpdateDataId() puts the picture number
                                                           // here just before it calls BrowseIf.value().
                                                           diagn(".BrowseIf_onGetValueDiff(): %s\n", valueDiff);
                                                           return Mstr{valueDiff};
                                                       },
                                                   .onSetCursor = [](const Str&) {},
                                                   .onGetCursor = [] { return Str{}; }})};
    vorn::Activator GotoPosIf{
        this, "GotoPosIf", {.onActivate = on(&dovhistory::GotoPosIf_onActivate)}, vorn::startsDisabled};
    // Swaps the reference and the stored picture. The replay must be cleared, since its drawing
    // would come before both on the camera's monitor; evSelect then loads what the new view lacks.
    vorn::Activator ShowRefActIf{this,
                                 "ShowRefActIf",
                                 {.onActivate =
                                      [this] {
                                          showRef = !showRef;
                                          clearReplay();
                                          fsm_event(monitors::evSelect);
                                      }},
                                 vorn::startsDisabled};
    vorn::StrDisplay ShowRefDspIf{this, "ShowRefDspIf", {.onGetValue = [this] { return showRef ? active : inactive; }}};
    // With showRef off, the pass through stUpdateDataId that follows the three deletions asks for
    // the stored picture and not for the reference that has just gone.
    vorn::Activator DeleteRefActIf{this,
                                   "DeleteRefActIf",
                                   {.onActivate =
                                        [this] {
                                            showRef = false;
                                            clearReplay();
                                            fsm_event(evDeleteRef);
                                        }},
                                   vorn::startsDisabled};
    vorn::Activator LearnActIf{this,
                               "LearnActIf",
                               {.onActivate =
                                    [this] {
                                        // With an error monitor the learnt reference and the
                                        // stored picture can be seen together. Without one the
                                        // view goes back to the stored picture.
                                        showRef = errorMonitorConnected();
                                        clearReplay();
                                        fsm_event(evLearn);
                                    }},
                               vorn::startsDisabled};
    vorn::Activator ReplayActIf{this,
                                "ReplayActIf",
                                {.onActivate =
                                     [this] {
                                         // The replay is judged on the stored picture, so the
                                         // reference view ends. UpdateIacts() then disables
                                         // learning and deleting at once, before the event is
                                         // handled.
                                         showRef = false;
                                         clearReplay();
                                         UpdateIacts();
                                         fsm_event(evReplay);
                                     }},
                                vorn::startsDisabled};
    vorn::StrDisplay ReplayDspIf{this, "ReplayDspIf", {.onGetValue = [this] { return replayGrade(); }}};
    vorn::StrDisplay NewItemDspIf{this, "NewItemDspIf", {.onGetValue = [this] { return newItem ? active : inactive; }}};
    vorn::Display DisplayIf{this, "DisplayIf", {.onGetValue = [this] { return *display; }}};
    vorn::Display ErrImg1If{this, "ErrImg1If", {.onGetValue = [this] { return tiles[0].thumbnail; }}};
    vorn::Display ErrImg2If{this, "ErrImg2If", {.onGetValue = [this] { return tiles[1].thumbnail; }}};
    vorn::Display ErrImg3If{this, "ErrImg3If", {.onGetValue = [this] { return tiles[2].thumbnail; }}};
    vorn::StrDisplay ErrTime1If{this, "ErrTime1If", {.onGetValue = [this] { return tiles[0].time; }}};
    vorn::StrDisplay ErrTime2If{this, "ErrTime2If", {.onGetValue = [this] { return tiles[1].time; }}};
    vorn::StrDisplay ErrTime3If{this, "ErrTime3If", {.onGetValue = [this] { return tiles[2].time; }}};
    // The three buttons are enabled by enter_stLoadAlbum() according to the number of entries, and
    // disabled when stOperational is left.
    vorn::Activator ErrSel1If{this, "ErrSel1If", {.onActivate = [this] { selectTile(0); }}, vorn::startsDisabled};
    vorn::Activator ErrSel2If{this, "ErrSel2If", {.onActivate = [this] { selectTile(1); }}, vorn::startsDisabled};
    vorn::Activator ErrSel3If{this, "ErrSel3If", {.onActivate = [this] { selectTile(2); }}, vorn::startsDisabled};
    vorn::StrDisplay NewSelectDspIf{
        this, "NewSelectDspIf", {.onGetValue = [this] { return Str(newSelect ? "yes" : "no"); }}};

    // What the panel shows of one of the first three album rows; the index in tiles is the album
    // row.
    struct Tile {
        Str time;
        vorn::image thumbnail;
    };

    Mrcrd albumBuffer{tables::rdfImageAlbum()}, album{tables::rdfImageAlbum()};
    std::set<int32_t> seen; ///< the pictures that the operator has looked at
    Str valueDiff;
    // The first two feed the monitors, the other three replay and learn. shownReference and
    // fullReference come from the same table but are loaded and forgotten separately, so each has
    // its own key.
    Held albumPicture, shownReference, fullReference, segments, features;
    int32_t albumId = -1, shownRefId = -1; ///< what the selection wants
    idovinspection::Work work;             ///< the inspection's result area
    // The reference in decoded form: readWorking() fills it from the three records, and the
    // inspection's answer replaces it.
    dovreference working;
    dovresultmeasure replayResult;
    // A Drawn picture is the one sent to a channel, its Shown twin the copy that the panel's
    // display points to; blank stands in when no selected picture is on a camera's monitor.
    vorn::image albumDrawn, albumShown, refDrawn, refShown, replayDrawn, replayShown, blank;
    // Points to one of this object's own pictures and is never null, so DisplayIf can read it at
    // any time.
    const vorn::image* display = &blank;
    bool showRef = false, newItem = false, newSelect = false, albumChanged = true;
    std::array<Tile, 3> tiles;
    // The position to which the camera is to go; empty when no goto is asked for.
    Str gotoTarget;

    vorn::Strpair table(const Attr<Str>& name) const { return {*JobDataBase, *name}; }

    // The configured name alone is not enough: the channel must also exist among the mixers, or
    // the stored picture would have nowhere to go beside the reference.
    bool errorMonitorConnected() const { return !ErrMonName->empty() && mcpMix.find(*ErrMonName); }

    bool attr_check() override {
        if (!monitorsConfigured())
            return false;
        // The check reads next(), the values about to be set, and not those in force. The name is
        // compared only if both it and the mixer list are given, so a configuration without an
        // error monitor passes.
        const Mstrpair& mixers = mcpMix.pairs().next();
        if (!mixers.empty() && !ErrMonName.next().empty() &&
            std::ranges::none_of(mixers, [&](const auto& pair) { return pair.first == ErrMonName.next(); })) {
            diagn(".check_cfg() errmon failed\n");
            return false;
        }
        return presetsConfigured();
    }

    void attr_postupd() override {
        // The set holds bare picture numbers without their database, so marks from the old one
        // would hit unrelated pictures in the new one.
        if (JobDataBase.changed())
            seen.clear();
    }

    // The panel.
    Str replayGrade() const {
        // With the default tolerances 10 and 20, a rating of 10 is "ERR", 20 is "WRN" and 20.5 is
        // "OK"; a negative rating means that there is no result. The order of the tests matters,
        // since a rating at or below ErrTol is normally below WrnTol too.
        const double quality = replayResult.Rating;
        return quality < 0 ? "NON" : quality <= *ErrTol ? "ERR" : quality <= *WrnTol ? "WRN" : "OK";
    }

    // To be called whenever the view changes: as long as replayDrawn holds a picture,
    // enter_stChnSetImage() prefers it to the stored picture and the reference.
    void clearReplay() {
        replayResult.clear();
        replayDrawn.clear();
        replayShown.clear();
    }

    // The flag is set back without a second update, so the display's getter answers "yes" only
    // while this one update runs.
    void pulseNewSelect() {
        newSelect = true;
        NewSelectDspIf.update();
        newSelect = false;
    }

    void pushState() {
        diagn(".PosBrowser_UpdateState()\n");
        BrowseIf.state();
    }

    // Brings the buttons in line with the selection and showRef. A handler that changes either
    // calls it or raises an event whose path ends in stIdle, which calls it again on entry.
    // Learning and deleting need the reference view as well as a selection.
    void UpdateIacts() override {
        diagn(".UpdateIacts()\n");
        const auto last = positions.GetLastSelected();
        // The list may answer "-1" as well as nothing; both count as no selection.
        const bool selected = last && *last != "-1";
        GotoPosIf.enable(selected && gotoMayRun());
        ShowRefActIf.enable(selected);
        ReplayActIf.enable(selected);
        DeleteRefActIf.enable(selected && showRef);
        LearnActIf.enable(selected && showRef);
        BrowseIf.enable(true);
        ShowRefDspIf.update();
        ReplayDspIf.update();
        NewItemDspIf.update();
    }

    // Clears the selection in the list only: no event is raised, so the loaded data and the
    // monitors stay as they are.
    void blockSelection() override {
        positions.SelectAll(false);
        pushState();
    }

    // Covers album rows beyond MaxSize too. Setting albumChanged sends stIdle through stClear and
    // stLoadAlbum, where infoOf() gives the entries their new "unseen" value.
    void markAllSeen() {
        diagn(".append_album_readstate()\n");
        for (size_t row = 0; row < album.size(); ++row)
            seen.insert(album.get(row, Album::Pict));
        albumChanged = true;
    }

    // Returns -1 for an item that is not in the list. While the selection is locked the click is
    // accepted with 0 but changes nothing. After the toggle, evSelect loads the entry's data if
    // something is selected and drops the data if nothing is.
    int BrowseIf_onSelect(const Str& item) {
        diagn(".BrowseIf_onSelect(%s)\n", item);
        if (!positions.entry(item))
            return -1;
        if (selectionLocked)
            return 0;
        pulseNewSelect();
        positions.ToggleSelection(item);
        pushState();
        diagn(".set_ShowReference_default()\n");
        // A fresh selection starts with the reference only where an error monitor can show the
        // stored picture beside it.
        showRef = errorMonitorConnected();
        clearReplay();
        UpdateIacts();
        fsm_event(monitors::evSelect);
        return 0;
    }

    // Selecting all also counts as having looked at everything; taking the selection away leaves
    // the marks alone.
    void BrowseIf_onSelectAll(bool selected) {
        diagn(".BrowseIf_onSelectAll(): %d\n", int(selected));
        if (selectionLocked)
            return;
        pulseNewSelect();
        positions.SelectAll(selected);
        pushState();
        showRef = selected && errorMonitorConnected();
        clearReplay();
        UpdateIacts();
        if (selected)
            markAllSeen();
        fsm_event(monitors::evSelect);
    }

    // With nothing selected, evSelect takes the row that runs dropSelectionData(), and
    // enter_stChnSetImage() then clears the channels.
    void BrowseIf_onClear() {
        diagn(".BroseIf_onClear()\n");
        positions.SelectAll(false);
        pushState();
        showRef = false;
        clearReplay();
        UpdateIacts();
        markAllSeen();
        fsm_event(monitors::evSelect);
    }

    void GotoPosIf_onActivate() {
        // The target has to be read before the selection is cleared. The camera is not moved here:
        // evSelect first empties the monitors, and the goto starts when stChkList finds
        // gotoWanted() true.
        gotoTarget = positions.GetLastSelected().value_or("");
        positions.SelectAll(false);
        pushState();
        showRef = false;
        clearReplay();
        UpdateIacts();
        fsm_event(monitors::evSelect);
    }

    // The tile's index is used as the index into the list's elements; an index past the end does
    // nothing. From there on it is an ordinary click, so a second one on the same tile toggles the
    // selection again.
    void selectTile(size_t index) {
        const Mstr elements = positions.GetElementsString();
        if (index < elements.size())
            (void)BrowseIf_onSelect(elements[index]);
    }

    int BrowseIf_onQryValue(const Mstr& names, const Str& container, Mrcrd& answer) {
        return answerItems(names, container, {*SheetW, *SheetH}, answer);
    }

    // Notices about other tables, such as the album's, or about another archive have no effect
    // here.
    void scpDatabase_cbTblModify(const idatabase::Notice& notice) {
        diagn(".scpDatabase_cbTblModify()\n");
        // Another client changed the references: what is held may be stale.
        for (const auto& [archive, name] : notice.Tables)
            if (archive == *JobDataBase && name == *ReferenceTable)
                forgetLearnt();
    }

    /// The reference with its regions that a replay or learn uses.
    void forgetLearnt() {
        // The three go together because readWorking() joins them into one reference; a new
        // reference row with old regions would not fit.
        fullReference.forget();
        segments.forget();
        features.forget();
    }

    // Registration and the list.
    void leave_stRscReady() {
        // Also runs when evRscChange leads from stRscReady back to itself, so open requests are
        // dropped before registration starts again at stCopReg.
        leaveMonitors();
        leaveGoto();
        scpAlbum.abort();
        scpDatabase.abort();
        scpInspection.abort();
        scpErrorAck.abort();
    }

    // Outside stOperational no state answers the panel, so its elements are disabled and the tiles
    // emptied. The tiles are reset before updateTiles(), whose getters read them.
    void leave_stOperational() {
        diagn(".DisableIacts()\n");
        BrowseIf.enable(false);
        for (vorn::Activator* activator : {&GotoPosIf, &ShowRefActIf, &DeleteRefActIf, &LearnActIf, &ReplayActIf,
                                           &ErrSel1If, &ErrSel2If, &ErrSel3If})
            activator->enable(false);
        tiles = {};
        updateTiles();
        newSelect = false;
        svrp_close();
    }

    void updateTiles() {
        ErrImg1If.update();
        ErrImg2If.update();
        ErrImg3If.update();
        ErrTime1If.update();
        ErrTime2If.update();
        ErrTime3If.update();
    }

    // The wanted number is dropped with the held one. If it stayed, albumWanted() would be true
    // and the next pass through stUpdateDataId would ask for the picture again.
    void dropAlbumPicture() {
        albumId = -1;
        albumPicture.forget();
        albumDrawn.clear();
        albumShown.clear();
    }

    // Besides clearing the view, this forces a new read: after a learn the same position number no
    // longer matches the held id, so referenceWanted() lets the changed row be fetched.
    void dropShownReference() {
        shownRefId = -1;
        shownReference.forget();
        refDrawn.clear();
        refShown.clear();
    }

    // The segments and features may stay, since load() compares each record with the wanted
    // position by its own key.
    void dropSelectionData() {
        fullReference.forget();
        dropAlbumPicture();
        dropShownReference();
    }

    // Entered at the start of stOperational and after every album change taken up by stIdle. The
    // items and held data belong to entries of the old list and go with it, as does a goto that
    // has not started.
    void enter_stClear() {
        gotoTarget.clear();
        positions.DeleteAll();
        BrowseIf.list();
        items.clear();
        dropSelectionData();
    }

    // strftime gives 0 if the text and its terminator do not fit into 31 characters, or if the
    // format yields nothing. The entry then takes the text of the row before it, and the first row
    // stays empty.
    Str timeText(uint32_t seconds, const Str& previous) const {
        const std::time_t time = seconds;
        std::tm local{};
        localtime_r(&time, &local);
        char text[timeTextLimit + 1];
        const size_t length = std::strftime(text, sizeof text, DateTimeFormat->c_str(), &local);
        return length ? Str(text, length) : previous;
    }

    // Status 0 is "OK", 1 is "WRN" and any other number "ERR". The state has to stay the first
    // pair, because enter_stUpdateDataId() keeps at(0) and replaces the rest.
    Mstrpair infoOf(int16_t status, int32_t picture) const {
        const Str state = status == 0 ? "OK" : status == 1 ? "WRN" : "ERR";
        diagn(".get_Info(): state=%s\n", state);
        diagn(".check_readstate()\n");
        const Str unseen = seen.contains(picture) ? "no" : "yes";
        diagn(".get_Info(): unseen=%s\n", unseen);
        return {{"state", state}, {"unseen", unseen}};
    }

    void enter_stLoadAlbum() {
        diagn(".enter_stLoadAlbum(): list length %ld, MaxSize %d\n", long(album.size()), int(*MaxSize));
        // Reset before the rows are read, so that a change reported later sets it again and brings
        // the machine back here.
        albumChanged = false;
        const size_t limit = std::min(album.size(), size_t(*MaxSize));
        Str time;
        for (size_t row = 0; row < limit; ++row) {
            const int32_t pict = album.get(row, Album::Pict);
            time = timeText(album.get(row, Album::Timestamp), time);
            // The list's element is the position number and its reference the picture number.
            // selectedPosId() reads the first, enter_stUpdateDataId() and selectedItem() the
            // second; swapping them would query the tables with the wrong keys.
            const Str pictText = std::to_string(pict), keyText = std::to_string(album.get(row, Album::PosId));
            diagn(".enter_stLoadAlbum(): InsertAt(%s, %s)\n", keyText, pictText);
            if (positions.InsertAt(keyText, "", pictText) < 0)
                continue;
            diagn(".PosBrowser_UpdateList()\n");
            BrowseIf.list();
            diagn(".->inspos=%s\n", pictText);
            const Str camera = album.get(row, Album::SrcKey);
            // An entry without a place on the sheet stays in the list but gets no item, so
            // selectedItem() finds no camera for it.
            const auto place = sheetPlace(album.get(row, Album::SheetRect), camera);
            if (!place)
                continue;
            monitors::BrowserItem data{*place,  time,   album.get(row, Album::Thumbnail),
                                       keyText, camera, infoOf(album.get(row, Album::Status), pict)};
            diagn(".extend_Posmonitors::BrowserItem() resizing to %ld\n", long(items.size() + 1));
            // The thumbnail is copied here because data is moved into items just below.
            if (row < tiles.size())
                tiles[row] = {time, data.thumbnail};
            items[pictText] = std::move(data);
        }
        updateTiles();
        // With two entries the first two buttons are enabled and the third is not.
        ErrSel1If.enable(limit >= 1);
        ErrSel2If.enable(limit >= 2);
        ErrSel3If.enable(limit >= 3);
        updateNewItem();
    }

    // Looks at the whole album, so a picture beyond MaxSize keeps the sign on until markAllSeen()
    // or a new album removes it.
    void updateNewItem() {
        diagn(".set_readstate_flag()\n");
        newItem = false;
        for (size_t row = 0; row < album.size(); ++row)
            if (!seen.contains(album.get(row, Album::Pict)))
                newItem = true;
        NewItemDspIf.update();
    }

    // The chains of requests come back here, and showRef may have changed on the way, for instance
    // in draw_reference(), so the buttons are set anew.
    void enter_stIdle() {
        run();
        UpdateIacts();
    }

    // The selection's pictures.
    void enter_stUpdateDataId() {
        diagn(".enter_stUpdateDataId()\n");
        // Only the wanted numbers are set here; the evTrans rows of this state then compare them
        // with the held ones and choose the queries. Without a selection, or with a picture no
        // longer in the album, nothing new is wanted.
        const auto reference = positions.GetLastSelectedRef();
        if (!reference)
            return;
        const int32_t pict = number(*reference);
        const size_t row = album.find(Album::Pict, pict);
        if (row >= album.size())
            return;
        // The stored picture is needed unless the reference takes the only monitor. With an error
        // monitor and showRef both numbers are set, without showRef only the picture's, and with
        // showRef but no error monitor only the position's.
        if (errorMonitorConnected() || !showRef) {
            albumId = pict;
            diagn(".check_readstate()\n");
            if (!seen.contains(pict)) {
                diagn(".set_Unseen()\n");
                // The state pair is kept and only the mark changes, so the panel needs this one
                // value and no new list.
                if (const auto item = items.find(*reference); item != items.end())
                    item->second.info = {item->second.info.at(0), {"unseen", "no"}};
                // Must be set before BrowseIf.value(), since the getter for the changed value
                // returns this text.
                valueDiff = *reference;
                diagn(".PosBrowser_UpdateValue()\n");
                BrowseIf.value();
                diagn(".append_readstate()\n");
                seen.insert(pict);
                updateNewItem();
            }
            if (!showRef)
                return;
        }
        shownRefId = album.get(row, Album::PosId);
    }

    // -1 stands for nothing wanted. A number equal to the held one means that the row is loaded
    // and drawn, so clicking the same entry again costs no query.
    bool albumWanted() const { return albumId != -1 && albumId != albumPicture.id; }
    bool referenceWanted() const { return shownRefId != -1 && shownRefId != shownReference.id; }
    bool dataFailed() const { return scpDatabase.retval() < 0; }

    // Gives the record the table's columns and no rows, then passes its address for the answer.
    // The record has to stay untouched until evDataRsp, after which the draw and read steps use
    // its rows.
    void query(Held& held, int32_t id, const Attr<Str>& name, const vorn::Rcrddscr& columns) {
        held.rows = Mrcrd(columns);
        if (scpDatabase.query(0, table(name), keySelection(id), &held.rows) < 0)
            diagn(".query(): not sent\n");
    }

    void enter_stQueryAlbum() {
        diagn(".enter_stQueryAlbum(): imgid=%ld\n", long(albumId));
        query(albumPicture, albumId, AlbumTable, tables::rdfAlbumData());
    }

    void draw_album() {
        // The id is taken over only now that a row has arrived. An empty answer leaves -1, so the
        // next selection of this picture asks again.
        albumPicture.id = albumPicture.rows.size() ? albumId : -1;
        albumDrawn.clear();
        albumShown.clear();
        if (albumPicture.rows.empty())
            return;
        const vorn::Lpnt margin{*OutlineMargin, *OutlineMargin}, width{*OutlineWidth, *OutlineWidth};
        // If drawing fails, a half-made picture is not kept; the channels then get an empty one.
        if (!dovimgfunc::draw_error(albumPicture.rows.get(0, Data::ImageMaster), albumPicture.rows.get(0, Data::Image),
                                    {}, margin, width, albumDrawn))
            albumDrawn.clear();
        albumShown = albumDrawn;
        diagn(".->m_AlbumOrigDraw set\n");
    }

    void enter_stQueryReference() {
        diagn(".enter_stQueryReference(): posid=%ld\n", long(shownRefId));
        query(shownReference, shownRefId, ReferenceTable, tables::rdfDovReference());
    }

    void draw_reference() {
        // As in draw_album(), a position without a reference stays at -1 and is asked for again
        // next time.
        shownReference.id = shownReference.rows.size() ? shownRefId : -1;
        refDrawn.clear();
        refShown.clear();
        if (shownReference.rows.empty()) {
            // Falls back to the stored picture if there is one to show. stIdle then disables
            // learning and deleting through showRef.
            if (!albumDrawn.empty())
                showRef = false;
            return;
        }
        if (!dovimgfunc::draw_reference(shownReference.rows.get(0, Ref::RefMaster), {}, refDrawn))
            refDrawn.clear();
        refShown = refDrawn;
        diagn(".->m_ReferenceOrigDraw set\n");
    }

    // The result points into items and is good only until enter_stClear() empties them. It is null
    // without a selection and for an entry that had no place on the sheet.
    const monitors::BrowserItem* selectedItem() const {
        const auto reference = positions.GetLastSelectedRef();
        const auto item = reference ? items.find(*reference) : items.end();
        return item == items.end() ? nullptr : &item->second;
    }

    // Gives every channel its picture: the selected entry's camera monitor shows the chosen view,
    // the error monitor the stored picture, and the rest are cleared. The camera's monitor is
    // tested first, so a channel that is both shows the chosen view.
    void enter_stChnSetImage() {
        const monitors::BrowserItem* item = selectedItem();
        Channel* cameraMonitor = item ? monitorOf(item->srcKey) : nullptr;
        const bool selected = positions.hasSelection();
        bool cleared = false, shown = false;
        for (Channel& channel : mcpMix) {
            if (selected && &channel == cameraMonitor) {
                // A replay comes before the reference, and the reference before the stored
                // picture. The same choice picks the copy below, so the panel shows what the
                // monitor shows.
                const bool replay = !replayDrawn.empty(), reference = !replay && showRef;
                const vorn::image& picture = replay ? replayDrawn : reference ? refDrawn : albumDrawn;
                vorn::image& copy = replay ? replayShown : reference ? refShown : albumShown;
                show(channel, picture);
                copy = picture;
                display = &copy;
                DisplayIf.update();
                shown = true;
            } else if (selected && channel.name == *ErrMonName) {
                show(channel, albumDrawn);
            } else {
                clear(channel);
                cleared = true;
            }
        }
        // The panel goes blank only if no camera monitor took a picture; clearing the other
        // cameras' channels must not wipe the picture just shown.
        if (cleared && !shown) {
            display = &blank;
            DisplayIf.update();
        }
    }

    // Replay and learn.
    int32_t selectedPosId() const { return number(positions.GetLastSelected().value_or("-1")); }

    // Loads one of the three records for the selected position. Replay and learn call it for the
    // reference, the segments and the features in turn, each from its own state.
    void load(Held& held, const Attr<Str>& name, const vorn::Rcrddscr& columns, const char* state) {
        const int32_t posId = selectedPosId();
        diagn(".enter_%s(): PosId=%ld\n", state, long(posId));
        // No query goes out, so no answer would come; the event is raised here and the machine
        // takes the same row as after a read.
        if (held.id == posId) {
            diagn(".->already loaded\n");
            return fsm_event(evDataRsp);
        }
        // Set before the answer is known, unlike in draw_album(). This is why the rows for a
        // failed read run drop_loaded(): otherwise the empty record would pass as loaded next
        // time.
        held.id = posId;
        query(held, posId, name, columns);
    }

    void loadReference(const char* state) { load(fullReference, ReferenceTable, tables::rdfDovReference(), state); }
    void loadSegments(const char* state) { load(segments, SegmentsTable, tables::rdfDovSegments(), state); }
    void loadFeatures(const char* state) { load(features, FeaturesTable, tables::rdfDovFeatures(), state); }

    /// A failed read is read again next time, and nothing half loaded is used.
    void drop_loaded() { forgetLearnt(); }

    // Joins the three records into working. Without a reference row, or if they cannot be decoded,
    // it is left empty, so a learn then starts from nothing instead of from half a reference.
    void readWorking() {
        working.clear();
        if (fullReference.rows.size() && working.from_mrcrd(fullReference.rows, segments.rows, features.rows))
            diagn(".->reading reference\n");
        else {
            diagn(".->clearing reference\n");
            working.clear();
        }
    }

    // Taken from the row loaded for the monitors, so replay and learn need no query of their own
    // for it; an empty image if no row is held.
    vorn::image storedPicture() const {
        return albumPicture.rows.size() ? albumPicture.rows.get(0, Data::ImageMaster) : vorn::image{};
    }

    void enter_stReplay() {
        diagn(".enter_stReplay()\n");
        replayResult.clear();
        readWorking();
        // If the job is not accepted, no answer will follow, so the fault is raised here to lead
        // out of stReplay. Otherwise cbReady fills replayResult before evIspReady.
        if (scpInspection.image_inspect(storedPicture(), working, replayResult) < 0)
            fsm_event(evIspFault);
    }

    void replay_pictures() {
        // With the default WrnTol of 20, a rating of 20 gets its deviations outlined, while 21
        // shows the stored picture without marks.
        if (replayResult.Rating <= *WrnTol) {
            const vorn::Lpnt margin{*OutlineMargin, *OutlineMargin}, width{*OutlineWidth, *OutlineWidth};
            if (!dovimgfunc::draw_error(replayResult.ErrorImg, replayResult.LabelImg, {}, margin, width, replayDrawn))
                replayDrawn.clear();
        } else
            replayDrawn = storedPicture();
        replayShown = replayDrawn;
        working.clear();
        ReplayDspIf.update();
    }

    void enter_stLearn() {
        diagn(".enter_stLearn()\n");
        // The reference loaded so far goes in as the starting point, and the inspection's answer
        // puts the learnt one into working.
        readWorking();
        if (scpInspection.image_learn(storedPicture(), working) < 0)
            fsm_event(evIspFault);
    }

    /// Replaces the position's rows of the three tables in one access, every row under the position's key.
    void enter_stLearnSetRef() {
        // Taken from the record loaded at the start of the learn and not from the selection, which
        // the operator may have changed while the inspection was working.
        const int32_t posId = fullReference.id;
        diagn(".enter_stLearnSetRef(): posid=%ld\n", long(posId));
        fullReference.rows = Mrcrd(tables::rdfDovReference());
        segments.rows = Mrcrd(tables::rdfDovSegments());
        features.rows = Mrcrd(tables::rdfDovFeatures());
        (void)working.to_mrcrd(fullReference.rows, segments.rows, features.rows);
        working.clear();
        // Ref::KeyId is used for the segments and features too, so their key column has to stand
        // where the reference's does.
        for (Mrcrd* rows : {&fullReference.rows, &segments.rows, &features.rows})
            for (size_t row = 0; row < rows->size(); ++row)
                rows->set(row, Ref::KeyId, posId);
        // The new rows count as loaded, so a replay right after the learn needs no read;
        // fullReference already carries this key.
        segments.id = features.id = posId;
        const Str selection = keySelection(posId);
        dbacccont accesses;
        // In each table the old rows are erased before the new ones go in; the other way round the
        // selection by key would remove the new rows as well.
        accesses.erase(table(ReferenceTable), selection)
            .insert(table(ReferenceTable), fullReference.rows)
            .erase(table(SegmentsTable), selection)
            .insert(table(SegmentsTable), segments.rows)
            .erase(table(FeaturesTable), selection)
            .insert(table(FeaturesTable), features.rows);
        // The database gets a pointer to the list, and the answer comes after this method has
        // returned, so the list must live in the object.
        learnAccesses = std::move(accesses);
        // The held drawing is of the old reference. With its id gone, stUpdateDataId reads the new
        // row if the reference is to be shown.
        dropShownReference();
        showRef = errorMonitorConnected();
        replayResult.clear();
        // If nothing was sent, the event is raised here, or the machine would wait in
        // stLearnSetRef.
        if (scpDatabase.access(0, &learnAccesses) < 0)
            fsm_event(evDataRsp);
    }
    dbacccont learnAccesses;

    // Deleting the reference.
    void erase(const Attr<Str>& name, const char* state) {
        // Shared by the three delete states, which run one after another for the reference, its
        // segments and its features. If a request is not sent, the event is raised at once and the
        // next table follows.
        const Str key = positions.GetLastSelected().value_or("-1");
        diagn(".enter_%s(): PosId=%s\n", state, key);
        if (scpDatabase.erase(0, table(name), keySelection(number(key))) < 0)
            fsm_event(evDataRsp);
    }

    void enter_stDeleteRef() {
        // Read first, because the held records are compared with it below.
        const int32_t posId = selectedPosId();
        erase(ReferenceTable, "stDeleteRef");
        // Covers both a reference already loaded and one that is only wanted.
        if (shownReference.id == posId || shownRefId == posId)
            dropShownReference();
        // Its regions go with it: a later learn must not write them back.
        if (fullReference.id == posId)
            forgetLearnt();
    }

    // The goto and the acknowledge.
    bool gotoWanted() {
        // A guard with an effect: a target that may not be approached now is forgotten, so the
        // camera does not set off later, when the operator no longer expects it.
        if (!gotoTarget.empty() && gotoMayRun())
            return true;
        gotoTarget.clear();
        return false;
    }

    void enter_stGetPosData() {
        // The target is read and then cleared before the query, so the next pass through stChkList
        // does not start the same goto again.
        const int32_t posId = number(gotoTarget);
        gotoTarget.clear();
        queryPosData(posId, "dovhistory");
    }

    // The port is optional; without it stChkList goes straight on to stIdle. The acknowledge
    // stands last in that list, after the channel work and the goto.
    bool acknowledgeOpen() const { return scpErrorAck.isopen(); }

    void enter_stErrorAck() {
        diagn(".enter_stErrorAck()\n");
        // A request that is not sent brings no answer, so the event is raised here to get back to
        // stIdle.
        if (scpErrorAck.state_reset() < 0)
            fsm_event(evErrorAckRsp);
    }

    bool selection() const { return positions.hasSelection(); }

    // Registration runs from stCopReg through the channel and goto processes, the album, the
    // database and the inspection to stOperational, and a failed step leads to stRscFault. States
    // under stOperational carry the panel's work; leaving that parent runs leave_stOperational()
    // whichever of them is active.
    vorn::Tables tables() override {
        using namespace vorn::rows;
        using namespace monitors;
        using T = dovhistory;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stCopReg, .entry = &T::enter_stRscReady, .exit = &T::leave_stRscReady}), rowsOf<S>({
            {stAlbumReg,       stRscReady,    leaf,             [](T& self) { self.diagn(".enter_stAlbumReg()\n"); (void)self.scpAlbum.register_(&self.albumBuffer); }},
            {stDbReg,          stRscReady,    leaf,             [](T& self) { (void)self.scpDatabase.register_(); }},
            {stDbAttach,       stRscReady,    leaf,             [](T& self) { self.diagn(".enter_stDbAttach()\n"); (void)self.scpDatabase.attach({}, {self.table(self.AlbumTable), self.table(self.ReferenceTable)}); }},
            {stIspReg,         stRscReady,    leaf,             [](T& self) { self.diagn(".enter_stIspReg()\n"); (void)self.scpInspection.register_(&self.work); }},
            {stOperational,    stRscReady,    initial(stClear), &T::enter_stOperational, &T::leave_stOperational},
            {stClear,          stOperational, leaf,             &T::enter_stClear},
            {stLoadAlbum,      stOperational, leaf,             &T::enter_stLoadAlbum},
            {stIdle,           stOperational, leaf,             &T::enter_stIdle,        &T::halt},
            {stUpdateDataId,   stOperational, leaf,             &T::enter_stUpdateDataId},
            {stQueryAlbum,     stOperational, leaf,             &T::enter_stQueryAlbum},
            {stQueryReference, stOperational, leaf,             &T::enter_stQueryReference},
            {stReplayGetRef,   stOperational, leaf,             [](T& self) { self.loadReference("stReplayGetRef"); }},
            {stReplayGetSegm,  stOperational, leaf,             [](T& self) { self.loadSegments("stReplayGetSegm"); }},
            {stReplayGetFeat,  stOperational, leaf,             [](T& self) { self.loadFeatures("stReplayGetFeat"); }},
            {stReplay,         stOperational, leaf,             &T::enter_stReplay},
            {stLearnGetRef,    stOperational, leaf,             [](T& self) { self.loadReference("stLearnGetRef"); }},
            {stLearnGetSegm,   stOperational, leaf,             [](T& self) { self.loadSegments("stLearnGetSegm"); }},
            {stLearnGetFeat,   stOperational, leaf,             [](T& self) { self.loadFeatures("stLearnGetFeat"); }},
            {stLearn,          stOperational, leaf,             &T::enter_stLearn},
            {stLearnSetRef,    stOperational, leaf,             &T::enter_stLearnSetRef},
            {stDeleteRef,      stOperational, leaf,             &T::enter_stDeleteRef},
            {stDeleteSegm,     stOperational, leaf,             [](T& self) { self.erase(self.SegmentsTable, "stDeleteSegm"); }},
            {stDeleteFeat,     stOperational, leaf,             [](T& self) { self.erase(self.FeaturesTable, "stDeleteFeat"); }},
            {stErrorAck,       stOperational, leaf,             &T::enter_stErrorAck},
            {stGetPosData,     stOperational, leaf,             &T::enter_stGetPosData},
            {stCopReg,         stRscReady,    leaf,             &T::enter_stCopReg},
            {stChnProcBegin,   stRscReady,    leaf,             &T::enter_stChnProcBegin},
            {stChnProcSave,    stRscReady,    leaf,             &T::enter_stChnProcSave},
            {stChnSetImage,    stOperational, leaf,             &T::enter_stChnSetImage},
            {stChnActivate,    stOperational, leaf,             &T::enter_stChnActivate},
            {stChkList,        stOperational, leaf},
            {stChnProcRun,     stOperational, leaf,             &T::enter_stChnProcRun},
            {stChnQuery,       stOperational, leaf,             &T::enter_stChnQuery},
            {stChnSet,         stOperational, leaf,             &T::enter_stChnSet},
            {stChnRestore,     stOperational, leaf,             &T::enter_stChnRestore},
            {stChnProcHalt,    stOperational, leaf,             &T::enter_stChnProcHalt},
            {stGotoProcBegin,  stRscReady,    leaf,             &T::enter_stGotoProcBegin},
            {stGotoRun,        stOperational, leaf,             &T::enter_stGotoRun},
            {stSetPos,         stOperational, leaf,             &T::enter_stSetPos},
            {stSetPosMove,     stOperational, leaf},
            {stGotoHalt,       stOperational, leaf,             &T::enter_stGotoHalt},
        }));
        // For one state and event the guarded rows stand before the unguarded one, which takes the
        // remaining cases, so a new guard belongs above it. In stChkList the order is also the
        // priority: processes to run, then queries, settings, restores and halts, then the goto
        // and the acknowledge. Requests from the panel, such as evSelect, evLearn and evReplay,
        // have rows only in stIdle, so one chain ends before another begins.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stRscReady,       evRscChange,   stRscReady},
            {stAlbumReg,       evAlbumRsp,    stRscFault,       when(failed<&T::scpAlbum>)},
            {stAlbumReg,       evAlbumRsp,    stDbReg,          then([](T& self) { self.diagn(".action_stAlbumReg()\n"); self.album = self.albumBuffer; })},
            {stDbReg,          evDataRsp,     stRscFault,       when(&T::dataFailed)},
            {stDbReg,          evDataRsp,     stDbAttach},
            {stDbAttach,       evDataRsp,     stRscFault,       when(&T::dataFailed)},
            {stDbAttach,       evDataRsp,     stIspReg},
            {stIspReg,         evIspRsp,      stRscFault,       when(failed<&T::scpInspection>)},
            {stIspReg,         evIspRsp,      stOperational},
            {stClear,          evTrans,       stLoadAlbum},
            {stLoadAlbum,      evTrans,       stIdle},
            {stIdle,           evAlbumChange, stClear},
            {stIdle,           evSelect,      stUpdateDataId,   when(&T::selection)},
            {stIdle,           evSelect,      stChnSetImage,    then(&T::dropSelectionData)},
            {stIdle,           evProcLevel,   stChnActivate},
            {stIdle,           evProcRun,     stChkList,        when(&T::hasChannels)},
            {stIdle,           evDeleteRef,   stDeleteRef,      when(&T::selection)},
            {stIdle,           evLearn,       stLearnGetRef,    when(&T::selection)},
            {stIdle,           evReplay,      stReplayGetRef,   when(&T::selection)},
            {stIdle,           evTrans,       stClear,          when(flag<&T::albumChanged>)},
            {stIdle,           evTrans,       stChnActivate,    when(flag<&T::procLevelChanged>)},
            {stUpdateDataId,   evTrans,       stQueryAlbum,     when(&T::albumWanted)},
            {stUpdateDataId,   evTrans,       stQueryReference, when(&T::referenceWanted)},
            {stUpdateDataId,   evTrans,       stChnSetImage},
            {stQueryAlbum,     evDataRsp,     stIdle,           when(&T::dataFailed),      then(&T::dropAlbumPicture)},
            {stQueryAlbum,     evDataRsp,     stQueryReference, when(&T::referenceWanted), then(&T::draw_album)},
            {stQueryAlbum,     evDataRsp,     stChnSetImage,    then(&T::draw_album)},
            {stQueryReference, evDataRsp,     stIdle,           when(&T::dataFailed),      then(&T::dropShownReference)},
            {stQueryReference, evDataRsp,     stChnSetImage,    then(&T::draw_reference)},
            {stReplayGetRef,   evDataRsp,     stIdle,           when(&T::dataFailed),      then(&T::drop_loaded)},
            {stReplayGetRef,   evDataRsp,     stReplayGetSegm},
            {stReplayGetSegm,  evDataRsp,     stIdle,           when(&T::dataFailed),      then(&T::drop_loaded)},
            {stReplayGetSegm,  evDataRsp,     stReplayGetFeat},
            {stReplayGetFeat,  evDataRsp,     stIdle,           when(&T::dataFailed),      then(&T::drop_loaded)},
            {stReplayGetFeat,  evDataRsp,     stReplay},
            {stReplay,         evIspReady,    stChnSetImage,    then(&T::replay_pictures)},
            {stReplay,         evIspFault,    stIdle,           then(&T::drop_loaded)},
            {stLearnGetRef,    evDataRsp,     stIdle,           when(&T::dataFailed),      then(&T::drop_loaded)},
            {stLearnGetRef,    evDataRsp,     stLearnGetSegm},
            {stLearnGetSegm,   evDataRsp,     stIdle,           when(&T::dataFailed),      then(&T::drop_loaded)},
            {stLearnGetSegm,   evDataRsp,     stLearnGetFeat},
            {stLearnGetFeat,   evDataRsp,     stIdle,           when(&T::dataFailed),      then(&T::drop_loaded)},
            {stLearnGetFeat,   evDataRsp,     stLearn},
            {stLearn,          evIspReady,    stLearnSetRef},
            {stLearn,          evIspFault,    stIdle,           then(&T::drop_loaded)},
            {stLearnSetRef,    evDataRsp,     stUpdateDataId},
            {stDeleteRef,      evDataRsp,     stDeleteSegm},
            {stDeleteSegm,     evDataRsp,     stDeleteFeat},
            {stDeleteFeat,     evDataRsp,     stUpdateDataId},
            {stErrorAck,       evErrorAckRsp, stIdle},
            {stGetPosData,     evPosRsp,      stGotoHalt,       when(&T::posFailed)},
            {stGetPosData,     evPosRsp,      stGotoHalt,       when(&T::noCamera)},
            {stGetPosData,     evPosRsp,      stSetPos,         when(flag<&T::prstOpen>)},
            {stGetPosData,     evPosRsp,      stGotoHalt},
            {stCopReg,         evCopRsp,      stRscFault,       when(&T::copFailed)},
            {stCopReg,         evCopRsp,      stChnProcBegin,   when(&T::firstChannel)},
            {stCopReg,         evCopRsp,      stGotoProcBegin},
            {stChnProcBegin,   evCopRsp,      stRscFault,       when(&T::copFailed)},
            {stChnProcBegin,   evCopRsp,      stChnProcSave},
            {stChnProcSave,    evTrans,       stChnProcBegin,   when(&T::nextChannel)},
            {stChnProcSave,    evTrans,       stGotoProcBegin},
            {stGotoProcBegin,  evCopRsp,      stRscFault,       when(&T::copFailed)},
            {stGotoProcBegin,  evCopRsp,      stAlbumReg,       then(&T::saveGotoProc)},
            {stGotoRun,        evCopRsp,      stIdle,           when(&T::copFailed)},
            {stGotoRun,        evCopRsp,      stGetPosData,     when(flag<&T::prstOpen>)},
            {stGotoRun,        evCopRsp,      stGotoHalt},
            {stSetPos,         evPrstRsp,     stGotoHalt,       when(&T::prstFailed)},
            {stSetPos,         evPrstRsp,     stSetPosMove,     when(flag<&T::prstOpen>)},
            {stSetPos,         evPrstRsp,     stGotoHalt},
            {stSetPos,         evPrstFault,   stGotoHalt},
            {stSetPosMove,     evPrstReady,   stGotoHalt},
            {stSetPosMove,     evPrstFault,   stGotoHalt},
            {stGotoHalt,       evCopRsp,      stRscFault,       when(&T::copFailed)},
            {stGotoHalt,       evCopRsp,      stIdle},
            {stChkList,        evTrans,       stChnProcRun,     when(&T::anyRun)},
            {stChkList,        evTrans,       stChnQuery,       when(&T::anyQuery)},
            {stChkList,        evTrans,       stChnSet,         when(&T::anySet)},
            {stChkList,        evTrans,       stChnRestore,     when(&T::anyRestore)},
            {stChkList,        evTrans,       stChnProcHalt,    when(&T::anyHalt)},
            {stChkList,        evTrans,       stGotoRun,        when(&T::gotoWanted)},
            {stChkList,        evTrans,       stErrorAck,       when(&T::acknowledgeOpen)},
            {stChkList,        evTrans,       stIdle},
            {stChnSetImage,    evTrans,       stChnActivate},
            {stChnActivate,    evTrans,       stChkList},
            {stChnProcRun,     evCopRsp,      stChkList,        unless(&T::anyWait)},
            {stChnProcRun,     evCopRsp,      stChnProcRun,     when(&T::anyRun)},
            {stChnProcRun,     evProcRun,     stChkList,        unless(&T::anyWait)},
            {stChnQuery,       evMixPortRsp,  stRscFault,       when(&T::mixFailed)},
            {stChnQuery,       evMixPortRsp,  stChkList,        unless(&T::anyQuery)},
            {stChnSet,         evMixPortRsp,  stRscFault,       when(&T::mixFailed)},
            {stChnSet,         evMixPortRsp,  stChkList,        unless(&T::anySet)},
            {stChnRestore,     evMixPortRsp,  stRscFault,       when(&T::mixFailed)},
            {stChnRestore,     evMixPortRsp,  stChkList,        unless(&T::anyRestore)},
            {stChnProcHalt,    evCopRsp,      stRscFault,       when(&T::copFailed)},
            {stChnProcHalt,    evCopRsp,      stChnProcHalt,    when(&T::anyHalt)},
            {stChnProcHalt,    evCopRsp,      stChkList},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_dovhistory = vorn::applclass<dovhistory>("dovhistory");
