/*
 * Runs a position browser in which each entry has one repeat mode, and extends the shared position
 * tool with the data map that keeps these modes. A state machine loads the stored positions one by
 * one: the position is read, a row is added with the default repeat, and an open data map is then
 * asked for the stored mode. Rows and data map entries meet through the key of the stored-position
 * list, not through the position id. The data map port is optional, so the load, store and delete
 * paths test whether it is open and otherwise go round its states.
 */
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/postool/position_tool.hpp"

#include <algorithm>

namespace postools {

namespace {

namespace Element = ilistdata::IdxValList;

namespace DataMap {
constexpr vorn::Field<std::int32_t> KeyId{"KeyId"}; ///< the stored-position list's key of the entry
constexpr vorn::Field<Str> Repeat{"Repeat"};
} // namespace DataMap

constexpr vorn::Field<vorn::Mstrpair> Info{"Info"};

// Gives an empty record with the two columns of the data map. Requests and the answer buffer are
// both built from it, so they agree on the layout; callers that store append their own rows.
Mrcrd dataMapRows() {
    return Mrcrd(vorn::Rcrddscr{DataMap::KeyId, DataMap::Repeat});
}

} // namespace

/// The position tool with one repeat mode per stored position, kept in a data map under the position's key in the
/// stored-position list: the layouts that step and repeat reads as its user list and data map.
class postool : public position_tool {
    using T = postool;

    // clang-format off
    enum State {
        // The names ending in DatMap and stUpdDataMap wait for evDataMapRsp. stStorePosDataWait
        // sends nothing itself: it holds the store sequence until evPosStoreOk or evPosStoreFault
        // tells how the write ended.
        stIni, stRscFault, stRscReady, stCopReg, stCopRegEvt, stGotoProcReg, stPosListReg, stOperational, stClear,
        stLoadPosBegin, stLoadPosNext, stIdle, stUpdDataMap, stLoadThumbBegin, stLoadThumb, stDeletePos,
        stErasePosData, stErasePosList, stErasePosDatMap, stStorePos, stQueryPos, stQueryThumb, stStorePosData,
        stStorePosDataWait, stStorePosList, stStorePosDatMap, stLoadPos, stLoadPosDatMap
    };
    // clang-format on

    Port<idatamap::Client> scpDataMap{this, "scpDataMap", optional, {.cbRespond = [this](std::int16_t status) {
                                          diagn(".scpDataMap_cbRespond(): %d\n", status);
                                          // The status has to be kept before the event is raised,
                                          // because the guard check_DataMap_fail reads it while
                                          // the transition is chosen.
                                          dataMapStatus = status;
                                          fsm_event(evDataMapRsp);
                                      }}};

    // The query is given this record's address and the rows are read when evDataMapRsp arrives, so
    // it must outlive the state's entry method and cannot be a local variable.
    Mrcrd dataMapAnswer = dataMapRows();
    // Negative after a failure, whether the port reported it or the request could not be started
    // at all.
    std::int16_t dataMapStatus = 0;
    Mstr changedItems; ///< of the last repeat-mode change

    bool check_DataMap_isopen() const { return scpDataMap.isopen(); }
    bool check_DataMap_fail() const { return dataMapStatus < 0; }

    // In stIdle the event leads straight to stClear and a new load. In a state that has no row for
    // the event the flag still records the change, and the evTrans row of stIdle tests it.
    void mainListChanged() override {
        posChanged = true;
        fsm_event(evListChange);
    }
    Mstr browserValueDiff() const override { return changedItems; }
    // The key alone decides and the side is ignored: "camTop" is the front camera, and any other
    // key counts as not front.
    bool isFrontCamera(const Str& key, const Str&) const override {
        diagn(".action_stLoadPos(): SrcKey: %s\n", key);
        return key == "camTop";
    }

    // Delete, goto and impression depend on a selection, and impression also needs an open data
    // map to be enabled. Storing follows storeAllowed and does not depend on the selection.
    void UpdateIacts() override {
        BrowseIf.enable(true);
        StorePosIf.enable(storeAllowed);
        UpdateRepeatIacts();
        if (positions.hasSelection()) {
            if (scpDataMap.isopen())
                ImpressionIf.enable(true);
            DeletePosIf.enable(true);
            // A selection is not enough here: the goto process must also be allowed to run, so a
            // change of its level calls for a new pass through this method.
            GotoPosIf.enable(gotoProcess.mayRun());
        } else {
            DeletePosIf.enable(false);
            GotoPosIf.enable(false);
            ImpressionIf.enable(false);
        }
        DeleteAllPosIf.enable(true);
    }

    void positionsSelected() override { set_selRepeat(); }

    // Looks up the selected positions by id, skips ids that have no row, and reduces their modes
    // to one. Two rows with "A" and "A" give "A"; "A" and "B" give an empty text, as does an empty
    // selection.
    void set_selRepeat() {
        Mstr repeats;
        for (const Str& id : positions.GetSelected())
            if (const BrowserRow* row = rowOf(id))
                repeats.push_back(row->repeat);
        activeRepeat = commonRepeat(repeats);
        diagn(".postool_set_selRepeat(): %s\n", activeRepeat);
    }

    // Changes the mode in the rows held in memory and lets the browser show it. Nothing is written
    // to the data map here; enter_stUpdDataMap sends the rows later.
    void setRepeat(const Str& mode) override {
        // Must be set before BrowseIf.value(), since browserValueDiff hands out this list as the
        // entries that changed. It holds item names, which is why the loop compares with itemName
        // and not with posId.
        changedItems = positions.GetSelectedRef();
        for (BrowserRow& row : rows)
            if (std::ranges::find(changedItems, row.itemName) != changedItems.end()) {
                row.repeat = mode;
                diagn(".postool_setRepeat(): Repeat(%s)=%s\n", row.itemName, mode);
            }
        BrowseIf.value();
    }

    void buildItemCont(const Mstr& items, Mrcrd& answer) const override {
        // The base method has to run first: it creates the rows to which the loop adds the Info
        // column. Row i of the answer must belong to items[i], so a change of order or a skipped
        // row there would put modes on the wrong entries.
        position_tool::buildItemCont(items, answer);
        for (std::size_t i = 0; i < answer.size(); ++i) { // one row per item, all of them known
            const BrowserRow* entry = rowByItem(items[i]);
            diagn(".get_Info(): state=%s\n", entry->repeat);
            answer.set(i, Info, vorn::Mstrpair{{"state", entry->repeat}});
        }
    }

    void enter_stOperational() { openOperation(); }
    // The data map port belongs to this class and is unknown to the base, so it is aborted here
    // before closeOperation ends the shared part.
    void leave_stOperational() {
        scpDataMap.abort();
        closeOperation();
    }

    void action_stLoadPos() {
        BrowserRow& row = addEntry("action_stLoadPos", posId);
        // The default stands until the data map answers, and remains if the map is closed, fails
        // or has no entry for this key.
        row.repeat = *DefaultRepeat;
        // The data map answer finds its row by this key. For example, with currentKey 7 the row
        // gets listIdx 7, and an answer with KeyId 7 then replaces its repeat.
        row.listIdx = currentKey;
    }

    void enter_stLoadPosDatMap() {
        diagn(".enter_stLoadPosDatMap() KeyId=%d\n", currentKey);
        // Starts from an empty record, so that rows of the previous position cannot be taken for
        // an answer to this query.
        dataMapAnswer = dataMapRows();
        // When the query cannot be started, the failure is turned into the same event that an
        // answer raises. Without it the machine would stay in stLoadPosDatMap and the remaining
        // positions would not be loaded.
        if (scpDataMap.query(currentKey, &dataMapAnswer) < 0) {
            dataMapStatus = -1;
            fsm_event(evDataMapRsp);
        }
    }

    // Only traces: the row added by action_stLoadPos keeps its default repeat and loading goes on
    // with the next position.
    void action_stLoadPosDatMapFailed() { diagn(".action_stLoadPosDatMapFailed()\n"); }

    void action_stLoadPosDatMap() {
        // An empty answer is no failure of the port; it means that the map gave nothing for this
        // key, and the default repeat stays.
        if (dataMapAnswer.empty())
            return diagn(".action_stLoadPosDatMap(): got no Pos DataMap\n");
        const std::int32_t key = dataMapAnswer.get(0, DataMap::KeyId);
        // The row is searched by the key in the answer, not assumed to be the last one added, so
        // an answer with a key that no row has changes nothing.
        const auto row = std::ranges::find(rows, key, &BrowserRow::listIdx);
        if (row == rows.end())
            return diagn(".action_stLoadPosDatMap(): ListIdx=%d not found\n", key);
        row->repeat = dataMapAnswer.get(0, DataMap::Repeat);
        diagn(".action_stLoadPosDatMap(): KeyId=%d  Repeat=%s\n", key, row->repeat);
    }

    // Sends the modes of all rows, not just those of changedItems. With rows for the keys 3 and 7
    // the request has two rows, even if only key 7 was changed.
    void enter_stUpdDataMap() {
        Mrcrd request = dataMapRows();
        for (const BrowserRow& row : rows) {
            diagn(".enter_stUpdDataMap(): KeyId=%ld  Repeat=%s\n", row.listIdx, row.repeat);
            request.append().set(DataMap::KeyId, row.listIdx).set(DataMap::Repeat, row.repeat);
        }
        storeDataMap(request);
    }

    // Needs insertedKey, so it can run only after stStorePosList has appended the position to the
    // list. Writing the default gives the new key an entry that the next load can query.
    void enter_stStorePosDatMap() {
        diagn(".enter_stStorePosDatMap(): %ld\n", insertedKey);
        Mrcrd request = dataMapRows();
        request.append().set(DataMap::KeyId, insertedKey).set(DataMap::Repeat, *DefaultRepeat);
        storeDataMap(request);
    }

    // Common to both store states. A request that cannot be started raises evDataMapRsp itself, so
    // that the state waiting for the answer is left in this case too.
    void storeDataMap(const Mrcrd& request) {
        if (scpDataMap.store(request) < 0) {
            dataMapStatus = -1;
            fsm_event(evDataMapRsp);
        }
    }

    // Runs after the position data is erased but before the list entry goes, because posList must
    // still translate the position id into the list key. If id 12 stands under key 7, the map
    // entry erased is 7.
    void enter_stErasePosDatMap() {
        diagn(".enter_stErasePosDatMap() posid=%ld\n", erasedId);
        const auto element = posList[posList.find(Element::Value, erasedId)];
        // Without a list element there is no key to erase and no answer to wait for, so evSkip
        // moves on to stErasePosList.
        if (!element)
            return fsm_event(evSkip);
        if (scpDataMap.erase(element[Element::Idx]) < 0) {
            dataMapStatus = -1;
            fsm_event(evDataMapRsp);
        }
    }

    vorn::Tables tables() override;
};

// The working states lie inside stOperational, so its evRscChange row applies to them all and
// leaving it closes the ports. stDeletePos and stStorePos group their steps, and an ending step
// names the group it leaves.
vorn::Tables postool::tables() {
    using namespace vorn::rows;
    using S = StateRow<T, State>;
    using R = Transition<T, State>;
    // clang-format off
    static constexpr auto states = join(resourceStates<T, State>({.first = stCopReg, .entry = &T::enter_stRscReady, .exit = &T::copctrl_abort}), rowsOf<S>({
        {stCopReg,           stRscReady,    leaf,              &T::enter_stCopReg},
        {stCopRegEvt,        stRscReady,    leaf,              &T::enter_stCopRegEvt},
        {stGotoProcReg,      stRscReady,    leaf,              &T::enter_stGotoProcReg},
        {stPosListReg,       stRscReady,    leaf,              &T::enter_stPosListReg},
        {stOperational,      stRscReady,    initial(stClear),  &T::enter_stOperational, &T::leave_stOperational},
        {stClear,            stOperational, leaf,              &T::enter_stClear},
        {stLoadPosBegin,     stOperational, leaf,              &T::startPosList},
        {stLoadPosNext,      stOperational, leaf,              &T::enter_stLoadPosNext},
        {stIdle,             stOperational, leaf,              &T::enter_stIdle,        &T::leave_stIdle},
        {stUpdDataMap,       stOperational, leaf,              &T::enter_stUpdDataMap},
        {stLoadThumbBegin,   stOperational, leaf,              &T::enter_stLoadThumbBegin},
        {stLoadThumb,        stOperational, leaf,              &T::enter_stLoadThumb},
        {stDeletePos,        stOperational, initial(stErasePosData)},
        {stErasePosData,     stDeletePos,   leaf,              &T::enter_stErasePosData},
        {stErasePosList,     stDeletePos,   leaf,              &T::enter_stErasePosList},
        {stErasePosDatMap,   stDeletePos,   leaf,              &T::enter_stErasePosDatMap},
        {stStorePos,         stOperational, initial(stQueryPos)},
        {stQueryPos,         stStorePos,    leaf,              &T::enter_stQueryPos},
        {stQueryThumb,       stStorePos,    leaf,              &T::enter_stQueryThumb},
        {stStorePosData,     stStorePos,    leaf,              &T::enter_stStorePosData},
        {stStorePosDataWait, stStorePos},
        {stStorePosList,     stStorePos,    leaf,              &T::enter_stStorePosList},
        {stStorePosDatMap,   stStorePos,    leaf,              &T::enter_stStorePosDatMap},
        {stLoadPos,          stOperational, leaf,              &T::enter_stLoadPos},
        {stLoadPosDatMap,    stOperational, leaf,              &T::enter_stLoadPosDatMap},
    }));
    // Guarded rows stand before the unguarded row for the same state and event, which serves as
    // the remaining case; keep this order. On evPosRsp, stLoadPos first tests for failure, then
    // for an open data map, and otherwise goes directly to stLoadPosNext. Loading repeats until
    // posValid is false, and only then is the browser list refreshed. Deleting returns to
    // stErasePosData as long as the browser has a selection, so several entries go one after
    // another.
    static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
        {stRscFault,         evRscChange,     stRscReady,       when(&T::rsc_check)},
        {stCopReg,           evCopRsp,        stRscFault,       when(&T::check_CopCtrl_fail)},
        {stCopReg,           evCopRsp,        stCopRegEvt},
        {stCopRegEvt,        evCopRsp,        stRscFault,       when(&T::check_CopCtrl_fail)},
        {stCopRegEvt,        evCopRsp,        stGotoProcReg,    then(&T::action_read_evthndl)},
        {stGotoProcReg,      evCopRsp,        stRscFault,       when(&T::check_CopCtrl_fail), then(&T::copctrl_abort), leaving(stRscReady)},
        {stGotoProcReg,      evCopRsp,        stPosListReg,     then(&T::read_gotoprochndl)},
        {stPosListReg,       evPosListRsp,    stRscFault,       when(&T::check_PosListPort_fail),
                                                                then(&T::copctrl_abort), leaving(stRscReady)},
        {stPosListReg,       evPosListRsp,    stOperational,    then(&T::action_stPosListReg)},
        {stOperational,      evRscChange,     stCopReg,         then(&T::copctrl_abort)},
        {stClear,            evTrans,         stLoadPosBegin},
        {stLoadPosBegin,     evTrans,         stLoadPos,        when(&T::check_PosListItOk)},
        {stLoadPosBegin,     evTrans,         stLoadPosNext},
        {stLoadPosNext,      evTrans,         stLoadPos,        when(&T::check_PosListItOk)},
        {stLoadPosNext,      evTrans,         stIdle,           then(&T::PosBrowser_UpdateList)},
        {stIdle,             evProcLevel,     stIdle},
        {stIdle,             evStorePosAct,   stStorePos},
        {stIdle,             evDeletePosAct,  stDeletePos},
        {stIdle,             evThumb,         stLoadThumbBegin},
        {stIdle,             evListChange,    stClear},
        {stIdle,             evUpdDataMap,    stUpdDataMap,     when(&T::check_DataMap_isopen)},
        {stIdle,             evTrans,         stClear,          when(&T::check_ListChanged)},
        {stUpdDataMap,       evDataMapRsp,    stIdle},
        {stLoadThumbBegin,   evTrans,         stLoadThumb,      when(&T::check_ThumbListItOk)},
        {stLoadThumbBegin,   evTrans,         stIdle,           then(&T::action_stLoadThumbFailed)},
        {stLoadThumb,        evPosRsp,        stIdle,           when(&T::check_PosPort_fail),     then(&T::action_stLoadThumbFailed)},
        {stLoadThumb,        evPosRsp,        stLoadThumb,      then(&T::action_stLoadThumb)},
        {stLoadThumb,        evSkip,          stLoadThumb,      when(&T::check_ThumbListItOk),    then(&T::action_stLoadThumb)},
        {stLoadThumb,        evSkip,          stIdle,           then(&T::action_stLoadThumbEnd)},
        {stErasePosData,     evPosRsp,        stErasePosDatMap, when(&T::check_DataMap_isopen)},
        {stErasePosData,     evPosRsp,        stErasePosList},
        {stErasePosData,     evSkip,          stIdle,           leaving(stDeletePos)},
        {stErasePosList,     evPosListRsp,    stErasePosData,   when(&T::check_PosBrowser_selected)},
        {stErasePosList,     evPosListRsp,    stIdle,           leaving(stDeletePos)},
        {stErasePosDatMap,   evDataMapRsp,    stErasePosList},
        {stErasePosDatMap,   evSkip,          stErasePosList},
        {stQueryPos,         evPrstRsp,       stIdle,           when(&T::check_PresetPort_fail),  leaving(stStorePos)},
        {stQueryPos,         evPrstRsp,       stQueryThumb},
        {stQueryThumb,       evPixRsp,        stIdle,           when(&T::check_Display_fail),     leaving(stStorePos)},
        {stQueryThumb,       evPixRsp,        stStorePosData},
        {stStorePosData,     evPosRsp,        stIdle,           when(&T::check_PosPort_fail),     leaving(stStorePos)},
        {stStorePosData,     evPosRsp,        stStorePosDataWait},
        {stStorePosDataWait, evPosStoreOk,    stStorePosList},
        {stStorePosDataWait, evPosStoreFault, stIdle,           leaving(stStorePos)},
        {stStorePosList,     evPosListRsp,    stIdle,           when(&T::check_PosListPort_fail), leaving(stStorePos)},
        {stStorePosList,     evPosListRsp,    stStorePosDatMap, when(&T::check_DataMap_isopen)},
        {stStorePosList,     evPosListRsp,    stIdle,           leaving(stStorePos)},
        {stStorePosDatMap,   evDataMapRsp,    stIdle,           leaving(stStorePos)},
        {stLoadPos,          evPosRsp,        stLoadPosNext,    when(&T::check_PosPort_fail),
                                                                then(&T::action_stLoadPosFailed)},
        {stLoadPos,          evPosRsp,        stLoadPosDatMap,  when(&T::check_DataMap_isopen),
                                                                then(&T::action_stLoadPos)},
        {stLoadPos,          evPosRsp,        stLoadPosNext,    then(&T::action_stLoadPos)},
        {stLoadPos,          evSkip,          stLoadPosNext},
        {stLoadPosDatMap,    evDataMapRsp,    stLoadPosNext,    when(&T::check_DataMap_fail),
                                                                then(&T::action_stLoadPosDatMapFailed)},
        {stLoadPosDatMap,    evDataMapRsp,    stLoadPosNext,    then(&T::action_stLoadPosDatMap)},
    }));
    // clang-format on
    return tablesOf<states, transitions>(this);
}

} // namespace postools

// Stands outside the namespace postools. A const object at this scope is local to its source file
// unless an extern declaration was seen before, so the headers included above matter to its use
// elsewhere.
const vorn::ApplClass class_postool = vorn::applclass<postools::postool>("postool");
