/*
 * Reads and writes PNG files through one PngFile per operation, which owns libpng's state and
 * turns its failures into exceptions. A read takes two steps in fixed order: readHeader() opens
 * the file and yields the size, then readPixels() decodes into a buffer of that size. A write
 * needs a single call.
 */
#include "platform/pixkit/png.hpp"

#include <fmt/format.h>
#include <png.h>

#include <stdexcept>

namespace pixkit {
namespace {

/// One read or write through libpng's simplified interface, which reports errors without long jumps.
class PngFile {
public:
    explicit PngFile(const std::filesystem::path& file) : mFile(file) {}
    // A copy would share libpng's internal state, and both destructors would free it.
    PngFile(const PngFile&) = delete;
    PngFile& operator=(const PngFile&) = delete;
    // Also ends a read that stopped after the header or was cut short by an exception.
    ~PngFile() { png_image_free(&mImage); }

    boost::gil::point_t readHeader() {
        check(png_image_begin_read_from_file(&mImage, mFile.c_str()));
        return {mImage.width, mImage.height};
    }

    void readPixels(const bgr8_view_t& destination) {
        const png_color black{};
        // Replaces the format found in the header, which makes libpng convert to BGR while it
        // decodes.
        mImage.format = PNG_FORMAT_BGR;
        mImage.flags |= PNG_IMAGE_FLAG_16BIT_sRGB; // deep files are cut to 8 bits, not gamma-corrected
        // libpng counts the stride in channels, which are bytes here, and takes a negative one as
        // bottom-up. `black` is what transparent pixels are blended with.
        check(png_image_finish_read(&mImage, &black, lowestRow(destination), row_step(destination), nullptr));
    }

    template <class View>
    void write(const View& source, png_uint_32 format, PngCompression compression) {
        if (is_empty(source))
            fail("the image is empty");
        mImage.width = source.width();
        mImage.height = source.height();
        mImage.format = format;
        if (compression == PngCompression::Fast)
            mImage.flags |= PNG_IMAGE_FLAG_FAST;
        check(png_image_write_to_file(&mImage, mFile.c_str(), 0, lowestRow(source), row_step(source), nullptr));
    }

    [[noreturn]] void fail(std::string_view reason) const {
        throw std::runtime_error(fmt::format("{}: {}", mFile.string(), reason));
    }

private:
    /// libpng takes the start of the buffer, which is the last row of a bottom-up view.
    template <class View>
    static auto lowestRow(const View& view) -> decltype(row_data(view, 0)) {
        return row_data(view, row_step(view) < 0 ? view.height() - 1 : 0);
    }

    // libpng returns 0 on errors only, so a file that merely raises warnings is accepted.
    void check(int succeeded) const {
        if (!succeeded)
            fail(mImage.message);
    }

    std::filesystem::path mFile;
    // The version must be set before the first call; the other members start at zero, so freeing
    // an unused image does nothing.
    png_image mImage{.version = PNG_IMAGE_VERSION};
};

} // namespace

boost::gil::point_t read_png_dimensions(const std::filesystem::path& file) {
    return PngFile(file).readHeader();
}

void read_png(const std::filesystem::path& file, const bgr8_view_t& destination) {
    PngFile png(file);
    // Must come before decoding, which writes as many rows and columns as the header states,
    // whatever the view holds.
    if (png.readHeader() != destination.dimensions())
        png.fail("png_reader_color_convert::apply(): input view size does not match PNG file size");
    png.readPixels(destination);
}

bgr8_image_t read_png(const std::filesystem::path& file) {
    PngFile png(file);
    bgr8_image_t image(png.readHeader());
    png.readPixels(view(image));
    return image;
}

template <class ConstView>
void detail::write_png(const std::filesystem::path& file, const ConstView& source, PngCompression compression) {
    const png_uint_32 colour = std::is_same_v<ConstView, bgr8c_view_t> ? PNG_FORMAT_BGR : PNG_FORMAT_RGB;
    PngFile(file).write(source, source.num_channels() == 1 ? PNG_FORMAT_GRAY : colour, compression);
}

// The template is defined only in this source file, so these are the view types that callers can
// link against.
template void detail::write_png(const std::filesystem::path&, const bgr8c_view_t&, PngCompression);
template void detail::write_png(const std::filesystem::path&, const boost::gil::rgb8c_view_t&, PngCompression);
template void detail::write_png(const std::filesystem::path&, const gray8c_view_t&, PngCompression);

} // namespace pixkit
