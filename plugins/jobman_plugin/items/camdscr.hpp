// A named choice with a selected flag: a sensor, a register number, a camera side or a camera.
#pragma once

#include "platform/vorn/values/basic.hpp"

struct camdscr {
    bool selected = false; ///< the chosen entry of its list; at most one after a selection
    vorn::Str name;        ///< equal to its key
    vorn::Str text;        ///< a second text, such as a sensor's camera
    std::int32_t number = 0;

    void set(vorn::Str newName, vorn::Str newText, std::int32_t newNumber) {
        name = std::move(newName);
        text = std::move(newText);
        number = newNumber;
    }
};
