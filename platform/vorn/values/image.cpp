/*
 * Keeps the pixels of an image in one reference-counted block that copies share. Sized
 * constructors and `redef` ask `byteCount` first, so the block is as large as kind, width and
 * height say, and the row and pixel accessors rely on that. Writers go through `writableBytes`,
 * which gives the image a block of its own before it hands out a span.
 */
#include "platform/vorn/values/image.hpp"

#include "platform/vorn/values/sole_owner.hpp"

#include <cstdlib>
#include <optional>
#include <ostream>
#include <stdexcept>

namespace vorn {
namespace {

static_assert(sizeof(rgb24) == 3 && alignof(rgb24) == 1, "rows of colour images are read as rgb24");

// Kind `None` passes only as 0 x 0, while a grey image of 0 x 5 is valid and needs 0 bytes. A
// colour image of 30000 x 30000 would need 2,700,000,000 bytes, more than `maxBytes`, and is
// refused.
std::optional<size_t> byteCount(ImageKind kind, int32_t width, int32_t height) {
    const bool known = kind == ImageKind::Grey || kind == ImageKind::Bgr;
    if (!known && !(kind == ImageKind::None && width == 0 && height == 0))
        return std::nullopt;
    // Must come before the casts, which would turn -1 into a huge size_t.
    if (width < 0 || height < 0)
        return std::nullopt;
    const size_t count = size_t(kind) * size_t(width) * size_t(height);
    return count <= image::maxBytes ? std::optional(count) : std::nullopt;
}

// The memory must come from malloc or calloc, because the deleter hands it to free.
std::shared_ptr<uint8_t> own(void* memory) {
    return {static_cast<uint8_t*>(memory), [](uint8_t* pixels) { std::free(pixels); }};
}

std::shared_ptr<uint8_t> duplicate(std::span<const uint8_t> pixels) {
    if (pixels.empty())
        return nullptr;
    auto copy = own(std::malloc(pixels.size()));
    if (!copy)
        throw std::bad_alloc();
    std::ranges::copy(pixels, copy.get());
    return copy;
}

} // namespace

image::image(ImageKind kind, int32_t width, int32_t height) {
    if (!redef(kind, width, height))
        throw std::length_error("image: impossible kind or size");
}

image::image(ImageKind kind, int32_t width, int32_t height, std::span<const uint8_t> pixels)
    : width_(width), height_(height), kind_(kind) {
    // An impossible kind or size gives an empty optional, which equals no number, so it throws
    // even when `pixels` is empty.
    if (byteCount(kind, width, height) != pixels.size())
        throw std::length_error("image: the pixels do not match kind and size");
    pixels_ = duplicate(pixels);
}

// Resetting the size along with the pointer keeps the source from claiming pixels it no longer
// has.
image& image::operator=(image&& other) noexcept {
    pixels_ = std::exchange(other.pixels_, nullptr);
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    kind_ = std::exchange(other.kind_, ImageKind::None);
    return *this;
}

bool image::redef(ImageKind kind, int32_t width, int32_t height) {
    const auto count = byteCount(kind, width, height);
    if (!count)
        return false;
    // calloc gets large blocks already black from the system, without touching them.
    auto pixels = *count ? own(std::calloc(*count, 1)) : nullptr;
    // The members change only after this check, so a failed calloc leaves the old picture.
    if (*count && !pixels)
        return false;
    pixels_ = std::move(pixels);
    width_ = width;
    height_ = height;
    kind_ = kind;
    return true;
}

std::span<uint8_t> image::writableBytes() {
    if (!isSoleOwner(pixels_))
        pixels_ = duplicate(bytes());
    return {pixels_.get(), bytes().size()};
}

std::span<const rgb24> image::colourRow(int32_t y) const {
    if (kind_ != ImageKind::Bgr)
        return {};
    return {reinterpret_cast<const rgb24*>(row(y).data()), size_t(width_)};
}

std::span<rgb24> image::writableColourRow(int32_t y) {
    // Checked before `writableRow`, so that a wrong kind does not split shared pixels.
    if (kind_ != ImageKind::Bgr)
        return {};
    return {reinterpret_cast<rgb24*>(writableRow(y).data()), size_t(width_)};
}

rgb24 image::pixel(int32_t x, int32_t y) const {
    if (!rect().contains(Lpnt{x, y}))
        return {};
    if (kind_ == ImageKind::Bgr)
        return colourRow(y)[x];
    const uint8_t grey = row(y)[x];
    return {grey, grey, grey};
}

void image::setPixel(int32_t x, int32_t y, rgb24 colour) {
    if (!rect().contains(Lpnt{x, y}))
        return;
    if (kind_ == ImageKind::Bgr)
        writableColourRow(y)[x] = colour;
    else
        writableRow(y)[x] = luminance(colour);
}

bool image::operator==(const image& other) const {
    // Kind and size come first because std::equal takes its length from the left side only.
    return kind_ == other.kind_ && size() == other.size() &&
           (pixels_ == other.pixels_ || std::equal(bytes().begin(), bytes().end(), other.bytes().begin()));
}

std::ostream& operator<<(std::ostream& out, const image& picture) {
    return out << "image(kind " << int(picture.kind()) << ", " << picture.width() << " x " << picture.height() << ')';
}

} // namespace vorn
