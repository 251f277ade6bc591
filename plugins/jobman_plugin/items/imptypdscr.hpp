// An impression set, keyed by its `SetId`: its description, state and impression values.
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <array>

struct imptypdscr {
    vorn::Str SetId;
    vorn::Str Descr;
    std::int16_t State = 0;
    std::array<double, 6> values{}; ///< PDZ, PRW, AniloxFwd, AniloxRev, PrintcylFwd, PrintcylRev
};
