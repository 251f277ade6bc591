/*
 * Finds the lane of a mark array and its side of the web, evens out the sides of a group of
 * arrays, and finds where an array joins a sensor's list. The functions keep no state. The centre
 * found by lane_place can serve as the laneCentre that sensor_join_index orders by, and the side
 * bits are what widen_single_edge works on.
 */
#include "plugins/pmmeas_plugin/automatic/lanes.hpp"

#include "plugins/pmmeas_plugin/tables.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pmmeas {

LanePlace lane_place(double x, bool revers, const vorn::Mrcrd& lanes, double sheetW) {
    namespace Lane = tables::LanePartDef;
    LanePlace place;
    if (lanes.empty())
        return place;
    double smallest = std::numeric_limits<double>::max(), largest = std::numeric_limits<double>::lowest();
    bool inside = false;
    double nearest = std::numeric_limits<double>::max();
    for (auto row : lanes) {
        // Lane edges are fractions of the sheet width. With 1000 mm, 0 to 0.25 becomes -500 to
        // -250; mirrored, the signs turn and the swap restores the order, 250 to 500.
        double lo = (row[Lane::Left] - 0.5) * sheetW, hi = (row[Lane::Right] - 0.5) * sheetW;
        if (revers) {
            lo = -lo;
            hi = -hi;
        }
        if (lo > hi)
            std::swap(lo, hi);
        const double centre = (lo + hi) * 0.5;
        smallest = std::min(smallest, centre);
        largest = std::max(largest, centre);
        // The loop goes on after a hit only to complete smallest and largest, which need every
        // lane.
        if (inside)
            continue;
        // Half open, so a position on a shared edge belongs to the lane that begins there.
        if (lo <= x && x < hi) {
            inside = true;
            place.laneId = row[Lane::Lane];
            place.centre = centre;
            continue;
        }
        const double distance = std::min(std::abs(x - lo), std::abs(hi - x));
        if (distance < nearest) {
            nearest = distance;
            place.laneId = row[Lane::Lane];
            place.centre = centre;
        }
    }
    // A single lane is both smallest and largest; this test comes first, so it counts as left, or
    // as right when mirrored.
    if (vorn::nearlyEqual(place.centre, smallest))
        place.side = revers ? RightLane : LeftLane;
    else if (vorn::nearlyEqual(place.centre, largest))
        place.side = revers ? LeftLane : RightLane;
    else
        place.side = MiddleLane;
    return place;
}

void widen_single_edge(std::span<int16_t> sides) {
    const bool anyLeft = std::any_of(sides.begin(), sides.end(), [](int16_t s) { return s & LeftLane; });
    const bool anyRight = std::any_of(sides.begin(), sides.end(), [](int16_t s) { return s & RightLane; });
    // An array that already has both bits is no sign of a separate right edge: sides 5 and 1
    // become 5 and 5, while 1 and 4 stay.
    const bool anyRightOnly =
        std::any_of(sides.begin(), sides.end(), [](int16_t s) { return (s & RightLane) && !(s & LeftLane); });
    if (!anyLeft && anyRight) {
        for (int16_t& s : sides)
            if (s & RightLane)
                s |= LeftLane;
    } else if (anyLeft && !anyRightOnly) {
        for (int16_t& s : sides)
            if (s & LeftLane)
                s |= RightLane;
    }
}

// Expects members in this order already. An equal array goes after those present. With (100, 0),
// (100, 50) and (300, 0), joining (100, 20) gives 1.
size_t sensor_join_index(std::span<const SensorOrder> members, SensorOrder joining) {
    const auto after = std::find_if(members.begin(), members.end(), [&](const SensorOrder& m) {
        if (vorn::nearlyEqual(m.laneCentre, joining.laneCentre))
            return m.positionY > joining.positionY;
        return m.laneCentre > joining.laneCentre;
    });
    return size_t(after - members.begin());
}

} // namespace pmmeas
