// An endless printed web that the alignment locks on to, both along and across. Every channel of
// pixel (x, y) is f(y mod period) + g(x), where f and g are fixed pseudo-random step functions.
// The web is meant for 0.25 mm per pixel and per line, 512 columns and formats of 250 x 100 mm.
#pragma once

#include "platform/pixkit/image.hpp"

#include <filesystem>

namespace zel::alignment::testing {

struct SyntheticWeb {
    int period = 1000;  ///< lines
    int phase = 0;      ///< the print lies this many lines later ...
    int sideShift = 0;  ///< ... and this many columns further right
    bool blank = false; ///< plain paper

    uint8_t value(int64_t column, int64_t line) const;

    /// Fills the view with the web from that line and column on.
    void render(const ::pixkit::bgr8_view_t& view, int64_t firstLine, int firstColumn = 0) const;
    /// Exactly one period, which a simulated camera can play in a loop.
    ::pixkit::bgr8_image_t onePeriod(int width = 512, int firstColumn = 0) const;
    void writePng(const std::filesystem::path& file, int width = 512, int firstColumn = 0) const;
};

} // namespace zel::alignment::testing
