// A quality level of a catalogue, keyed by its `Id`.
#pragma once

#include "platform/vorn/values/basic.hpp"

struct leveldscr {
    bool selected = false;
    vorn::Str name;
    vorn::Str id;
    std::int16_t number = 0;
    double value = 0;

    void set(vorn::Str newName, vorn::Str newId, std::int16_t newNumber, double newValue) {
        name = std::move(newName);
        id = std::move(newId);
        number = newNumber;
        value = newValue;
    }
};
