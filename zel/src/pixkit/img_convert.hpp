// The bridge between the framework's images, which travel through ports, and the views that algorithms work on.
#pragma once

#include "platform/pixkit/image.hpp"
#include "platform/vorn/values/image.hpp"

namespace boost::gil {

// Views of a framework image's own pixels: empty for an empty image of any kind, a ZelException for another kind.
// Copies of an image share their pixels, so a constant image gives a constant view, and a writable view is valid
// only until its image is next copied.
bgr8c_view_t view(const vorn::image& image);
bgr8_view_t view(vorn::image& image);
gray8c_view_t grayView(const vorn::image& image);
gray8_view_t grayView(vorn::image& image);

} // namespace boost::gil

namespace zel::pixkit {

namespace detail {
/// Makes `image` a colour image of that size.
boost::gil::bgr8_view_t redefine(vorn::image& image, boost::gil::point_t size);
} // namespace detail

/// Makes `destination` a colour image with the pixels of a BGR or RGB view. Throws ZelException without room for it.
template <class View>
void copy_and_convert_to_vorn_bgrImage(const View& source, vorn::image& destination) {
    const auto pixels = detail::redefine(destination, source.dimensions());
    if (!destination.empty())
        boost::gil::copy_pixels(source, pixels);
}

// An empty image copies nothing; any other must have the view's kind and size, or they throw ZelException.
void copy_and_convert_from_vorn_bgrImage(const vorn::image& source, const boost::gil::bgr8_view_t& destination);
void copy_and_convert_from_vorn_bwImage(const vorn::image& source, const boost::gil::gray8_view_t& destination);

// False colours: the three low bytes of each label become the first three bytes of an opaque pixel.
void convert_gray32_to_rgba8(const boost::gil::gray32c_view_t& labels, const boost::gil::rgba8_view_t& destination);
void convert_gray32_to_bgra8(const boost::gil::gray32c_view_t& labels, const boost::gil::bgra8_view_t& destination);

} // namespace zel::pixkit
