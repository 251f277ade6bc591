// The impression page: the impression sets of the selected job (`AIImpressionSets` in `SelArch`) as a table of rows
// "1" to n, columns 1 description, 2 anilox pressure, 3 plate pressure and 4 default, and the averaged measurements and
// cycle time of row 0 of `AIGlobal`. The operator selects cells of one column, in several rows for the pressures, and
// types one value for all of them; a click in the default column makes that set the only default and writes at once.
// The table shows its rows only during an edit.
#include "plugins/service_plugin/classes.hpp"
#include "plugins/service_plugin/pages/cells.hpp"
#include "plugins/service_plugin/pages/numbered.hpp"
#include "plugins/service_plugin/pages/rows.hpp"
#include "plugins/service_plugin/tables.hpp"

#include "platform/vorn/values/text.hpp"

#include <fmt/format.h>

#include <cstdlib>

namespace service {
namespace {

namespace Set = tables::AIImpressionSets;
namespace Global = tables::AIGlobal;

using vorn::Str;

// These match the column part of a cell key such as "3.2", row 3 and column 2. The description
// column has no constant because a click on it selects nothing.
constexpr std::int16_t anilox = 2;
constexpr std::int16_t plate = 3;
constexpr std::int16_t defaultColumn = 4;

// Row numbers are kept and compared as text, so the stored row, the cell keys and the lookups must
// all go through this one conversion.
Str number(int value) {
    return vorn::toText(static_cast<std::int64_t>(value));
}

} // namespace

// `sets` is the working copy between load and write: take_loaded() fills it, clicks and entries
// change it, and put_values() copies it back into the table rows by set id. The elements hold no
// values of their own; they ask for them through the callbacks at the end of the class.
class serviceai : public servicepage {
public:
    serviceai()
        : servicepage({.modifyTrace = ".DataPort_cbTaModify()\n",
                       .traceName = "serviceai",
                       .ctrlTrace = ".spCtrl_ctrl()cmd=%d\n"}) {}

private:
    /// Sets that a load no longer has go; the others keep their selection unless the load resets it.
    void take_loaded() override {
        // The new registry is built beside the old one because the old entries are still needed to
        // carry the selection over.
        vorn::objctreg<Str, serviceaipressuredscr> loaded;
        int place = 0;
        for (const auto row : setTable.rows) {
            const Str id = row[Set::SetId];
            // Counted before the duplicate check, so a row number is the place in the loaded
            // table. Ids A, A, B give the rows "1" and "3", and the first A supplies the values.
            ++place;
            if (loaded.contains(id))
                continue;
            // Points into the old registry, so it may be used only until `sets` is replaced below
            // the loop.
            const serviceaipressuredscr* before = sets.find(id);
            if (!before)
                diagn(".serviceai_get_loadeddata : neues serviceaipressuredscr-object angelegt: setId=%s rowId=%s\n",
                      id, number(place));
            // A set is selected after a load only if it was selected before and the load does not
            // reset the selection; a new id starts unselected. The pressures and the default flag
            // come from the table, so entries not yet written are replaced.
            loaded.create(id, serviceaipressuredscr{.row = number(place),
                                                    .descr = row[Set::Descr],
                                                    .selected = before && before->selected && !resetSelection(),
                                                    .isDefault = row[Set::Default],
                                                    .prw = row[Set::PRW],
                                                    .pdz = row[Set::PDZ]});
        }
        // From here on, pointers into the former `sets` are invalid.
        sets = std::move(loaded);
        for (const auto& [id, set] : sets)
            diagn(".serviceai_get_loadeddata : %s\n", set.text());
        nAvMeas = global.value(Global::NAvMeas, std::int16_t{0});
        cycleTime = global.value(Global::CycleTime, 0);
        PressureTable.list();
        PressureTable.value();
        PressureTable.state();
        NAvMeasInput.update();
        CycleTimeInput.update();
        PressureInput.update();
    }

    // Rows are matched by id and not by position. A row whose id has no entry keeps its loaded
    // values, and rows that share an id all receive the values of the one entry.
    void put_values() override {
        diagn(".enter_stEditWriteData\n");
        for (auto row : setTable.rows)
            if (const serviceaipressuredscr* set = sets.find(row[Set::SetId]))
                row.set(Set::PRW, set->prw).set(Set::PDZ, set->pdz).set(Set::Default, set->isDefault);
        global.row0().set(Global::NAvMeas, nAvMeas).set(Global::CycleTime, cycleTime);
    }

    // PressureInput is left out on purpose: an edit alone is not enough to open it, so
    // enableInput() decides about it.
    std::vector<vorn::PanelElement*> editables() override { return {&NAvMeasInput, &CycleTimeInput, &PressureTable}; }

    // The base call comes first because everything after it depends on editActive(). The list has
    // to be asked again since its rows exist only during an edit, and NAvMeasInput since its text
    // is empty outside one.
    void enable_edit(bool on) override {
        servicepage::enable_edit(on);
        enableInput();
        PressureTable.list();
        NAvMeasInput.update();
    }

    // Three things must hold together: an edit runs, a column has been chosen and at least one set
    // is selected. Call this after every change to one of them, as enable_edit() and
    // PressureTable_onSelect() do.
    void enableInput() {
        const bool any = std::ranges::any_of(sets, [](const auto& set) { return set.second.selected; });
        PressureInput.enable(editActive() && column_ > 0 && any);
        PressureInput.update();
    }

    // Searches by row text, not by the registry's key, which is the set id. Row 0, the heading,
    // finds nothing because the numbering starts at 1, so callers must expect null.
    serviceaipressuredscr* atRow(int row) {
        return sets.findIf([&](const serviceaipressuredscr& set) { return set.row == number(row); });
    }

    vorn::Mstr rowNumbers() const {
        vorn::Mstr rows;
        for (const auto& [id, set] : sets)
            rows.push_back(set.row);
        return rows;
    }

    // The items are bare row numbers here, while the state callbacks work with "row.column" keys.
    // An item without a set gets no record in the answer.
    void PressureTable_onQryValue(const vorn::Mstr& items, vorn::Mrcrd& answer) {
        for (const Str& item : items) {
            const serviceaipressuredscr* set = atRow(static_cast<int>(parseNumber(Parse::Int16, item)));
            if (!set)
                continue;
            answer.append()
                .set(vorn::ItemName, item)
                .set(vorn::Field<Str>{"1"}, set->descr)
                .set(vorn::Field<Str>{"2"}, fixedText(set->prw, 1))
                .set(vorn::Field<Str>{"3"}, fixedText(set->pdz, 1))
                .set(vorn::Field<Str>{"4"}, set->isDefault ? "1" : "0");
        }
    }

    // Selection is stored per set and only the current column shows it. With column 2 current and
    // the set of row 3 selected, "3.2" is selected while "3.3" is not. A key that cannot be read,
    // or one of the heading row, counts as not selected.
    void PressureTable_onQryState(const vorn::Mstr& items, vorn::Mrcrd& answer) {
        diagn(".PressureTable_onQryState : %s\n", commaText(items));
        vorn::fillItemStates(items, answer, [this](const Str& item) {
            const std::optional<TableCell> cell = readCell(item);
            const serviceaipressuredscr* set = cell ? atRow(cell->row) : nullptr;
            const bool selected = set && cell->column == column_ && set->selected;
            diagn(".serviceai_PressureTab_isSelected : Zelle %s ist %s selektiert()\n", item, selected ? "" : "nicht");
            diagn(".PressureTable_onQryState : cont.insert(%s, %s)\n", item, selected ? "sel" : "desel");
            return selected;
        });
    }

    vorn::Mstr PressureTable_onGetStateDiff() const {
        diagn(".PressureTable_onGetStateDiff : selCol=%d, deselCol=%d\n", column_, previous_);
        vorn::Mstr cells = stateDiff();
        diagn(".PressureTable_onGetStateDiff: %s\n", commaText(cells));
        return cells;
    }

    // Names each cell whose mark may have changed: those of the current column and, after a change
    // of column, those of the one left behind, which must lose their marks. With two sets, a move
    // from column 2 to 3 gives "1.3", "1.2", "2.3" and "2.2". Before the first click there is
    // nothing to report.
    vorn::Mstr stateDiff() const {
        vorn::Mstr cells;
        if (column_ < 1)
            return cells;
        std::vector<std::int16_t> columns{column_};
        if (previous_ > 0 && previous_ != column_)
            columns.push_back(previous_);
        for (const auto& [id, set] : sets)
            for (const std::int16_t column : columns)
                cells.push_back(set.row + "." + number(column));
        return cells;
    }

    // Updates the selection first, then the current column, then the displays. The order matters:
    // the toggle branch compares the clicked column with the old `column_`, and the state refresh
    // needs both the new and the previous column.
    void PressureTable_onSelect(const Str& item) {
        diagn(".PressureTable_onSelect(): %s\n", item);
        const std::optional<TableCell> cell = readCell(item);
        if (!cell)
            return;
        diagn(".PressureTable_onSelect(): row:%d col%d\n", cell->row, cell->column);
        if (cell->column == anilox || cell->column == plate) {
            // A click on the heading of a pressure column selects all sets at once.
            if (cell->row == 0) {
                for (auto& [id, set] : sets) {
                    diagn(".serviceai_pressure_selectMulti : zeile %d . select()\n", std::atoi(set.row.c_str()));
                    set.selected = true;
                }
            } else if (cell->column == column_) {
                // A further click in the same column adds or removes one row, while a click in
                // another column starts over with that row alone. Clicking "1.2" and then "3.2"
                // selects rows 1 and 3; "2.3" after that leaves only row 2, in column 3.
                if (serviceaipressuredscr* set = atRow(cell->row)) {
                    diagn(".serviceai_pressure_selectMulti : zeile %d . toggleSelect()\n", cell->row);
                    set->selected = !set->selected;
                }
            } else {
                selectOnly(cell->row, "selectMulti");
            }
            // The exchange hands the old column to `previous_`, which stateDiff() uses to clear
            // its marks. After a second click in the same column both are equal.
            previous_ = std::exchange(column_, cell->column);
        } else if (cell->column == defaultColumn && cell->row == 0) {
            diagn(".serviceai_pressure_selectSingle : ueberschrift -> nix machen\n");
        } else if (cell->column == defaultColumn) {
            selectOnly(cell->row, "selectSingle");
            previous_ = std::exchange(column_, defaultColumn);
            // selectOnly() has just left the clicked row as the only selected one, so copying the
            // selection also clears the former default.
            for (auto& [id, set] : sets)
                set.isDefault = set.selected;
            PressureTable.value();
            user_change();
        }
        // Reached for the heading of the default column and for the description column too; both
        // leave selection and column as they were.
        PressureTable.state();
        enableInput();
    }

    /// `way` names the kind of selection in the traces.
    void selectOnly(int row, const char* way) {
        // Converted once, since the rows are compared as text. The other sets are deselected in
        // the same pass.
        const Str key = number(row);
        for (auto& [id, set] : sets) {
            set.selected = set.row == key;
            if (set.selected)
                diagn(".serviceai_pressure_%s : zeile %d . select()\n", way, row);
            else
                diagn(".serviceai_pressure_%s : zeile%d . deselect()\n", way, std::atoi(set.row.c_str()));
        }
    }

    // The pointers lead into `sets` and hold only until the next load replaces it, so use them at
    // once and do not store them.
    std::vector<serviceaipressuredscr*> selectedSets() {
        std::vector<serviceaipressuredscr*> chosen;
        for (auto& [id, set] : sets)
            if (set.selected)
                chosen.push_back(&set);
        return chosen;
    }

    /// The current column's value that every selected set shares.
    std::optional<Str> sharedValue() {
        // The displayed texts are compared, not the doubles, so two pressures that differ only
        // beyond the shown decimal still count as equal. A default flag takes part as "1" or "0".
        std::vector<Str> values;
        for (const serviceaipressuredscr* set : selectedSets())
            values.push_back(column_ == anilox  ? fixedText(set->prw, 1)
                             : column_ == plate ? fixedText(set->pdz, 1)
                                                : Str(set->isDefault ? "1" : "0"));
        return commonValue(values);
    }

    // Returns the attribute itself, so its value is read at the moment of use. Any column other
    // than the two pressures yields DefaultRange; callers therefore check first that a column is
    // chosen.
    const Attr<vorn::Dpnt>* columnRange() const {
        return column_ == anilox ? &AniloxRange : column_ == plate ? &PlateRange : &DefaultRange;
    }

    /// A value outside the column's range changes nothing and is answered -1; the tables are written either way.
    int PressureInput_onSetValue(const Str& text) {
        // Refused here, an entry reaches neither the sets nor the tables.
        if (!acceptsEntries() || column_ < 1)
            return -1;
        const double value = parseNumber(Parse::Decimal, text);
        const bool inside = within(**columnRange(), value);
        if (inside)
            for (serviceaipressuredscr* set : selectedSets()) {
                // In the default column the text is parsed a second time as a whole number, and
                // only 1 switches the flag on. With the initial range 0 to 999 an entry of 5
                // passes the range check and switches it off.
                if (column_ == anilox)
                    set->prw = value;
                else if (column_ == plate)
                    set->pdz = value;
                else
                    set->isDefault = parseNumber(Parse::Int32, text) == 1;
            }
        // Refreshed after a rejected entry as well, so that the field returns to the stored value.
        PressureTable.value();
        PressureInput.update();
        user_change();
        return inside ? 0 : -1;
    }

    Attr<Str> SelArch{this, "SelArch", required};
    Attr<vorn::Dpnt> AniloxRange{this, "AniloxRange", {.init = {0, 999}}};
    Attr<vorn::Dpnt> PlateRange{this, "PlateRange", {.init = {0, 999}}};
    Attr<vorn::Dpnt> DefaultRange{this, "DefaultRange", {.init = {0, 999}}};

    // Keyed by set id; the row number shown in the table is a member of the entry.
    vorn::objctreg<Str, serviceaipressuredscr> sets;
    // Becomes 2, 3 or 4 with a click and stays -1 until then, so a test for a positive value asks
    // whether a column has been chosen. A load does not reset it.
    std::int16_t column_ = -1;   ///< the current column
    std::int16_t previous_ = -1; ///< the column current before it
    std::int16_t nAvMeas = 0;
    std::int32_t cycleTime = 0;
    PageTable setTable{this, "AIImpressionSets", tables::rdfAIImpressionSets(), &SelArch};
    PageTable global{this, "AIGlobal", tables::rdfAIGlobal()};

    vorn::ListBrowser PressureTable{
        this,
        "PressureTable",
        {.onQryState = on(&serviceai::PressureTable_onQryState),
         .onQryValue = [this](const vorn::Mstr& items, const Str&,
                              vorn::Mrcrd& answer) { PressureTable_onQryValue(items, answer); },
         .onSelect = on(&serviceai::PressureTable_onSelect),
         .onGetItemList =
             [this] {
                 vorn::Mstr rows = editActive() ? rowNumbers() : vorn::Mstr{};
                 diagn(".PressureTable_onGetItemList : %s\n", commaText(rows));
                 return rows;
             },
         .onGetListDiff =
             [this] {
                 diagn(".PressureTable_onGetListDiff \n");
                 // No single row changes are reported; the row list changes only through list(),
                 // after a load or when an edit starts or ends.
                 return vorn::ListDiff{};
             },
         .onGetStateDiff = on(&serviceai::PressureTable_onGetStateDiff),
         .onGetValueDiff =
             [this] {
                 diagn(".PressureTable_onGetValueDiff()\n");
                 // Reports all rows as changed, because one typed value or a new default can alter
                 // several of them.
                 return rowNumbers();
             }},
        vorn::startsDisabled};
    // Range and value appear only when the selected sets agree on a value; otherwise both stay
    // empty, though the field can still take an entry for all of them.
    vorn::StrFillin PressureInput{
        this,
        "PressureInput",
        {.onGetInfo = [this] { return column_ > 0 && sharedValue() ? vorn::toText(**columnRange()) : Str(); },
         .onGetValue = [this] { return column_ > 0 ? sharedValue().value_or("") : Str(); },
         .onSetValue = on(&serviceai::PressureInput_onSetValue)},
        vorn::startsDisabled};
    // The limits 1 to 10 are fixed here, not configurable by an attribute like the pressure
    // ranges.
    NumberField NAvMeasInput{
        this,
        "NAvMeasInput",
        {.parse = Parse::Int16,
         .get = [this] { return static_cast<double>(nAvMeas); },
         .set = [this](double value) { nAvMeas = static_cast<std::int16_t>(value); },
         .limits = [] { return std::pair<double, double>(1, 10); },
         .format =
             [this](double value) { return editActive() ? vorn::toText(static_cast<std::int64_t>(value)) : Str(); }}};
    NumberField CycleTimeInput{this,
                               "CycleTimeInput",
                               {.parse = Parse::Int32,
                                .get = [this] { return static_cast<double>(cycleTime); },
                                .set = [this](double value) { cycleTime = static_cast<std::int32_t>(value); },
                                .limits = [] { return std::pair<double, double>(0, 100000); }}};
};

} // namespace service

const vorn::ApplClass class_serviceai = vorn::applclass<service::serviceai>("serviceai");
