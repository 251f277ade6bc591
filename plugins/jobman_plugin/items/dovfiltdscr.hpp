// A filter of a sheet-inspection parameter set, keyed by its set's `SetId` followed by `Filter`.
#pragma once

#include "platform/vorn/values/basic.hpp"

struct dovfiltdscr {
    vorn::Str Filter;
    vorn::Str id; ///< `SetId` and `Filter` run together
    vorn::Str SetId;
    vorn::Str Descr;
    double Gain = 0;
    std::int16_t Width = 0;
    std::int16_t Height = 0;
    double Contrast = 0;
    bool listed = false; ///< its set is named in `DovSets`
};
