// Rating, locating and outlining the errors of an inspected image. An error image is grey: 1, or anything else but 0,
// where the image deviates from its reference. A function that fails leaves its output untouched.
#pragma once

#include "ifaces/dov_ifc/image/operators.hpp"

namespace dovimgfunc {

inline constexpr vorn::rgb24 outlineColour{0xbe, 0x00, 0xff};

/// 1 less the mean pixel value, and at least 0; 1 for an empty image.
double rate_error(const vorn::image& error);

/// Copies `src`, or the part of it inside `rect`, for which it must be a colour image.
bool draw_reference(const vorn::image& src, dovarea rect, vorn::image& dst);

/// Makes `out` the colour image `src`, or its part inside `clip`, with an outline that keeps `margin` pixels from the
/// errors and is `lineWidth` pixels wide. With a clip, errors too near its edge for an outline are left out.
bool draw_error(const vorn::image& src, const vorn::image& error, dovarea clip, vorn::Lpnt margin, vorn::Lpnt lineWidth,
                vorn::image& out);

/// The centre of the largest 4-connected error, of the first among equals in raster order, pixel (x, y) standing for
/// (x + 0.5, y + 0.5); (0, 0) when there is no error. Nothing for a colour image.
std::optional<vorn::Dpnt> find_error_center(const vorn::image& error);

/// A rectangle of the given size around that centre, moved and if need be cut to lie inside the image.
std::optional<vorn::Lrect> find_error_cliprect(const vorn::image& error, int32_t width, int32_t height);

} // namespace dovimgfunc
