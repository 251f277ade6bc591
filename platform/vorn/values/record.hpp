// Record lists: tables whose columns are described at run time.
//
//     Mrcrd defects(descriptor);
//     defects.append().set(Defect::Id, "a").set(Defect::Area, 2.5);
//     for (auto defect : defects)
//         total += defect[Defect::Area];
#pragma once

#include "platform/vorn/values/descriptor.hpp"

#include <concepts>
#include <iterator>

namespace vorn {

template <class List>
class RowView;
template <class List>
class RowIterator;

/// A descriptor and rows. Copies share their rows until one of them changes, and may live on different threads.
///
/// Access fails softly: where the row or the column is missing, or the column has another type, `get` gives the zero
/// value, `tryGet` gives nothing, and `set` returns false and changes nothing.
class Mrcrd {
public:
    using Row = RowView<Mrcrd>;
    using ConstRow = RowView<const Mrcrd>;
    using value_type = ConstRow;
    using iterator = RowIterator<Mrcrd>;
    using const_iterator = RowIterator<const Mrcrd>;

    static constexpr size_t maxRows = 0x7fff'ffff;
    /// How deep lists may lie inside each other to be read from a text or a message.
    static constexpr int maxNesting = 32;

    Mrcrd() = default;
    explicit Mrcrd(Rcrddscr descriptor, size_t rows = 0);

    const Rcrddscr& descriptor() const { return descriptor_; }
    size_t size() const;
    bool empty() const { return size() == 0; }

    /// Takes another descriptor and drops all rows.
    void redef(Rcrddscr descriptor) { *this = Mrcrd(std::move(descriptor)); }
    /// Drops all rows and keeps the descriptor.
    void clear() { table_.reset(); }
    /// Keeps the leading rows and zeroes new ones. False, and no change, when there is no room for that many.
    bool resize(size_t rows);

    /// Adds a zeroed row at the end.
    Row append();
    /// Adds a row with the values of those columns of `source` that have the same name and type here.
    Row append(ConstRow source);
    /// The same for every row of `source`.
    void appendAll(const Mrcrd& source);
    /// Adds a zeroed row before `row`, or at the end if there is no such row.
    Row insert(size_t row);
    /// Removes up to `count` rows; false when `row` is missing.
    bool erase(size_t row, size_t count = 1);
    /// Overwrites those cells of `row` for which `source` has a column of the same name and type.
    bool copyRow(size_t row, ConstRow source);
    /// A list of the given rows in the given order; missing ones are skipped.
    Mrcrd select(std::span<const size_t> rows) const;
    /// A list of the rows for which `keep(row)` holds.
    template <class Predicate>
    Mrcrd filter(Predicate keep) const;
    /// Removes the rows for which `drop(row)` holds and returns their number.
    template <class Predicate>
    size_t eraseIf(Predicate drop);
    /// Orders the rows by `less(a, b)`; equal rows keep their order.
    template <class Less>
    void sort(Less less);

    Row operator[](size_t row);
    ConstRow operator[](size_t row) const;
    iterator begin();
    iterator end();
    const_iterator begin() const;
    const_iterator end() const;

    template <class T>
    T get(size_t row, Field<T> field) const {
        const T* value = cell(row, field);
        return value ? *value : T{};
    }
    template <class T>
    std::optional<T> tryGet(size_t row, Field<T> field) const {
        const T* value = cell(row, field);
        return value ? std::optional<T>(*value) : std::nullopt;
    }
    template <class T>
    bool set(size_t row, Field<T> field, std::type_identity_t<T> value) {
        void* target = writableCell(row, descriptor_.find(field.name), fieldTypeOf<T>);
        if (target)
            *static_cast<T*>(target) = std::move(value);
        return target != nullptr;
    }
    /// The first row at or after `start` that holds `value`; `size()` when there is none.
    template <class T>
    size_t find(Field<T> field, const std::type_identity_t<T>& value, size_t start = 0) const {
        return findCell(descriptor_.find(field.name), fieldTypeOf<T>, &value, start);
    }
    template <class T>
    bool contains(Field<T> field, const std::type_identity_t<T>& value) const {
        return find(field, value) < size();
    }
    /// One column's values, row by row.
    template <class T>
    std::vector<T> column(Field<T> field) const {
        std::vector<T> values;
        for (size_t row = 0; row < size(); ++row)
            values.push_back(get(row, field));
        return values;
    }

    // By name. The type must be exactly the column's: `set<int16_t>(row, "Class", 3)`.
    template <FieldValue T>
    T get(size_t row, std::string_view name) const {
        return get(row, Field<T>{name});
    }
    template <FieldValue T>
    std::optional<T> tryGet(size_t row, std::string_view name) const {
        return tryGet(row, Field<T>{name});
    }
    template <FieldValue T>
    bool set(size_t row, std::string_view name, T value) {
        return set(row, Field<T>{name}, std::move(value));
    }
    bool set(size_t row, std::string_view name, const char* text) { return set(row, Field<Str>{name}, text); }

    // For code that learns the types only at run time.
    std::optional<Value> value(size_t row, size_t column) const;
    std::optional<Value> value(size_t row, std::string_view name) const;
    bool setValue(size_t row, size_t column, Value value);
    bool setValue(size_t row, std::string_view name, Value value);
    size_t findValue(std::string_view name, const Value& value, size_t start = 0) const;

    /// Lists without rows are equal whatever their descriptors; others need equal descriptors and cells.
    bool operator==(const Mrcrd& other) const;

private:
    struct Table;

    template <class T>
    const T* cell(size_t row, Field<T> field) const {
        return static_cast<const T*>(cell(row, descriptor_.find(field.name), fieldTypeOf<T>));
    }
    const void* cell(size_t row, size_t column, FieldType type) const;
    void* writableCell(size_t row, size_t column, FieldType type);
    size_t findCell(size_t column, FieldType type, const void* value, size_t start) const;
    bool hasCell(size_t row, size_t column, FieldType type) const;
    Table& writableTable();

    Rcrddscr descriptor_;
    std::shared_ptr<Table> table_; ///< may be null when there are no rows
};

/// A list and a row number, to be passed by value. It must not outlive the list, and does not follow its row when
/// rows before it come or go. The row need not exist: `list[list.find(...)]` is then false and reads as zeros.
template <class List>
class RowView {
public:
    RowView(List& list, size_t index) : list_(&list), index_(index) {}
    template <std::same_as<Mrcrd> Writable>
    RowView(RowView<Writable> row) : RowView(row.list(), row.index()) {}

    List& list() const { return *list_; }
    size_t index() const { return index_; }
    explicit operator bool() const { return index_ < list_->size(); }

    /// The result is a constant copy, so that `row[field] = x` does not compile: write with `set`.
    template <class T>
    std::conditional_t<std::is_class_v<T>, const T, T> operator[](Field<T> field) const {
        return list_->get(index_, field);
    }
    template <class T>
    T get(Field<T> field) const {
        return list_->get(index_, field);
    }
    template <class T>
    std::optional<T> tryGet(Field<T> field) const {
        return list_->tryGet(index_, field);
    }
    template <FieldValue T>
    T get(std::string_view name) const {
        return get(Field<T>{name});
    }
    template <FieldValue T>
    std::optional<T> tryGet(std::string_view name) const {
        return tryGet(Field<T>{name});
    }

    /// Returns the row, for the next `set`. `Mrcrd::set` is the form that reports a failure.
    template <class T>
    RowView set(Field<T> field, std::type_identity_t<T> value) const {
        list_->set(index_, field, std::move(value));
        return *this;
    }
    template <FieldValue T>
    RowView set(std::string_view name, T value) const {
        return set(Field<T>{name}, std::move(value));
    }
    RowView set(std::string_view name, const char* text) const { return set(Field<Str>{name}, text); }

private:
    List* list_;
    size_t index_;
};

template <class List>
class RowIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = RowView<List>;
    using reference = value_type;
    using pointer = void;
    using difference_type = std::ptrdiff_t;

    RowIterator() = default;
    RowIterator(List& list, size_t index) : list_(&list), index_(index) {}

    value_type operator*() const { return {*list_, index_}; }
    RowIterator& operator++() {
        ++index_;
        return *this;
    }
    RowIterator operator++(int) { return {*list_, index_++}; }
    bool operator==(const RowIterator&) const = default;

private:
    List* list_ = nullptr;
    size_t index_ = 0;
};

inline Mrcrd::Row Mrcrd::operator[](size_t row) {
    return {*this, row};
}

inline Mrcrd::ConstRow Mrcrd::operator[](size_t row) const {
    return {*this, row};
}

inline Mrcrd::iterator Mrcrd::begin() {
    return {*this, 0};
}

inline Mrcrd::iterator Mrcrd::end() {
    return {*this, size()};
}

inline Mrcrd::const_iterator Mrcrd::begin() const {
    return {*this, 0};
}

inline Mrcrd::const_iterator Mrcrd::end() const {
    return {*this, size()};
}

template <class Predicate>
Mrcrd Mrcrd::filter(Predicate keep) const {
    std::vector<size_t> rows;
    for (ConstRow row : *this)
        if (keep(row))
            rows.push_back(row.index());
    return select(rows);
}

template <class Predicate>
size_t Mrcrd::eraseIf(Predicate drop) {
    const size_t before = size();
    *this = filter([&](ConstRow row) { return !drop(row); });
    return before - size();
}

template <class Less>
void Mrcrd::sort(Less less) {
    std::vector<size_t> rows(size());
    for (size_t row = 0; row < rows.size(); ++row)
        rows[row] = row;
    std::stable_sort(rows.begin(), rows.end(),
                     [&](size_t a, size_t b) { return less(ConstRow(*this, a), ConstRow(*this, b)); });
    *this = select(rows);
}

/// 0, false, the empty text, the empty list, ...
Value zeroValue(FieldType type);
FieldType typeOf(const Value& value);

/// The number of rows, for log lines.
std::ostream& operator<<(std::ostream& out, const Mrcrd& list);
/// Every cell, for GoogleTest's failure messages.
void PrintTo(const Mrcrd& list, std::ostream* out);
void PrintTo(Mrcrd::ConstRow row, std::ostream* out);

} // namespace vorn
