// A flash of one camera, keyed by its `FlashId`: its combination type, whether it fires by default and whether the
// job fires it.
#pragma once

#include "platform/vorn/values/basic.hpp"

struct flashdscr {
    vorn::Str FlashId;
    vorn::Str CamId;
    std::int32_t TypId = 0; ///< 0 combines with all but type 2; 1 to 4 see the inspection tool
    double intensity = 0;   ///< 1 when it fires, 0 when not
    bool isDefault = false;
    bool active = false;
};
