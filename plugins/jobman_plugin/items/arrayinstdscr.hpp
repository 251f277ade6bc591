// An instance of a mark array on the format, one row of `PmArrayInst`, keyed by its `PiId`.
#pragma once

#include "platform/vorn/values/basic.hpp"

struct arrayinstdscr {
    vorn::Str PiId;
    vorn::Str PaId;
    vorn::Str SensId;
    vorn::Str IllumId;
    vorn::Dpnt Position;
    std::int16_t Direction = 0;
};
