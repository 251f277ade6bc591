// The lists of choices of the selection archive: rows chained by `Prev` and `Next`, one of them the default.
#pragma once

#include "platform/vorn/values/record.hpp"

namespace edit {

/// A catalogue's rows in chain order. The chain begins at the last row that names itself as `Prev` and ends at a row
/// that names itself as `Next`, at an `Id` that no row has, or before a row that it has met already.
struct Chain {
    std::vector<std::size_t> rows;
    std::optional<vorn::Str> missing; ///< the `Id` that ended it, if no row has it
};

Chain chainOf(const vorn::Mrcrd& catalogue);

/// The last row marked `Default`.
std::optional<std::size_t> defaultOf(const vorn::Mrcrd& catalogue);

/// The entry `steps` links along `Next` beyond the one whose `Id` is `from`, or the last one met where the chain ends
/// earlier: at an entry that names itself as `Next`, at an `Id` that no row has (`missing`) or before an entry met
/// already. No row when `from` itself is missing.
struct Beyond {
    std::optional<std::size_t> row;
    std::optional<vorn::Str> missing;
};

Beyond entryBeyond(const vorn::Mrcrd& catalogue, const vorn::Str& from, int steps);

/// The items of a ","-joined list; an empty text is no item.
vorn::Mstr itemsOf(const vorn::Str& joined);
/// Appends an item to a ","-joined list.
void appendItem(vorn::Str& joined, const vorn::Str& item);

} // namespace edit
