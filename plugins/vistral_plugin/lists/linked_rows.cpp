/*
 * Keeps a doubly linked list in the rows of a table, where a row names its neighbours by key. The
 * first element has its own key as Prev, the last its own key as Next, and the order of the rows
 * themselves means nothing. chain() turns the links into row numbers in list order, and the
 * inserting and erasing methods refuse to work when it fails, except that an empty list takes an
 * insertion directly. New elements get the key after the largest one.
 */
#include "plugins/vistral_plugin/lists/linked_rows.hpp"

#include "plugins/vistral_plugin/lists/list_clients.hpp"

#include <algorithm>

using vorn::Mrcrd;

// The links are taken over unchecked; a broken chain shows up when chain() is next called.
void LinkedRows::assign(const Mrcrd& rows) {
    rows_ = Mrcrd(tables::rdfDbList());
    rows_.appendAll(rows);
    largestKey_ = 0;
    for (const auto row : rows_)
        largestKey_ = std::max(largestKey_, row[DbList::Idx]);
}

// Rows with keys 3 and 1, where 1 is first and points to 3, give the order 1, 0. The result is
// empty for no rows and nullopt when there is no first element or the links do not reach a last
// one.
std::optional<std::vector<std::size_t>> LinkedRows::chain() const {
    std::vector<std::size_t> order;
    if (rows_.empty())
        return order;
    std::size_t row = 0;
    while (row < rows_.size() && rows_[row][DbList::Prev] != rows_[row][DbList::Idx])
        ++row;
    // The size limit ends a walk in a circle, and a key without a row ends it through the row
    // number.
    while (row < rows_.size() && order.size() < rows_.size()) {
        order.push_back(row);
        const auto element = rows_[row];
        if (element[DbList::Next] == element[DbList::Idx])
            return order;
        row = rowOfKey(element[DbList::Next]);
    }
    return std::nullopt;
}

Mrcrd LinkedRows::elements() const {
    Mrcrd list = idxValList();
    std::vector<std::size_t> order;
    if (auto whole = chain()) {
        order = std::move(*whole);
    } else {
        // As far as the chain holds, from the first element.
        std::size_t row = 0;
        while (row < rows_.size() && rows_[row][DbList::Prev] != rows_[row][DbList::Idx])
            ++row;
        // A broken list is still shown in part: 1 to 2 to a missing 9 gives 1 and 2. A row met
        // twice ends the walk.
        while (row < rows_.size() && std::ranges::find(order, row) == order.end()) {
            order.push_back(row);
            if (rows_[row][DbList::Next] == rows_[row][DbList::Idx])
                break;
            row = rowOfKey(rows_[row][DbList::Next]);
        }
    }
    for (const std::size_t row : order)
        list.append()
            .set(ilistdata::IdxValList::Idx, rows_[row][DbList::Idx])
            .set(ilistdata::IdxValList::Value, rows_[row][DbList::Value]);
    return list;
}

bool LinkedRows::insertAt(std::size_t position, std::int32_t value) {
    // Erasing does not lower largestKey_, so the key of an erased element is not given out again
    // by the next insertion.
    const std::int32_t key = largestKey_ + 1;
    if (rows_.empty()) {
        rows_.append().set(DbList::Idx, key).set(DbList::Prev, key).set(DbList::Next, key).set(DbList::Value, value);
        largestKey_ = key;
        return true;
    }
    const auto order = chain();
    if (!order || position > order->size())
        return false;
    // order was taken before this append, so its positions still describe the old list.
    auto element = rows_.append().set(DbList::Idx, key).set(DbList::Value, value);
    if (position == order->size()) {
        auto last = rows_[order->back()];
        last.set(DbList::Next, key);
        element.set(DbList::Prev, last[DbList::Idx]).set(DbList::Next, key);
    } else if (position == 0) {
        auto first = rows_[order->front()];
        first.set(DbList::Prev, key);
        element.set(DbList::Prev, key).set(DbList::Next, first[DbList::Idx]);
    } else {
        // Inserting key 3 between 1 and 2 sets Next of 1 to 3, Prev and Next of 3 to 1 and 2, and
        // Prev of 2 to 3.
        auto after = rows_[(*order)[position]];
        auto before = rows_[(*order)[position - 1]];
        before.set(DbList::Next, key);
        element.set(DbList::Prev, before[DbList::Idx]).set(DbList::Next, after[DbList::Idx]);
        after.set(DbList::Prev, key);
    }
    largestKey_ = key;
    return true;
}

bool LinkedRows::insertBefore(std::int32_t key, std::int32_t value) {
    if (rows_.empty())
        return insertAt(0, value);
    // The key one past the largest stands for the end of the list. In an empty list any key is
    // accepted.
    if (key < 1 || key > largestKey_ + 1)
        return false;
    const auto order = chain();
    if (!order)
        return false;
    if (key == largestKey_ + 1)
        return insertAt(order->size(), value);
    const auto at = std::ranges::find_if(*order, [&](std::size_t row) { return rows_[row][DbList::Idx] == key; });
    return at != order->end() && insertAt(std::size_t(at - order->begin()), value);
}

// Callers check the chain first, so the neighbours exist. Erasing 2 from 1, 2, 3 joins 1 and 3;
// erasing 1 from 1, 2 makes 2 its own Prev. A sole element has no neighbour to change.
void LinkedRows::unlink(std::size_t row) {
    const auto element = rows_[row];
    const std::int32_t key = element[DbList::Idx];
    const std::int32_t prev = element[DbList::Prev];
    const std::int32_t next = element[DbList::Next];
    const bool first = prev == key;
    const bool last = next == key;
    if (first && !last)
        rows_[rowOfKey(next)].set(DbList::Prev, next);
    else if (last && !first)
        rows_[rowOfKey(prev)].set(DbList::Next, prev);
    else if (!first && !last) {
        rows_[rowOfKey(prev)].set(DbList::Next, next);
        rows_[rowOfKey(next)].set(DbList::Prev, prev);
    }
    // Comes last because it shifts the row numbers used above.
    rows_.erase(row);
}

bool LinkedRows::eraseAt(std::size_t position) {
    const auto order = chain();
    if (!order || position >= order->size())
        return false;
    unlink((*order)[position]);
    return true;
}

bool LinkedRows::eraseKey(std::int32_t key) {
    const std::size_t row = rowOfKey(key);
    if (row >= rows_.size() || !chain())
        return false;
    unlink(row);
    return true;
}

bool LinkedRows::eraseValue(std::int32_t value) {
    if (!chain() || !rows_.contains(DbList::Value, value))
        return false;
    // Searched afresh each time, as erasing moves the rows behind.
    for (std::size_t row; (row = rows_.find(DbList::Value, value)) < rows_.size();)
        unlink(row);
    return true;
}

void LinkedRows::store(const std::vector<std::int32_t>& values) {
    rows_ = Mrcrd(tables::rdfDbList());
    const auto n = std::int32_t(values.size());
    // Three values give Prev 1, 1, 2 and Next 2, 3, 3; a single one points to itself both ways.
    for (std::int32_t key = 1; key <= n; ++key)
        rows_.append()
            .set(DbList::Idx, key)
            .set(DbList::Prev, key == 1 ? key : key - 1)
            .set(DbList::Next, key == n ? key : key + 1)
            .set(DbList::Value, values[key - 1]);
    largestKey_ = n;
}

void LinkedRows::clear() {
    rows_.clear();
    largestKey_ = 0;
}
