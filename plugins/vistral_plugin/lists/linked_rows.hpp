// The rows of a list table. Each element names its neighbours by key, so that an element keeps its key while others
// are inserted and erased around it; the order of the rows themselves does not matter.
#pragma once

#include "plugins/vistral_plugin/tables.hpp"

#include <optional>
#include <vector>

namespace DbList = tables::DbList;

/// Positions count from 0 in list order. Every change returns false, and changes nothing, when its element, key,
/// value or position is not there or the chain is broken.
class LinkedRows {
public:
    LinkedRows() : rows_(tables::rdfDbList()) {}

    /// Takes rows as they were read; the count and the largest key follow from them.
    void assign(const vorn::Mrcrd& rows);
    const vorn::Mrcrd& rows() const { return rows_; }

    std::int32_t largestKey() const { return largestKey_; }
    std::size_t count() const { return rows_.size(); }

    /// The row numbers in list order; nothing for a broken chain (a `Next` without its row, or a loop).
    std::optional<std::vector<std::size_t>> chain() const;
    /// `IdxValList` rows in list order, as far as the chain holds.
    vorn::Mrcrd elements() const;

    /// The new element's key is the largest key + 1. Into an empty list any position or key makes the first element.
    bool insertAt(std::size_t position, std::int32_t value);
    /// Before the element of `key`; at the end when `key` is the largest key + 1.
    bool insertBefore(std::int32_t key, std::int32_t value);
    bool eraseAt(std::size_t position);
    bool eraseKey(std::int32_t key);
    /// Every element of that value.
    bool eraseValue(std::int32_t value);
    /// Keys 1 to n in the order of `values`.
    void store(const std::vector<std::int32_t>& values);
    void clear();

private:
    std::size_t rowOfKey(std::int32_t key) const { return rows_.find(DbList::Idx, key); }
    void unlink(std::size_t row);

    vorn::Mrcrd rows_;
    std::int32_t largestKey_ = 0;
};
