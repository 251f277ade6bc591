// A parameter set of the sheet inspection, keyed by its `SetId`: the values that the job's `DovParam` row takes when
// the set is chosen, and whether the catalogue offers it.
#pragma once

#include "platform/vorn/values/basic.hpp"

struct dovparamdscr {
    vorn::Str SetName;
    vorn::Str SetId;
    double SensitivityGain = 0;
    std::int16_t JitterW = 0;
    std::int16_t JitterH = 0;
    std::int16_t RefSize = 0;
    std::int16_t VerifyCnt = 0;
    bool RegFluc = false;
    double RegFlucDist = 0;
    double AdjLumRng = 0;
    bool selected = false;
    bool isDefault = false; ///< marked `Default` in `DovSets`
    bool listed = false;    ///< named in `DovSets`
    bool enable = false;
};
