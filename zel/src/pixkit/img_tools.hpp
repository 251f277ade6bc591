// Fits a size into bounds without distorting it. A Point is anything with members x and y, whole or fractional.
#pragma once

#include "zel/src/tools/log.hpp"

#include <algorithm>

namespace zel::pixkit {

namespace detail {
template <class Point>
std::string describeFit(const Point& bounds, const Point& before, const Point& after, double scale) {
    std::ostringstream text;
    text << "((" << bounds.x << ", " << bounds.y << "), (" << before.x << "," << before.y << ") returns (" << after.x
         << ", " << after.y << ") scale=" << scale;
    return text.str();
}
} // namespace detail

/// Grows or shrinks `size` to the largest that fits and returns the factor. Whole sizes are rounded down.
/// If any side is not positive, the size stays and the factor is 1.
template <class Point>
double max_fit_aspect(Point bounds, Point* size) {
    using Side = decltype(bounds.x);
    const Point before = *size;
    double scale = 1;
    if (bounds.x > 0 && bounds.y > 0 && before.x > 0 && before.y > 0) {
        const bool widthDecides = double(before.x) / before.y > double(bounds.x) / bounds.y;
        scale = widthDecides ? double(bounds.x) / before.x : double(bounds.y) / before.y;
        size->x = widthDecides ? bounds.x : Side(std::min<double>(scale * before.x, bounds.x));
        size->y = widthDecides ? Side(std::min<double>(scale * before.y, bounds.y)) : bounds.y;
    }
    ZEL_LOG(DEBUG2) << "max_fit_aspect" << detail::describeFit(bounds, before, *size, scale);
    return scale;
}

/// The same, but a size that fits already stays as it is.
template <class Point>
double scale_fit_aspect(Point bounds, Point* size) {
    const Point before = *size;
    const double scale = before.x > bounds.x || before.y > bounds.y ? max_fit_aspect(bounds, size) : 1;
    ZEL_LOG(DEBUG2) << "scale_fit_aspect" << detail::describeFit(bounds, before, *size, scale);
    return scale;
}

} // namespace zel::pixkit
