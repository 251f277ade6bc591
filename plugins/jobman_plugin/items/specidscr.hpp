// A `ValueSpecification` row of the unit "format": its name, numerator and denominator, keyed by the name.
#pragma once

#include "platform/vorn/values/basic.hpp"

struct specidscr {
    struct Ratio {
        double numerator = 0;
        double denominator = 0;
    };
    bool selected = false;
    vorn::Str id; ///< the `Value` of the format value it stands for
    Ratio value;
};
