// The rules by which rectangles are drawn, dragged and repeated on the sheet that shows the printed format.
//
// The format frame is centred on the format: x runs across the web and ends at its edges, y runs along the web and
// repeats with the format's length. `format` is always the width and the length. A stored rectangle keeps the order of
// corners that these rules give it, and may be inverted.
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <string_view>

namespace sheet {

using vorn::Dpnt;
using vorn::Drect;
using vorn::Lpnt;

/// A camera's view of the format: +1 or -1 for each axis.
struct Direction {
    int x = 1;
    int y = 1;

    /// From the sheet to the format frame, and equally back.
    Drect mirror(const Drect& rect) const;
};

bool isFinite(const Drect& rect);

/// The rectangle that a pointer delivers; all zero if the text is none.
Drect parseRect(std::string_view text);

/// The stored rectangle of a mask that is drawn on the sheet.
Drect drawMask(const Drect& drawn, Direction direction, Dpnt format, double minSize);
/// The same after it was moved or resized on the sheet.
Drect dragMask(const Drect& stored, const Drect& dragged, Direction direction, Dpnt format);

/// A first anchor, in whole units.
Drect drawAnchor(const Drect& drawn, Direction direction, Dpnt format, Lpnt minSize, Lpnt maxSize);
/// The anchor with its centre on that of the drawing, in whole units.
Drect moveAnchor(const Drect& stored, const Drect& drawn, Direction direction, Dpnt format, Lpnt minSize);
/// A drag beyond `maxSize` leaves the anchor as it is.
Drect dragAnchor(const Drect& stored, const Drect& dragged, Direction direction, Dpnt format, Lpnt maxSize);

/// A step-and-repeat grid.
struct Pattern {
    Lpnt count{1, 1}; ///< columns and rows
    Dpnt pitch;
};

struct Repeat {
    int column = 0;
    int row = 0;
    Drect rect;
};

/// The grid's places other than the master's own. Columns go left while they fit and then right; rows go up, wrapping
/// around the format.
std::vector<Repeat> repeats(const Drect& master, const Pattern& pattern, Dpnt format);

} // namespace sheet
