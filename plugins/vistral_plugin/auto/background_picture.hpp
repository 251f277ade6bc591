// The arithmetic of a picture of the whole sheet assembled from camera grabs: where a camera rectangle lies on the
// sheet, how large the picture is, and the pixel work of pasting a grab, rolling the picture in web direction,
// shifting it sideways and scaling it into views. Sheet coordinates are mm from the sheet's top left corner.
#pragma once

#include "platform/vorn/values/image.hpp"

#include <optional>

namespace background {

/// The largest side of the picture and of a view, in pixels.
inline constexpr std::int32_t maxPictureSide = 2048;

/// The sheet as the cameras see it: its size, the lateral position of its centre in camera coordinates and the
/// signs of the camera axes against the sheet's.
struct Frame {
    double sheetW = 0;
    double sheetH = 0;
    double offsX = 0;
    int xDir = 1;
    int yDir = 1;

    /// Nothing can be placed on a sheet without size or with an axis of sign 0.
    bool usable() const { return sheetW > 0 && sheetH > 0 && xDir != 0 && yDir != 0; }
};

/// A camera rectangle (camera coordinates, origin at the sheet's centre laterally shifted by `offsX`) on the sheet.
vorn::Drect sheetRect(const vorn::Drect& camera, const Frame& frame);

struct PictureSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    double fw = 0, fh = 0;
    double pixPerMm = 0;
};

/// The longer side of the sheet takes `destW` pixels when it is wider than long, else its length takes `destH`.
PictureSize pictureSize(double sheetW, double sheetH, std::int32_t destW, std::int32_t destH);

/// The row at which a picture of `period` mm is split `difference` mm down (negative: up), or none for an empty
/// picture or period.
std::optional<std::int32_t> splitRow(const vorn::image& picture, double difference, double period);
/// Drops the rows above `row`.
bool cutRows(vorn::image& picture, std::int32_t row);
/// Rolls the picture up by `rows`, the top rows coming in at the bottom.
bool rollRows(vorn::image& picture, std::int32_t rows);
/// Moves the picture `columns` to the left (negative: to the right); what comes in is black.
bool shiftColumns(vorn::image& picture, std::int32_t columns);

/// Scales `from` of the grab over `to` of the picture, converting a grab of another kind first.
bool pasteInto(const vorn::image& grab, const vorn::Lrect& from, vorn::image& picture, const vorn::Lrect& to);

/// The whole picture in a colour image `size.x` wide when it is wider than high, else `size.y` high; empty for an
/// empty picture or size.
vorn::image viewImage(const vorn::image& picture, vorn::Lpnt size);

} // namespace background
