/*
 * Keeps the ring of arrays that one mark sensor measures and picks the next to measure. Joining
 * and leaving change the list and the array's pointer to its sensor together. Choosing works at
 * the front of the list and rotates it, so that the arrays take turns.
 */
#include "plugins/pmmeas_plugin/automatic/pmasenschn.hpp"

#include "plugins/pmmeas_plugin/automatic/scheduling.hpp"

#include <algorithm>

namespace pmmeas {

int pmasenschn::arryinst_join(pmaarryinst& array) {
    if (array.sensor || std::find(arrays.begin(), arrays.end(), &array) != arrays.end())
        return -1;
    std::vector<SensorOrder> order;
    for (const pmaarryinst* member : arrays)
        order.push_back({member->laneCentre, member->position.y});
    const size_t at = sensor_join_index(order, {array.laneCentre, array.position.y});
    arrays.insert(arrays.begin() + std::ptrdiff_t(at), &array);
    array.sensor = this;
    return 0;
}

void pmasenschn::arryinst_abandon(pmaarryinst& array) {
    if (array.sensor != this)
        return;
    // The next choice writes to the current array and turns the ring past it, so one that leaves
    // must not stay current.
    if (current == &array)
        current = nullptr;
    std::erase(arrays, &array);
    array.sensor = nullptr;
}

void pmasenschn::arryinst_abandon_all() {
    for (pmaarryinst* array : arrays)
        array->sensor = nullptr;
    arrays.clear();
    current = nullptr;
}

void pmasenschn::scheduler_reset() {
    for (pmaarryinst* array : arrays)
        array->scheduler_reset();
    current = nullptr;
}

// With A, B, C and A measured last, the search begins at B. A pass without success turns the ring
// a full round, so the next pass meets the same order.
bool pmasenschn::scheduler_next(const UnitLookup& units) {
    if (current) {
        current->started = false;
        if (!arrays.empty())
            std::rotate(arrays.begin(), arrays.begin() + 1, arrays.end());
        current = nullptr;
    }
    for (const SidesAllowed& pass : sensor_side_passes(left, right)) {
        for (size_t tried = 0, members = arrays.size(); tried < members; ++tried) {
            pmaarryinst* head = arrays.front();
            if (head->scheduler_next(units, pass.left, pass.right)) {
                current = head;
                return true;
            }
            std::rotate(arrays.begin(), arrays.begin() + 1, arrays.end());
        }
    }
    return false;
}

} // namespace pmmeas
