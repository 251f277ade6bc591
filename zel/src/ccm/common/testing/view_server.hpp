// A scripted server of live views, which notes its requests as text.
#pragma once

#include "ifaces/vistral_ifc/iimgview.hpp"
#include "platform/vorn/values/text.hpp"
#include "zel/src/ccm/common/testing/peers.hpp"

namespace zel::testing {

/// "v -100:-50:0:50 200:200" for each row.
inline std::string describe(const vorn::Mrcrd& views) {
    using namespace iimgview;
    vorn::Mstr rows;
    for (const auto row : views)
        rows.push_back(row[View::Id] + ' ' + vorn::toText(row[View::ViewRect]) + ' ' +
                       vorn::toText(row[View::ImgSize]));
    return frmw::logText(rows);
}

// Open as soon as it is constructed; a test that wants it down first calls setUp(false).
struct ViewServer : ScriptedServer<iimgview::Server> {
    ViewServer(const std::string& address, vorn::Drect frame) {
        using Client = const vorn::cltpctxt&;
        using Ids = const vorn::Mstr&;
        // The frame is copied into the handler, and the view list is empty whatever was updated
        // before, so a client cannot read its own views back.
        serve(address, {.getFrameRect = [frame] { return frame; },
                        .getViewlist = [] { return vorn::Mstr{}; },
                        .enable =
                            [this](Client client, Ids off, Ids on) {
                                // The ids to switch off come first, marked by a minus, then those
                                // to switch on, marked by a plus.
                                receive(client, "enable -" + frmw::logText(off) + " +" + frmw::logText(on));
                            },
                        .update =
                            [this](Client client, const vorn::Mrcrd& views) {
                                // Stored before receive can answer, and stored whole, since the
                                // text has only the id, the view rectangle and the image size.
                                lastViews = views;
                                receive(client, "update " + describe(views));
                            },
                        .remove = [this](Client client, Ids ids) { receive(client, "remove " + frmw::logText(ids)); }});
    }

    vorn::Mrcrd lastViews;
};

} // namespace zel::testing
