/*
 * Turns clicks on cells into a selection and answers the list's queries for items, values and
 * states. `select` moves cells between `selection_` and `deselected_` and then announces a state
 * change; `queryStates` reports both lists. Row count and cell texts come from the `Setup`
 * callbacks at each query, so the owner must call `refresh` when its data change. `lastHead_`
 * refers to a variable outside the table, so tables given the same one influence each other's head
 * clicks.
 */
#include "plugins/service_plugin/pages/numbered.hpp"

#include "platform/vorn/values/text.hpp"

#include <algorithm>

namespace service {

using vorn::Str;

Str TableCell::key() const {
    return vorn::toText(static_cast<std::int64_t>(row)) + "." + vorn::toText(static_cast<std::int64_t>(column));
}

// Splits at the first dot: "3.2" gives row 3 and column 2.
std::optional<TableCell> readCell(const Str& key) {
    const std::size_t dot = key.find('.');
    if (dot == Str::npos)
        return std::nullopt;
    return TableCell{static_cast<std::int16_t>(parseNumber(Parse::Int16, key.substr(0, dot))),
                     static_cast<std::int16_t>(parseNumber(Parse::Int16, key.substr(dot + 1)))};
}

// `List` is declared first and so gets `name` before it is moved into `name_`. Its callbacks use
// members initialised after it.
NumberedTable::NumberedTable(servicepage* page, Str name, std::int16_t& lastHead, Setup setup)
    : List(
          page, name,
          {.onQryState = [this](const vorn::Mstr&, vorn::Mrcrd& answer) { queryStates(answer); },
           .onQryValue = [this](const vorn::Mstr& keys, const Str&, vorn::Mrcrd& answer) { queryValues(keys, answer); },
           .onSelect = [this](const Str& key) { select(key); },
           .onGetItemList = [this] { return items(); },
           .onGetListDiff = [] { return vorn::ListDiff{}; },
           .onGetStateDiff =
               [this] {
                   if (setup_.queryTraces)
                       page_.diagn(".%s_onGetStateDiff()\n", name_);
                   vorn::Mstr keys;
                   // Cells just deselected are named too, so that their change to 0 can be
                   // queried.
                   for (const auto* cells : {&selection_, &deselected_})
                       for (const TableCell& cell : *cells)
                           keys.push_back(cell.key());
                   return keys;
               },
           .onGetValueDiff = [this] { return items(); }},
          vorn::startsDisabled),
      page_(*page),
      name_(std::move(name)),
      lastHead_(lastHead),
      setup_(std::move(setup)) {}

// Items are whole rows, "1", "2" and so on, while states are kept per cell, as in "3.2".
vorn::Mstr NumberedTable::items() const {
    vorn::Mstr keys;
    for (int row = 1; row <= setup_.rows(); ++row)
        keys.push_back(vorn::toText(static_cast<std::int64_t>(row)));
    return keys;
}

void NumberedTable::clearSelection() {
    if (selection_.empty())
        return;
    deselected_ = std::exchange(selection_, {});
    List.state();
}

void NumberedTable::refresh() {
    List.list();
    List.value();
    List.state();
}

void NumberedTable::select(const Str& key) {
    page_.diagn(".%s_onSelect(): %s\n", name_, key);
    const std::optional<TableCell> cell = readCell(key);
    if (!cell || cell->row < 1)
        return;
    if (setup_.readTrace)
        page_.diagn(setup_.readTrace, cell->row, cell->column);
    // A click on such a row leaves selection and `lastHead_` alone, yet the owner is still called.
    if (setup_.selectable && !setup_.selectable(cell->row)) {
        setup_.selected();
        return;
    }
    if (cell->column == 1) {
        page_.diagn(".%s_onSelect(): select row=%d\n", name_, cell->row);
        // With four columns, a click on "3.1" selects 3.2, 3.3 and 3.4 and sets `lastHead_` to 3;
        // a second click finds 3 there and leaves the selection empty. The -1 matches no row,
        // since rows below 1 were refused above.
        deselected_ = std::exchange(selection_, {});
        if (lastHead_ == cell->row) {
            lastHead_ = -1;
        } else {
            for (int column = 2; column <= setup_.columns; ++column) {
                selection_.push_back({cell->row, static_cast<std::int16_t>(column)});
                if (setup_.addTrace)
                    page_.diagn(setup_.addTrace, selection_.back().key());
            }
            lastHead_ = cell->row;
        }
    } else if (const auto place = std::ranges::find(selection_, *cell); place != selection_.end()) {
        if (setup_.removeTrace)
            page_.diagn(setup_.removeTrace, key);
        // Other selected cells stay: with 3.2 and 3.3 selected, a click on 3.2 leaves 3.3.
        deselected_ = {*cell};
        selection_.erase(place);
        lastHead_ = -1;
    } else {
        deselected_ = std::exchange(selection_, {*cell});
        // Forgetting the head makes the next head click select its row again.
        lastHead_ = -1;
    }
    List.state();
    vorn::Mstr gone;
    for (const TableCell& cell : deselected_)
        gone.push_back(cell.key());
    page_.diagn(".%s_onSelect(): deselect '%s'\n", name_, commaText(gone));
    // Called last, so that the owner sees the new selection.
    setup_.selected();
}

void NumberedTable::queryValues(const vorn::Mstr& keys, vorn::Mrcrd& answer) const {
    const int rows = setup_.rows();
    for (const Str& key : keys) {
        // The line is added before the row is checked, so a key out of range is answered with its
        // name alone.
        auto line = answer.append();
        line.set(vorn::ItemName, key);
        const auto row = static_cast<std::int16_t>(parseNumber(Parse::Int16, key));
        if (row < 1 || row > rows)
            continue;
        // Each column's number, as text, is the name of its field.
        for (std::int16_t column = 1; column <= setup_.columns; ++column)
            line.set(vorn::Field<Str>{vorn::toText(static_cast<std::int64_t>(column))}, setup_.cell({row, column}));
    }
}

/// The cells deselected last are told once, as unselected.
void NumberedTable::queryStates(vorn::Mrcrd& answer) {
    if (setup_.queryTraces)
        page_.diagn(".%s_onQryState()\n", name_);
    // A cell can be in both lists, as when 3.2 was selected alone and head 3.1 is clicked.
    // Selected cells therefore come second, so that the 1 follows the 0.
    for (const TableCell& cell : deselected_)
        answer.append().set(vorn::ItemName, cell.key()).set(vorn::ItemState, std::int16_t{0});
    for (const TableCell& cell : selection_)
        answer.append().set(vorn::ItemName, cell.key()).set(vorn::ItemState, std::int16_t{1});
}

} // namespace service
