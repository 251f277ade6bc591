/*
 * Assigns colours to the print units of a job and keeps the job's colour and print form tables in
 * step with them. get_edata builds one unit per accepted PrintList row and then lets copy_edata
 * lay the stored rows over them, so the units must exist first. After that the browsers work on
 * one shared proc: SelectIf decides which units are selected, ColorIf and DeleteIf change the
 * colour of those units, and write_edata derives its rows from the result. A second path, the
 * udata methods, takes over a changed print-mark assignment and ends in the same write_edata.
 */
#include "plugins/jobman_plugin/classes.hpp"
#include "plugins/jobman_plugin/frame/catalogue.hpp"
#include "plugins/jobman_plugin/frame/edittool.hpp"
#include "plugins/jobman_plugin/items/ciprintdscr.hpp"
#include "plugins/jobman_plugin/items/colordscr.hpp"
#include "plugins/jobman_plugin/tables/machine_tables.hpp"

namespace {

using vorn::Field;
using vorn::Mstr;
using vorn::Str;
namespace Form = tables::PrintForm;
namespace Pform = tables::PmgrpPform;

constexpr const char* PrintColor = "PrintColor";
constexpr Field<Str> ColorId{"ColorId"};
constexpr Field<Str> ColorName{"ColorName"};
constexpr Field<vorn::rgb24> Value{"Value"};
constexpr Field<vorn::rgb24> ItemColor{"ItemColor"};
// Shares its column name with ItemColor but is typed as text: ColorIf reports a colour as its
// text, SelectIf reports the colour of a unit as an rgb24.
constexpr Field<Str> ItemColorText{"ItemColor"};
constexpr Field<Str> ItemText{"ItemText"};
constexpr Field<Str> ItemTyp{"ItemTyp"};
constexpr Field<Str> PuId{"PuId"};

struct etcolorproc : edit::editproc {
    vorn::objctreg<Str, colorseldscr> offered;
    vorn::objctreg<Str, colordscr> colours; ///< the job's: those that the units use
    Str colourList;                         ///< the offered colours, joined by ","
    // Copy of colourList taken in get_edata after the list has been built; onGetListDiff hands out
    // the current list together with this one.
    Str colourListLoaded;
    vorn::objctreg<Str, ciprintdscr> units;
    Mstr unitChange; ///< the units whose selection the last selection changed
    Str unitList;    ///< the units in `PrintList` order, joined by ","
    Str unitListLoaded;
    bool fullReport = true;     ///< every unit is reported until the panel has asked twice
    bool keepSelection = false; ///< a fetch of the unit list reports every unit and keeps the selection
    Mstr formsInUse;            ///< the `PfId`s of `PmgrpPform`
    Mstr formsRead;             ///< as read again after another client's change
    vorn::Mrcrd formsWritten;   ///< the `PrintForm` rows as read or last written in this session
    vorn::Mrcrd formsWriting;   ///< the rows of the write under way
};

/// The print colour of each of the job's print units (`PrintList`), chosen from the colours of `SelArch`'s
/// `PrintColor`. A colour choice or a deletion applies to the selected units and is written at once: the job's
/// `PrintColor` holds the colours in use, its `PrintForm` the units that have a colour or whose print form the
/// print-mark assignment (`PmgrpPform`) uses; a change of that assignment by another tool adds or removes the rows of
/// the uncoloured units.
class etcolor : public edit::edittool<etcolorproc> {
public:
    etcolor() : edittool("etcolor") {}

private:
    using Proc = etcolorproc;

    Attr<Mrcrd> PrintList{this, "PrintList", {.columns = {PuId}}};
    Attr<Str> SelectProc{this, "SelectProc"};
    Attr<Str> SelectEvt{this, "SelectEvt"};
    Attr<bool> SelectAFT{this, "SelectAFT"};

    vorn::ListBrowser SelectIf{this,
                               "SelectIf",
                               {.onQryState = on(&etcolor::SelectIf_onQryState),
                                .onQryValue = on(&etcolor::SelectIf_onQryValue),
                                .onSelect = on(&etcolor::SelectIf_onSelect),
                                .onSelectAll = on(&etcolor::SelectIf_onSelectAll),
                                .onGetItemList = on(&etcolor::SelectIf_onGetItemList),
                                .onGetListDiff =
                                    [this](PanelKey key) {
                                        const Proc* proc = procOf(key);
                                        return proc ? vorn::ListDiff{edit::itemsOf(proc->unitList),
                                                                     edit::itemsOf(proc->unitListLoaded)}
                                                    : vorn::ListDiff();
                                    },
                                .onGetStateDiff = [this](PanelKey key) { return unitChangeOf(key); },
                                .onGetValueDiff = [this](PanelKey key) { return unitChangeOf(key); },
                                .onAbort = [this] { diagn(".SelectIf_onAbort\n"); }},
                               vorn::startsDisabled};
    vorn::ListBrowser ColorIf{this,
                              "ColorIf",
                              {.onQryState = on(&etcolor::ColorIf_onQryState),
                               .onQryValue = on(&etcolor::ColorIf_onQryValue),
                               .onSelect = on(&etcolor::ColorIf_onSelect),
                               .onGetItemList = [this](PanelKey key) { return colourListOf(key); },
                               .onGetListDiff =
                                   [this](PanelKey key) {
                                       const Proc* proc = procOf(key);
                                       return proc ? vorn::ListDiff{edit::itemsOf(proc->colourList),
                                                                    edit::itemsOf(proc->colourListLoaded)}
                                                   : vorn::ListDiff();
                                   },
                               .onGetStateDiff = [this](PanelKey key) { return colourListOf(key); },
                               .onGetValueDiff = [this](PanelKey key) { return colourListOf(key); },
                               .onAbort = [this] { diagn(".ColorIf_onAbort\n"); }},
                              vorn::startsDisabled};
    vorn::Activator DeleteIf{
        this,
        "DeleteIf",
        {.onActivate = on(&etcolor::DeleteIf_onActivate), .onAbort = [this] { diagn(".DeleteIf_onAbort\n"); }},
        vorn::startsDisabled};

    // Serves the state diff and the value diff alike. That is enough for a colour change too: the
    // selection handlers put each unit they select into unitChange, and a choice or deletion of a
    // colour touches selected units only.
    Mstr unitChangeOf(PanelKey key) const {
        const Proc* proc = procOf(key);
        return proc ? proc->unitChange : Mstr();
    }
    // Names the whole offered list, for the item list as well as for both diffs, so after a choice
    // the former colour and the new one are both among the items. A key without a proc gets an
    // empty list.
    Mstr colourListOf(PanelKey key) const {
        const Proc* proc = procOf(key);
        return proc ? edit::itemsOf(proc->colourList) : Mstr();
    }

    // The print units.

    /// Every unit is reported at the next two queries; it loses its selection unless that is to be kept.
    static void markAll(Proc& proc) {
        // The state query and the value query share the pending flags. With fullReport set, the
        // first pass of reportUnits leaves each unit pending and the second ends the mark, so both
        // queries after a list fetch get all units, whichever comes first.
        proc.fullReport = true;
        for (auto& [key, unit] : proc.units) {
            unit.pending = true;
            // keepSelection holds SelectAFT as it was when get_edata last ran, so a later change
            // of the attribute does not alter what happens to the selection here.
            if (!proc.keepSelection)
                unit.selected = false;
        }
    }

    Mstr SelectIf_onGetItemList(PanelKey key) {
        Proc* proc = procOf(key);
        if (!proc)
            return {};
        // With SelectAFT set, each fetch of the list marks the units anew. Without it the single
        // mark made in get_edata has to do, and later fetches leave pending and selected as they
        // are.
        if (*SelectAFT)
            markAll(*proc);
        return edit::itemsOf(proc->unitList);
    }

    /// One row for each unit to be reported; afterwards the selected units stay to be reported, or all of them
    /// after a mark.
    template <class Fill>
    static void reportUnits(Proc& proc, Mrcrd& rows, Fill fill) {
        for (auto& [key, unit] : proc.units) {
            if (!unit.pending)
                continue;
            fill(rows.append(), unit);
            // Take units A, B and C, with B kept selected, after a mark. The first pass reports
            // all three and leaves them pending, the second reports all three and leaves B, the
            // third reports B alone. Because a selected unit stays pending, a colour change
            // reaches the value query without marking the unit again.
            unit.pending = proc.fullReport || unit.selected;
        }
        proc.fullReport = false;
    }

    void SelectIf_onQryState(PanelKey key, const Mstr&, Mrcrd& rows) {
        diagn(".SelectIf_onQryState()\n");
        if (Proc* proc = procOf(key))
            reportUnits(*proc, rows, [](auto row, const ciprintdscr& unit) {
                row.set(vorn::ItemName, unit.key).set(vorn::ItemState, std::int16_t(unit.selected));
            });
    }

    void SelectIf_onQryValue(PanelKey key, const Mstr&, const Str&, Mrcrd& rows) {
        diagn(".SelectIf_onQryValue()\n");
        if (Proc* proc = procOf(key))
            reportUnits(*proc, rows, [](auto row, const ciprintdscr& unit) {
                row.set(vorn::ItemName, unit.key).set(ItemColor, unit.value).set(ItemText, unit.key);
            });
    }

    /// The clicked unit alone is selected; the change names the units selected before and the clicked one.
    void SelectIf_onSelect(PanelKey key, const Str& item) {
        diagn(".SelectIf_onSelect\n");
        Proc* proc = procOf(key);
        if (!proc)
            return;
        proc->unitChange.clear();
        for (auto& [id, unit] : proc->units) {
            // A unit that loses its selection has to be reported once more to show it. With A
            // selected and fullReport off, a click on B leaves A and B pending and unitChange as
            // A, B; the state query returns A with 0 and B with 1, and then B alone stays pending.
            unit.pending = unit.selected;
            if (unit.selected)
                proc->unitChange.push_back(id);
            unit.selected = false;
        }
        // An item that names no unit leaves nothing selected; the units that lost their selection
        // are still reported.
        if (ciprintdscr* unit = proc->units.find(item)) {
            unit->selected = unit->pending = true;
            proc->unitChange.push_back(item);
        }
        SelectIf.state(key);
    }

    // Handles selecting and deselecting in one go. Units that already had the wanted state are
    // included, so unitChange names the whole registry and the next state query returns a row for
    // each unit.
    void SelectIf_onSelectAll(PanelKey key, bool selected) {
        diagn(".SelectIf_onSelectAll\n");
        Proc* proc = procOf(key);
        if (!proc)
            return;
        proc->unitChange.clear();
        for (auto& [id, unit] : proc->units) {
            unit.selected = selected;
            unit.pending = true;
            proc->unitChange.push_back(id);
        }
        SelectIf.state(key);
    }

    // The colours.

    /// The offered colours asked for, in the list's order.
    template <class Fill>
    static void reportColours(Proc& proc, const Mstr& items, Mrcrd& rows, Fill fill) {
        // Marking first and reporting in a second pass gives a colour one row even when items
        // names it twice. The rows follow the registry and not the order of items, and a name that
        // is not offered gets no row.
        for (const Str& item : items)
            if (colorseldscr* colour = proc.offered.find(item))
                colour->pending = true;
        for (auto& [id, colour] : proc.offered) {
            if (!colour.pending)
                continue;
            colour.pending = false;
            fill(rows.append(), colour);
        }
    }

    void ColorIf_onQryState(PanelKey key, const Mstr& items, Mrcrd& rows) {
        diagn(".ColorIf_onQryState()\n");
        if (Proc* proc = procOf(key))
            reportColours(*proc, items, rows, [](auto row, const colorseldscr& colour) {
                row.set(vorn::ItemName, colour.ColorId).set(vorn::ItemState, std::int16_t(colour.selected));
            });
    }

    void ColorIf_onQryValue(PanelKey key, const Mstr& items, const Str&, Mrcrd& rows) {
        diagn(".ColorIf_onQryValue()\n");
        if (Proc* proc = procOf(key))
            reportColours(*proc, items, rows, [](auto row, const colorseldscr& colour) {
                row.set(vorn::ItemName, colour.ColorId).set(ItemTyp, colour.ColorName).set(ItemColorText, colour.text);
            });
    }

    /// The job's colours are those of the offered ones that some unit has.
    static void rebuildColours(Proc& proc) {
        // Built anew from the units, so a colour leaves the job's table when the last unit gives
        // it up, and two units with the same ColorId share one entry. Both callers run this before
        // user_change, because write_edata takes its PrintColor rows from proc.colours.
        proc.colours.clear();
        for (const auto& [key, unit] : proc.units)
            if (!unit.ColorId.empty())
                if (const colorseldscr* colour = proc.offered.find(unit.ColorId))
                    proc.colours.findOrCreate(unit.ColorId) = {colour->ColorId, colour->ColorName, colour->Value};
    }

    /// The selected units take the colour.
    void ColorIf_onSelect(PanelKey key, const Str& item) {
        diagn(".ColorIf_onSelect\n");
        Proc* proc = procOf(key);
        if (!proc)
            return;
        // One offered colour at most stays selected. An item that is not offered leaves none
        // selected and the units as they were.
        for (auto& [id, colour] : proc->offered)
            colour.selected = false;
        if (colorseldscr* colour = proc->offered.find(item)) {
            colour->selected = true;
            for (auto& [id, unit] : proc->units)
                if (unit.selected) {
                    // The id is what formRows stores and the value is what the value query
                    // reports, so the two have to change together.
                    unit.ColorId = colour->ColorId;
                    unit.value = colour->Value;
                    unit.colorText = colour->text;
                    diagn(".etcolorproc_color_select Unit:%s Color:%s\n", id, unit.colorText);
                }
        }
        rebuildColours(*proc);
        user_change(key);
        // In ColorIf the selection has moved, in SelectIf only the values have. The units stay
        // selected, so a further choice recolours the same ones.
        ColorIf.state(key);
        SelectIf.value(key);
    }

    /// The selected units lose their colour.
    void DeleteIf_onActivate(PanelKey key) {
        diagn(".DeleteIf_onActivate\n");
        Proc* proc = procOf(key);
        if (!proc)
            return;
        for (auto& [id, unit] : proc->units)
            if (unit.selected) {
                // The empty id is what makes a unit uncoloured: rebuildColours passes over it, and
                // formRows keeps its row only while its print form is in use. The grey set below
                // is for display and is not written to either table.
                unit.ColorId.clear();
                unit.value = ciprintdscr::grey;
                unit.colorText = colourText(ciprintdscr::grey);
            }
        rebuildColours(*proc);
        user_change(key);
        SelectIf.value(key);
    }

    // The data.

    dbacccont read_qdata(const Str& archive) override {
        diagn(".etcolor_dm_read_qdata() tan=%ld arch=%s\n", 0, archive);
        dbacccont access;
        // The order of the two queries fixes the indexes 0 and 1 that check_qdata reads.
        tables::queryAll(access, archive, PrintColor, tables::PrintColorColumns());
        return tables::queryAll(access, archive, Form::name, Form::columns());
    }

    /// Complete when the job has colours and print forms; there is nothing in between.
    std::int16_t check_qdata(std::int16_t, const dbacccont& answer) override {
        return answer.result(0).empty() || answer.result(1).empty() ? edit::stateInvalid : edit::stateComplete;
    }

    // The one table that formRows depends on but that this tool does not write itself.
    Mstr watched() const override { return {Pform::name}; }

    // Indexes into the answer of read_edata, so these names and its queries must keep the same
    // order. The first three results come from the job's database and the last from SelArch, which
    // is why PrintColor is read twice.
    enum EditQuery { qColours, qForms, qFormsInUse, qOffered };

    dbacccont read_edata(const Proc& proc) override {
        diagn(".etcolor_dm_read_edata() tan=%ld arch=%s\n", proc.tan, proc.dbname);
        dbacccont access;
        tables::queryAll(access, proc.dbname, PrintColor, tables::PrintColorColumns());
        tables::queryAll(access, proc.dbname, Form::name, Form::columns());
        tables::queryAll(access, proc.dbname, Pform::name, Pform::columns());
        return tables::queryAll(access, *SelArch, PrintColor, tables::PrintColorColumns());
    }

    /// The print forms in use, each once: the assignment has a row for each instance of the mark array.
    static Mstr formsOf(const Mrcrd& rows) {
        Mstr forms;
        for (const auto row : rows)
            forms.push_back(row[Pform::PfId]);
        // unique drops only equal neighbours, so the sort must come first: 2, 1, 2 becomes 1, 2, 2
        // and then 1, 2. The fixed order also lets prep_write_udata compare two such lists with a
        // plain ==.
        std::ranges::sort(forms);
        forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
        return forms;
    }

    void copy_edata(Proc& proc, const dbacccont& answer) override {
        proc.formsInUse = formsOf(answer.result(qFormsInUse));
        // Kept exactly as read, including rows of units that PrintList does not name. formRows
        // does not produce such rows, so the next write_edata finds a difference and replaces the
        // table.
        proc.formsWritten = answer.result(qForms);

        const Mrcrd& colours = answer.result(qColours);
        proc.colours.clear();
        for (const auto row : colours)
            if (const Str id = row[ColorId]; !id.empty())
                proc.colours.findOrCreate(id) = {id, row[ColorName], row[Value]};

        for (const auto row : answer.result(qForms)) {
            // A row for a unit outside PrintList is passed over, and a unit without a row keeps
            // the values it has.
            ciprintdscr* unit = proc.units.find(row[Form::PuId]);
            if (!unit)
                continue;
            unit->ColorId = row[Form::ColorId];
            unit->ProdSide = row[Form::ProdSide];
            unit->value = ciprintdscr::grey;
            // Looks in the job's own PrintColor rows and not in proc.offered, so a stored colour
            // is still shown when SelArch no longer offers it. Without a matching row the unit
            // stays grey.
            for (const auto colour : colours)
                if (colour[ColorId] == unit->ColorId)
                    unit->value = colour[Value];
            unit->colorText = colourText(unit->value);
        }

        proc.offered.clear();
        proc.colourList.clear();
        for (const auto row : answer.result(qOffered)) {
            const Str id = row[ColorId];
            proc.offered.findOrCreate(id) = {
                .ColorId = id, .ColorName = row[ColorName], .text = colourText(row[Value]), .Value = row[Value]};
            edit::appendItem(proc.colourList, id);
        }
    }

    void get_edata(Proc& proc, const dbacccont& answer) override {
        proc.units.clear();
        proc.unitList.clear();
        for (std::size_t row = 0; row < PrintList->size(); ++row) {
            const Str key = PrintList->get(row, PuId);
            ciprintdscr* unit = proc.units.create(key);
            if (!unit)
                continue;
            unit->key = key;
            // Print form and position follow the row in PrintList, not the number of units
            // created. If create refuses the key of the second row, the third row still gets
            // formOf(3) and position 3.
            unit->PfId = Form::formOf(row + 1);
            unit->position = std::to_string(row + 1);
            unit->pending = true;
            edit::appendItem(proc.unitList, key);
        }
        if (!*SelectAFT)
            markAll(proc);
        proc.keepSelection = *SelectAFT;
        copy_edata(proc, answer);
        diagn(".etcolor_setup_proc()\n");
        enable_all(proc.sess, !proc.readonly());
        ColorIf.list(proc.sess);
        SelectIf.list(proc.sess);
        proc.colourListLoaded = proc.colourList;
        proc.unitListLoaded = proc.unitList;
        proc.state = calc_state(proc);
        cb_state(proc);
        answer_start(0);
    }

    std::int16_t calc_state(const Proc&) const override {
        diagn(".etcolor_dm_calc_state reading stateComplete \n");
        return edit::stateComplete;
    }
    // Constant, so a session without a single choice counts as changed too. The comparison that
    // saves a needless write of PrintForm sits in write_edata.
    bool isChanged(const Proc&) const override { return true; }

    /// The rows of the units that have a colour or whose print form is in use.
    static Mrcrd formRows(const Proc& proc) {
        // With forms 1 and 2 in use, an uncoloured unit on form 2 gets a row with an empty
        // ColorId, an uncoloured one on form 3 gets none, and a coloured one on form 3 gets its
        // row regardless.
        Mrcrd rows(Form::columns());
        for (const auto& [key, unit] : proc.units)
            if (!unit.ColorId.empty() || std::ranges::count(proc.formsInUse, unit.PfId) > 0)
                rows.append()
                    .set(Form::PuId, key)
                    .set(Form::ColorId, unit.ColorId)
                    .set(Form::PfId, unit.PfId)
                    .set(Form::ProdSide, unit.ProdSide);
        return rows;
    }

    dbacccont write_edata(Proc& proc) override {
        diagn(".etcolor_dm_write_edata() tan=%ld arch=%s\n", proc.tan, proc.dbname);
        Mrcrd colours(tables::PrintColorColumns());
        for (const auto& [id, colour] : proc.colours)
            colours.append().set(ColorId, colour.ColorId).set(ColorName, colour.ColorName).set(Value, colour.Value);
        dbacccont access;
        // Replaced at each write without a comparison; the check below covers PrintForm alone.
        tables::replaceAll(access, proc.dbname, PrintColor, colours);
        Mrcrd forms = formRows(proc);
        // write_edata_ok copies formsWriting whichever way this method ends. On the equal path it
        // must therefore repeat formsWritten, or the confirmation would bring in rows left from an
        // earlier write.
        proc.formsWriting = proc.formsWritten;
        if (forms == proc.formsWritten) {
            diagn(".etcolor_dm_write_edata() CiPrint Equal\n");
            return access;
        }
        diagn(".etcolor_dm_write_edata() CiPrint UnEqual\n");
        tables::replaceAll(access, proc.dbname, Form::name, forms);
        // replaceAll has been given the rows by now, so they can be moved out of forms.
        proc.formsWriting = std::move(forms);
        return access;
    }

    // Only a confirmed write becomes the base of the next comparison. Until then formsWritten
    // keeps the former rows, so a write that was not confirmed is not mistaken for the state of
    // the table.
    void write_edata_ok(Proc& proc) override { proc.formsWritten = proc.formsWriting; }

    // Another tool's print forms.

    bool update_supp() const override { return true; }

    dbacccont read_udata(const Proc& proc) override {
        dbacccont access;
        return tables::queryAll(access, proc.dbname, Pform::name, Pform::columns());
    }

    // Held apart from formsInUse, because prep_write_udata still has to compare the old forms with
    // the new ones.
    void copy_udata(Proc& proc, const dbacccont& answer) override { proc.formsRead = formsOf(answer.result(0)); }

    bool prep_write_udata(Proc& proc) override {
        if (proc.formsRead == proc.formsInUse) {
            diagn(".etcolor_dm_prep_write_udata Pform-Container equal\n");
            return false;
        }
        return true;
    }

    dbacccont write_udata(Proc& proc) override {
        diagn(".etcolor_dm_write_udata Pform-Container unequal\n");
        // formRows reads formsInUse, so the new forms must be in place before write_edata runs.
        // When the forms go from 1, 2 to 2, 3, an uncoloured unit on form 1 loses its row and one
        // on form 3 gains one, while coloured units keep theirs.
        proc.formsInUse = proc.formsRead;
        return write_edata(proc);
    }

    std::vector<vorn::PanelElement*> editables() override { return {&SelectIf, &ColorIf, &DeleteIf}; }

    // Both lists are fetched again. With SelectAFT set, the fetch of the unit list also marks all
    // units for a full report.
    void update_elements(PanelKey key) override {
        ColorIf.list(key);
        SelectIf.list(key);
    }
};

} // namespace

const vorn::ApplClass class_etcolor = vorn::applclass<etcolor>("etcolor");
