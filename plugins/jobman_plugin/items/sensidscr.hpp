// A sensitivity set of the inspection: a threshold and an on/off flag for each of the five defect classes, its place
// in the list and what the operator may do with it. Keyed by its `Id`.
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <array>

struct sensidscr {
    /// The defect classes, in the order of their columns.
    enum Kind { Flaw, Streak, Reg, Color, Sporadic };
    static constexpr std::size_t kinds = 5;

    vorn::Str Id;
    vorn::Str Name;
    std::array<double, kinds> values{};
    std::array<bool, kinds> active{};
    bool selected = false;
    bool reportPending = false; ///< to be named in the list's next value or state reply
    bool userSet = true;        ///< may be renamed, moved and deleted
    bool valuesEditable = true;
    std::int16_t Index = 0; ///< its place in the list, from 0
};
