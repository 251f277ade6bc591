// A register on offer, one row of the catalogue's `PmArray`, keyed by its `PaId`.
#pragma once

#include "platform/vorn/values/basic.hpp"

struct registerseldscr {
    bool pending = false; ///< to be named in the list's next state or value reply
    bool selected = false;
    vorn::Str PaId;
    vorn::Str Name;
};
