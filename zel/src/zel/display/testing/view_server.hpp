// An image-view server that records what a display asks of it, and sends the pictures that a test hands it.
#pragma once

#include "ifaces/vistral_ifc/iimgview.hpp"

#include <fmt/format.h>

namespace zel::testing {

class ViewServer : public iimgview::Server {
public:
    ViewServer(const std::string& address, vorn::Mstr listed)
        : Server({.getViewlist = [this] { return views; }, .enable = vorn::method(this, &ViewServer::onEnable)}),
          views(std::move(listed)) {
        provide(address);
        open();
    }

    /// A row for each id and image.
    void refresh(int32_t format, std::initializer_list<std::pair<const char*, vorn::image>> images) {
        vorn::Mrcrd rows(iimgview::rdfViewImage());
        for (const auto& [id, image] : images)
            rows.append().set(iimgview::ViewImage::Id, id).set(iimgview::ViewImage::Image, image);
        cbRefresh({format, rows});
    }

    vorn::Mstr views;
    std::optional<int16_t> status = 0; ///< the answer to `enable`; without one, none is sent
    std::vector<std::string> enables;  ///< "off a,c on b"

private:
    void onEnable(const vorn::cltpctxt& client, const vorn::Mstr& off, const vorn::Mstr& on) {
        enables.push_back(fmt::format("off {} on {}", fmt::join(off, ","), fmt::join(on, ",")));
        if (status)
            client.respond(*status);
    }
};

inline vorn::image plainImage(int width, int height, vorn::rgb24 colour) {
    vorn::image image(vorn::ImageKind::Bgr, width, height);
    for (int y = 0; y < height; ++y)
        std::ranges::fill(image.writableColourRow(y), colour);
    return image;
}

} // namespace zel::testing
