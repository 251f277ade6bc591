/*
 * Counts groups of touching places by flood fill: a set holds the places not yet reached, and each
 * group is taken out of it from one starting place.
 */
#include "plugins/dov_plugin/engine/peak_regions.hpp"

#include <set>

size_t peak_regions(std::span<const vorn::ValuePos> places) {
    const auto key = [](vorn::Lpnt p) { return std::pair{p.y, p.x}; };
    std::set<std::pair<int32_t, int32_t>> unvisited;
    // The set drops duplicate places; an empty input gives 0.
    for (const vorn::ValuePos& place : places)
        unvisited.insert(key(place.position));
    size_t groups = 0;
    std::vector<std::pair<int32_t, int32_t>> front;
    while (!unvisited.empty()) {
        ++groups;
        front.assign(1, *unvisited.begin());
        unvisited.erase(unvisited.begin());
        while (!front.empty()) {
            const auto [y, x] = front.back();
            front.pop_back();
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx)
                    if (const auto next = unvisited.find({y + dy, x + dx}); next != unvisited.end()) {
                        front.push_back(*next);
                        // Erasing on discovery keeps a place from entering the front twice.
                        unvisited.erase(next);
                    }
        }
    }
    return groups;
}
