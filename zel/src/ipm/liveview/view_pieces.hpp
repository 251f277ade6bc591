// Which lines of a format go where in a view's image. The format repeats along the web, so a view may run
// across its end and continue at its start.
#pragma once

#include "platform/vorn/values/basic.hpp"

namespace zel::ipm::liveview {

struct Piece {
    vorn::Lrect source;      ///< in the format image
    vorn::Lrect destination; ///< in the view's image

    bool operator==(const Piece&) const = default;
};

struct ViewPieces {
    std::vector<Piece> pieces;
    const char* problem = nullptr; ///< why there are none
};

/// `camera` is the view in columns and lines of a format image of size `format`.
ViewPieces cutView(const vorn::Lrect& camera, vorn::Lpnt format, vorn::Lpnt image);

} // namespace zel::ipm::liveview
