// The stretch of web that the defect sheet shows, and where things lie on that sheet. The sheet is centred on 0; along
// the web one format is one unit, from the oldest at +length/2 down.
#pragma once

#include "platform/vorn/values/basic.hpp"

struct WebWindow {
    /// The window moves by this many formats at a time.
    static constexpr std::int32_t step = 50;
    /// The least width at which a defect is drawn.
    static constexpr double minDefectWidth = 2;

    vorn::Lpnt size;        ///< in display units across the web, and in formats
    std::int32_t start = 0; ///< the oldest format shown

    /// Brings `format` into the window; true if the window had to move.
    bool follow(std::int32_t format);

    /// Over the whole width.
    vorn::Drect band(std::int32_t firstFormat, std::int32_t endFormat) const;
    /// All zero if the defect lies beside the sheet. `rect` and `formatWidth` are in mm.
    vorn::Drect defect(std::int32_t format, const vorn::Drect& rect, double formatWidth, bool mirrored) const;
};
