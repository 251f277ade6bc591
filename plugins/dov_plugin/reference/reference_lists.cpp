/*
 * Merges two value lists into one list of ids without duplicates, and compares two such lists to
 * find the ids to remove, to add and to mark as changed.
 */
#include "plugins/dov_plugin/reference/reference_lists.hpp"

#include "ifaces/vistral_ifc/ilistdata.hpp"

#include <algorithm>

namespace dovreferences {

namespace {

bool contains(const vorn::Mstr& list, const vorn::Str& id) {
    return std::ranges::find(list, id) != list.end();
}

} // namespace

Shown shownIds(const vorn::Mrcrd& automaticList, const vorn::Mrcrd& positionList, const std::set<int32_t>& referenced) {
    Shown shown;
    for (const auto* list : {&automaticList, &positionList})
        for (size_t row = 0; row < list->size(); ++row) {
            const int32_t value = list->get(row, ilistdata::IdxValList::Value);
            const vorn::Str id = std::to_string(value);
            // An id in both lists is taken at its place in the automatic list, which is read
            // first, and so counts as automatic.
            if (!referenced.contains(value) || contains(shown.ids, id))
                continue;
            shown.ids.push_back(id);
            if (list == &automaticList)
                shown.automatic.push_back(id);
        }
    return shown;
}

Changes changesOf(const Shown& previous, const Shown& next) {
    Changes changes;
    size_t o = 0, n = 0;
    // With 1,2,3 before and 1,3,4 after, 2 is removed, 3 matches and 4 is left to add. With 1,3
    // before and 1,2,3 after, 3 is removed, then 2 and 3 are added, which keeps the order.
    while (o < previous.ids.size() && n < next.ids.size()) {
        if (previous.ids[o] == next.ids[n])
            ++n;
        else
            changes.removed.push_back(previous.ids[o]);
        ++o;
    }
    changes.removed.insert(changes.removed.end(), previous.ids.begin() + o, previous.ids.end());
    changes.added.assign(next.ids.begin() + n, next.ids.end());
    for (const vorn::Str& id : previous.automatic)
        if (!contains(next.automatic, id))
            changes.changed.push_back(id);
    for (const vorn::Str& id : next.automatic)
        if (!contains(previous.automatic, id))
            changes.changed.push_back(id);
    return changes;
}

} // namespace dovreferences
