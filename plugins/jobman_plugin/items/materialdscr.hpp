// A material on offer, one row of the catalogue's `IllumSets`, keyed by its `IllumId`.
#pragma once

#include "platform/vorn/values/basic.hpp"

struct materialdscr {
    bool pending = false; ///< to be named in the list's next state or value reply
    bool selected = false;
    vorn::Str MatName;
};
