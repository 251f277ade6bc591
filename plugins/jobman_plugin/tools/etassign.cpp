/*
 * Edits which print unit prints each register mark, which impression set each unit uses and which
 * unit is the key unit. `get_edata` makes the units, sets and sensors from the tool's attributes;
 * `build` then fills in the job's stored data, and runs again when watched tables change. User
 * actions take two steps: units are selected first, then a mark, a set or the deletion acts on
 * them. Handlers note the changed items in the process before they refresh an element, because its
 * diff callbacks read them there. `write_edata` turns marks and units back into table rows.
 */
#include "plugins/jobman_plugin/classes.hpp"
#include "plugins/jobman_plugin/frame/catalogue.hpp"
#include "plugins/jobman_plugin/frame/edittool.hpp"
#include "plugins/jobman_plugin/frame/onoff_switch.hpp"
#include "plugins/jobman_plugin/items/arrayinstdscr.hpp"
#include "plugins/jobman_plugin/items/assigndscr.hpp"
#include "plugins/jobman_plugin/items/camdscr.hpp"
#include "plugins/jobman_plugin/items/ciprintdscr.hpp"
#include "plugins/jobman_plugin/items/colordscr.hpp"
#include "plugins/jobman_plugin/items/imptypdscr.hpp"
#include "plugins/jobman_plugin/tables/machine_tables.hpp"
#include "plugins/jobman_plugin/tables/register_tables.hpp"

namespace {

using vorn::Field;
using vorn::Mstr;
using vorn::Str;
namespace Form = tables::PrintForm;
namespace Pform = tables::PmgrpPform;
namespace Array = tables::PmArray;
namespace Inst = tables::PmArrayInst;
namespace Pattern = tables::PmPattern;
namespace Mark = tables::PmMark;
namespace Type = tables::PmType;
namespace Imp = tables::Impression;

constexpr const char* PrintColor = "PrintColor";
constexpr const char* align = "align";
constexpr Field<Str> ColorId{"ColorId"};
constexpr Field<Str> ColorName{"ColorName"};
constexpr Field<vorn::rgb24> Value{"Value"};
constexpr Field<Str> PuId{"PuId"};
constexpr Field<Str> SensorId{"SensorId"};
constexpr Field<Str> CamId{"CamId"};
constexpr Field<Str> SetId{"SetId"};
constexpr Field<std::int16_t> State{"State"};

// The working copy of one edit. Units, sets and sensors are made only in `get_edata`; `build`
// refills the units and sets, and replaces colours, instances and marks when their tables give
// rows. Marks name their unit by key (`PuId`) and hold no pointer to it, so a key must be looked
// up in `units` and may be missing there.
struct etassignproc : edit::editproc {
    Str keyUnit;
    bool regGlobalMissing = true; ///< the next write inserts the job's `RegGlobal` row
    bool automatic = false;       ///< the key unit follows the mark of role "align"
    vorn::objctreg<Str, colordscr> colours;
    vorn::objctreg<Str, assigndscr> marks;
    // The ids of the marks in the order in which they were created, joined into one text.
    // `markListLoaded` keeps the former list, and `AssignIf` hands both to the panel as its list
    // diff.
    Str markList;
    Str markListLoaded;
    vorn::objctreg<Str, arrayinstdscr> instances;
    vorn::objctreg<Str, imptypdscr> impressions;
    vorn::objctreg<Str, camdscr> sensors;
    vorn::objctreg<Str, ciprintdscr> units;
    Mstr unitChange; ///< the units whose selection the last action changed
    Str unitList;
    Str unitListLoaded;
    Mstr impChange; ///< the impression rows whose value changed
    Str impRowList;
    Str impRowListLoaded;
    Str oldAssignUnit; ///< lost its marks at the last assignment; reported once more
    Str instance;      ///< `RegInstId`
    Str dimension;     ///< `Descr`
    Str markType;      ///< `TypId`
    Str lastImpression;
    Str lastMark;
    Str firstUnit;  ///< the lowest placed unit that prints marks
    Str secondUnit; ///< the second lowest
    // This and the next two are used as signs, which `AssignIf_onQryValue` multiplies to get the
    // direction of the marks. `build` sets all three anew each time it runs.
    std::int16_t amrDir = 1;
    std::int16_t transfDir = 1;
    std::int16_t printDir = 1;
    std::int16_t regState = 0;  ///< 2 right after an assignment
    std::int16_t assignSet = 0; ///< 1 when the unit selected last prints no marks
    std::int16_t keyChoice = 1; ///< the key unit is the first (1) or the second (2) unit that prints marks
    bool otherChange = false;   ///< a watched table other than `PrintForm` changed since the last update
    bool userAction = false;    ///< the handler has refreshed the lists that the write would
};

/// Which print unit prints each group of register marks, the impression set of each print form and the register
/// control's key unit: `PmgrpPform`, `ImpForm` and `RegGlobal` of the job, from the print units of `PrintList`, the
/// impression sets of `ImpressList` and `AIImpressionSets`, and the job's marks, colours and print forms. Follows the
/// mark array's instances, the print side and the sensor of other tools and writes again; a change of the print forms
/// by the colour tool is read without a write.
class etassign : public edit::edittool<etassignproc> {
public:
    etassign() : edittool("etassign") {}

private:
    using Proc = etassignproc;

    Attr<Str> RegSensId{this, "RegSensId"};
    Attr<Mrcrd> SensorCfg{this, "SensorCfg", {.columns = {SensorId, CamId}}};
    Attr<Str> RegInstId{this, "RegInstId"};
    Attr<Str> Descr{this, "Descr"};
    Attr<Str> TypId{this, "TypId"};
    Attr<bool> AutoPuAssign{this, "AutoPuAssign"};
    Attr<Mrcrd> PrintList{this, "PrintList", {.columns = {PuId}}};
    Attr<Mrcrd> ImpressList{this, "ImpressList", {.columns = {SetId, State}}};
    Attr<Str> SelectProc{this, "SelectProc"};
    Attr<Str> SelectEvt{this, "SelectEvt"};

    // Held by the tool and not by a process, so that `ImpressIf` can answer without a key. Each
    // `get_edata` builds it anew.
    Str impList; ///< the `SetId`s of `ImpressList`, joined by ","

    // Runs `read` on the process of `key`. A key without a process gives an empty value of the
    // same type, so the list and diff callbacks need no check of their own.
    template <class Read>
    auto ofProc(PanelKey key, Read read) -> decltype(read(std::declval<const Proc&>())) {
        const Proc* proc = procOf(key);
        return proc ? read(*proc) : decltype(read(*proc))();
    }

    // The state diff is `unitChange`, so a handler has to fill that before it calls
    // `SelectIf.state`. The value diff names every unit and needs no such preparation.
    vorn::ListBrowser SelectIf{
        this,
        "SelectIf",
        {.onQryState = on(&etassign::SelectIf_onQryState),
         .onQryValue = on(&etassign::SelectIf_onQryValue),
         .onSelect = on(&etassign::SelectIf_onSelect),
         .onSelectAll = [this](bool) { diagn(".SelectIf_onSelectAll\n"); },
         .onGetItemList =
             [this](PanelKey key) { return ofProc(key, [](const Proc& p) { return edit::itemsOf(p.unitList); }); },
         .onGetListDiff =
             [this](PanelKey key) {
                 return ofProc(key, [](const Proc& p) {
                     return vorn::ListDiff{edit::itemsOf(p.unitList), edit::itemsOf(p.unitListLoaded)};
                 });
             },
         .onGetStateDiff = [this](PanelKey key) { return ofProc(key, [](const Proc& p) { return p.unitChange; }); },
         .onGetValueDiff =
             [this](PanelKey key) { return ofProc(key, [](const Proc& p) { return edit::itemsOf(p.unitList); }); },
         .onAbort = [this] { diagn(".SelectIf_onAbort\n"); }},
        vorn::startsDisabled};
    // The rows are named after the units' `impRow`, such as "imp1" for the unit at place 1, and
    // not after the sets. The value diff is `impChange`, which an action has to fill before it
    // refreshes this list.
    vorn::ListBrowser ImBrowseIf{
        this,
        "ImBrowseIf",
        {.onQryState = [this](const Mstr&, Mrcrd&) { diagn(".ImBrowseIf_onQryState()\n"); },
         .onQryValue = on(&etassign::ImBrowseIf_onQryValue),
         .onSelect = [this](const Str&) { diagn(".ImBrowseIf_onSelect\n"); },
         .onGetItemList =
             [this](PanelKey key) { return ofProc(key, [](const Proc& p) { return edit::itemsOf(p.impRowList); }); },
         .onGetListDiff =
             [this](PanelKey key) {
                 return ofProc(key, [](const Proc& p) {
                     return vorn::ListDiff{edit::itemsOf(p.impRowList), edit::itemsOf(p.impRowListLoaded)};
                 });
             },
         .onGetStateDiff =
             [this] {
                 diagn(".ImBrowseIf_onGetStateDiff\n");
                 return Mstr();
             },
         .onGetValueDiff = [this](PanelKey key) { return ofProc(key, [](const Proc& p) { return p.impChange; }); },
         .onAbort = [this] { diagn(".ImBrowseIf_onAbort\n"); }}};
    // Offers the sets to choose from. Every item has state 0, the value that an unselected unit
    // has in `SelectIf`, so the set in use cannot be read from here; `ImBrowseIf` reports the
    // state of each unit's set. The list diff names no former items.
    vorn::ListBrowser ImpressIf{
        this,
        "ImpressIf",
        {.onQryState = [](const Mstr& items,
                          Mrcrd& rows) { vorn::fillItemStates(items, rows, [](const Str&) { return 0; }); },
         .onQryValue = [this](const Mstr&, const Str&, Mrcrd&) { diagn(".ImpressIf_onQryValue\n"); },
         .onSelect = on(&etassign::ImpressIf_onSelect),
         .onSelectAll = [](bool) {},
         .onGetItemList = [this] { return edit::itemsOf(impList); },
         .onGetListDiff =
             [this] {
                 return vorn::ListDiff{edit::itemsOf(impList), {}};
             },
         .onGetStateDiff =
             [this] {
                 diagn(".ImpressIf_onGetStateDiff\n");
                 return Mstr();
             },
         .onGetValueDiff =
             [this] {
                 diagn(".ImpressIf_onGetValueDiff\n");
                 return Mstr();
             },
         .onAbort = [this] { diagn(".ImpressIf_onAbort\n"); }},
        vorn::startsDisabled};
    vorn::ListBrowser AssignIf{
        this,
        "AssignIf",
        {.onQryState = on(&etassign::AssignIf_onQryState),
         .onQryValue = on(&etassign::AssignIf_onQryValue),
         .onSelect = on(&etassign::AssignIf_onSelect),
         .onSelectAll = [](bool) {},
         .onGetItemList =
             [this](PanelKey key) { return ofProc(key, [](const Proc& p) { return edit::itemsOf(p.markList); }); },
         .onGetListDiff =
             [this](PanelKey key) {
                 return ofProc(key, [](const Proc& p) {
                     return vorn::ListDiff{edit::itemsOf(p.markList), edit::itemsOf(p.markListLoaded)};
                 });
             },
         .onGetStateDiff = [] { return Mstr(); },
         .onGetValueDiff =
             [this](PanelKey key) { return ofProc(key, [](const Proc& p) { return edit::itemsOf(p.markList); }); },
         .onAbort = [this] { diagn(".AssignIf_onAbort\n"); }},
        vorn::startsDisabled};
    vorn::Activator DeleteIf{
        this,
        "DeleteIf",
        {.onActivate = on(&etassign::DeleteIf_onActivate), .onAbort = [this] { diagn(".DeleteIf_onAbort\n"); }},
        vorn::startsDisabled};
    vorn::Activator SelAllIf{
        this,
        "SelAllIf",
        {.onActivate = on(&etassign::SelAllIf_onActivate), .onAbort = [this] { diagn(".SelAllIf_onAbort\n"); }},
        vorn::startsDisabled};
    vorn::Activator DeselAllIf{
        this,
        "DeselAllIf",
        {.onActivate = on(&etassign::DeselAllIf_onActivate), .onAbort = [this] { diagn(".DeselAllIf_onAbort\n"); }},
        vorn::startsDisabled};
    vorn::Activator PuAssign1If{this,
                                "PuAssign1If",
                                {.onActivate = [this](PanelKey key) { chooseKeyUnit(key, 1); },
                                 .onAbort = [this] { diagn(".PuAssign1If_onAbort\n"); }},
                                vorn::startsDisabled};
    vorn::Activator PuAssign2If{this,
                                "PuAssign2If",
                                {.onActivate = [this](PanelKey key) { chooseKeyUnit(key, 2); },
                                 .onAbort = [this] { diagn(".PuAssign2If_onAbort\n"); }},
                                vorn::startsDisabled};
    vorn::StrDisplay PuAssign1Dsp{
        this, "PuAssign1Dsp", {.onGetValue = [this](PanelKey key) { return choiceText(key, 1); }}};
    vorn::StrDisplay PuAssign2Dsp{
        this, "PuAssign2Dsp", {.onGetValue = [this](PanelKey key) { return choiceText(key, 2); }}};
    // `SelectIf_onSelect` sets the number by the unit clicked. Selecting or deselecting all units,
    // an assignment, a deletion and the choice of a set put it back to 0, so those handlers update
    // this display too.
    vorn::StrDisplay AssignSetDsp{this, "AssignSetDsp", {.onGetValue = [this](PanelKey key) -> std::optional<Str> {
                                      const Proc* proc = procOf(key);
                                      if (!proc)
                                          return std::nullopt;
                                      diagn(".AssignSetDsp_onGetValue Value:%i\n", proc->assignSet);
                                      return std::to_string(proc->assignSet);
                                  }}};

    // Both displays share this test. As `keyChoice` is only ever 1 or 2, exactly one of them reads
    // as on, and a change of the choice has to update both.
    std::optional<Str> choiceText(PanelKey key, std::int16_t choice) const {
        diagn(".PuAssign%iDsp_onGetValue\n", choice);
        const Proc* proc = procOf(key);
        if (!proc)
            return std::nullopt;
        return edit::onOffText(proc->keyChoice == choice);
    }

    // The print units.

    void SelectIf_onQryState(PanelKey key, const Mstr& items, Mrcrd& rows) {
        diagn(".SelectIf_onQryState()\n");
        const Proc* proc = procOf(key);
        if (!proc)
            return;
        // The loop runs over the units and not over the names asked for, so a name that the
        // process does not know is left out instead of giving an empty row.
        for (const auto& [id, unit] : proc->units)
            if (std::ranges::count(items, id) > 0)
                rows.append().set(vorn::ItemName, id).set(vorn::ItemState, std::int16_t(unit.selected));
    }

    /// The units asked for, then once more the unit that lost its marks at the last assignment.
    void SelectIf_onQryValue(PanelKey key, const Mstr& items, const Str&, Mrcrd& rows) {
        Proc* proc = procOf(key);
        if (!proc)
            return;
        const auto fill = [&](const ciprintdscr& unit) {
            return rows.append()
                .set(vorn::ItemName, unit.key)
                .set(Field<vorn::rgb24>("ItemColor"), unit.value)
                .set(Field<Str>("ItemText"), unit.key)
                .set(Field<bool>("LabelState"), unit.assigned);
        };
        for (const auto& [id, unit] : proc->units)
            if (std::ranges::count(items, id) > 0) {
                fill(unit).set(Field<bool>("ItemRef"), unit.keyUnit);
                // Only the first unit's row can bring in the old unit, and `std::exchange` empties
                // its name, so one answer carries it and later ones do not. This way its new
                // `LabelState` gets to the panel even if its key was not asked for.
                if (rows.size() == 1 && !proc->oldAssignUnit.empty())
                    if (const ciprintdscr* old = proc->units.find(std::exchange(proc->oldAssignUnit, {})))
                        fill(*old).set(Field<bool>("ItemRef"), old->keyUnit);
            }
        diagn(".etassignproc_ciprint_value_query cnt:%i\n", rows.size());
    }

    /// The units that the assignment and the deletion act on.
    void enableForUnit(Proc& proc, bool assignable) {
        const bool any = std::ranges::any_of(proc.units, [](const auto& entry) { return entry.second.selected; });
        AssignIf.enable(any && assignable, proc.sess);
        DeleteIf.enable(any, proc.sess);
        ImpressIf.enable(any, proc.sess);
    }

    // For the moments when no unit is selected any more: these three act on the selected units and
    // would find none.
    void disableActions(Proc& proc) {
        AssignIf.enable(false, proc.sess);
        DeleteIf.enable(false, proc.sess);
        ImpressIf.enable(false, proc.sess);
    }

    void SelectIf_onSelect(PanelKey key, const Str& item) {
        diagn(".SelectIf_onSelect Item: %s\n", item);
        Proc* proc = procOf(key);
        if (!proc)
            return;
        // Collected anew for this click: first the units that lose their selection, then the one
        // clicked. With A selected and a click on B the list becomes A, B, and the panel redraws
        // both.
        proc->unitChange.clear();
        for (auto& [id, unit] : proc->units)
            if (unit.selected && id != item) {
                unit.selected = false;
                proc->unitChange.push_back(id);
            }
        ciprintdscr* unit = proc->units.find(item);
        if (unit) {
            unit->selected = true;
            proc->assignSet = unit->assigned ? 0 : 1;
            proc->unitChange.push_back(item);
            proc->impChange = {unit->impRow};
        } else {
            // The former selection is already gone here, so no unit is left selected and
            // `enableForUnit` switches all three actions off. `assignSet` keeps its former value.
            diagn(".SelectIf_onSelect : Item%s not found! \n", item);
        }
        SelectIf.state(key);
        AssignSetDsp.update(key);
        enableForUnit(*proc, unit && !unit->assigned);
    }

    // Returns a copy of the keys. Handlers that clear the selection must take it first, because
    // the state diff has to name the units that were selected.
    Mstr selectedUnits(const Proc& proc) const {
        Mstr selected;
        for (const auto& [id, unit] : proc.units)
            if (unit.selected)
                selected.push_back(id);
        return selected;
    }

    void SelAllIf_onActivate(PanelKey key) {
        Proc* proc = procOf(key);
        if (!proc)
            return;
        diagn(".etassignproc_ciprint_selectall \n");
        proc->regState = 0;
        selectAll(*proc, true);
        proc->impChange = edit::itemsOf(impList);
        SelectIf.state(key);
        AssignSetDsp.update(key);
        // A mark has one unit only: given to all units in turn, it would be taken from each by the
        // next one in `assign`. So only the deletion and the choice of a set are offered for the
        // whole list.
        AssignIf.enable(false, key);
        DeleteIf.enable(!proc->units.empty(), key);
        ImpressIf.enable(!proc->units.empty(), key);
    }

    void DeselAllIf_onActivate(PanelKey key) {
        diagn(".DeselAllIf_onActivate \n");
        Proc* proc = procOf(key);
        if (!proc)
            return;
        selectAll(*proc, false);
        SelectIf.state(key);
        AssignSetDsp.update(key);
        disableActions(*proc);
    }

    // Lists every unit as changed, even one whose flag was right already. Clearing `lastMark`
    // makes the next answer of `AssignIf_onQryValue` stop singling out the mark of the last
    // assignment.
    static void selectAll(Proc& proc, bool selected) {
        proc.unitChange.clear();
        for (auto& [id, unit] : proc.units) {
            unit.selected = selected;
            proc.unitChange.push_back(id);
        }
        proc.assignSet = 0;
        proc.lastMark.clear();
    }

    // The impression sets.

    void ImBrowseIf_onQryValue(PanelKey key, const Mstr&, const Str&, Mrcrd& rows) {
        const Proc* proc = procOf(key);
        if (!proc)
            return;
        // The names asked for are ignored; each answer has a row for every unit.
        for (const auto& [id, unit] : proc->units)
            rows.append().set(vorn::ItemName, unit.impRow).set(State, unit.impState);
    }

    /// The selected units take the set and lose their selection.
    void ImpressIf_onSelect(PanelKey key, const Str& item) {
        diagn(".ImpressIf_onSelect\n");
        Proc* proc = procOf(key);
        if (!proc)
            return;
        proc->lastImpression = item;
        // Has to come before the loop, which clears `selected`. Taken afterwards the list would be
        // empty, and the state diff would not name the units that have lost their selection.
        proc->unitChange = selectedUnits(*proc);
        proc->impChange.clear();
        proc->assignSet = 0;
        const imptypdscr* set = proc->impressions.find(item);
        for (auto& [id, unit] : proc->units) {
            if (!unit.selected)
                continue;
            unit.selected = false;
            proc->impChange.push_back(unit.impRow);
            // For a name that is not among the sets, the units keep the set they had but still
            // lose their selection.
            if (set) {
                unit.impId = set->SetId;
                unit.impDescr = set->Descr;
                unit.impState = set->State;
                unit.impValues = set->values;
            }
        }
        ImBrowseIf.value(key);
        SelectIf.state(key);
        AssignSetDsp.update(key);
        disableActions(*proc);
        user_change(key);
    }

    // The marks.

    void AssignIf_onQryState(PanelKey key, const Mstr&, Mrcrd& rows) {
        const Proc* proc = procOf(key);
        if (!proc)
            return;
        diagn(".etassignproc_assign_desc: markcnt:%i\n", proc->marks.size());
        for (const auto& [id, mark] : proc->marks)
            rows.append().set(vorn::ItemName, id).set(vorn::ItemState, std::int16_t(0));
    }

    /// Every mark with its array, place (0.1 mm), colour and whether its group is printed together.
    void AssignIf_onQryValue(PanelKey key, const Mstr&, const Str&, Mrcrd& rows) {
        Proc* proc = procOf(key);
        if (!proc)
            return;
        // After a mark of a group was assigned, the state falls back to 0 and every mark is
        // reported as selected. After a single mark it stays 2: `assign` has cleared the other
        // flags, so only that mark comes back selected.
        if (const assigndscr* last = proc->marks.find(proc->lastMark); last && last->compare)
            proc->regState = 0;
        // An odd number of -1 signs turns the direction. With `printDir` -1 and the others 1 the
        // product is -1 and `down` is true; with `amrDir` and `transfDir` both -1 it is 1 and
        // `down` is false.
        const bool down = proc->amrDir * proc->transfDir * proc->printDir == -1;
        for (auto& [id, mark] : proc->marks) {
            if (proc->regState == 0 || id == proc->lastMark)
                mark.selected = true;
            diagn(".etassignproc_assign_value_query: RmId:%s Select:%i\n", id, int(mark.selected));
            rows.append()
                .set(Field<Str>("RegId"), mark.PaId)
                .set(Field<Str>("RegName"), mark.arrayName)
                .set(Field<std::int16_t>("MarkCount"), std::int16_t(proc->marks.size()))
                .set(Field<Str>("ItemId"), id)
                .set(Field<Str>("ItemName"), mark.number)
                .set(Field<vorn::Dpnt>("ItemPos"), vorn::Dpnt{mark.Position.x / 10, mark.Position.y / 10})
                .set(Field<Str>("ItemColor"), mark.colorText)
                .set(Field<std::int16_t>("ItemTyp"), std::int16_t(1))
                .set(Field<std::int16_t>("ItemForm"), std::int16_t(0))
                .set(Field<bool>("Compare"), mark.compare)
                .set(Field<bool>("Select"), mark.selected)
                .set(Field<bool>("Direction"), down)
                .set(Field<std::int16_t>("RegState"), proc->regState);
        }
        // The state of an assignment is reported once. The next query finds 0 and selects every
        // mark, which is why a second refresh after an assignment has to be avoided, see
        // `AssignIf_onSelect`.
        proc->regState = 0;
    }

    // Ties the mark to the unit and copies what the panel shows with it, the unit's place as
    // number and its colour text. These are copies, so a later change of the unit's colour reaches
    // the mark only through another call. The unit's `assigned` flag is left to the caller.
    static void printBy(assigndscr& mark, const ciprintdscr& unit) {
        mark.PuId = unit.key;
        mark.PfId = unit.PfId;
        mark.colorText = unit.colorText;
        mark.number = unit.position;
        mark.selected = true;
    }

    /// The selected units print the mark, with its whole group where the group goes together.
    void assign(Proc& proc, const Str& item) {
        diagn(".etassignproc_assign_select Item=%s \n", item);
        proc.lastMark = item;
        proc.unitChange.clear();
        proc.assignSet = 0;
        for (auto& [id, unit] : proc.units) {
            if (!unit.selected)
                continue;
            proc.unitChange = {id};
            unit.selected = false;
            // All flags go first, so that afterwards only the marks given to this unit are
            // selected.
            for (auto& [markId, mark] : proc.marks)
                mark.selected = false;
            assigndscr* chosen = proc.marks.find(item);
            if (!chosen)
                continue;
            // A copy, because `printBy` overwrites `PuId`, and the former unit is needed below to
            // find out whether it still prints anything.
            const Str old = chosen->PuId;
            if (!chosen->compare) {
                printBy(*chosen, unit);
            } else {
                const Str group = chosen->PgId;
                // The group moves as a whole: with marks a and b in one group, a click on a gives
                // b to the same unit, even if another unit printed b before.
                for (auto& [markId, mark] : proc.marks)
                    if (mark.PgId == group)
                        printBy(mark, unit);
                // In automatic mode the key unit goes along with the "align" mark. In manual mode
                // the role plays no part, and the caller runs `calculateKeyUnit` after this
                // method.
                if (proc.automatic && chosen->Role == align) {
                    proc.keyUnit = id;
                    diagn(".etassignproc_assign_select KeyUnit=%s \n", id);
                }
            }
            unit.assigned = true;
            // The old unit may print other marks still, so its flag is worked out from all marks.
            // If A prints m1 and m2 and m1 goes to B, A stays assigned; once m2 goes as well, A is
            // no longer assigned. The comparison with `id` leaves out a mark that was given to the
            // unit it already had.
            if (ciprintdscr* oldUnit = proc.units.find(old); oldUnit && old != id) {
                oldUnit->assigned =
                    std::ranges::any_of(proc.marks, [&](const auto& entry) { return entry.second.PuId == old; });
                proc.oldAssignUnit = old;
            }
        }
    }

    void AssignIf_onSelect(PanelKey key, const Str& item) {
        diagn(".AssignIf_onSelect Item=%s\n", item);
        Proc* proc = procOf(key);
        // Without a selected unit nothing could print the mark, so the click ends here and no
        // change is reported.
        if (!proc || selectedUnits(*proc).empty())
            return;
        // Has to be set before `AssignIf.value`, whose query reports it and puts it back to 0.
        proc->regState = 2;
        assign(*proc, item);
        if (!proc->automatic)
            calculateKeyUnit(*proc);
        disableActions(*proc);
        SelectIf.state(key);
        SelectIf.value(key);
        AssignIf.state(key);
        AssignIf.value(key);
        AssignSetDsp.update(key);
        // Both lists were refreshed above. Without this flag `update_state` would ask for the
        // marks a second time, and as the first answer has put `regState` back to 0, every mark
        // would come back selected instead of the one just assigned.
        proc->userAction = true;
        user_change(key);
    }

    /// The selected units print no marks any more.
    void DeleteIf_onActivate(PanelKey key) {
        diagn(".DeleteIf_onActivate\n");
        Proc* proc = procOf(key);
        if (!proc)
            return;
        // Read before the loop clears the flags, for the same reason as in `ImpressIf_onSelect`.
        proc->unitChange = selectedUnits(*proc);
        proc->assignSet = 0;
        for (auto& [id, unit] : proc->units) {
            if (!unit.selected)
                continue;
            unit.selected = false;
            for (auto& [markId, mark] : proc->marks) {
                if (mark.PuId != id)
                    continue;
                // `PuId` and `PfId` must be emptied together. `printedGroups` goes by the form,
                // the search for a unit's remaining marks in `assign` goes by the unit, and
                // `stateOf` looks at both, so a mark with only one of them would count as printed
                // in one place and not in the other.
                mark.PuId.clear();
                mark.PfId.clear();
                mark.number.clear();
                mark.colorText = assigndscr::unassigned;
                mark.selected = true;
                // The key unit is bound to the "align" mark in this mode. Once nobody prints that
                // mark there is no key unit, and an empty one is written.
                if (proc->automatic && mark.Role == align)
                    proc->keyUnit.clear();
            }
            unit.assigned = false;
        }
        // Has to follow the loop, as it goes by the marks that are still printed.
        if (!proc->automatic)
            calculateKeyUnit(*proc);
        disableActions(*proc);
        AssignIf.value(key);
        SelectIf.state(key);
        SelectIf.value(key);
        AssignSetDsp.update(key);
        user_change(key);
    }

    void chooseKeyUnit(PanelKey key, std::int16_t choice) {
        diagn(".PuAssign%iIf_onActivate\n", choice);
        Proc* proc = procOf(key);
        // In automatic mode the key unit follows the "align" mark, so a choice is ignored and
        // nothing is written.
        if (!proc || proc->automatic)
            return;
        proc->userAction = true;
        proc->unitChange = edit::itemsOf(proc->unitList);
        proc->keyChoice = choice;
        // Reads `keyChoice`, so the new choice has to be stored first. It also moves the units'
        // `keyUnit` flags, which `SelectIf.value` reports below as `ItemRef`.
        calculateKeyUnit(*proc);
        PuAssign1Dsp.update(key);
        PuAssign2Dsp.update(key);
        SelectIf.value(key);
        user_change(key);
    }

    /// The key unit is the lowest or the second lowest placed of the units that print marks.
    void calculateKeyUnit(Proc& proc) {
        proc.firstUnit.clear();
        proc.secondUnit.clear();
        // The start value lies above the real places; a unit at place 100 or beyond would never be
        // chosen. For marks on the places 3, 1 and 2: 3 becomes the lowest, 1 takes over and
        // pushes 3 to second, then 2 lies between them and replaces 3. The result is place 1 first
        // and place 2 second.
        int lowest = 100;
        int second = 100;
        for (const auto& [id, mark] : proc.marks) {
            // Marks that no unit prints have no say in the key unit.
            if (mark.PfId.empty())
                continue;
            const ciprintdscr* unit = proc.units.find(mark.PuId);
            if (!unit)
                continue;
            const int place = unit->place;
            if (place < lowest) {
                proc.secondUnit = proc.firstUnit;
                second = lowest;
                proc.firstUnit = unit->key;
                lowest = place;
            } else if (lowest < place && place < second) {
                // The strict comparison with `lowest` keeps out further marks of the lowest unit,
                // so one unit that prints several marks is not taken as the second as well.
                proc.secondUnit = unit->key;
                second = place;
            }
        }
        diagn(".etassignproc_calculate_refpu FirstPu=%s SecondPu:%s Typ:%i \n", proc.firstUnit, proc.secondUnit,
              proc.keyChoice);
        // If a single unit prints marks, the second choice gives an empty key, and the loop below
        // clears the flag of the units.
        proc.keyUnit = proc.keyChoice == 2 ? proc.secondUnit : proc.firstUnit;
        for (auto& [id, unit] : proc.units)
            unit.keyUnit = id == proc.keyUnit;
    }

    // The data.

    enum Query {
        qColours,
        qForms,
        qArray,
        qInstances,
        qPattern,
        qMarks,
        qTypes,
        qImpForm,
        qPforms,
        qRegGlobal,
        qProcess,
        qSensor,
        qTransf,
        qImpSets
    };

    dbacccont read_qdata(const Str& archive) override {
        diagn(".etassign_dm_read_qdata() tan=%ld arch=%s \n", 0, archive);
        dbacccont access;
        tables::queryAll(access, archive, PrintColor, tables::PrintColorColumns());
        return tables::queryAll(access, archive, Form::name, Form::columns());
    }

    /// Invalid without colours or print forms; otherwise the rule of the marks, of which the query knows none.
    std::int16_t check_qdata(std::int16_t, const dbacccont& answer) override {
        if (answer.result(qColours).empty() || answer.result(qForms).empty())
            return edit::stateInvalid;
        // A process without marks has no single mark printed and none left over, so the result is
        // `stateComplete`.
        return stateOf(Proc());
    }

    Mstr watched() const override {
        return {Form::name, Inst::name, tables::SensMarkAttr::name, tables::PrintProcess::name};
    }

    dbacccont read_edata(const Proc& proc) override {
        diagn(".etassign_dm_read_edata() tan=%ld arch=%s \n", proc.tan, proc.dbname);
        return readAll(proc);
    }

    // The first load and the later updates share these queries, so that `build` can treat both
    // answers alike. The order must match `Query`. The last two read from archives other than the
    // job's own.
    dbacccont readAll(const Proc& proc) const {
        dbacccont access;
        const Str& job = proc.dbname;
        tables::queryAll(access, job, PrintColor, tables::PrintColorColumns());
        tables::queryAll(access, job, Form::name, Form::columns());
        tables::queryAll(access, job, Array::name, Array::columns());
        tables::queryAll(access, job, Inst::name, Inst::columns());
        tables::queryAll(access, job, Pattern::name, Pattern::columns());
        tables::queryAll(access, job, Mark::name, Mark::columns());
        tables::queryAll(access, job, Type::name, Type::columns());
        tables::queryAll(access, job, tables::ImpForm::name, tables::ImpForm::columns());
        tables::queryAll(access, job, Pform::name, Pform::columns());
        tables::queryAll(access, job, tables::RegGlobal::name, tables::RegGlobal::columns());
        tables::queryAll(access, job, tables::PrintProcess::name, {tables::PrintProcess::Konter});
        tables::queryAll(access, job, tables::SensMarkAttr::name, {tables::SensMarkAttr::AMRDir});
        namespace T = tables::CoTransf;
        tables::queryAll(access, *SysArch, T::name, {T::Id, T::Dim, T::Direction});
        return tables::queryAll(access, *SelArch, tables::AIImpressionSets::name, tables::AIImpressionSets::columns());
    }

    // Leaves `impState` alone. `build` works that out at its end of the impression data, once it
    // is settled whether the default or a stored set applies.
    static void takeImpression(ciprintdscr& unit, const imptypdscr& set) {
        unit.impId = set.SetId;
        unit.impDescr = set.Descr;
        unit.impValues = set.values;
    }

    /// The colour of a print form's row: the job's colour of its `ColorId`, grey without one.
    static std::pair<Str, vorn::rgb24> colourOf(const Proc& proc, const Str& colorId) {
        if (const colordscr* colour = proc.colours.find(colorId))
            return {colourText(colour->Value), colour->Value};
        return {colourText(ciprintdscr::grey), ciprintdscr::grey};
    }

    /// The items from the rows read, at the start and after another client's change.
    void build(Proc& proc, const dbacccont& answer) {
        const Mrcrd& process = answer.result(qProcess);
        // Only the value "reverse" turns the print side; a job without a row counts as 1, like any
        // other value.
        proc.printDir = !process.empty() && process.get(0, tables::PrintProcess::Konter) == "reverse" ? -1 : 1;

        std::optional<imptypdscr> defaultSet;
        for (const auto row : answer.result(qImpSets)) {
            imptypdscr values{.SetId = row[tables::AIImpressionSets::SetId], .Descr = row[Imp::Descr]};
            for (std::size_t value = 0; value < Imp::values.size(); ++value)
                values.values[value] = row[Imp::values[value]];
            // Only sets that `ImpressList` has named take the stored description and values;
            // others are not added. A set that is not listed can still become the default below,
            // and of several defaults the last row wins.
            if (imptypdscr* set = proc.impressions.find(values.SetId)) {
                set->Descr = values.Descr;
                set->values = values.values;
            }
            if (row[tables::AIImpressionSets::Default]) {
                defaultSet = values;
                diagn(".etassign_dm_copy_edata: Default IMP:%s \n", values.SetId);
            }
        }

        const Mrcrd& colours = answer.result(qColours);
        // An empty answer keeps the colours known so far, and the instances are treated the same
        // way below.
        if (!colours.empty()) {
            proc.colours.clear();
            for (const auto row : colours) {
                diagn(".etassignproc_create_ColorItem\n");
                proc.colours.findOrCreate(row[ColorId]) = {row[ColorId], row[ColorName], row[Value]};
            }
        }
        // Puts the units back to the default set and to grey before the stored rows are laid over
        // them. Without this, a unit whose print form row has gone would keep its old colour on a
        // later run.
        for (auto& [id, unit] : proc.units) {
            if (defaultSet)
                takeImpression(unit, *defaultSet);
            unit.colorText = colourText(ciprintdscr::grey);
            unit.value = ciprintdscr::grey;
        }
        const Mrcrd& marks = answer.result(qMarks);
        Mrcrd pforms = answer.result(qPforms);
        // The stored rows count only if the group of the first one is still among the job's marks;
        // otherwise all of them are put aside and the marks stay unprinted. This has to come
        // before the key unit is examined, as that looks into `pforms` too.
        if (!pforms.empty() && !marks.contains(Mark::PgId, pforms.get(0, Pform::PgId)))
            pforms = Mrcrd(Pform::columns());

        const Mrcrd& regGlobal = answer.result(qRegGlobal);
        proc.regGlobalMissing = regGlobal.empty();
        if (!regGlobal.empty()) {
            const Str stored = regGlobal.get(0, tables::RegGlobal::KeyUnit);
            if (proc.automatic) {
                proc.keyUnit = stored;
            } else {
                const ciprintdscr* keyUnit = proc.units.find(stored);
                const int keyPlace = keyUnit ? keyUnit->place : 100;
                // Turns the stored key unit back into the choice that led to it. With the key unit
                // at place 3 and rows for the units at places 1 and 3, a lower unit prints and the
                // choice is 2; with the key unit at place 1 it is 1. `calculateKeyUnit` later goes
                // the other way, from choice to unit.
                const bool lowerPrints = std::ranges::any_of(proc.units, [&](const auto& entry) {
                    return entry.second.place < keyPlace && pforms.contains(Pform::PfId, entry.second.PfId);
                });
                proc.keyChoice = lowerPrints ? 2 : 1;
            }
        }

        for (const auto row : answer.result(qForms))
            if (ciprintdscr* unit = proc.units.find(row[Form::PuId])) {
                std::tie(unit->colorText, unit->value) = colourOf(proc, row[Form::ColorId]);
                unit->ProdSide = row[Form::ProdSide];
                unit->ColorId = row[Form::ColorId];
            }

        const Mrcrd& impForms = answer.result(qImpForm);
        for (auto& [id, unit] : proc.units) {
            // A stored row takes precedence over the default set given above; a unit without one
            // keeps what it has, and only a trace is written.
            bool found = false;
            for (const auto row : impForms)
                if (row[tables::ImpForm::PfId] == unit.PfId) {
                    unit.impId = row[tables::ImpForm::ImpId];
                    unit.impDescr = row[Imp::Descr];
                    for (std::size_t value = 0; value < Imp::values.size(); ++value)
                        unit.impValues[value] = row[Imp::values[value]];
                    found = true;
                }
            if (!found)
                diagn(".etassign_dm_copy_edata : PfId:%s in ImpForm-Table not found \n", unit.PfId);
            // Must wait until `impId` is final. The state belongs to the tool's list of sets and
            // is not stored with the job, so a set that is missing from the list counts as 1.
            const imptypdscr* set = proc.impressions.find(unit.impId);
            unit.impState = set ? set->State : std::int16_t(1);
        }

        const Mrcrd& sensor = answer.result(qSensor);
        proc.amrDir = !sensor.empty() && sensor.get(0, tables::SensMarkAttr::AMRDir) ? -1 : 1;

        const Mrcrd& instances = answer.result(qInstances);
        // Set first, because a job without instances, an unknown camera and a camera without a
        // matching row all leave it at 1.
        proc.transfDir = 1;
        if (!instances.empty()) {
            proc.instances.clear();
            for (const auto row : instances) {
                diagn(".etassignproc_create_ArrayInstItem\n");
                proc.instances.findOrCreate(row[Inst::PiId]) = {
                    .PiId = row[Inst::PiId], .PaId = row[Inst::PaId], .SensId = row[Inst::SensId]};
            }
            // The last instance row decides on the camera: with rows for the sensors S1 and S2, in
            // this order, the direction is looked up for S2.
            const Str sensId = instances.get(instances.size() - 1, Inst::SensId);
            const camdscr* camera = proc.sensors.find(sensId);
            if (!camera)
                diagn(".etassign_dm_copy_edata : SensId:%s not found! \n", sensId);
            namespace T = tables::CoTransf;
            for (const auto row : answer.result(qTransf))
                if (camera && row[T::Id] == camera->text && row[T::Dim] == proc.dimension)
                    proc.transfDir = row[T::Direction];
        }

        // Done ahead of the early return below, so that an old flag cannot outlive the data it
        // came from. The rows of `pforms` set the flag again where it holds.
        for (auto& [id, unit] : proc.units)
            unit.assigned = false;

        const Mrcrd& arrays = answer.result(qArray);
        const Mrcrd& pattern = answer.result(qPattern);
        // Marks can be made only with rows in all four tables. On a first load `get_edata` has
        // emptied the marks before, so the process is then left without any.
        if (arrays.empty() || pattern.empty() || marks.empty() || answer.result(qTypes).empty())
            return;
        proc.marks.clear();
        proc.markList.clear();
        const Str arrayId = arrays.get(0, Array::PaId);
        const Str arrayName = arrays.get(0, Array::Name);
        // The pattern leads: its rows give the order in which the marks are made and listed, and a
        // mark that the pattern does not name is not offered at all.
        for (const auto entry : pattern)
            for (const auto row : marks) {
                if (row[Mark::PmId] != entry[Pattern::PmId])
                    continue;
                const Str group = row[Mark::PgId];
                // Only marks of the chosen type count. A group with two marks of that type and one
                // of another gives 2, so `compare` is true and the group goes together; with one
                // of each type it gives 1, and the mark stands alone.
                const auto sameGroup = std::ranges::count_if(marks, [&](const auto other) {
                    return other[Mark::PgId] == group && other[Mark::TypId] == proc.markType;
                });
                if (row[Mark::TypId] != proc.markType)
                    continue;
                const Str id = row[Mark::PmId];
                assigndscr* mark = proc.marks.create(id);
                diagn(".etassignproc_create_AssignItem Item:%s Typ1:%s Typ2:%s\n", id, row[Mark::TypId], proc.markType);
                if (!mark)
                    continue;
                *mark = {.PmId = id,
                         .PgId = group,
                         .arrayName = arrayName,
                         .Role = entry[Pattern::Role],
                         .PaId = arrayId,
                         .instance = proc.instance,
                         .TypId = row[Mark::TypId],
                         .Position = row[Mark::Position],
                         .compare = sameGroup >= 2};
                edit::appendItem(proc.markList, id);
            }

        for (const auto row : pforms) {
            const arrayinstdscr* instance = proc.instances.find(row[Pform::PiId]);
            // Only rows for the array whose marks were made above can be used. A row with an
            // unknown instance, or one of another array, is left out.
            if (!instance || instance->PaId != arrayId) {
                diagn(".etassign_dm_copy_edata : failure Instance not found \n");
                continue;
            }
            const Str form = row[Pform::PfId];
            // The form that belongs to the unit's place is the first guess. If the job's print
            // forms know the form, their unit takes precedence, even when it is not in the list of
            // units; the row is then skipped.
            ciprintdscr* unit = proc.units.findIf([&](const ciprintdscr& candidate) { return candidate.PfId == form; });
            for (const auto printForm : answer.result(qForms))
                if (printForm[Form::PfId] == form)
                    unit = proc.units.find(printForm[Form::PuId]);
            if (!unit)
                continue;
            unit->assigned = true;
            for (auto& [id, mark] : proc.marks)
                if (mark.PgId == row[Pform::PgId]) {
                    printBy(mark, *unit);
                    // `printBy` selects the mark as after a click, but a mark that was merely
                    // loaded must not appear as just assigned.
                    mark.selected = false;
                    // `printBy` has put in the unit's own form. The unit may have been found
                    // through the print forms under another one, so the row's form is put back;
                    // `write_edata` stores this value.
                    mark.PfId = form;
                }
        }
    }

    void copy_edata(Proc& proc, const dbacccont& answer) override { build(proc, answer); }

    void get_edata(Proc& proc, const dbacccont& answer) override {
        // The choice is only a start value, which `build` may replace with 2. It and the
        // attributes below have to be in place before `copy_edata`, because `build` reads the
        // dimension, the instance, the mark type and the automatic mode.
        proc.keyChoice = 1;
        proc.dimension = *Descr;
        proc.instance = *RegInstId;
        proc.markType = *TypId;
        proc.regState = 0;
        proc.automatic = *AutoPuAssign;
        diagn(".etassign_createitem\n");
        proc.units.clear();
        proc.unitList.clear();
        proc.impRowList.clear();
        for (std::size_t row = 0; row < PrintList->size(); ++row) {
            const Str key = PrintList->get(row, PuId);
            ciprintdscr* unit = proc.units.create(key);
            if (!unit)
                continue;
            // The place counts the rows of `PrintList` and not the units made. The third row gives
            // place 3, number "3" and "imp3", and the form for 3, even if a row before it was
            // skipped.
            const auto place = static_cast<std::int16_t>(row + 1);
            unit->key = key;
            unit->PfId = Form::formOf(row + 1);
            unit->position = std::to_string(place);
            unit->impRow = "imp" + unit->position;
            unit->place = place;
            unit->value = {};
            unit->pending = true;
            diagn(".etassignproc_create_CIPrintItem Item=%s\n", key);
            edit::appendItem(proc.unitList, key);
            edit::appendItem(proc.impRowList, unit->impRow);
        }
        diagn(".etassign_createimpitem\n");
        impList.clear();
        proc.impressions.clear();
        for (const auto row : *ImpressList) {
            edit::appendItem(impList, row[SetId]);
            diagn(".etassign_createimpitem: Item:%s State:%i\n", row[SetId], row[State]);
            if (imptypdscr* set = proc.impressions.create(row[SetId])) {
                set->SetId = row[SetId];
                set->State = row[State];
            }
        }
        diagn(".etassign_createsensoritem\n");
        proc.sensors.clear();
        for (const auto row : *SensorCfg)
            if (camdscr* sensor = proc.sensors.create(row[SensorId]))
                sensor->set(row[SensorId], row[CamId], 0);
        proc.markList.clear();
        proc.marks.clear();
        // Units, sets and sensors must exist by now: `build` only looks them up, and rows for
        // anything it does not find are dropped.
        copy_edata(proc, answer);

        diagn(".etassign_setup_proc()\n");
        const bool editing = !proc.readonly();
        enable_all(proc.sess, editing);
        PuAssign1If.enable(editing && !proc.automatic, proc.sess);
        PuAssign2If.enable(editing && !proc.automatic, proc.sess);
        update_elements(proc.sess);
        // Taken over only after `update_elements`, so that list diffs asked for during that
        // refresh can still set the new lists against the former ones.
        proc.markListLoaded = proc.markList;
        proc.unitListLoaded = proc.unitList;
        proc.impRowListLoaded = proc.impRowList;
        proc.state = calc_state(proc);
        cb_state(proc);
        // `build` has settled the choice only; this finds the unit for it and sets the units'
        // flags.
        if (!proc.automatic)
            calculateKeyUnit(proc);
        // Takes back a part of `enable_all`: the units were just made and none has been selected,
        // so the actions on units have to wait for a click.
        disableActions(proc);
        answer_start(0);
    }

    /// Insufficient with a mark printed but no group that goes together; sufficient while a mark is not printed.
    static std::int16_t stateOf(const Proc& proc) {
        bool reference = false;
        bool plain = false;
        bool complete = true;
        for (const auto& [id, mark] : proc.marks) {
            if (!mark.PuId.empty())
                (mark.compare ? reference : plain) = true;
            if (mark.PfId.empty())
                complete = false;
        }
        // Comes first, so it wins over sufficient. A single mark printed while no group is gives
        // insufficient; a group printed with a single mark left over gives sufficient, and so does
        // nothing printed at all. With everything printed, a group among it, the result is
        // complete.
        if (plain && !reference)
            return edit::stateInsufficient;
        return complete ? edit::stateComplete : edit::stateSufficient;
    }

    std::int16_t calc_state(const Proc& proc) const override { return stateOf(proc); }
    bool isChanged(const Proc&) const override { return true; }

    void update_state(Proc& proc) override {
        diagn(".etassign_update_state(): useract:%i \n", int(proc.userAction));
        const std::int16_t state = calc_state(proc);
        if (state != proc.state) {
            proc.state = state;
            cb_state(proc);
        }
        // Reads the flag and clears it, so it covers one action; the next change that comes
        // without it refreshes both lists here.
        if (!std::exchange(proc.userAction, false)) {
            AssignIf.list(proc.sess);
            SelectIf.value(proc.sess);
        }
        proc.modified = true;
        cb_modified(proc);
    }

    /// The mark groups to write: each mark that a unit prints, a group that goes together once.
    static std::vector<const assigndscr*> printedGroups(const Proc& proc) {
        std::vector<const assigndscr*> printed;
        Mstr groups;
        for (const auto& [id, mark] : proc.marks) {
            if (mark.PfId.empty())
                continue;
            if (mark.compare) {
                if (std::ranges::count(groups, mark.PgId) > 0)
                    continue;
                groups.push_back(mark.PgId);
            }
            printed.push_back(&mark);
        }
        return printed;
    }

    dbacccont write_edata(Proc& proc) override {
        const auto printed = printedGroups(proc);
        diagn(".etassign_dm_prep_write_edata Ass=%i Inst=%i\n", printed.size(), proc.instances.size());
        Mrcrd pforms(Pform::columns());
        // One row for each pair of group and instance: two printed groups and three instances give
        // six rows. Without instances there are no rows, and the erase below then leaves the table
        // empty.
        for (const assigndscr* mark : printed)
            for (const auto& [id, instance] : proc.instances) {
                diagn(".etassign_dm_write_edata() PfId:%s\n", mark->PfId);
                pforms.append().set(Pform::PfId, mark->PfId).set(Pform::PgId, mark->PgId).set(Pform::PiId, id);
            }
        diagn(".etassign_dm_write_edata() Size:%i\n", pforms.size());
        Mrcrd impForms(tables::ImpForm::columns());
        // Every unit gets its row, also one that prints no marks, because the impression set
        // belongs to the unit's print form.
        for (const auto& [id, unit] : proc.units) {
            diagn(".etassign_dm_write_edata() ImpId:%s\n", unit.impId);
            auto row = impForms.append();
            row.set(tables::ImpForm::PfId, unit.PfId)
                .set(tables::ImpForm::ImpId, unit.impId)
                .set(Imp::Descr, unit.impDescr);
            for (std::size_t value = 0; value < Imp::values.size(); ++value)
                row.set(Imp::values[value], unit.impValues[value]);
        }
        Mrcrd regGlobal(tables::RegGlobal::columns(), 1);
        regGlobal.set(0, tables::RegGlobal::KeyUnit, proc.keyUnit);
        dbacccont access;
        // The table is written as a whole, and the erase has to stand before the insert, which it
        // would undo otherwise. This is also how the rows of marks that are no longer printed
        // disappear.
        access.erase({proc.dbname, Pform::name}, idatabase::AllRows);
        tables::writeSingle(access, proc.dbname, tables::RegGlobal::name, regGlobal, proc.regGlobalMissing);
        access.insert({proc.dbname, Pform::name}, pforms);
        return tables::replaceAll(access, proc.dbname, tables::ImpForm::name, impForms);
    }

    // The row of `RegGlobal` exists from now on, so the next write must update it and not insert a
    // second one.
    void write_edata_ok(Proc& proc) override { proc.regGlobalMissing = false; }

    // Other tools' changes.

    bool update_supp() const override { return true; }

    /// A change of the print forms alone, which the colour tool makes, is read without a write.
    void update(Proc& proc, const vorn::Mstrpair& changed) override {
        diagn(".etassign_dm_update Info=%s \n", changed.empty() ? Str() : changed.front().second);
        // `second` is compared as the table's name. The flag is only set here and never cleared,
        // so a change of the print forms that comes after another change cannot cancel the write
        // which that one needs; `prep_write_udata` clears it.
        if (std::ranges::any_of(changed, [](const vorn::Strpair& table) { return table.second != Form::name; }))
            proc.otherChange = true;
    }

    dbacccont read_udata(const Proc& proc) override {
        diagn(".etassign_dm_read_udata() tan=%ld arch=%s \n", proc.tan, proc.dbname);
        return readAll(proc);
    }

    void copy_udata(Proc& proc, const dbacccont& answer) override {
        diagn(".etassign_prep_uwrite() \n");
        // Has to come before `build`, which makes a new `markList`; the list diff needs the former
        // one.
        proc.markListLoaded = proc.markList;
        // `build` goes over all units, so all of them are reported as changed, and below all
        // impression rows.
        proc.unitChange = edit::itemsOf(proc.unitList);
        proc.impChange = edit::itemsOf(proc.impRowList);
        diagn(".etassign_dm_copy_udata()\n");
        build(proc, answer);
        if (!proc.automatic)
            calculateKeyUnit(proc);
    }

    // Hands the flag over and clears it, so that a change which has been dealt with does not cause
    // a write again at the next one. After a change of `PrintForm` alone the result is false.
    bool prep_write_udata(Proc& proc) override { return std::exchange(proc.otherChange, false); }

    void update_kept(Proc& proc) override {
        AssignIf.list(proc.sess);
        SelectIf.value(proc.sess);
        ImBrowseIf.value(proc.sess);
    }

    dbacccont write_udata(Proc& proc) override {
        diagn(".etassign_write_udata()\n");
        // The marks have been made anew, so the next answer must not pass for the one right after
        // an assignment.
        proc.regState = 0;
        return write_edata(proc);
    }

    // `ImBrowseIf` is not among them: it shows the sets in use, and a click on it only leaves a
    // trace.
    std::vector<vorn::PanelElement*> editables() override {
        return {&AssignIf, &DeleteIf, &SelectIf, &ImpressIf, &SelAllIf, &DeselAllIf, &PuAssign1If, &PuAssign2If};
    }

    void update_elements(PanelKey key) override {
        for (vorn::ListBrowser* list : {&AssignIf, &SelectIf, &ImpressIf, &ImBrowseIf})
            list->list(key);
        for (vorn::StrDisplay* display : {&PuAssign1Dsp, &PuAssign2Dsp, &AssignSetDsp})
            display->update(key);
    }
};

} // namespace

const vorn::ApplClass class_etassign = vorn::applclass<etassign>("etassign");
