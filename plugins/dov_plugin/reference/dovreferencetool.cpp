#include "ifaces/dataman_ifc/idatabase.hpp"
#include "ifaces/dov_ifc/image/error_functions.hpp"
#include "ifaces/dov_ifc/image/types.hpp"
#include "ifaces/vistral_ifc/ilistdata.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "platform/vorn/panel/listbrowserclient.hpp"
#include "plugins/dov_plugin/classes.hpp"
#include "plugins/dov_plugin/monitors/browser_tool.hpp"
#include "plugins/dov_plugin/reference/reference_lists.hpp"
#include "plugins/dov_plugin/tables.hpp"

namespace {

using vorn::Mrcrd;
using vorn::Mstr;
using vorn::PanelSession;
using vorn::Str;
namespace Ref = tables::DovReference;

const Str keySelection = "[]\nKeyId\n";

/// The operator's tool for the job's learnt references: it lists those of the positions that the job uses, the
/// automatic cycle's first, with their state and use, shows a selected one on its camera's monitor, sends the camera to
/// its position and deletes the selected ones with their regions. The list follows the reference table and both
/// position lists by changing only the items that changed.
class dovreferencetool : public monitors::BrowserTool {
public:
    dovreferencetool() : BrowserTool("DovReference") {}

private:
    enum State {
        stIni,
        stRscFault,
        stRscReady,
        stCopReg,
        stChnProcBegin,
        stChnProcSave,
        stGotoProcBegin,
        stPosListReg,
        stAutoListReg,
        stDbReg,
        stDbAttach,
        stOperational,
        stClear,
        stQueryTable,
        stCheckChange,
        stDelete,
        stQueryRect,
        stInsert,
        stUpdateValue,
        stIdle,
        stLoadThumbBegin,
        stLoadThumb,
        stQueryImg,
        stQueryShowFeat,
        stQuerySegm,
        stQueryFeat,
        stQueryPos,
        stDeleteRef,
        stDeleteSegm,
        stDeleteFeat,
        stChnSetImage,
        stChnActivate,
        stChkList,
        stChnProcRun,
        stChnQuery,
        stChnSet,
        stChnRestore,
        stChnProcHalt,
        stGotoRun,
        stSetPos,
        stSetPosMove,
        stGotoHalt
    };
    enum Event { evDelete, evPosListRsp, evAutoListRsp, evDataRsp, evThumb, evSkip, evListChange };

    Attr<Str> JobDataBase{this, "JobDataBase", required | restarts};
    Attr<Str> DbTable{this, "DbTable", required | restarts};
    Attr<Str> SegmentsTable{this, "SegmentsTable", required | restarts};
    Attr<Str> FeaturesTable{this, "FeaturesTable", required | restarts};
    Attr<double> SheetW{this, "SheetW", {.init = 100.0, .min = 0.0, .max = 99999.0}, restarts};
    Attr<double> SheetH{this, "SheetH", {.init = 100.0, .min = 0.0, .max = 99999.0}, restarts};
    Attr<double> WrnTol{this, "WrnTol", {.init = 0.9, .min = 0.0, .max = 100.0}};   // not used here
    Attr<int16_t> CorrSize{this, "CorrSize", {.init = 15, .min = 1, .max = 100}};   // not used here
    Attr<int16_t> CorrRange{this, "CorrRange", {.init = 36, .min = 1, .max = 100}}; // not used here
    Attr<bool> ShowFeatures{this, "ShowFeatures"};

    Port<ilistdata::Client> scpPosList{this, "scpPosList", required, listHandlers(evPosListRsp, posRegistered)};
    Port<ilistdata::Client> scpAutoList{this, "scpAutoList", required, listHandlers(evAutoListRsp, autoRegistered)};
    Port<idatabase::Client> scpDatabase{
        this, "scpDatabase", required, {.cbRespond = raise(evDataRsp), .cbTblModify = [this](const auto&) {
                                            listChanged = true;
                                            fsm_event(evListChange);
                                        }}};

    vorn::listbrowserclient positions; ///< before its element
    vorn::ListBrowser BrowseIf{
        this, "BrowseIf",
        positions.handlers({.onClear = on(&dovreferencetool::BrowseIf_onClear),
                            .onQryState =
                                [this](const PanelSession& panel, const Mstr& names, Mrcrd& rows) {
                                    positions.BuildStateCont(names, rows);
                                    panel.respond(rows);
                                },
                            .onQryValue = on(&dovreferencetool::BrowseIf_onQryValue),
                            .onSelect = on(&dovreferencetool::BrowseIf_onSelect),
                            .onSelectAll = on(&dovreferencetool::BrowseIf_onSelectAll),
                            .onGetValueDiff = [this] { return changes.changed; },
                            .onSetCursor = [](const PanelSession& panel, const Str&) { panel.respond(0); },
                            .onGetCursor = [] { return Str{}; }}),
        vorn::answersExplicitly};
    vorn::Activator GotoPosIf{this,
                              "GotoPosIf",
                              {.onActivate =
                                   [this] {
                                       deselectAll();
                                       gotoRequested = true;
                                       fsm_event(monitors::evSelect);
                                   }},
                              vorn::startsDisabled};
    vorn::Activator ClearIf{this, "ClearIf", {.onActivate = raise(evDelete)}, vorn::startsDisabled};
    vorn::Display DisplayIf{this, "DisplayIf", {.onGetValue = [this] { return shown; }}};

    /// A request for thumbnails, answered once all are read.
    struct ThumbRequest {
        Mstr names;
        std::optional<PanelSession> panel;
        size_t index = 0;
        bool more = false;
    };

    Mrcrd posRegistered{ilistdata::rdfIdxValList()}, autoRegistered{ilistdata::rdfIdxValList()};
    Mrcrd posList{ilistdata::rdfIdxValList()}, autoList{ilistdata::rdfIdxValList()};
    Mrcrd referenceList{vorn::Rcrddscr{Ref::KeyId, Ref::RefActSize, Ref::RefSize, Ref::Timestamp}};
    Mrcrd shownReference{vorn::Rcrddscr{Ref::KeyId, Ref::CorPos, Ref::RefMaster}};
    Mrcrd thumbnail{vorn::Rcrddscr{Ref::Thumbnail}};
    Mrcrd segmentRows{tables::rdfDovSegments()}, featureRows{tables::rdfDovFeatures()};
    dovreferences::Shown listed;
    dovreferences::Changes changes;
    size_t cursor = 0; ///< into the list of changes being worked
    Str currentId;
    vorn::image shown;
    ThumbRequest thumbs;
    bool firstChange = true, listChanged = false, gotoRequested = false;
    Str deletion; ///< the selection of the references to delete

    vorn::Strpair table(const Attr<Str>& name) const { return {*JobDataBase, *name}; }

    ilistdata::Client::Handlers listHandlers(Event answered, Mrcrd& registered) {
        return {.cbRespond = raise(answered), .cbListChange = [this, &registered] {
                    (&registered == &posRegistered ? posList : autoList) = registered;
                    listChanged = true;
                    fsm_event(evListChange);
                }};
    }

    bool attr_check() override { return monitorsConfigured() && presetsConfigured(); }

    // The panel.
    void pushState() { BrowseIf.state(); }

    void deselectAll() {
        positions.SelectAll(false);
        pushState();
        UpdateIacts();
    }

    void UpdateIacts() override {
        diagn(".UpdateIacts()\n");
        const auto last = positions.GetLastSelected();
        const bool selected = last && *last != "-1";
        GotoPosIf.enable(selected && gotoMayRun() && !camera.empty());
        ClearIf.enable(selected);
        BrowseIf.enable(true);
    }

    void blockSelection() override {
        diagn(".PosBrowser_UpdateState()\n");
        positions.SelectAll(false);
        pushState();
    }

    void BrowseIf_onSelect(const PanelSession& panel, const Str& item) {
        diagn(".BrowseIf_onSelect(%s)\n", item);
        if (!positions.entry(item))
            return panel.respond(-1);
        if (!selectionLocked) {
            positions.ToggleSelection(item);
            pushState();
            UpdateIacts();
            fsm_event(monitors::evSelect);
        }
        panel.respond(0);
    }

    void BrowseIf_onSelectAll(const PanelSession& panel, bool selected) {
        diagn(".BrowseIf_onSelectAll(): %d\n", int(selected));
        if (!selectionLocked) {
            positions.SelectAll(selected);
            pushState();
            UpdateIacts();
            fsm_event(monitors::evSelect);
        }
        panel.respond(0);
    }

    void BrowseIf_onClear(const PanelSession& panel) {
        diagn(".BrowseIf_onClear()\n");
        deselectAll();
        fsm_event(monitors::evSelect);
        panel.respond(0);
    }

    void BrowseIf_onQryValue(const PanelSession& panel, const Mstr& names, const Str& container, Mrcrd& answer) {
        if (container == *ImageTbl) {
            thumbs = {names, panel};
            return fsm_event(evThumb);
        }
        // Every request is answered; one for a container that this tool does not have is refused.
        if (answerItems(names, container, {*SheetW, *SheetH}, answer) < 0)
            return panel.respond(-1);
        panel.respond(answer);
    }

    // Registration and the list.
    void leave_stRscReady() {
        leaveMonitors();
        leaveGoto();
        scpPosList.abort();
        scpAutoList.abort();
        scpDatabase.abort();
        respondThumbs(-1);
    }

    void leave_stOperational() {
        diagn(".DisableIacts()\n");
        BrowseIf.enable(false);
        GotoPosIf.enable(false);
        ClearIf.enable(false);
        svrp_close();
    }

    void enter_stClear() {
        positions.DeleteAll();
        BrowseIf.list();
        items.clear();
        listed = {};
        shown.clear();
        DisplayIf.update();
    }

    void enter_stQueryTable() {
        referenceList.clear();
        if (scpDatabase.query(0, table(DbTable), idatabase::AllRows, &referenceList) < 0)
            fsm_event(evDataRsp);
    }

    bool dataFailed() const { return scpDatabase.retval() < 0; }

    void recompute() {
        std::set<int32_t> keys;
        for (size_t row = 0; row < referenceList.size(); ++row)
            keys.insert(referenceList.get(row, Ref::KeyId));
        dovreferences::Shown next = dovreferences::shownIds(autoList, posList, keys);
        changes = dovreferences::changesOf(listed, next);
        listed = std::move(next);
    }

    void enter_stCheckChange() {
        diagn(".enter_stCheckChange()\n");
        listChanged = false;
        firstChange = true;
        cursor = 0;
    }

    bool first(const Mstr& list, const char* name) {
        diagn(".check_ReferenceIt_first%s(): list length %ld\n", name, long(list.size()));
        cursor = 0;
        return !list.empty();
    }
    bool removing() { return first(changes.removed, "Rem"); }
    bool adding() { return first(changes.added, "Add"); }
    bool changing() { return first(changes.changed, "Chg"); }
    bool nextOf(const Mstr& list) { return ++cursor < list.size(); }
    bool nextRemoved() { return nextOf(changes.removed); }
    bool nextAdded() { return nextOf(changes.added); }
    bool nextChanged() { return nextOf(changes.changed); }

    void pushList() {
        diagn(".PosBrowser_UpdateList()\n");
        BrowseIf.list();
    }

    void enter_stDelete() {
        diagn(".enter_stDelete()\n");
        currentId = changes.removed[cursor];
        (void)(std::exchange(firstChange, false) ? positions.Delete(currentId) : positions.DeleteExtend(currentId));
    }

    void enter_stQueryRect() {
        diagn(".enter_stQueryRect()\n");
        currentId = changes.added[cursor];
        diagn(".->iposdata_query_data(%d)\n", int(std::stol(currentId)));
        queryPosData(int32_t(std::stol(currentId)), "dovreferencetool");
    }

    std::optional<int32_t> refSizeOf(const Str& id) const {
        const size_t row = referenceList.find(Ref::KeyId, int32_t(std::stol(id)));
        if (row >= referenceList.size())
            return {};
        return referenceList.get(row, Ref::RefSize);
    }

    vorn::Mstrpair infoOf(const Str& id, int32_t refSize) const {
        const Str state = refSize < 1 ? "ERR" : "OK";
        diagn(".get_Info(): state=%s\n", state);
        const bool used = std::ranges::find(listed.automatic, id) != listed.automatic.end();
        diagn(".get_Info(): in_use=%s\n", Str(used ? "yes" : "no"));
        return {{"state", state}, {"in_use", used ? "yes" : "no"}};
    }

    void enter_stInsert() {
        diagn(".enter_stInsert() PosId=%s\n", currentId);
        (void)(std::exchange(firstChange, false) ? positions.InsertAt(currentId, "", currentId)
                                                 : positions.InsertAtExtend(currentId, "", currentId));
        diagn(".get_SrcKey_SheetRect()\n");
        Str key;
        std::optional<monitors::SheetPlace> place;
        if (!camera.empty()) {
            key = camera.get(0, iposdata::VlCamera::SrcKey);
            place = sheetPlace(camera.get(0, iposdata::VlCamera::CamRect), key);
        } else {
            diagn(".->no camdata (-1)\n");
            key = PrintSideCfg->size() ? PrintSideCfg->get(0, monitors::PSDef::Id) : Str{};
            diagn(".->overriding SrcKey=%s\n", key);
        }
        diagn(".get_Printside()\n");
        const size_t side = PrintSideCfg->find(monitors::PSDef::Id, key);
        const auto refSize = refSizeOf(currentId);
        camera.clear();
        if (side >= PrintSideCfg->size()) {
            diagn(".->unknown srckey (-1)\n");
            return;
        }
        if (!refSize)
            return;
        if (!place) { // no camera data: the camera's side, at no place
            place = monitors::SheetPlace{};
            (side == 0 ? place->side1 : place->side2) = PrintSideCfg->get(side, monitors::PSDef::PrintSide);
        }
        diagn(".get_SheetText(): %s\n", currentId);
        items[currentId] = {*place, currentId, {}, currentId, key, infoOf(currentId, *refSize)};
    }

    void enter_stUpdateValue() {
        currentId = changes.changed[cursor];
        diagn(".enter_stUpdateValue() PosId=%s\n", currentId);
        const auto refSize = refSizeOf(currentId);
        if (const auto item = items.find(currentId); refSize && item != items.end())
            item->second.info = infoOf(currentId, *refSize);
    }

    void pushValues() {
        diagn(".PosBrowser_UpdateValue()\n");
        BrowseIf.value();
    }

    void enter_stIdle() {
        run();
        UpdateIacts();
    }

    // Thumbnails, read for each request and forgotten after the answer.
    void respondThumbs(int code) {
        if (const auto panel = std::exchange(thumbs.panel, std::nullopt)) {
            if (code < 0)
                diagn(".action_stLoadThumbFailed()\n");
            panel->respond(code);
        }
    }

    void enter_stLoadThumbBegin() {
        diagn(".enter_stLoadThumbBegin()\n");
        thumbs.index = 0;
        thumbs.more = !thumbs.names.empty();
    }

    void enter_stLoadThumb() {
        if (!thumbs.more) {
            diagn(".enter_stLoadThumb(): Thumblist finished\n");
            return fsm_event(evSkip);
        }
        const Str& name = thumbs.names[thumbs.index];
        diagn(".enter_stLoadThumb(): Current PosId %s\n", name);
        if (!items.contains(name)) {
            diagn(".enter_stLoadThumb(): skipping PosId %s\n", name);
            return fsm_event(evSkip);
        }
        thumbnail.clear();
        if (scpDatabase.query(0, table(DbTable), keySelection + name, &thumbnail) < 0)
            fsm_event(evDataRsp);
    }

    void advanceThumb() { thumbs.more = ++thumbs.index < thumbs.names.size(); }

    void takeThumb() {
        monitors::BrowserItem& item = items[thumbs.names[thumbs.index]];
        for (size_t row = 0; row < thumbnail.size(); ++row)
            item.thumbnail = thumbnail.get(row, Ref::Thumbnail);
        diagn(".action_stLoadThumb(): pos=%i thumbh=%i thumbw=%i\n", int(thumbs.index), int(item.thumbnail.height()),
              int(item.thumbnail.width()));
        thumbnail.clear();
        advanceThumb();
    }

    void answerThumbs() {
        diagn(".action_stLoadThumbEnd()\n");
        Mrcrd answer(vorn::Rcrddscr{vorn::Field<Str>{"ItemName"}, Ref::Thumbnail});
        (void)answerItems(thumbs.names, *ImageTbl, {*SheetW, *SheetH}, answer);
        for (auto& [name, item] : items)
            item.thumbnail.clear();
        if (const auto panel = std::exchange(thumbs.panel, std::nullopt))
            panel->respond(answer);
    }

    bool moreThumbs() const { return thumbs.more; }
    void thumbsFailed() { respondThumbs(-1); }

    // The selected reference.
    void enter_stQueryImg() {
        diagn(".enter_stQueryImg()\n");
        currentId = positions.GetLastSelected().value_or("-1");
        shownReference.clear();
        if (scpDatabase.query(0, table(DbTable), keySelection + currentId, &shownReference) < 0)
            fsm_event(evDataRsp);
    }

    void drawReference() {
        diagn(".action_stQueryImg()\n");
        shown.clear();
        if (shownReference.empty()) {
            shown = vorn::image(vorn::ImageKind::Bgr, 100, 100);
            return;
        }
        if (!dovimgfunc::draw_reference(shownReference.get(0, Ref::RefMaster), {}, shown))
            shown.clear();
    }

    bool showFeatures() const {
        diagn(".enter_stQueryShowFeat()\n");
        diagn(".check_ShowFeatures()\n");
        return *ShowFeatures;
    }

    void enter_stQuerySegm() {
        diagn(".enter_stQuerySegm()\n");
        segmentRows.clear();
        if (scpDatabase.query(0, table(SegmentsTable), keySelection + currentId, &segmentRows) < 0)
            fsm_event(evDataRsp);
    }

    void enter_stQueryFeat() {
        diagn(".enter_stQueryFeat()\n");
        featureRows.clear();
        if (scpDatabase.query(0, table(FeaturesTable), keySelection + currentId, &featureRows) < 0)
            fsm_event(evDataRsp);
    }

    void drawFeatures() {
        diagn(".action_stQueryFeat()\n");
        dovfeatures set;
        if (set.from_mrcrd(segmentRows, featureRows))
            (void)set.draw(shown);
    }

    void enter_stQueryPos() {
        diagn(".enter_stQueryPos(): %s\n", currentId);
        queryPosData(int32_t(std::strtol(currentId.c_str(), nullptr, 0)), "dovreferencetool");
    }

    void enter_stChnSetImage() {
        diagn(".enter_stChnSetImage()\n");
        const bool wanted = positions.hasSelection() && !shown.empty() && !camera.empty();
        Channel* monitor = wanted ? monitorOf(camera.get(0, iposdata::VlCamera::SrcKey)) : nullptr;
        bool cleared = false;
        for (Channel& channel : mcpMix)
            if (&channel == monitor) {
                show(channel, shown);
                DisplayIf.update();
            } else {
                clear(channel);
                cleared = true;
            }
        if (cleared && !monitor) {
            shown.clear();
            DisplayIf.update();
        }
        UpdateIacts();
    }

    // Deleting the selected references.
    void enter_stDeleteRef() {
        diagn(".enter_stDeleteRef()\n");
        deletion = keySelection;
        for (const Str& id : positions.GetSelectedRef())
            deletion += (deletion.size() > keySelection.size() ? "\n" : "") + id;
        listChanged = true;
        erase(DbTable);
    }

    void erase(const Attr<Str>& name) {
        if (scpDatabase.erase(0, table(name), deletion) < 0)
            fsm_event(evDataRsp);
    }

    void enter_stDeleteFeat() {
        diagn(".enter_stDeleteFeat()\n");
        while (positions.PopSelection()) {
        }
        pushState();
        erase(FeaturesTable);
    }

    bool gotoWanted() {
        const bool wanted = std::exchange(gotoRequested, false) && gotoMayRun() && !camera.empty();
        return wanted;
    }

    bool selection() const { return positions.hasSelection(); }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using namespace monitors;
        using T = dovreferencetool;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stCopReg, .entry = &T::enter_stRscReady, .exit = &T::leave_stRscReady}), rowsOf<S>({
            {stPosListReg,     stRscReady,    leaf,             [](T& self) { self.diagn(".enter_stPosListReg()\n"); (void)self.scpPosList.register_(&self.posRegistered); }},
            {stAutoListReg,    stRscReady,    leaf,             [](T& self) { self.diagn(".enter_stAutoListReg()\n"); (void)self.scpAutoList.register_(&self.autoRegistered); }},
            {stDbReg,          stRscReady,    leaf,             [](T& self) { (void)self.scpDatabase.register_(); }},
            {stDbAttach,       stRscReady,    leaf,             [](T& self) { (void)self.scpDatabase.attach({}, {self.table(self.DbTable)}); }},
            {stOperational,    stRscReady,    initial(stClear), &T::enter_stOperational, &T::leave_stOperational},
            {stClear,          stOperational, leaf,             &T::enter_stClear},
            {stQueryTable,     stOperational, leaf,             &T::enter_stQueryTable},
            {stCheckChange,    stOperational, leaf,             &T::enter_stCheckChange},
            {stDelete,         stOperational, leaf,             &T::enter_stDelete},
            {stQueryRect,      stOperational, leaf,             &T::enter_stQueryRect},
            {stInsert,         stOperational, leaf,             &T::enter_stInsert},
            {stUpdateValue,    stOperational, leaf,             &T::enter_stUpdateValue},
            {stIdle,           stOperational, leaf,             &T::enter_stIdle,        &T::halt},
            {stLoadThumbBegin, stOperational, leaf,             &T::enter_stLoadThumbBegin},
            {stLoadThumb,      stOperational, leaf,             &T::enter_stLoadThumb},
            {stQueryImg,       stOperational, leaf,             &T::enter_stQueryImg},
            {stQueryShowFeat,  stOperational, leaf},
            {stQuerySegm,      stOperational, leaf,             &T::enter_stQuerySegm},
            {stQueryFeat,      stOperational, leaf,             &T::enter_stQueryFeat},
            {stQueryPos,       stOperational, leaf,             &T::enter_stQueryPos},
            {stDeleteRef,      stOperational, leaf,             &T::enter_stDeleteRef},
            {stDeleteSegm,     stOperational, leaf,             [](T& self) { self.diagn(".enter_stDeleteSegm()\n"); self.erase(self.SegmentsTable); }},
            {stDeleteFeat,     stOperational, leaf,             &T::enter_stDeleteFeat},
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
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stRscReady,       evRscChange,   stRscReady},
            {stPosListReg,     evPosListRsp,  stRscFault,      when(failed<&T::scpPosList>)},
            {stPosListReg,     evPosListRsp,  stAutoListReg,   then([](T& self) { self.posList = self.posRegistered; })},
            {stAutoListReg,    evAutoListRsp, stRscFault,      when(failed<&T::scpAutoList>)},
            {stAutoListReg,    evAutoListRsp, stDbReg,         then([](T& self) { self.autoList = self.autoRegistered; })},
            {stDbReg,          evDataRsp,     stRscFault,      when(&T::dataFailed)},
            {stDbReg,          evDataRsp,     stDbAttach},
            {stDbAttach,       evDataRsp,     stRscFault,      when(&T::dataFailed)},
            {stDbAttach,       evDataRsp,     stOperational},
            {stClear,          evTrans,       stQueryTable},
            {stQueryTable,     evDataRsp,     stRscFault,      when(&T::dataFailed)},
            {stQueryTable,     evDataRsp,     stCheckChange,   then(&T::recompute)},
            {stCheckChange,    evTrans,       stDelete,        when(&T::removing)},
            {stCheckChange,    evTrans,       stQueryRect,     when(&T::adding)},
            {stCheckChange,    evTrans,       stUpdateValue,   when(&T::changing)},
            {stCheckChange,    evTrans,       stIdle},
            {stDelete,         evTrans,       stDelete,        when(&T::nextRemoved)},
            {stDelete,         evTrans,       stQueryRect,     when(&T::adding)},
            {stDelete,         evTrans,       stUpdateValue,   when(&T::changing),   then(&T::pushList)},
            {stDelete,         evTrans,       stIdle,          then(&T::pushList)},
            {stQueryRect,      evPosRsp,      stInsert},
            {stInsert,         evTrans,       stQueryRect,     when(&T::nextAdded)},
            {stInsert,         evTrans,       stUpdateValue,   when(&T::changing),   then(&T::pushList)},
            {stInsert,         evTrans,       stIdle,          then(&T::pushList)},
            {stUpdateValue,    evTrans,       stUpdateValue,   when(&T::nextChanged)},
            {stUpdateValue,    evTrans,       stIdle,          then(&T::pushValues)},
            {stIdle,           evListChange,  stQueryTable},
            {stIdle,           evSelect,      stQueryImg,      when(&T::selection)},
            {stIdle,           evSelect,      stChnSetImage},
            {stIdle,           evProcLevel,   stChnActivate},
            {stIdle,           evProcRun,     stChkList,       when(&T::hasChannels)},
            {stIdle,           evThumb,       stLoadThumbBegin},
            {stIdle,           evDelete,      stDeleteRef,     when(&T::selection)},
            {stIdle,           evTrans,       stQueryTable,    when(flag<&T::listChanged>)},
            {stIdle,           evTrans,       stChnActivate,   when(flag<&T::procLevelChanged>)},
            {stLoadThumbBegin, evTrans,       stLoadThumb,     when(&T::moreThumbs)},
            {stLoadThumbBegin, evTrans,       stIdle,          then(&T::thumbsFailed)},
            {stLoadThumb,      evDataRsp,     stIdle,          when(&T::dataFailed), then(&T::thumbsFailed)},
            {stLoadThumb,      evDataRsp,     stLoadThumb,     then(&T::takeThumb)},
            {stLoadThumb,      evSkip,        stLoadThumb,     when(&T::moreThumbs), then(&T::advanceThumb)},
            {stLoadThumb,      evSkip,        stIdle,          then(&T::answerThumbs)},
            {stQueryImg,       evDataRsp,     stRscFault,      when(&T::dataFailed)},
            {stQueryImg,       evDataRsp,     stQueryShowFeat, then(&T::drawReference)},
            {stQueryShowFeat,  evTrans,       stQuerySegm,     when(&T::showFeatures)},
            {stQueryShowFeat,  evTrans,       stQueryPos},
            {stQuerySegm,      evDataRsp,     stRscFault,      when(&T::dataFailed)},
            {stQuerySegm,      evDataRsp,     stQueryFeat},
            {stQueryFeat,      evDataRsp,     stRscFault,      when(&T::dataFailed)},
            {stQueryFeat,      evDataRsp,     stQueryPos,      then(&T::drawFeatures)},
            {stQueryPos,       evPosRsp,      stChnSetImage},
            {stDeleteRef,      evDataRsp,     stDeleteSegm},
            {stDeleteSegm,     evDataRsp,     stDeleteFeat},
            {stDeleteFeat,     evDataRsp,     stChnSetImage},
            {stCopReg,         evCopRsp,      stRscFault,      when(&T::copFailed)},
            {stCopReg,         evCopRsp,      stChnProcBegin,  when(&T::firstChannel)},
            {stCopReg,         evCopRsp,      stGotoProcBegin},
            {stChnProcBegin,   evCopRsp,      stRscFault,      when(&T::copFailed)},
            {stChnProcBegin,   evCopRsp,      stChnProcSave},
            {stChnProcSave,    evTrans,       stChnProcBegin,  when(&T::nextChannel)},
            {stChnProcSave,    evTrans,       stGotoProcBegin},
            {stGotoProcBegin,  evCopRsp,      stRscFault,      when(&T::copFailed)},
            {stGotoProcBegin,  evCopRsp,      stPosListReg,    then(&T::saveGotoProc)},
            {stGotoRun,        evCopRsp,      stIdle,          when(&T::copFailed)},
            {stGotoRun,        evCopRsp,      stSetPos,        when(flag<&T::prstOpen>)},
            {stGotoRun,        evCopRsp,      stGotoHalt},
            {stSetPos,         evPrstRsp,     stGotoHalt,      when(&T::prstFailed)},
            {stSetPos,         evPrstRsp,     stSetPosMove,    when(flag<&T::prstOpen>)},
            {stSetPos,         evPrstRsp,     stGotoHalt},
            {stSetPos,         evPrstFault,   stGotoHalt},
            {stSetPosMove,     evPrstReady,   stGotoHalt},
            {stSetPosMove,     evPrstFault,   stGotoHalt},
            {stGotoHalt,       evCopRsp,      stRscFault,      when(&T::copFailed)},
            {stGotoHalt,       evCopRsp,      stIdle},
            {stChkList,        evTrans,       stChnProcRun,    when(&T::anyRun)},
            {stChkList,        evTrans,       stChnQuery,      when(&T::anyQuery)},
            {stChkList,        evTrans,       stChnSet,        when(&T::anySet)},
            {stChkList,        evTrans,       stChnRestore,    when(&T::anyRestore)},
            {stChkList,        evTrans,       stChnProcHalt,   when(&T::anyHalt)},
            {stChkList,        evTrans,       stGotoRun,       when(&T::gotoWanted)},
            {stChkList,        evTrans,       stIdle},
            {stChnSetImage,    evTrans,       stChnActivate},
            {stChnActivate,    evTrans,       stChkList},
            {stChnProcRun,     evCopRsp,      stChkList,       unless(&T::anyWait)},
            {stChnProcRun,     evCopRsp,      stChnProcRun,    when(&T::anyRun)},
            {stChnProcRun,     evProcRun,     stChkList,       unless(&T::anyWait)},
            {stChnQuery,       evMixPortRsp,  stRscFault,      when(&T::mixFailed)},
            {stChnQuery,       evMixPortRsp,  stChkList,       unless(&T::anyQuery)},
            {stChnSet,         evMixPortRsp,  stRscFault,      when(&T::mixFailed)},
            {stChnSet,         evMixPortRsp,  stChkList,       unless(&T::anySet)},
            {stChnRestore,     evMixPortRsp,  stRscFault,      when(&T::mixFailed)},
            {stChnRestore,     evMixPortRsp,  stChkList,       unless(&T::anyRestore)},
            {stChnProcHalt,    evCopRsp,      stRscFault,      when(&T::copFailed)},
            {stChnProcHalt,    evCopRsp,      stChnProcHalt,   when(&T::anyHalt)},
            {stChnProcHalt,    evCopRsp,      stChkList},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_dovreferencetool = vorn::applclass<dovreferencetool>("dovreferencetool");
