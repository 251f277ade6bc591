// A table of numbered rows and columns whose cells are named "row.column" ("3.2"), as the iris and set pages show
// them. Column 1 holds each row's head: a click on it selects the row's value cells and a second click on the same
// head deselects them. A click on a selected cell deselects it; on another cell, makes it the only selected one.
#pragma once

#include "plugins/service_plugin/pages/servicepage.hpp"

#include <functional>
#include <optional>

namespace service {

/// A cell of a numbered table; both numbers are read as strtol with base 0 and cut to 16 bits.
struct TableCell {
    std::int16_t row = 0;
    std::int16_t column = 0;

    vorn::Str key() const;
    bool operator==(const TableCell&) const = default;
};
/// Nothing for a key without ".".
std::optional<TableCell> readCell(const vorn::Str& key);

class NumberedTable {
public:
    struct Setup {
        /// The number of rows.
        std::function<int()> rows;
        /// The number of columns, the head included.
        int columns = 2;
        /// A cell's text.
        std::function<vorn::Str(TableCell)> cell;
        /// Whether the cells of a row may be selected; all by default.
        std::function<bool(int row)> selectable;
        /// After each click, whatever it changed.
        std::function<void()> selected;
        /// The page's own traces, each with one value: a clicked key read as row and column, a cell that a head
        /// selects and a selected cell that a click removes. Not traced without them.
        const char* readTrace = nullptr;
        const char* addTrace = nullptr;
        const char* removeTrace = nullptr;
        /// The queries of the states and of the state changes are traced.
        bool queryTraces = false;
    };

    /// `lastHead` is the row whose head was clicked last, one for all tables of a page class.
    NumberedTable(servicepage* page, vorn::Str name, std::int16_t& lastHead, Setup setup);

    const std::vector<TableCell>& selection() const { return selection_; }
    /// Deselects every cell.
    void clearSelection();
    /// Rows may have come or gone and cells show other values.
    void refresh();

    vorn::ListBrowser List;

private:
    vorn::Mstr items() const;
    void select(const vorn::Str& key);
    void queryValues(const vorn::Mstr& items, vorn::Mrcrd& answer) const;
    void queryStates(vorn::Mrcrd& answer);

    servicepage& page_;
    vorn::Str name_;
    std::int16_t& lastHead_;
    Setup setup_;
    std::vector<TableCell> selection_;
    std::vector<TableCell> deselected_;
};

} // namespace service
