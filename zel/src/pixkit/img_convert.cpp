/*
 * Lays Boost.GIL views over the pixel memory of framework images and copies pixels between the
 * two. The view functions all end in viewOf(), which checks the image kind against the view type.
 * The copies out of an image go through copyOut(), which adds the size check, while redefine()
 * prepares an image that is to be filled. The label conversions need no framework image and share
 * only the size check.
 */
#include "zel/src/pixkit/img_convert.hpp"

#include "zel/src/tools/zel_exception.hpp"

#include <fmt/format.h>

namespace {

// The channel count of View selects the kind that is accepted: one channel asks for Grey, anything
// else for Bgr. Emptiness is tested first, so an empty image of the wrong kind gives an empty view
// and no exception.
template <class View, class Image>
View viewOf(Image& image) {
    constexpr bool isGray = boost::gil::num_channels<View>::value == 1;
    if (image.empty())
        return {};
    if (image.kind() != (isGray ? vorn::ImageKind::Grey : vorn::ImageKind::Bgr))
        throw zel::ZelException(
            fmt::format("{}8_view_t view(const Image &vornimg): Unsupported imgtype.", isGray ? "gray" : "bgr"));
    // Copies share pixels, so a writable view must come from writableBytes(), which keeps the
    // writes out of the other copies. A constant image is only read and goes through bytes().
    typename View::x_iterator pixels;
    if constexpr (std::is_const_v<Image>)
        pixels = reinterpret_cast<decltype(pixels)>(image.bytes().data());
    else
        pixels = reinterpret_cast<decltype(pixels)>(image.writableBytes().data());
    // The row step is given in bytes, not pixels, so it also holds for rows with padding.
    return boost::gil::interleaved_view(image.width(), image.height(), pixels, image.bytesPerRow());
}

void requireSameSize(const char* operation, boost::gil::point_t source, boost::gil::point_t destination) {
    if (source != destination)
        throw zel::ZelException(fmt::format("{}() Sizes differ: {} x {} into {} x {}.", operation, source.x, source.y,
                                            destination.x, destination.y));
}

template <class Source, class Destination>
void copyOut(const char* operation, const Source& source, const Destination& destination) {
    // Comes before the size check, because an empty source may meet a destination of any size and
    // then leaves it untouched.
    if (pixkit::is_empty(source))
        return;
    requireSameSize(operation, source.dimensions(), destination.dimensions());
    copy_pixels(source, destination);
}

template <class View>
void colourLabels(const char* operation, const boost::gil::gray32c_view_t& labels, const View& destination) {
    requireSameSize(operation, labels.dimensions(), destination.dimensions());
    transform_pixels(labels, destination, [](std::uint32_t label) {
        // Label 0x04030201 gives the bytes 1, 2, 3 and 255. The top byte is dropped, so labels
        // that differ only there get the same colour.
        return typename View::value_type(label & 0xFF, label >> 8 & 0xFF, label >> 16 & 0xFF, 0xFF);
    });
}

} // namespace

namespace boost::gil {

bgr8c_view_t view(const vorn::image& image) {
    return viewOf<bgr8c_view_t>(image);
}

bgr8_view_t view(vorn::image& image) {
    return viewOf<bgr8_view_t>(image);
}

gray8c_view_t grayView(const vorn::image& image) {
    return viewOf<gray8c_view_t>(image);
}

gray8_view_t grayView(vorn::image& image) {
    return viewOf<gray8_view_t>(image);
}

} // namespace boost::gil

namespace zel::pixkit {

namespace gil = boost::gil;

gil::bgr8_view_t detail::redefine(vorn::image& image, gil::point_t size) {
    // The view is taken after redef(), since it must describe the new memory and size.
    if (!image.redef(vorn::ImageKind::Bgr, size.x, size.y))
        throw ZelException("copy_and_convert_to_vorn_bgrImage() Image allocation failed.");
    return gil::view(image);
}

void copy_and_convert_from_vorn_bgrImage(const vorn::image& source, const gil::bgr8_view_t& destination) {
    copyOut(__func__, gil::view(source), destination);
}

void copy_and_convert_from_vorn_bwImage(const vorn::image& source, const gil::gray8_view_t& destination) {
    copyOut(__func__, gil::grayView(source), destination);
}

void convert_gray32_to_rgba8(const gil::gray32c_view_t& labels, const gil::rgba8_view_t& destination) {
    colourLabels(__func__, labels, destination);
}

void convert_gray32_to_bgra8(const gil::gray32c_view_t& labels, const gil::bgra8_view_t& destination) {
    colourLabels(__func__, labels, destination);
}

} // namespace zel::pixkit
