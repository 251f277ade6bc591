// A print colour: of the job (`colordscr`), or offered in the selection archive (`colorseldscr`), keyed by `ColorId`.
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <fmt/format.h>

struct colordscr {
    vorn::Str ColorId;
    vorn::Str ColorName;
    vorn::rgb24 Value;
};

struct colorseldscr {
    bool pending = false; ///< to be named in the list's next state or value reply
    bool selected = false;
    vorn::Str ColorId;
    vorn::Str ColorName;
    vorn::Str text; ///< "red,green,blue"
    vorn::rgb24 Value;
};

/// A colour as the panel shows it: "red,green,blue", each 0 to 255.
inline vorn::Str colourText(vorn::rgb24 colour) {
    return fmt::format("{},{},{}", colour.red, colour.green, colour.blue);
}
