// An illumination of the inspection and the intensity that the job gives it, keyed by its `Id`.
#pragma once

#include "platform/vorn/values/basic.hpp"

struct illumdscr {
    vorn::Str name;
    vorn::Str id;
    double intensity = 0;
};
