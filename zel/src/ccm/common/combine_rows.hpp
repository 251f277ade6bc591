// Merges the lists that the image-processing processes keep with one row per strategy.
#pragma once

#include "platform/vorn/values/record.hpp"

namespace zel::ccm {

/// Calls `merge(row, otherRow)` for each row of `combined` and the first row of `other` that has the same key. Rows
/// that only `other` has are left out. Returns the keys that `other` lacks; their rows stay as they are.
template <class Merge>
vorn::Mstr combineRows(vorn::Mrcrd& combined, const vorn::Mrcrd& other, vorn::Field<vorn::Str> key, Merge merge) {
    vorn::Mstr lacking;
    for (auto row : combined) {
        if (const auto otherRow = other[other.find(key, row[key])])
            merge(row, otherRow);
        else
            lacking.push_back(row[key]);
    }
    return lacking;
}

} // namespace zel::ccm
