/*
 * Holds the rows of a record list as one typed vector per column, in a table that copies of the
 * list share. The table is made on the first write, and a shared one is copied before it changes.
 * Access by field or by `Value` ends in the same check of row, column and type, after which cells
 * pass as untyped pointers. Whole rows are copied cell by cell, matched by column name.
 */
#include "platform/vorn/values/record.hpp"

#include "platform/vorn/values/sole_owner.hpp"
#include "platform/vorn/values/text.hpp"

#include <array>
#include <ostream>

namespace vorn {
namespace {

/// Keeps std::vector from packing bools, whose cells need an address like all others.
template <class T>
struct Cell {
    T value{};
    bool operator==(const Cell&) const = default;
};

// Has no body: only its return type is used, to turn the alternatives of `Value` into vectors of
// cells.
template <class... Types>
std::variant<std::vector<Cell<Types>>...> cellsOf(const std::variant<Types...>&);

/// The cells of one column, with the alternatives in the order of `FieldType`.
using Cells = decltype(cellsOf(std::declval<Value>()));

template <class Variant, size_t... Index>
Variant makeAlternative(FieldType type, std::index_sequence<Index...>) {
    // One factory per alternative turns the run-time type into a compile-time index; `at` throws
    // std::out_of_range for a type beyond the last.
    static constexpr std::array makers{+[] { return Variant(std::in_place_index<Index>); }...};
    return makers.at(size_t(type))();
}

template <class Variant>
Variant makeAlternative(FieldType type) {
    return makeAlternative<Variant>(type, std::make_index_sequence<fieldTypeCount>());
}

} // namespace

/// Stored by column, so that a cell takes no more room than its type needs.
struct Mrcrd::Table {
    size_t rows = 0;
    std::vector<Cells> columns;

    void visitColumns(auto visitor) {
        for (Cells& column : columns)
            std::visit(visitor, column);
    }

    /// Makes room in all columns first, so that running out of memory cannot leave them with different lengths.
    void insertRows(size_t at, size_t count) {
        visitColumns([&](auto& cells) {
            // Reserving at least twice the rows keeps repeated appends from reallocating each
            // time: a full table of 100 rows goes to 200.
            if (rows + count > cells.capacity())
                cells.reserve(std::max(rows + count, 2 * rows));
        });
        visitColumns([&](auto& cells) {
            // New cells are added zeroed at the end and rotated into place: with one row inserted
            // at 1, a b c becomes a b c 0 and then a 0 b c. `at` must not exceed `rows`.
            cells.resize(rows + count);
            std::rotate(cells.begin() + at, cells.begin() + rows, cells.end());
        });
        rows += count;
    }
};

Mrcrd::Mrcrd(Rcrddscr descriptor, size_t rows) : descriptor_(std::move(descriptor)) {
    // Asking for 0 rows makes no table. Running out of memory for the rows also ends in this
    // exception.
    if (!resize(rows))
        throw std::length_error("record list: too many rows");
}

size_t Mrcrd::size() const {
    return table_ ? table_->rows : 0;
}

// A missing table is built from the descriptor; a shared one is copied, so the other lists keep
// their rows.
Mrcrd::Table& Mrcrd::writableTable() {
    if (!table_) {
        Table table;
        for (const Column& column : descriptor_)
            table.columns.push_back(makeAlternative<Cells>(column.type));
        table_ = std::make_shared<Table>(std::move(table));
    } else if (!isSoleOwner(table_)) {
        table_ = std::make_shared<Table>(*table_);
    }
    return *table_;
}

bool Mrcrd::resize(size_t rows) {
    if (rows > maxRows)
        return false;
    // Shrinking can need memory too, when a shared table has to be copied first.
    try {
        if (rows > size())
            writableTable().insertRows(size(), rows - size());
        else
            erase(rows, size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

Mrcrd::Row Mrcrd::append() {
    return insert(size());
}

Mrcrd::Row Mrcrd::append(ConstRow source) {
    // A `source` in this same list survives the growth, because it holds a row number and not an
    // address.
    const Row row = append();
    copyRow(row.index(), source);
    return row;
}

void Mrcrd::appendAll(const Mrcrd& source) {
    // The end is fixed before the first append, so a list can be appended to itself.
    for (ConstRow row : source)
        append(row);
}

Mrcrd::Row Mrcrd::insert(size_t row) {
    row = std::min(row, size());
    writableTable().insertRows(row, 1);
    return {*this, row};
}

bool Mrcrd::erase(size_t row, size_t count) {
    if (row >= size())
        return false;
    // Subtracting avoids `row + count`, which could overflow.
    count = std::min(count, size() - row);
    Table& table = writableTable();
    table.visitColumns([&](auto& cells) { cells.erase(cells.begin() + row, cells.begin() + row + count); });
    table.rows -= count;
    return true;
}

bool Mrcrd::copyRow(size_t row, ConstRow source) {
    if (row >= size() || !source)
        return false;
    const bool sameColumns = descriptor_ == source.list().descriptor_;
    for (size_t column = 0; column < descriptor_.size(); ++column) {
        const size_t from = sameColumns ? column : source.list().descriptor_.find(descriptor_[column].name);
        // `value` gives nothing for a column index out of range and `setValue` refuses another
        // type, so those cells stay as they are.
        if (auto found = source.list().value(source.index(), from))
            setValue(row, column, std::move(*found));
    }
    return true;
}

Mrcrd Mrcrd::select(std::span<const size_t> rows) const {
    Mrcrd selected(descriptor_);
    // A row number given twice yields the row twice.
    for (size_t row : rows)
        if (row < size())
            selected.append((*this)[row]);
    return selected;
}

bool Mrcrd::hasCell(size_t row, size_t column, FieldType type) const {
    // True implies at least one row and so a table, which is why the callers may use `table_`
    // unchecked.
    return row < size() && column < descriptor_.size() && descriptor_[column].type == type;
}

const void* Mrcrd::cell(size_t row, size_t column, FieldType type) const {
    if (!hasCell(row, column, type))
        return nullptr;
    return std::visit([&](const auto& cells) -> const void* { return &cells[row].value; }, table_->columns[column]);
}

void* Mrcrd::writableCell(size_t row, size_t column, FieldType type) {
    // Checked before `writableTable`, so that a refused write does not copy a shared table.
    if (!hasCell(row, column, type))
        return nullptr;
    return std::visit([&](auto& cells) -> void* { return &cells[row].value; }, writableTable().columns[column]);
}

size_t Mrcrd::findCell(size_t column, FieldType type, const void* value, size_t start) const {
    if (!hasCell(start, column, type))
        return size();
    const auto search = [&]<class T>(const std::vector<Cell<T>>& cells) {
        size_t row = start;
        // The cast relies on callers passing a value of the type that `hasCell` has matched. NaN
        // differs from itself and is not found.
        while (row < cells.size() && cells[row].value != *static_cast<const T*>(value))
            ++row;
        return row;
    };
    return std::visit(search, table_->columns[column]);
}

std::optional<Value> Mrcrd::value(size_t row, size_t column) const {
    if (row >= size() || column >= descriptor_.size())
        return std::nullopt;
    return std::visit([&](const auto& cells) { return Value(cells[row].value); }, table_->columns[column]);
}

std::optional<Value> Mrcrd::value(size_t row, std::string_view name) const {
    return value(row, descriptor_.find(name));
}

bool Mrcrd::setValue(size_t row, size_t column, Value value) {
    // Nothing is converted: the value's type must be the column's, which makes the cast below
    // valid.
    void* target = writableCell(row, column, typeOf(value));
    if (target)
        std::visit([&]<class T>(T& content) { *static_cast<T*>(target) = std::move(content); }, value);
    return target != nullptr;
}

bool Mrcrd::setValue(size_t row, std::string_view name, Value value) {
    return setValue(row, descriptor_.find(name), std::move(value));
}

size_t Mrcrd::findValue(std::string_view name, const Value& value, size_t start) const {
    const void* content = std::visit([](const auto& held) -> const void* { return &held; }, value);
    return findCell(descriptor_.find(name), typeOf(value), content, start);
}

bool Mrcrd::operator==(const Mrcrd& other) const {
    if (size() != other.size())
        return false;
    // Past this line both lists have rows and therefore tables. A common table settles the matter,
    // as copies take descriptor and table together.
    if (empty() || table_ == other.table_)
        return true;
    return descriptor_ == other.descriptor_ && table_->columns == other.table_->columns;
}

Value zeroValue(FieldType type) {
    return makeAlternative<Value>(type);
}

FieldType typeOf(const Value& value) {
    // Relies on `FieldType` numbering the alternatives of `Value` in order.
    return FieldType(value.index());
}

std::ostream& operator<<(std::ostream& out, const Mrcrd& list) {
    return out << "mrcrd_t.size()=" << list.size();
}

void PrintTo(const Mrcrd& list, std::ostream* out) {
    *out << '[';
    for (Mrcrd::ConstRow row : list) {
        *out << (row.index() ? ", " : "");
        PrintTo(row, out);
    }
    *out << ']';
}

void PrintTo(Mrcrd::ConstRow row, std::ostream* out) {
    if (!row) {
        *out << "(no row)";
        return;
    }
    const Rcrddscr& descriptor = row.list().descriptor();
    *out << '{';
    for (size_t column = 0; column < descriptor.size(); ++column) {
        *out << (column ? " " : "") << descriptor[column].name << '=';
        // The optional holds a value, since the row exists and the column is within the
        // descriptor.
        const Value value = *row.list().value(row.index(), column);
        // Streaming a list would give only its row count, so nested lists print their cells here.
        if (const auto* nested = std::get_if<Mrcrd>(&value))
            PrintTo(*nested, out);
        else if (const auto* picture = std::get_if<image>(&value))
            *out << *picture;
        else
            *out << toText(value);
    }
    *out << '}';
}

} // namespace vorn
