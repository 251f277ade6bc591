// The image and view types of the system: Boost.GIL's, without the rest of that library.
// Inside namespace zel write ::pixkit for this layer, since zel::pixkit hides it.
#pragma once

#include <boost/gil/image.hpp>
#include <boost/gil/image_view_factory.hpp>
#include <boost/gil/typedefs.hpp>

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace pixkit {

using boost::gil::bgr8_image_t;
using boost::gil::bgr8_pixel_t;
using boost::gil::bgr8_view_t;
using boost::gil::bgr8c_view_t;
using boost::gil::bgra8_view_t;
using boost::gil::bgra8c_view_t;
using boost::gil::gray32_image_t;
using boost::gil::gray32_view_t;
using boost::gil::gray32c_view_t;
using boost::gil::gray8_image_t;
using boost::gil::gray8_view_t;
using boost::gil::gray8c_view_t;

/// The channel values of row `y` as a plain array, constant if the view is.
template <class View>
auto* row_data(const View& view, std::ptrdiff_t y) {
    return &boost::gil::at_c<0>(*view.row_begin(y));
}

/// Bytes from one row to the next; negative for a view that runs bottom-up.
template <class View>
std::ptrdiff_t row_step(const View& view) {
    return view.pixels().row_size();
}

template <class View>
bool is_empty(const View& view) {
    return view.width() <= 0 || view.height() <= 0;
}

/// GIL's subimage_view, except that an empty part is allowed wherever it lies.
template <class View>
View part_of(const View& view, int x, int y, int width, int height) {
    return width <= 0 || height <= 0 ? View() : boost::gil::subimage_view(view, x, y, width, height);
}

/// The same pixels bottom-up. Unlike GIL's flipped view, it keeps the view's type.
template <class View>
View upside_down(const View& view) {
    if (is_empty(view))
        return view;
    return View(view.dimensions(), typename View::locator(view.row_begin(view.height() - 1), -row_step(view)));
}

} // namespace pixkit
