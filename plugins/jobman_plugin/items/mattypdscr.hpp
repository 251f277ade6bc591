// A material type that the job-data tool offers, keyed by its text.
#pragma once

#include "platform/vorn/values/basic.hpp"

struct mattypdscr {
    bool selected = false; ///< the job's material type
    vorn::Str name;
    std::int16_t index = 0; ///< its place in the list of material types, from 0

    void set(vorn::Str newName, std::int16_t newIndex) {
        name = std::move(newName);
        index = newIndex;
    }
};
