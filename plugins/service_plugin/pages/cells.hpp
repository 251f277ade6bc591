// The parts of the list pages: a list of rows of which the operator selects one cell, named "row key.column", and edits
// it in one fill-in; and a flag switched by an activator and shown by a display.
//
//     CellList<camera> cameras{this, "ServSelectBcCam", "BcCamEditIf", {.values = ..., .cell = ..., .enter = ...}};
//     Toggle autoZoom{this, "AutoZoomAct", "AutoZoomDsp", zoom};
#pragma once

#include "platform/vorn/objects/objctreg.hpp"
#include "plugins/service_plugin/pages/servicepage.hpp"

#include "platform/vorn/values/text.hpp"

#include <functional>
#include <optional>

namespace service {

/// A list cell: its row key and column, split at the first "."; a text without "." is a row key alone.
struct Cell {
    vorn::Str row;
    vorn::Str column;
};
Cell splitCell(const vorn::Str& item);

/// A flag entered as a text: only exactly "ACTIVE" is on.
inline bool activeEntry(const vorn::Str& text) {
    return text == "ACTIVE";
}

/// Whether `value` lies within a range attribute's x (lowest) and y (highest), both inclusive.
inline bool within(const vorn::Dpnt& range, double value) {
    return range.x <= value && value <= range.y;
}

inline constexpr vorn::Field<vorn::Str> KeyColumn{"Key"};

/// Whether two doubles differ by less than the larger magnitude's last bit, as the pages compare shown values.
bool nearlyEqual(double a, double b);

/// The value that all of `values` share; nothing when there are none or two differ.
template <class T, class Equal = std::equal_to<>>
std::optional<T> commonValue(const std::vector<T>& values, Equal equal = {}) {
    if (values.empty())
        return std::nullopt;
    for (const T& value : values)
        if (!equal(value, values.front()))
            return std::nullopt;
    return values.front();
}

/// A column of a cell list that shows a member of its rows: a number, entered as `strtod` reads it and refused outside
/// its range, or a flag, shown and entered as "ACTIVE" or "INACTIVE".
template <class Row>
struct CellColumn {
    const char* name;
    double Row::*number = nullptr;
    bool Row::*flag = nullptr;
    /// Without one any number is taken.
    const vorn::Attr<vorn::Dpnt>* range = nullptr;
    /// Limits that stand in for a range.
    std::function<std::pair<double, double>()> limits;
    /// Shown, but takes no entry.
    bool readOnly = false;
};

/// The rows of a list, under their keys in load order, and the one selected cell. A second selection of the selected
/// cell deselects it; a cell of no row leaves the selection as it is. A row shows as selected while it holds the
/// selected cell. The page refreshes the list after each load (`loaded`).
template <class Row>
class CellList {
public:
    /// The columns, or handlers that stand in for them.
    struct Setup {
        std::vector<CellColumn<Row>> columns;
        /// The list row's columns besides `ItemName` and `Key`.
        std::function<void(const Row&, vorn::Mrcrd::Row)> values;
        /// A cell's text; nothing for a column that shows none.
        std::function<std::optional<vorn::Str>(const Row&, const vorn::Str& column)> cell;
        /// The info text of the fill-in for a column: its range.
        std::function<vorn::Str(const vorn::Str& column)> info;
        /// Takes an entry into a cell: 0, or -1 when the column takes none or the value is refused.
        std::function<int(Row&, const vorn::Str& column, const vorn::Str& text)> enter;
        /// A refused entry still writes the (unchanged) tables and reports a modification.
        bool writesRefused = true;
        /// Which rows the list shows; all by default.
        std::function<bool(const vorn::Str& key)> items;
        /// The page's own names in the traces of building the item list, selecting a cell and taking an entry.
        const char* itemListTrace = nullptr;
        const char* selectTrace = nullptr;
        const char* changeTrace = nullptr;
        /// Traced at every entry, as it stands.
        const char* enterTrace = nullptr;
        /// Traced at a query of the rows' values, as they stand, then per key with the key.
        std::vector<const char*> valuesTraces;
        const char* valueKeyTrace = nullptr;
        /// Traced per key at a query of the rows' states, with the key, the selected and the deselected cell.
        const char* statesTrace = nullptr;
    };

    CellList(servicepage* page, vorn::Str list, vorn::Str edit, Setup setup)
        : List(page, list,
               {.onQryState = [this](const vorn::Mstr& keys, vorn::Mrcrd& rows) { queryStates(keys, rows); },
                .onQryValue = [this](const vorn::Mstr& keys, const vorn::Str&,
                                     vorn::Mrcrd& rows) { queryValues(keys, rows); },
                .onSelect = [this](const vorn::Str& item) { select(item); },
                .onSelectAll =
                    [this](bool) {
                        page_.diagn(".%s_onSelectAll\n", name_);
                        return -1;
                    },
                .onGetItemList =
                    [this] {
                        page_.diagn(".%s_onGetItemList\n", name_);
                        if (setup_.itemListTrace)
                            page_.diagn(".%s\n", setup_.itemListTrace);
                        return shownKeys();
                    },
                .onGetListDiff = [] { return vorn::ListDiff{}; },
                .onGetStateDiff =
                    [this] {
                        page_.diagn(".%s_onGetStateDiff sel=%s desel=%s\n", name_, sel_, desel_);
                        return vorn::Mstr{sel_, desel_};
                    },
                .onGetValueDiff =
                    [this] {
                        page_.diagn(".%s_onGetValueDiff\n", name_);
                        return changed_;
                    }},
               vorn::startsDisabled),
          Edit(page, std::move(edit),
               {.onGetInfo = [this] { return setup_.info(splitCell(sel_).column); },
                .onGetValue = [this]() -> std::optional<vorn::Str> {
                    const Cell cell = splitCell(sel_);
                    const Row* row = rows.find(cell.row);
                    return row ? setup_.cell(*row, cell.column) : std::nullopt;
                },
                .onSetValue = [this, page](const vorn::Str& text) { return enter(*page, text); }},
               vorn::startsDisabled),
          page_(*page),
          name_(std::move(list)),
          setup_(std::move(setup)) {
        if (!setup_.values)
            setup_.values = [this](const Row& row, vorn::Mrcrd::Row line) { columnValues(row, line); };
        if (!setup_.cell)
            setup_.cell = [this](const Row& row, const vorn::Str& column) { return columnCell(row, column); };
        if (!setup_.info)
            setup_.info = [this](const vorn::Str& column) { return columnInfo(column); };
        if (!setup_.enter)
            setup_.enter = [this](Row& row, const vorn::Str& column, const vorn::Str& text) {
                return columnEntry(row, column, text);
            };
    }

    /// After a load: items may have come or gone, and every row may show other values.
    void loaded() {
        List.list();
        changed_ = shownKeys();
        List.value();
        List.state();
    }

    /// No cell is selected any more.
    void clearSelection() {
        desel_ = std::exchange(sel_, vorn::Str());
        List.state();
    }

    /// The row's values are shown anew.
    void changed(const vorn::Str& key) {
        changed_ = {key};
        List.value();
        Edit.update();
    }

    const vorn::Str& selected() const { return sel_; }

    vorn::objctreg<vorn::Str, Row> rows;
    vorn::ListBrowser List;
    vorn::StrFillin Edit;

private:
    vorn::Mstr shownKeys() const {
        vorn::Mstr keys;
        for (const auto& [key, row] : rows)
            if (!setup_.items || setup_.items(key))
                keys.push_back(key);
        return keys;
    }

    const CellColumn<Row>* column(const vorn::Str& name) const {
        for (const CellColumn<Row>& column : setup_.columns)
            if (name == column.name)
                return &column;
        return nullptr;
    }

    void columnValues(const Row& row, vorn::Mrcrd::Row line) const {
        for (const CellColumn<Row>& column : setup_.columns) {
            if (column.number)
                line.set(vorn::Field<double>{column.name}, row.*column.number);
            else
                line.set(vorn::Field<vorn::Str>{column.name}, onOffText(row.*column.flag));
        }
    }

    std::optional<vorn::Str> columnCell(const Row& row, const vorn::Str& name) const {
        const CellColumn<Row>* shown = column(name);
        if (!shown)
            return std::nullopt;
        return shown->number ? vorn::toText(row.*shown->number) : onOffText(row.*shown->flag);
    }

    vorn::Str columnInfo(const vorn::Str& name) const {
        const CellColumn<Row>* shown = column(name);
        return shown && shown->range ? vorn::toText(**shown->range) : vorn::Str();
    }

    int columnEntry(Row& row, const vorn::Str& name, const vorn::Str& text) const {
        const CellColumn<Row>* entered = column(name);
        if (!entered || entered->readOnly)
            return -1;
        if (entered->flag) {
            row.*entered->flag = activeEntry(text);
            return 0;
        }
        const double value = parseNumber(Parse::Decimal, text);
        if (entered->range && !within(**entered->range, value))
            return -1;
        if (entered->limits) {
            const auto [low, high] = entered->limits();
            if (!(low <= value && value <= high))
                return -1;
        }
        row.*entered->number = value;
        return 0;
    }

    void queryStates(const vorn::Mstr& keys, vorn::Mrcrd& answer) const {
        const vorn::Str selectedRow = splitCell(sel_).row;
        for (const vorn::Str& key : keys) {
            if (setup_.statesTrace)
                page_.diagn(setup_.statesTrace, key, sel_, desel_);
            if (rows.contains(key))
                answer.append()
                    .set(vorn::ItemName, key)
                    .set(vorn::ItemState, static_cast<std::int16_t>(!sel_.empty() && key == selectedRow));
        }
    }

    void queryValues(const vorn::Mstr& keys, vorn::Mrcrd& answer) const {
        for (const char* trace : setup_.valuesTraces)
            page_.diagn(trace);
        for (const vorn::Str& key : keys) {
            if (setup_.valueKeyTrace)
                page_.diagn(setup_.valueKeyTrace, key);
            if (const Row* row = rows.find(key)) {
                auto line = answer.append();
                line.set(vorn::ItemName, key).set(KeyColumn, key);
                setup_.values(*row, line);
            }
        }
    }

    void select(const vorn::Str& item) {
        page_.diagn(".%s_onSelect\n", name_);
        if (setup_.selectTrace) {
            const Cell cell = splitCell(item);
            page_.diagn(".%s(): itm=%s row=%s col=%s\n", setup_.selectTrace, item, cell.row, cell.column);
        }
        desel_ = sel_;
        if (item == sel_)
            sel_.clear();
        else if (rows.contains(splitCell(item).row))
            sel_ = item;
        List.state();
        Edit.update();
    }

    int enter(servicepage& page, const vorn::Str& text) {
        if (setup_.enterTrace)
            page.diagn(setup_.enterTrace);
        if (!page.acceptsEntries())
            return -1;
        const Cell cell = splitCell(sel_);
        Row* row = rows.find(cell.row);
        const int result = row ? setup_.enter(*row, cell.column, text) : -1;
        if (result == 0) {
            if (setup_.changeTrace)
                page.diagn(".%s\n", setup_.changeTrace);
            changed(cell.row);
        }
        if (result == 0 || setup_.writesRefused)
            page.user_change();
        return result;
    }

    servicepage& page_;
    vorn::Str name_;
    Setup setup_;
    vorn::Str sel_;
    vorn::Str desel_;
    vorn::Mstr changed_;
};

/// A flag that an activator switches and a display shows. Until the display has shown a value, an activation sets the
/// flag off rather than inverting it. Over several rows the flag is the value they share; the display shows
/// `Setup::none` where they differ, and an activation after that sets them all off.
class Toggle {
public:
    struct Setup {
        /// The shared flag; nothing where there is none.
        std::function<std::optional<bool>()> get;
        std::function<void(bool)> set;
        const char* on = "ACTIVE";
        const char* off = "INACTIVE";
        const char* none = "TEXTBUTTON";
        /// After an activation, before the write.
        std::function<void()> after;
        /// The page's own name in the trace of reading the flag for the display.
        const char* getTrace = nullptr;
        /// An activation traces the activator's name.
        bool activationTrace = false;
    };

    Toggle(servicepage* page, vorn::Str act, vorn::Str dsp, Setup setup);
    Toggle(servicepage* page, vorn::Str act, vorn::Str dsp, bool& flag, const char* getTrace = nullptr);

    /// The flag changed otherwise, as by a load.
    void update() { Dsp.update(); }

    vorn::Activator Act;
    vorn::StrDisplay Dsp;

private:
    Setup setup_;
    bool shown_ = false; ///< the display last showed a value
};

/// The keys of a selection text: separated by line feeds, commas or blanks.
vorn::Mstr splitKeys(const vorn::Str& text);

} // namespace service
