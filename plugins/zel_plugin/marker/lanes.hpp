// The lanes into which the markers divide the web, and the counting that keeps a marker from following every
// single format.
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <array>
#include <bitset>

inline constexpr int maxLanes = 16;
using Lanes = std::bitset<maxLanes>;

/// From the lane in which `rect` starts to the one in which it ends; none if it starts beside the format.
Lanes lanesOf(const vorn::Drect& rect, const vorn::Drect& formatRect, int nofLanes);

/// For how many formats in a row a lane must be defective, or free, before its marker follows.
int defectVerifyOf(double defectLength, double formatHeight);

class LaneCounters {
public:
    /// Counts one format: up to `defectVerify` in the defective lanes, down to 0 in the others.
    void count(Lanes defective, int defectVerify);
    /// The markers that should be on, given those that are: a lane between the limits stays as it is.
    Lanes wanted(Lanes on, int defectVerify) const;
    int operator[](int lane) const { return LaneOnCnt[lane]; }

private:
    std::array<int, maxLanes> LaneOnCnt{};
};
