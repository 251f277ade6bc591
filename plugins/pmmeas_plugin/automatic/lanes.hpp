// Which lane of the web a mark array lies in, and on which side of the web that lane is.
#pragma once

#include "platform/vorn/values/record.hpp"

#include <span>

namespace pmmeas {

/// Bits of an array's web side.
enum WebSide : int16_t { LeftLane = 1, MiddleLane = 2, RightLane = 4 };

struct LanePlace {
    vorn::Str laneId;
    double centre = 0; ///< mm from the web's centre
    int16_t side = MiddleLane;
};

/// The lane of `LanePartDef` rows that holds the cross-web position `x` (mm from the web's centre), or else the
/// nearest, the earlier on equal distances. The leftmost lane's side is 1, the rightmost's 4, the others' 2; a
/// mirrored sensor sees the web the other way round.
LanePlace lane_place(double x, bool revers, const vorn::Mrcrd& lanes, double sheetW);

/// A web whose arrays lie only on one edge counts as depending on both sides: the arrays on that edge get the other
/// edge's bit too.
void widen_single_edge(std::span<int16_t> sides);

/// Where an array stands in its sensor's list: by lane centre across the web, then by position along it.
struct SensorOrder {
    double laneCentre = 0; ///< mm
    double positionY = 0;  ///< mm
};

/// The index before which a joining array goes: the first member in a lane further right, or in the same lane
/// (centres nearly equal) further along the web; the end when there is none.
size_t sensor_join_index(std::span<const SensorOrder> members, SensorOrder joining);

} // namespace pmmeas
