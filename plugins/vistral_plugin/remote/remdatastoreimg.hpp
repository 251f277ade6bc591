// The remote driver's current image as an image store: reading it through `vorn::image_read` fetches the image's
// bytes from the driver in one request and copies them row by row into the image.
#pragma once

#include "platform/vorn/values/image_store.hpp"
#include "plugins/vistral_plugin/remote/remotedrvcomm.hpp"

#include <vector>

namespace remdrv {

/// A colour image, three bytes per pixel, rows without padding, as the driver sends it.
class remdatastoreimg : public vorn::imgstore {
public:
    /// The largest width and height that a driver may announce.
    static constexpr std::int32_t maxSide = 8192;

    remdatastoreimg() = default;

    /// The link that images are fetched over, or none.
    void setLink(remotedrvcomm* link) { link_ = link; }
    /// Takes the dimensions and the key of an image header. A side outside 1 to `maxSide` gives false and a store
    /// that cannot be read.
    bool define(std::int32_t width, std::int32_t height, std::int32_t key);
    std::int32_t key() const { return key_; }

    /// False without a link or when the driver does not deliver the whole image.
    bool load(const vorn::Lrect& from, vorn::image& target, const vorn::Lrect& to) override;
    bool save(const vorn::image&, const vorn::Lrect&, const vorn::Lrect&) override { return false; }

private:
    remotedrvcomm* link_ = nullptr;
    std::int32_t key_ = 0;
    std::vector<std::uint8_t> buffer_; ///< kept between reads, so that an image of the same size allocates nothing
};

} // namespace remdrv
