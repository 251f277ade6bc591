// Position data sets as the clients of the position servers send them.
#pragma once

#include "ifaces/vistral_ifc/iposdata.hpp"
#include "platform/vorn/values/image.hpp"

namespace test {

/// The six lists of one store or query, in the clients' layouts.
struct PositionLists {
    // The lists belong together through SrcKey: a flash, view or picture names its camera by the
    // same key. Nothing here checks that the key exists, so a test can also build sets that do not
    // match.
    vorn::Mrcrd cameras{iposdata::rdfVlCamera()};
    vorn::Mrcrd flashes{iposdata::rdfVlFlash()};
    vorn::Mrcrd views{iposdata::rdfViewBuf()};
    vorn::Mrcrd pictures{iposdata::rdfImgBuf()};
    vorn::Mrcrd thumbnail{iposdata::rdfThumbBuf()};
    vorn::Mrcrd descriptor{iposdata::rdfDscrDef()};

    // Like the other builders, it adds one row per call and returns the object for chaining.
    // Calling it twice with one key gives two rows.
    PositionLists& camera(const vorn::Str& key, vorn::Drect rect, double iris = 0.5) {
        cameras.append()
            .set(iposdata::VlCamera::SrcKey, key)
            .set(iposdata::VlCamera::CamRect, rect)
            .set(iposdata::VlCamera::Iris, iris);
        return *this;
    }
    PositionLists& flash(const vorn::Str& key, const vorn::Str& name, double intensity) {
        flashes.append()
            .set(iposdata::VlFlash::SrcKey, key)
            .set(iposdata::VlFlash::Name, name)
            .set(iposdata::VlFlash::Intensity, intensity);
        return *this;
    }
    // A view without neighbours links to itself in both directions, so an empty name never reaches
    // the row. The same rectangle serves as source and destination.
    PositionLists& view(const vorn::Str& name, const vorn::Str& key, vorn::Drect rect = {0, 0, 1, 1},
                        const vorn::Str& prev = "", const vorn::Str& next = "") {
        views.append()
            .set(iposdata::ViewBuf::ViewName, name)
            .set(iposdata::ViewBuf::SrcKey, key)
            .set(iposdata::ViewBuf::PrevView, prev.empty() ? name : prev)
            .set(iposdata::ViewBuf::NextView, next.empty() ? name : next)
            .set(iposdata::ViewBuf::SrcRect, rect)
            .set(iposdata::ViewBuf::DstRect, rect);
        return *this;
    }
    PositionLists& picture(const vorn::Str& key, const vorn::image& pict) {
        pictures.append().set(iposdata::ImgBuf::SrcKey, key).set(iposdata::ImgBuf::Pict, pict);
        return *this;
    }
    PositionLists& thumb(const vorn::image& pict) {
        thumbnail.append().set(iposdata::ThumbBuf::Thumbnail, pict);
        return *this;
    }
    PositionLists& key(const vorn::Str& posKey) {
        descriptor.append().set(iposdata::DscrDef::PosKey, posKey);
        return *this;
    }

    // Returns what the port returns for the request and does not wait for the answer. The lists go
    // out in the order in which they are declared above.
    int store(iposdata::Client& port, std::int32_t* posId) const {
        return port.store_data(posId, cameras, flashes, views, pictures, thumbnail, descriptor);
    }
    // The port gets the addresses of this object's own lists, so the object must outlive the
    // request.
    int query(iposdata::Client& port, std::int32_t posId) {
        return port.query_data(posId, &cameras, &flashes, &views, &pictures, &thumbnail, &descriptor);
    }
};

/// A position of one camera with one flash, shown full.
inline PositionLists onePosition(const vorn::Str& camera = "cam1") {
    // The pictures and the thumbnail stay empty. The iris and the view's rectangle keep their
    // defaults, 0.5 and the unit square.
    PositionLists lists;
    lists.camera(camera, {-10, 5, 30, 25}).flash(camera, "flash1", 0.7).view("winFull", camera).key("Q1");
    return lists;
}

} // namespace test
