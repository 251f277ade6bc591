// How the reference tool's list follows the tables: the ids that the list shows, in the order of the automatic cycle's
// list first, and the changes that turn the shown list into a new one.
#pragma once

#include "platform/vorn/values/record.hpp"

#include <set>

namespace dovreferences {

/// The ids that the tool shows: the referenced positions of the automatic list, then those of the position list, each
/// once; `automatic` are those of the first part.
struct Shown {
    vorn::Mstr ids, automatic;
};

/// `referenced` are the keys of the reference table; both lists are `IdxValList` records.
Shown shownIds(const vorn::Mrcrd& automaticList, const vorn::Mrcrd& positionList, const std::set<int32_t>& referenced);

/// What a pass of the list changes: removals and additions from an ordered walk over the old and the new list, so that
/// the items behind the first difference go and come again; and the ids whose use by the automatic cycle changed.
struct Changes {
    vorn::Mstr removed, added, changed;
};

Changes changesOf(const Shown& previous, const Shown& next);

} // namespace dovreferences
