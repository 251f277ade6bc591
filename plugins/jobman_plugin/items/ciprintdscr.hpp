// A print unit of the job, keyed by its `PuId`: its print form, its side and its colour, and for the assignment its
// impression set and whether it prints marks and is the key unit.
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <array>

struct ciprintdscr {
    static constexpr vorn::rgb24 grey = vorn::rgb(170, 170, 170); ///< the colour of a unit without one

    bool pending = false; ///< to be named in the list's next state or value reply
    bool selected = false;
    vorn::Str key;
    vorn::Str ColorId; ///< empty: none
    vorn::Str ProdSide;
    vorn::Str PfId;
    vorn::Str colorText = "170,170,170";
    vorn::Str position; ///< its place in the list of print units, from 1, in decimal
    vorn::rgb24 value = grey;
    std::int16_t place = 0; ///< from 1
    vorn::Str impRow;       ///< "imp" and its place
    vorn::Str impId;
    vorn::Str impDescr;
    std::int16_t impState = 1;
    std::array<double, 6> impValues{};
    bool assigned = false; ///< it prints marks
    bool keyUnit = false;
};
