// What is printed: five lanes of juice labels, each a front and a back, and the defects that can be planted on them.
// The two rows differ and so do the lanes, so that neither the line means nor the column means repeat within a sheet.
#pragma once

#include "examples/press/labelweb/canvas.hpp"

#include <span>

namespace labelweb {

/// Throws if the fonts are not installed.
void paintLabels(Canvas& canvas);

struct Defect {
    std::string_view kind;
    int expectedClass; ///< a ZelDefectClass, from the defect's third picture on
    Box place;
    void (*paint)(Canvas& canvas, const Box& place);
};

std::span<const Defect> defects();

} // namespace labelweb
