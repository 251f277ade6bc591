// An error-report entry of a catalogue, keyed by its `Id`.
#pragma once

#include "platform/vorn/values/basic.hpp"

struct errorrepdscr {
    bool selected = false;
    vorn::Str name;
    vorn::Str id;
    std::int16_t value = 0;

    void set(vorn::Str newName, vorn::Str newId, std::int16_t newValue) {
        name = std::move(newName);
        id = std::move(newId);
        value = newValue;
    }
};
