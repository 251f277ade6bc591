// A camera of the machine that the job-data tool offers as the reference camera, keyed by its identifier.
#pragma once

#include "platform/vorn/values/basic.hpp"

struct camlstdscr {
    vorn::Str name;

    void set(vorn::Str newName) { name = std::move(newName); }
};
