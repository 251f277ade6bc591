/*
 * Generates and stores the copies of camera positions for a sheet with repeats. Once the user list
 * is registered and the data map loaded, a new configuration recalculates all entries, while a
 * changed user list touches just those that differ. stCheckList drives the work: it has the copies
 * of removed entries erased, then has each added position fetched, copied into the cells and
 * recorded in `objects`. From `objects` the base list and then the automatic list are built.
 * Changes that arrive meanwhile are kept in flags and picked up at later checks.
 */
#include "ifaces/vistral_ifc/idatamap.hpp"
#include "ifaces/vistral_ifc/iposdata.hpp"
#include "platform/vorn/loop/loop.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/presets/product_frame.hpp"
#include "plugins/vistral_plugin/steprepeat/served_list.hpp"
#include "plugins/vistral_plugin/steprepeat/step_grid.hpp"
#include "plugins/vistral_plugin/steprepeat/visit_order.hpp"

#include <algorithm>

namespace {

using vorn::Mrcrd;
using vorn::Str;
namespace Element = ilistdata::IdxValList;

/// The rows of both served lists: a generated position and the user entry it came from.
namespace ImpListDef {
constexpr vorn::Field<std::int32_t> Idx{"Idx"};
constexpr vorn::Field<std::int32_t> Value{"Value"};
constexpr vorn::Field<std::int32_t> SrcIdx{"SrcIdx"};     ///< the user entry's key
constexpr vorn::Field<std::int32_t> SrcValue{"SrcValue"}; ///< the user entry's position
} // namespace ImpListDef

namespace DataMapDef {
constexpr vorn::Field<std::int32_t> KeyId{"KeyId"};
constexpr vorn::Field<Str> Repeat{"Repeat"};
} // namespace DataMapDef

// Rows are built on this layout wherever a list is published, so publish() compares like with
// like.
Mrcrd impList() {
    return Mrcrd(vorn::Rcrddscr{ImpListDef::Idx, ImpListDef::Value, ImpListDef::SrcIdx, ImpListDef::SrcValue});
}

/// What was generated for one user entry.
struct steprepeatobj {
    std::int32_t keyId = 0;
    std::vector<GridCell> impressions; ///< row by row; the user's own row carries `userPosId`
    Str repeat;
    std::int32_t userPosId = 0;
};

// Compares key and position together, so an entry that kept its key but got another position
// counts as a different one.
bool contains(const Mrcrd& list, std::int32_t idx, std::int32_t value) {
    return std::ranges::any_of(list,
                               [&](auto row) { return row[Element::Idx] == idx && row[Element::Value] == value; });
}

/// Copies each position of a user list into every cell of the sheet's repeat grid, keeps the copies per entry, and
/// serves them as a base list and, in the order that each entry's repeat text selects, as an automatic list.
class steprepeat : public vorn::applobjct {
    // States that send a request wait for its answer event, and most others move on by evTrans.
    // Two loops run through them: stCheckList once per list entry and, inside it, stCheckPosId to
    // stInsertList once per copy, or stDeletePos to itself once per erased copy.
    enum State {
        stIni,
        stRscFault,
        stRscReady,
        stUsrListReg,
        stOperational,
        stDataMapLoad,
        stCheckConfig,
        stIdle,
        stListChange,
        stCheckList,
        stUpdBaseList,
        stGetPosData,
        stCalcImp,
        stCheckPosId,
        stStorePos,
        stInsertList,
        stFirstRemPos,
        stDeletePos,
        stUpdAutoList,
        stCalculate,
        stClearList,
        stDuplicateList
    };
    // Numbered from firstClassEvent, which keeps them apart from the general events such as
    // evTrans and evRscChange.
    enum Event {
        evListRsp = vorn::firstClassEvent,
        evListChg,
        evDataRsp,
        evDataMapRsp,
        evDataMapMdfy,
        evFault,
        evNewCfg,
        evStoreFault
    };

    vistral::ServedList spImpAutoList{this, "spImpAutoList", "auto"};
    vistral::ServedList spImpBaseList{this, "spImpBaseList", "base"};
    MultiPort<iposdata::Client> mcpPosData{
        this, "mcpPosData", required,
        [this](auto&) { return iposdata::Client::Handlers{.cbRespond = on(&steprepeat::mcpPosData_cbRespond)}; }};
    // InputChn and OutputChn are looked up among the mcpPosData ports at each request, so a
    // changed name takes effect with the next one.
    Attr<Str> InputChn{this, "InputChn", {.init = "input"}};
    Attr<Str> OutputChn{this, "OutputChn", {.init = "output"}};
    Port<ilistdata::Client> ImpUsrList{
        this,
        "ImpUsrList",
        required,
        {.cbRespond = on(&steprepeat::ImpUsrList_cbRespond), .cbListChange = on(&steprepeat::ImpUsrList_cbListChange)}};
    Port<idatamap::Client> scpDataMap{
        this,
        "scpDataMap",
        required,
        {.cbRespond = on(&steprepeat::scpDataMap_cbRespond), .cbModify = on(&steprepeat::scpDataMap_cbModify)}};
    Attr<Str> SourceCamId{this, "SourceCamId"};
    Attr<double> SheetW{this, "SheetW", {.init = 500, .min = 0, .max = 99999}};
    Attr<double> SheetH{this, "SheetH", {.init = 800, .min = 0, .max = 99999}};
    Attr<std::int32_t> NumX{this, "NumX", {.init = 1, .min = 1, .max = 100}};
    Attr<std::int32_t> NumY{this, "NumY", {.init = 1, .min = 1, .max = 100}};
    // The default lies outside the limits on purpose: it selects the row-staggered layout.
    Attr<double> OffsetX{this, "OffsetX", {.init = -1, .min = 0, .max = 99999}};
    Attr<double> OffsetY{this, "OffsetY", {.init = 0, .min = 0, .max = 99999}};
    Attr<double> BoundLeft{this, "BoundLeft", {.init = 0, .min = 0, .max = 99999}};
    Attr<double> BoundRight{this, "BoundRight", {.init = 0, .min = 0, .max = 99999}};
    Attr<double> ChaWidth{this, "ChaWidth", {.init = 0, .min = 0, .max = 99999}};
    // -1 numbers the cells from the last; 0 and 1 both number them from the first.
    Attr<std::int16_t> PosOrder{this, "PosOrder", {.init = 1, .min = -1, .max = 1}};
    Attr<Mrcrd> XDir{this, "XDir", {.columns = {DirDef::Id, DirDef::Direction}}};
    Attr<Mrcrd> YDir{this, "YDir", {.columns = {DirDef::Id, DirDef::Direction}}};
    Attr<Mrcrd> KX{this, "KX", {.columns = {DirDef::Id, DirDef::Direction}}};
    Attr<Mrcrd> KY{this, "KY", {.columns = {DirDef::Id, DirDef::Direction}}};
    Attr<Str> RepeatOffStr{this, "RepeatOffStr"};
    Attr<Str> RepeatXStr{this, "RepeatXStr"};
    Attr<Str> RepeatYStr{this, "RepeatYStr"};
    Attr<Str> RepeatRowStr{this, "RepeatRowStr"};
    Attr<Str> RepeatColStr{this, "RepeatColStr"};
    Attr<Str> RepeatBordStr{this, "RepeatBordStr"};
    Attr<Str> DefaultRepeat{this, "DefaultRepeat"};
    // Keeps copies that stick out at the left or right out of the automatic list, unless the
    // entry's order is off; the base list has them in any case.
    Attr<bool> InsideSheet{this, "InsideSheet", {.init = true}};

    std::int32_t lastStatus = 0;
    bool unsent = false;
    // Set when a work list is new, so that the next step() starts at row 0 instead of moving on.
    bool addPending = false, removePending = false;
    // Notes of changes that arrive while a calculation runs. newCfg, listChg and newDataMap are
    // cleared before the change is handled, so that another one arriving during the handling is
    // not lost.
    bool listChg = false, newCfg = false, newDataMap = false, orderChanged = false;
    Mrcrd userList{ilistdata::rdfIdxValList()}; ///< the mirror registered on `ImpUsrList`
    std::int32_t curPosId = 0, curUserPosId = 0, curKeyId = 0;
    Str curRepeat;
    // A key occurs at most once, because create_obj() replaces an object that has the same key.
    std::vector<steprepeatobj> objects; ///< in the order of creation
    std::size_t addRow = 0, removeRow = 0;
    std::vector<GridCell> impression; ///< the entry being generated or removed
    std::size_t impRow = 0;
    Mrcrd camBuf{iposdata::rdfVlCamera()}, flashBuf{iposdata::rdfVlFlash()}, viewBuf{iposdata::rdfViewBuf()};
    Mrcrd dscrBuf{iposdata::rdfDscrDef()};
    // The cells of `saved`, computed in stCalculate and used again for later list changes.
    std::vector<GridCell> grid;
    // newUserList is the latest list received; oldUserList is the one that the stored copies were
    // last matched against.
    Mrcrd newUserList{ilistdata::rdfIdxValList()}, oldUserList{ilistdata::rdfIdxValList()};
    Mrcrd addList{ilistdata::rdfIdxValList()}, removeList{ilistdata::rdfIdxValList()};
    // dataMapLoaded is what the last load brought, dataMapInUse what the entries are given their
    // texts from; new_order() works on the difference.
    Mrcrd dataMapInUse, dataMapLoaded;
    // The configuration at the last check. Calculations read this instead of the attributes, so a
    // change halfway through does not mix two grids.
    StepGrid saved;

    // The initialisers are positional: their order must match the members of StepGrid, and
    // previousGrid() must list the same ones.
    StepGrid configured() const {
        return {*NumX,    *NumY,      *SheetW,     *SheetH,   *OffsetX,
                *OffsetY, *BoundLeft, *BoundRight, *ChaWidth, *PosOrder == -1};
    }

    StepGrid previousGrid() const {
        return {NumX.previous(),     NumY.previous(),          SheetW.previous(),    SheetH.previous(),
                OffsetX.previous(),  OffsetY.previous(),       BoundLeft.previous(), BoundRight.previous(),
                ChaWidth.previous(), PosOrder.previous() == -1};
    }

    // The pointer is valid until `objects` next gains or loses an element. nullptr means that
    // nothing is kept for the key.
    steprepeatobj* objectOf(std::int32_t keyId) {
        const auto found = std::ranges::find(objects, keyId, &steprepeatobj::keyId);
        return found == objects.end() ? nullptr : &*found;
    }

    iposdata::Client* channel(const Str& name) { return mcpPosData.find(name); }

    // A negative status becomes evFault whichever port sent it; the current state gives the fault
    // its meaning, such as skipping an entry in stGetPosData or ending one in stStorePos.
    void answered(int status, Event done, const char* name) {
        diagn(".%s_cbRespond() %d\n", name, status);
        fsm_event(status < 0 ? evFault : done);
    }

    void mcpPosData_cbRespond(std::int16_t status) {
        lastStatus = status;
        answered(status, evDataRsp, "mcpPosData");
    }

    void ImpUsrList_cbRespond(std::int16_t status) {
        lastStatus = status;
        answered(status, evListRsp, "ImpUsrList");
    }

    void scpDataMap_cbRespond(std::int16_t status) { answered(status, evDataMapRsp, "scpDataMap"); }

    void ImpUsrList_cbListChange() {
        diagn(".ImpUsrList_cbListChange() size=%d\n", userList.size());
        // Outside stIdle no row takes evListChg, so the flag is what brings the change to
        // stCheckList or stIdle later.
        listChg = true;
        // Calculations work on this copy, because the mirror changes with the list that it
        // follows.
        newUserList = userList;
        fsm_event(evListChg);
    }

    void scpDataMap_cbModify() {
        diagn(".scpDataMap_cbModify()\n");
        // Only stIdle has rows for the event; in the other states the flag waits until stIdle is
        // reached.
        newDataMap = true;
        fsm_event(evDataMapMdfy);
    }

    void attr_postupd() override {
        // sameAs() ignores the numbering of the cells, so PosOrder is compared on its own.
        const bool orderDiffers = PosOrder.previous() != *PosOrder;
        if (!previousGrid().sameAs(configured()) || InsideSheet.previous() != *InsideSheet) {
            newCfg = true;
            diagn(".attr_postupd evNewCfg \n");
            orderChanged = orderChanged || orderDiffers;
            fsm_event(evNewCfg);
        } else if (orderDiffers) {
            // newCfg stays unset here, so an order change alone does not cut a running calculation
            // short; orderChanged keeps it for the next new_config().
            orderChanged = true;
            fsm_event(evNewCfg);
        }
    }

    /// A request that cannot be sent counts as a refused one.
    void sent(int status) {
        unsent = status < 0;
        if (unsent) {
            lastStatus = -1;
            fsm_event(evFault);
        }
    }

    // An unknown channel name arrives as nullptr and ends like a refused request, so the state
    // gets an event instead of waiting for an answer that cannot come.
    void sentTo(iposdata::Client* port, const std::function<int(iposdata::Client&)>& request) {
        sent(port ? request(*port) : -1);
    }

    // Start-up and the configuration.

    void enter_stRscFault() { diagn(".enter_stRscFault()\n"); }

    void enter_stUsrListReg() {
        diagn(".enter_stUsrListReg()\n");
        sent(ImpUsrList.register_(&userList));
    }

    // Both lists start equal to the mirror. The first calculation therefore walks these rows as
    // removals too, finds no object for them and passes on.
    void leave_stUsrListReg() {
        newUserList = userList;
        oldUserList = userList;
    }

    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        halt();
        // newUserList is current and the map is about to be loaded, so older notes of change are
        // dropped.
        listChg = newDataMap = false;
        newCfg = true;
        saved.numX = 0; // the first check always recalculates
        // Emptied before the servers open, so clients do not meet rows from an earlier run.
        spImpAutoList.reset();
        spImpBaseList.reset();
        svrp_open();
    }

    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        // Outstanding requests are given up first, so that a late answer does not reach a state
        // that never asked for it.
        mcpPosData.abort();
        ImpUsrList.abort();
        scpDataMap.abort();
        objects.clear(); // their positions stay stored
        svrp_close();
    }

    void enter_stDataMapLoad() {
        diagn(".enter_stDataMapLoad()\n");
        // Cleared before the load, so a modification during it leads to another load.
        newDataMap = false;
        // A fresh record each time, so a failed load does not leave the rows of the previous one
        // behind.
        dataMapLoaded = Mrcrd(vorn::Rcrddscr{DataMapDef::KeyId, DataMapDef::Repeat});
        sent(scpDataMap.load(&dataMapLoaded));
    }

    void leave_stDataMapLoad() {
        for (const auto row : dataMapLoaded)
            diagn(".KeyId=%d : %s\n", row[DataMapDef::KeyId], row[DataMapDef::Repeat]);
    }

    void enter_stCheckConfig() { newCfg = false; }

    bool check_1_1() const { return *NumX == 1 && *NumY == 1; }

    // A guard with side effects: it stores the current configuration and clears orderChanged
    // whatever the result. The map in use is replaced only when the configuration differs;
    // otherwise new_order(), the next guard, must still see the difference between the two maps.
    bool new_config() {
        const StepGrid now = configured();
        const bool differs = !saved.sameAs(now) || orderChanged;
        if (differs)
            dataMapInUse = dataMapLoaded;
        saved = now;
        orderChanged = false;
        diagn(".steprepeat_new_config() Nx=%d Ny=%d W=%f  H=%f\n", now.numX, now.numY, now.sheetW, now.sheetH);
        diagn(".steprepeat_new_config()  %s\n", differs ? "true" : "false");
        return differs;
    }

    // Reached when the grid is unchanged, so the stored copies stay and entries merely get another
    // text. True only if a text differed, and then just the automatic list is rebuilt.
    bool new_order() {
        if (dataMapLoaded == dataMapInUse)
            return false;
        dataMapInUse = dataMapLoaded;
        bool changed = false;
        for (const auto row : dataMapInUse) {
            steprepeatobj* object = objectOf(row[DataMapDef::KeyId]);
            if (!object) {
                diagn(".steprepeat_new_order(): %d not found\n", row[DataMapDef::KeyId]);
                continue;
            }
            if (object->repeat != row[DataMapDef::Repeat]) {
                object->repeat = row[DataMapDef::Repeat];
                changed = true;
            }
        }
        return changed;
    }

    bool flagNewCfg() const { return newCfg; }
    bool flagListChg() const { return listChg; }
    bool flagListChg_1_1() const { return listChg && check_1_1(); }
    bool flagNewDataMap() const { return newDataMap; }
    void reset_ListChg() { listChg = false; }

    // Working through the user list.

    void enter_stCalculate() {
        // All entries go and come back: a new grid moves the copies, so the old ones are erased
        // and the positions generated again.
        addList = newUserList;
        removeList = oldUserList;
        addPending = removePending = true;
        const CellStep step = cellStep(saved);
        diagn(".steprepeat_calculate(): Nx=%d Ny=%d  dx=%f dy=%f \n", saved.numX, saved.numY, step.dx, step.dy);
        // Works on `saved`, which new_config() set in the guard that led here.
        grid = gridCells(saved, {*XDir, *YDir, *KX, *KY, *SourceCamId}, [this](const char* text) { diagn(text); });
        for (std::size_t k = 0; k < grid.size(); ++k)
            diagn(".%d.m_ImpRect=(%f,%f,%f,%f)\n", k, grid[k].rect.x0, grid[k].rect.y0, grid[k].rect.x1,
                  grid[k].rect.y1);
        // The removals and additions now have lists of their own, so later changes can be compared
        // with this list.
        oldUserList = newUserList;
    }

    void enter_stListChange() {
        listChg = false;
        addList.clear();
        removeList.clear();
        addPending = removePending = true;
        diagn(".enter_stListChange()  old_size=%d  new_size=%d \n", oldUserList.size(), newUserList.size());
        // Equal sizes are compared row by row: (0,5),(1,6) against (0,5),(1,9) removes (1,6) and
        // adds (1,9). Equal lists leave nothing to do.
        if (oldUserList.size() == newUserList.size()) {
            for (std::size_t row = 0; row < newUserList.size(); ++row) {
                const auto before = oldUserList[row], after = newUserList[row];
                if (before[Element::Idx] == after[Element::Idx] && before[Element::Value] == after[Element::Value])
                    continue;
                diagn(".enter_stListChange()  (Idx,PosId)=(%d,%d)  changed to (%d,%d)\n", before[Element::Idx],
                      before[Element::Value], after[Element::Idx], after[Element::Value]);
                addList.append(after);
                removeList.append(before);
            }
        } else {
            // Several changes may have come together: whatever left the list goes, whatever joined it comes.
            for (const auto row : oldUserList) {
                // When (0,5),(1,6) shrinks to (0,6), both old rows go and (0,6) comes, because
                // neither old pair matches it.
                if (contains(newUserList, row[Element::Idx], row[Element::Value]))
                    continue;
                diagn(".enter_stListChange()  PosId=%d removed\n", row[Element::Value]);
                removeList.append(row);
            }
            for (const auto row : newUserList) {
                if (contains(oldUserList, row[Element::Idx], row[Element::Value]))
                    continue;
                diagn(".enter_stListChange()  PosId=%d added\n", row[Element::Value]);
                addList.append(row);
            }
        }
        oldUserList = newUserList;
    }

    // Nothing happens on entry; the guards of the evTrans rows choose the next entry to work on.
    void enter_stCheckList() {}

    // Called from guards, so it runs again on later passes through stCheckList. For two rows it
    // yields 0 and 1, then 2 and 3, which lie past the end and stay false. An empty list is false
    // at once.
    static bool step(bool& pending, std::size_t& row, std::size_t size) {
        if (std::exchange(pending, false))
            row = 0;
        else
            ++row;
        return row < size;
    }

    // Tried before add_more(): a changed entry keeps its key, and removing after adding would
    // delete the new object. From (3,17) to (3,18), the copies of 17 go before those of 18 are
    // made.
    bool rem_more() {
        const bool more = step(removePending, removeRow, removeList.size());
        diagn(".steprepeat_rem_more() %s \n", more ? "true" : "false");
        return more;
    }

    // Sets the current entry as well as testing for one; the states that follow rely on curKeyId,
    // curUserPosId and curRepeat.
    bool add_more() {
        if (!step(addPending, addRow, addList.size()))
            return false;
        curKeyId = addList.get(addRow, Element::Idx);
        curUserPosId = addList.get(addRow, Element::Value);
        const std::size_t row = dataMapInUse.find(DataMapDef::KeyId, curKeyId);
        // A key without a row in the map gets DefaultRepeat.
        curRepeat = row < dataMapInUse.size() ? dataMapInUse.get(row, DataMapDef::Repeat) : *DefaultRepeat;
        return true;
    }

    // The buffers have to last until the answer, so they are members; the camera, flash and view
    // data are sent on later by enter_stStorePos().
    void enter_stGetPosData() {
        diagn(".enter_stGetPosData() PosId=%d\n", curUserPosId);
        camBuf.clear();
        flashBuf.clear();
        viewBuf.clear();
        dscrBuf.clear();
        sentTo(channel(*InputChn), [this](iposdata::Client& port) {
            return port.query_data(curUserPosId, &camBuf, &flashBuf, &viewBuf, {}, {}, &dscrBuf);
        });
    }

    void enter_stCalcImp() {
        // A position without a camera has nothing to copy: its entry is passed over.
        if (camBuf.empty()) {
            diagn(".enter_stCalcImp()  no camera\n");
            impression.clear();
            return;
        }
        // The user's rectangle is read here, before enter_stStorePos() starts to overwrite it in
        // camBuf.
        impression = impressions(saved, grid, camBuf.get(0, iposdata::VlCamera::CamRect), curUserPosId);
        // A single row with the user's own number, although the grid does not have just one cell,
        // means that no cell held the rectangle. The entry is then kept without copies.
        if (impression.size() == 1 && impression[0].posId == curUserPosId && grid.size() != 1)
            diagn(".enter_stCalcImp()  not found\n");
        for (std::size_t row = 0; row < impression.size(); ++row) {
            const auto& r = impression[row].rect;
            diagn(".%d.ImpPos=(%f,%f,%f,%f)  %d\n", row, r.x0, r.y0, r.x1, r.y1, impression[row].posId);
        }
    }

    // False for an entry without a camera, which goes back to stCheckList without getting an
    // object.
    bool first() {
        impRow = 0;
        return !impression.empty();
    }

    // A row that already has a number is the user's own and needs no storing; -1 marks a copy
    // still to be stored.
    bool is_usr_posid() {
        curPosId = impression[impRow].posId;
        return curPosId != -1;
    }

    // Camera, flash and view data go out as they were fetched, apart from the rectangle; the
    // image, thumbnail and description tables go out empty. curPosId is -1 at this point, and
    // stInsertList takes the copy's number from it after the answer.
    void enter_stStorePos() {
        camBuf.set(0, iposdata::VlCamera::CamRect, impression[impRow].rect);
        sentTo(channel(*OutputChn), [this](iposdata::Client& port) {
            return port.store_data(&curPosId, camBuf, flashBuf, viewBuf, Mrcrd(iposdata::rdfImgBuf()),
                                   Mrcrd(iposdata::rdfThumbBuf()), Mrcrd(iposdata::rdfDscrDef()));
        });
    }

    // For the user's own row this writes back the same number. For a copy it replaces the -1,
    // which is what marks the copy as stored.
    void enter_stInsertList() {
        diagn(".enter_stInsertList(): (%d) <- %d\n", impRow, curPosId);
        impression[impRow].posId = curPosId;
    }

    // Moves impRow as it tests, so it may be called just once per row.
    bool next() { return ++impRow < impression.size(); }

    void create_obj() {
        diagn(".steprepeat_create_obj() KeyId=%d  PosId=%d  Repeat=%s (size=%d) \n", curKeyId, curUserPosId, curRepeat,
              impression.size());
        steprepeatobj object{curKeyId, impression, curRepeat, curUserPosId};
        // Replacing in place keeps the entry's place in the base list.
        if (steprepeatobj* existing = objectOf(curKeyId))
            *existing = std::move(object);
        else
            objects.push_back(std::move(object));
    }

    /// The rows up to the current one are stored; the entry ends with them and the user's own position.
    void create_obj_resize() {
        // With six rows, stopped after row 2 and the user's position in row 4, rows 0, 1, 2 and 4
        // remain. A recalculation can then find and erase the three copies.
        std::erase_if(impression, [](const GridCell& cell) { return cell.posId == -1; });
        create_obj();
    }

    /// A copy that is refused ends its entry with the user's position and the copies stored so far, so that the next
    /// calculation erases them; the other entries go on.
    void store_refused() {
        diagn(".enter_stStorePos() store of copy %d refused: entry %d ends\n", impRow, curKeyId);
        std::erase_if(impression, [](const GridCell& cell) { return cell.posId == -1; });
        create_obj();
    }

    // Removing an entry's copies.

    void enter_stFirstRemPos() {
        // Taken from the old entry, so that copyFrom() can pass over the user's position and leave
        // it stored.
        curUserPosId = removeList.get(removeRow, Element::Value);
        curKeyId = removeList.get(removeRow, Element::Idx);
        diagn(".enter_stFirstRemPos() PosId=%d Idx=%d\n", curUserPosId, curKeyId);
    }

    /// Moves to the next copy from `from` on, past the row of the user's own position.
    bool copyFrom(std::size_t from) {
        for (impRow = from; impRow < impression.size(); ++impRow) {
            if (impression[impRow].posId != curUserPosId && impression[impRow].posId != -1) {
                curPosId = impression[impRow].posId;
                return true;
            }
        }
        return false;
    }

    // Works on a copy of the rows, so the walk does not depend on the object. An object without
    // copies, such as one whose rectangle no cell held, is deleted here at once, since no erase
    // answer will follow to do it.
    bool imp_first() {
        const steprepeatobj* object = objectOf(curKeyId);
        if (!object) {
            diagn(".steprepeat_imp_first(): not found\n");
            return false;
        }
        impression = object->impressions;
        if (copyFrom(0))
            return true;
        del_obj();
        return false;
    }

    // Called after an answer and after a fault alike, so a copy that cannot be erased does not
    // hold up the rest of its entry.
    bool imp_next() { return copyFrom(impRow + 1); }

    void enter_stDeletePos() {
        diagn(".enter_stDeletePos() %d\ttime=%dms\n", curPosId, vorn::platform_getclock());
        sentTo(channel(*OutputChn), [this](iposdata::Client& port) { return port.erase_data(curPosId); });
    }

    void del_obj() {
        std::erase_if(objects, [&](const steprepeatobj& object) { return object.keyId == curKeyId; });
    }

    // The served lists.

    Mrcrd userAsServed() const {
        // Here a user entry is its own source, so clients find the same columns filled with or
        // without a grid.
        Mrcrd list = impList();
        for (const auto row : newUserList)
            list.append()
                .set(ImpListDef::Idx, row[Element::Idx])
                .set(ImpListDef::Value, row[Element::Value])
                .set(ImpListDef::SrcIdx, row[Element::Idx])
                .set(ImpListDef::SrcValue, row[Element::Value]);
        return list;
    }

    void publishUserList() {
        const Mrcrd list = userAsServed();
        spImpAutoList.publish(list);
        spImpBaseList.publish(list);
    }

    // During a recalculation clients see the user's positions alone, not copies that are about to
    // be erased.
    void enter_stClearList() { publishUserList(); }

    void enter_stDuplicateList() {
        diagn(".enter_stDuplicateList(): size=%d \n", newUserList.size());
        // Called for its side effects: remembering the 1 by 1 configuration makes a return to,
        // say, 4 by 3 count as new. oldUserList is left alone, so that recalculation still knows
        // the entries whose copies it has to erase.
        new_config();
        publishUserList();
    }

    static void appendRow(Mrcrd& list, const GridCell& cell, const steprepeatobj& object) {
        // append() runs before the arguments of set() are evaluated, so size() counts the new row
        // and the first row gets Idx 1.
        list.append()
            .set(ImpListDef::Idx, std::int32_t(list.size()))
            .set(ImpListDef::Value, cell.posId)
            .set(ImpListDef::SrcIdx, object.keyId)
            .set(ImpListDef::SrcValue, object.userPosId);
    }

    // Entries follow the order of `objects`, and the copies of an entry its stored rows; the
    // repeat text and InsideSheet play no part.
    void enter_stUpdBaseList() {
        Mrcrd list = impList();
        for (const steprepeatobj& object : objects)
            for (const GridCell& cell : object.impressions)
                appendRow(list, cell, object);
        const bool published = spImpBaseList.publish(list);
        if (published)
            diagn(".enter_stUpdBaseList(): new List (size=%d)\n", list.size());
        else
            diagn(".enter_stUpdBaseList(): not modified\n");
    }

    VisitOrder orderOf(const Str& repeat) const {
        const std::pair<const Attr<Str>*, VisitOrder> texts[] = {
            {&RepeatOffStr, VisitOrder::off},     {&RepeatXStr, VisitOrder::x},     {&RepeatYStr, VisitOrder::y},
            {&RepeatBordStr, VisitOrder::border}, {&RepeatRowStr, VisitOrder::row}, {&RepeatColStr, VisitOrder::column},
        };
        // The first equal text wins, so if two attributes hold the same text, the earlier one in
        // the table counts. An unknown text means off.
        for (const auto& [text, order] : texts)
            if (repeat == **text)
                return order;
        return VisitOrder::off;
    }

    /// The rows of one entry in the order that its repeat text selects.
    std::vector<GridCell> ordered(const steprepeatobj& object) const {
        diagn(".steprepeat_orderlist() %s \n", object.repeat);
        const auto& rows = object.impressions;
        if (rows.size() <= 1)
            return rows;
        const VisitOrder order = orderOf(object.repeat);
        // visitOrder() needs the user's row as an index. That row survives a shortened entry,
        // because only rows with -1 are erased.
        const auto own = std::ranges::find(rows, object.userPosId, &GridCell::posId);
        const auto user = std::size_t(own - rows.begin());
        std::vector<GridCell> result;
        for (const std::size_t at : visitOrder(order, std::size_t(saved.numX), std::size_t(saved.numY), user)) {
            // An entry that ended early has fewer rows than the grid has cells, so some indexes
            // have no row.
            if (at >= rows.size())
                continue;
            const GridCell& cell = rows[at];
            // Only the left and right edges are tested. With sheetW 500 the limits are -250 and
            // 250, so a copy that ends at 250.5 is left out; the user's own row is exempt.
            const bool inside = cell.rect.x0 >= -0.5 * saved.sheetW && cell.rect.x1 <= 0.5 * saved.sheetW;
            if (order != VisitOrder::off && *InsideSheet && cell.posId != object.userPosId && !inside)
                continue;
            diagn(".%d.ImpPos=(%f,%f,%f,%f)  %d\n", at, cell.rect.x0, cell.rect.y0, cell.rect.x1, cell.rect.y1,
                  cell.posId);
            result.push_back(cell);
        }
        diagn(".steprepeat_orderlist() size=%d\n", result.size());
        return result;
    }

    void enter_stUpdAutoList() {
        Mrcrd list = impList();
        // Walks the user list rather than `objects`, so the entries appear in the user's order,
        // whatever order they were created in.
        for (const auto row : newUserList) {
            const steprepeatobj* object = objectOf(row[Element::Idx]);
            // An entry whose position had no camera or could not be fetched has no object.
            if (!object) {
                diagn(".enter_stUpdAutoList(): %d not found\n", row[Element::Idx]);
                continue;
            }
            diagn(".enter_stUpdAutoList(): Idx  Value   SrcIdx  SrcValue\n");
            for (const GridCell& cell : ordered(*object)) {
                appendRow(list, cell, *object);
                diagn(".enter_stUpdAutoList(): %3d  %6d   %3d       %d\n", list.size(), cell.posId, object->keyId,
                      object->userPosId);
            }
        }
        if (spImpAutoList.publish(list))
            diagn(".enter_stUpdAutoList(): new List (size=%d)\n", list.size());
        else
            diagn(".enter_stUpdAutoList(): not modified\n");
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = steprepeat;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stRscFault,      top,           leaf,                   &T::enter_stRscFault},
            {stRscReady,      top,           initial(stUsrListReg)},
            {stUsrListReg,    stRscReady,    leaf,                   &T::enter_stUsrListReg,  &T::leave_stUsrListReg},
            {stOperational,   stRscReady,    initial(stDataMapLoad), &T::enter_stOperational, &T::leave_stOperational},
            {stDataMapLoad,   stOperational, leaf,                   &T::enter_stDataMapLoad, &T::leave_stDataMapLoad},
            {stCheckConfig,   stOperational, leaf,                   &T::enter_stCheckConfig},
            {stIdle,          stOperational, leaf,                   runIdle,                 &T::halt},
            {stListChange,    stOperational, leaf,                   &T::enter_stListChange},
            {stCheckList,     stOperational, leaf,                   &T::enter_stCheckList},
            {stUpdBaseList,   stOperational, leaf,                   &T::enter_stUpdBaseList},
            {stGetPosData,    stOperational, leaf,                   &T::enter_stGetPosData},
            {stCalcImp,       stOperational, leaf,                   &T::enter_stCalcImp},
            {stCheckPosId,    stOperational},
            {stStorePos,      stOperational, leaf,                   &T::enter_stStorePos},
            {stInsertList,    stOperational, leaf,                   &T::enter_stInsertList},
            {stFirstRemPos,   stOperational, leaf,                   &T::enter_stFirstRemPos},
            {stDeletePos,     stOperational, leaf,                   &T::enter_stDeletePos},
            {stUpdAutoList,   stOperational, leaf,                   &T::enter_stUpdAutoList},
            {stCalculate,     stOperational, leaf,                   &T::enter_stCalculate},
            {stClearList,     stOperational, leaf,                   &T::enter_stClearList},
            {stDuplicateList, stOperational, leaf,                   &T::enter_stDuplicateList},
        };
        // The order of rows matters, because several guards also advance an index or store a
        // value. In stCheckList the removals are finished before a new configuration is looked at,
        // while additions may be broken off, since a recalculation goes through all entries again.
        // In stInsertList the configuration is tested before next(), and the rows stored so far
        // are kept as an object so that their copies can be erased.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stRscFault,      evRscChange,   stRscReady,      when(&T::rsc_check)},
            {stUsrListReg,    evListRsp,     stOperational},
            {stUsrListReg,    evFault,       stRscFault},
            {stOperational,   evRscChange,   stOperational},
            {stDataMapLoad,   evDataMapRsp,  stCheckConfig},
            {stDataMapLoad,   evFault,       stCheckConfig},
            {stCheckConfig,   evTrans,       stDuplicateList, when(&T::check_1_1)},
            {stCheckConfig,   evTrans,       stCalculate,     when(&T::new_config)},
            {stCheckConfig,   evTrans,       stUpdAutoList,   when(&T::new_order)},
            {stCheckConfig,   evTrans,       stIdle},
            {stIdle,          evNewCfg,      stCheckConfig},
            {stIdle,          evListChg,     stDuplicateList, when(&T::check_1_1), then(&T::reset_ListChg)},
            {stIdle,          evListChg,     stListChange,    then(&T::reset_ListChg)},
            {stIdle,          evDataMapMdfy, stIdle,          when(&T::check_1_1)},
            {stIdle,          evDataMapMdfy, stDataMapLoad},
            {stIdle,          evTrans,       stCheckConfig,   when(&T::flagNewCfg)},
            {stIdle,          evTrans,       stDuplicateList, when(&T::flagListChg_1_1), then(&T::reset_ListChg)},
            {stIdle,          evTrans,       stListChange,    when(&T::flagListChg), then(&T::reset_ListChg)},
            {stIdle,          evTrans,       stDataMapLoad,   when(&T::flagNewDataMap)},
            {stListChange,    evTrans,       stCheckList},
            {stCheckList,     evTrans,       stFirstRemPos,   when(&T::rem_more)},
            {stCheckList,     evTrans,       stCheckConfig,   when(&T::flagNewCfg)},
            {stCheckList,     evTrans,       stGetPosData,    when(&T::add_more)},
            {stCheckList,     evTrans,       stListChange,    when(&T::flagListChg), then(&T::reset_ListChg)},
            {stCheckList,     evTrans,       stUpdBaseList},
            {stUpdBaseList,   evTrans,       stUpdAutoList},
            {stUpdBaseList,   evFault,       stUpdAutoList},
            {stGetPosData,    evDataRsp,     stCalcImp},
            {stGetPosData,    evFault,       stCheckList},
            {stCalcImp,       evTrans,       stCheckPosId,    when(&T::first)},
            {stCalcImp,       evTrans,       stCheckList},
            {stCheckPosId,    evTrans,       stInsertList,    when(&T::is_usr_posid)},
            {stCheckPosId,    evTrans,       stStorePos},
            {stStorePos,      evDataRsp,     stInsertList},
            {stStorePos,      evFault,       stCheckList,     then(&T::store_refused)},
            {stInsertList,    evTrans,       stCheckConfig,   when(&T::flagNewCfg), then(&T::create_obj_resize)},
            {stInsertList,    evTrans,       stCheckPosId,    when(&T::next)},
            {stInsertList,    evTrans,       stCheckList,     then(&T::create_obj)},
            {stInsertList,    evFault,       stCheckList},
            {stFirstRemPos,   evTrans,       stDeletePos,     when(&T::imp_first)},
            {stFirstRemPos,   evTrans,       stCheckList},
            {stDeletePos,     evDataRsp,     stDeletePos,     when(&T::imp_next)},
            {stDeletePos,     evDataRsp,     stCheckList,     then(&T::del_obj)},
            {stDeletePos,     evFault,       stDeletePos,     when(&T::imp_next)},
            {stDeletePos,     evFault,       stCheckList,     then(&T::del_obj)},
            {stUpdAutoList,   evTrans,       stIdle},
            {stUpdAutoList,   evFault,       stIdle},
            {stCalculate,     evTrans,       stClearList},
            {stClearList,     evTrans,       stCheckList},
            {stClearList,     evFault,       stCheckList},
            {stDuplicateList, evTrans,       stIdle},
            {stDuplicateList, evFault,       stIdle},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_steprepeat = vorn::applclass<steprepeat>("steprepeat");
