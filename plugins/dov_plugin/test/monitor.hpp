// A monitor of the display mixer as a test plays it: it shows the live camera "cam1" until a client sets something
// else, answers a query with what it shows, and logs each set with the source key of its first view.
#pragma once

#include "ifaces/vistral_ifc/ipixer.hpp"
#include "platform/vorn/objects/testing/script.hpp"

namespace test {

class Monitor {
public:
    explicit Monitor(const vorn::Str& address) {
        views.append()
            .set(ipixer::ViewBuf::ViewName, vorn::Str("winFull"))
            .set(ipixer::ViewBuf::SrcKey, vorn::Str("cam1"));
        serveAt(port, address);
    }

    vorn::Drect shownRect() const { return views.size() ? views.get(0, ipixer::ViewBuf::DstRect) : vorn::Drect{}; }
    vorn::Str shownKey() const { return views.size() ? views.get(0, ipixer::ViewBuf::SrcKey) : vorn::Str("-"); }

    vorn::Lpnt size{1000, 1000};
    vorn::Mrcrd views{ipixer::rdfViewBuf()}, images{ipixer::rdfImgBuf()};
    Script script;
    ipixer::Server port{
        {.getMonsize = [this] { return size; },
         .set =
             [this](const vorn::cltpctxt& client, const vorn::Mrcrd& newViews, const vorn::Mrcrd& newImages) {
                 views = newViews;
                 images = newImages;
                 script.serve(client, "set", {}, shownKey());
             },
         .query =
             [this](const vorn::cltpctxt& client, const vorn::Out<vorn::Mrcrd>& shown,
                    const vorn::Out<vorn::Mrcrd>& pictures) {
                 *shown = views;
                 *pictures = images;
                 script.serve(client, "query", {});
             }}};
};

} // namespace test
