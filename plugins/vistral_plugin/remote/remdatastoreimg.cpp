/*
 * Takes the size and key of the driver's current image and, on a read, fetches the whole image
 * into `buffer_` before copying the wanted rectangle out of it. `define` must succeed first, since
 * `load` derives the request size from the stored dimensions.
 */
#include "plugins/vistral_plugin/remote/remdatastoreimg.hpp"

#include <cstring>

namespace remdrv {

namespace {
constexpr std::size_t pixelBytes = 3;
}

bool remdatastoreimg::define(std::int32_t width, std::int32_t height, std::int32_t key) {
    key_ = key;
    if (width < 1 || width > maxSide || height < 1 || height > maxSide) {
        reshape(vorn::ImageKind::None, {});
        return false;
    }
    reshape(vorn::ImageKind::Bgr, {width, height});
    return true;
}

bool remdatastoreimg::load(const vorn::Lrect& from, vorn::image& target, const vorn::Lrect& to) {
    if (!link_)
        return false;
    const std::size_t rowBytes = std::size_t(width()) * pixelBytes;
    buffer_.resize(rowBytes * std::size_t(height()));
    if (link_->getImgData(key_, buffer_) < 0)
        return false;
    const std::span<std::uint8_t> pixels = target.writableBytes();
    const std::size_t targetRow = std::size_t(target.width()) * pixelBytes;
    // Row count and length follow `to`; `from` gives only its corner. In a source 1000 pixels
    // wide, pixel (10, 2) starts at byte 2 * 3000 + 30 = 6030.
    const std::size_t length = std::size_t(to.width()) * pixelBytes;
    for (std::int32_t row = 0; row < to.height(); ++row)
        std::memcpy(pixels.data() + std::size_t(to.y0 + row) * targetRow + std::size_t(to.x0) * pixelBytes,
                    buffer_.data() + std::size_t(from.y0 + row) * rowBytes + std::size_t(from.x0) * pixelBytes, length);
    return true;
}

} // namespace remdrv
