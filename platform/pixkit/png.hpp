// Reads and writes PNG files. Every failure is a std::runtime_error that names the file.
#pragma once

#include "platform/pixkit/image.hpp"

#include <filesystem>

namespace pixkit {

/// Width and height from the file's header.
boost::gil::point_t read_png_dimensions(const std::filesystem::path& file);

/// Converts a file of any colour type and depth to 8-bit BGR; transparent pixels lie over black.
/// The view must have the file's size.
void read_png(const std::filesystem::path& file, const bgr8_view_t& destination);
bgr8_image_t read_png(const std::filesystem::path& file);

/// `Fast` writes a camera picture several times faster, into a larger file.
enum class PngCompression { Default, Fast };

namespace detail {
template <class ConstView>
void write_png(const std::filesystem::path& file, const ConstView& source, PngCompression compression);
}

/// Writes a BGR, RGB or gray view with 8 bits per channel, not interlaced, replacing an existing file.
template <class View>
void write_png(const std::filesystem::path& file, const View& source,
               PngCompression compression = PngCompression::Default) {
    detail::write_png<typename View::const_t>(file, source, compression);
}

} // namespace pixkit
