// Where a camera looks on the sheet: its motor positions in sheet coordinates, and the repeat of a step-and-repeat
// layout that lies under a point. Sheet x runs from 0 to the sheet width across the web, sheet y from 0 to the
// sheet height along it.
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <optional>
#include <vector>

namespace vistral {

/// The signs of a camera's motor and of its display, each +1 or -1.
struct AxisSigns {
    int motor = 1;
    int display = 1;
};

/// The X motor's position `m` across the sheet: the sheet offset is the motor's position at the sheet's middle.
double sheetX(double m, AxisSigns signs, double sheetOffsX, double sheetW);

/// The Y motor's position `m` along the sheet, which counts from the upper edge downward; half the sheet height
/// above the middle is the height itself. A range end (`rangeEnd`) at the middle is 0.
double sheetY(double m, AxisSigns signs, double sheetH, bool rangeEnd = false);

struct StepRepeat {
    double sheetW = 0, sheetH = 0;
    std::int32_t numX = 1, numY = 1;
    double offsetX = 0; ///< every second row moves right by it
    double offsetY = 0; ///< with offsetX 0, each column moves down by it; otherwise each repeat is that much higher
    double boundLeft = 0, boundRight = 0;
    double chaWidth = 0; ///< the channel between rows
};

/// The repeats column by column: repeat k is column k / numY and row k % numY, counted from 0.
std::vector<vorn::Drect> repeatRects(const StepRepeat& layout);

struct Repeat {
    int column = 0, row = 0; ///< from 1
};

/// The first repeat that holds (x, y); a layout whose columns move down is also searched one sheet further on.
std::optional<Repeat> repeatAt(const StepRepeat& layout, const std::vector<vorn::Drect>& rects, double x, double y);

} // namespace vistral
