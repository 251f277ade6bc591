// The picture that travels through ports and record lists. Copies share their pixels until one of them is written to.
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <memory>
#include <span>

namespace vorn {

/// The value is also the number of bytes per pixel.
enum class ImageKind : int16_t { None = 0, Grey = 1, Bgr = 3 };

/// Rows run from top to bottom and follow each other without padding.
///
/// Different `image` objects may be used on different threads even if they share pixels. What a `writable...` call
/// returns is valid until the image is next copied, assigned or redefined: take it anew after that.
class image {
public:
    static constexpr size_t maxBytes = 0x7fff'ffff;

    image() = default;
    /// A black image. Throws std::length_error where `redef` would fail.
    image(ImageKind kind, int32_t width, int32_t height);
    /// An image with a copy of `pixels`. Throws std::length_error unless they are exactly as many as it needs.
    image(ImageKind kind, int32_t width, int32_t height, std::span<const uint8_t> pixels);

    image(const image&) = default;
    image& operator=(const image&) = default;
    /// Moving leaves an empty image behind.
    image(image&& other) noexcept { *this = std::move(other); }
    image& operator=(image&& other) noexcept;

    /// Makes this a black image. False, and no change, for an unknown kind or a size that is negative or too large.
    bool redef(ImageKind kind, int32_t width, int32_t height);
    void clear() { *this = {}; }

    ImageKind kind() const { return kind_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    Lpnt size() const { return {width_, height_}; }
    Lrect rect() const { return {0, 0, width_, height_}; }
    bool empty() const { return width_ == 0 || height_ == 0; }
    size_t bytesPerPixel() const { return size_t(kind_); }
    size_t bytesPerRow() const { return bytesPerPixel() * size_t(width_); }

    std::span<const uint8_t> bytes() const { return {pixels_.get(), bytesPerRow() * size_t(height_)}; }
    std::span<const uint8_t> row(int32_t y) const { return bytes().subspan(y * bytesPerRow(), bytesPerRow()); }
    std::span<uint8_t> writableBytes();
    std::span<uint8_t> writableRow(int32_t y) { return writableBytes().subspan(y * bytesPerRow(), bytesPerRow()); }

    /// The row of a colour image as pixels; empty for another kind.
    std::span<const rgb24> colourRow(int32_t y) const;
    std::span<rgb24> writableColourRow(int32_t y);

    /// The colour at a position, with equal channels in a grey image; black outside the image.
    rgb24 pixel(int32_t x, int32_t y) const;
    /// A grey image takes the colour's luminance. Does nothing outside the image.
    void setPixel(int32_t x, int32_t y, rgb24 colour);

    bool operator==(const image& other) const;

private:
    std::shared_ptr<uint8_t> pixels_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    ImageKind kind_ = ImageKind::None;
};

/// The grey value of a colour, weighted as in ITU-R BT.601.
constexpr uint8_t luminance(rgb24 colour) {
    return uint8_t((299 * colour.red + 587 * colour.green + 114 * colour.blue + 500) / 1000);
}

/// Kind and size, for log lines.
std::ostream& operator<<(std::ostream& out, const image& picture);

} // namespace vorn
