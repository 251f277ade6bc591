// A resolution of the inspection, keyed by its `Id`.
#pragma once

#include "platform/vorn/values/basic.hpp"

struct resoldscr {
    bool selected = false;
    vorn::Str name;
    vorn::Str id;
    double value = 0; ///< mm per pixel
};
