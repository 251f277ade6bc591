/*
 * Serves the display mixer interface from memory: client requests change tables of views and
 * pictures, and the source list is worked out from the views whenever it is asked for. Entering
 * stRscReady loads the start-up window and opens the port; leaving it closes the port and drops
 * the loaded picture. A request is answered within its own handler, so no client has to be
 * remembered. Changes to either table are announced through cbSrclist before the answer.
 */
#include "ifaces/vistral_ifc/ipixer.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/values/bmp.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/mixer/mode_config.hpp"
#include "plugins/vistral_plugin/mixer/picture_read.hpp"

namespace {

using vorn::cltpctxt;
using vorn::Mrcrd;
using vorn::Str;
namespace View = ipixer::ViewBuf;
namespace Img = ipixer::ImgBuf;

/// A display mixer without hardware: it keeps the views and the still pictures that its clients set, and shows the
/// files of a list as its monitor picture.
class mixctrlsim : public vorn::applobjct {
    enum State { stIni, stRscFault, stRscReady };

    Attr<Mrcrd> ModeCfg{this, "ModeCfg", {.columns = vistral::modeCfgColumns()}, required};
    // Only reported to clients: the picture read out keeps the proportions of its file and is not
    // fitted to this size.
    Attr<vorn::Lpnt> MonSize{this, "MonSize", {.init = {752, 572}}};
    Attr<vorn::Mstr> ImgFileList{this, "ImgFileList", required};
    Port<ipixer::Server> spPixer{this,
                                 "spPixer",
                                 {.getCamlist = [this] { return cameras; },
                                  .getSrclist = on(&mixctrlsim::spPixer_getSrclist),
                                  .getMonsize = [this] { return *MonSize; },
                                  .set = on(&mixctrlsim::spPixer_set),
                                  .query = on(&mixctrlsim::spPixer_query),
                                  .view_assign_live = on(&mixctrlsim::spPixer_view_assign_live),
                                  .view_assign_img = on(&mixctrlsim::spPixer_view_assign_img),
                                  .view_adjust = on(&mixctrlsim::spPixer_view_adjust),
                                  .read = on(&mixctrlsim::spPixer_read)},
                                 required};

    // Entering stRscReady replaces the views, while the images stay as the clients left them.
    Mrcrd views{ipixer::rdfViewBuf()};
    Mrcrd images{ipixer::rdfImgBuf()};
    Mrcrd defaultView{ipixer::rdfViewBuf()};
    vorn::Mstr cameras;
    vistral::PendingModes pending;
    vorn::image picture;
    // Moves on only past files that could not be read, because a loaded picture stays until
    // stRscReady is left. With files a and b and an unreadable a, the first read is refused, the
    // second loads b, and later reads show b again.
    std::size_t nextFile = 0;

    bool attr_check() override { return pending.check(ModeCfg); }

    /// The last default window is shown alone at start-up, leading to itself.
    void attr_postupd() override {
        // The change leads out of stRscReady and back in, which clears the picture and starts the
        // new list at its first file.
        if (ImgFileList.changed())
            rsc_change();
        auto windows = pending.take(ModeCfg);
        if (!windows)
            return;
        defaultView = Mrcrd(ipixer::rdfViewBuf());
        // The default rows may all lack a source, which leaves no window to take; the index size()
        // - 1 needs this check.
        if (!windows->defaults.empty()) {
            const auto last = defaultView.append(windows->defaults[windows->defaults.size() - 1]);
            // The other default windows are left out, so the configured neighbours could name
            // views that are not in the table.
            last.set(View::PrevView, last[View::ViewName]).set(View::NextView, last[View::ViewName]);
        }
        cameras = std::move(windows->cameras);
        rsc_change();
    }

    vorn::Mstrpair spPixer_getSrclist() const {
        vorn::Mstrpair pairs;
        for (const auto view : views)
            pairs.emplace_back(view[View::ViewName], view[View::SrcKey]);
        return pairs;
    }

    // Compares before it stores, so setting the same tables again causes no callback, and two
    // changed tables cause just one.
    void spPixer_set(const cltpctxt& client, const Mrcrd& newViews, const Mrcrd& newImages) {
        bool changed = false;
        if (!(newViews == views)) {
            views = newViews;
            changed = true;
        }
        if (!(newImages == images)) {
            images = newImages;
            changed = true;
        }
        if (changed)
            spPixer.cbSrclist();
        client.respond(0);
    }

    void spPixer_query(const cltpctxt& client, const vorn::Out<Mrcrd>&, const vorn::Out<Mrcrd>&) {
        ipixer::Server::query_result(client, views, images);
        client.respond(0);
    }

    void spPixer_view_assign_live(const cltpctxt& client, const Str& view, const Str& key) {
        const std::size_t row = views.find(View::ViewName, view);
        // An index at or beyond size() stands for an unknown view, which is refused before
        // anything changes.
        if (row >= views.size())
            return client.respond(-1);
        if (views.get(row, View::SrcKey) != key) {
            views.set(row, View::SrcKey, key);
            spPixer.cbSrclist();
        }
        client.respond(0);
    }

    void spPixer_view_assign_img(const cltpctxt& client, const Str& view, const Str& key, const vorn::image& pict) {
        const std::size_t row = views.find(View::ViewName, view);
        if (row >= views.size())
            return client.respond(-1);
        bool changed = false;
        // Pictures are kept by source key, so a new picture under a known key replaces the old one
        // for every view with that key. That counts as a change even when this view already has
        // the key.
        const std::size_t image = images.find(Img::SrcKey, key);
        if (image >= images.size()) {
            images.append().set(Img::SrcKey, key).set(Img::Pict, pict);
            changed = true;
        } else if (!(images.get(image, Img::Pict) == pict)) {
            images.set(image, Img::Pict, pict);
            changed = true;
        }
        if (views.get(row, View::SrcKey) != key) {
            views.set(row, View::SrcKey, key);
            changed = true;
        }
        if (changed)
            spPixer.cbSrclist();
        client.respond(0);
    }

    void spPixer_view_adjust(const cltpctxt& client, const Str&, const vorn::Lrect&, const vorn::Lrect&) {
        spPixer.cbViewrect();
        client.respond(0);
    }

    /// An empty picture takes the next file; one that cannot be read leaves it empty for the next read.
    void spPixer_read(const cltpctxt& client, const vorn::Out<vorn::image>&, std::int16_t stepX, std::int16_t stepY) {
        diagn(".spPixer_read()\n");
        // blockMeans() divides by both steps, so a zero must not reach it.
        if (stepX <= 0 || stepY <= 0)
            return client.respond(-1);
        if (picture.empty() && !ImgFileList->empty()) {
            if (nextFile >= ImgFileList->size())
                nextFile = 0;
            if (auto read = vorn::readBmp((*ImgFileList)[nextFile++]))
                picture = std::move(*read);
        }
        if (picture.empty())
            return client.respond(-1);
        // Steps of 4 turn a 752 × 572 picture into one of 188 × 143. The loaded picture itself
        // stays whole for the next read.
        ipixer::Server::read_result(client, vistral::blockMeans(picture, stepX, stepY));
        client.respond(0);
    }

    void enter_stRscReady() {
        diagn(".enter_stRscReady()\n");
        views = defaultView;
        spPixer.open();
    }

    void leave_stRscReady() {
        diagn(".leave_stRscReady()\n");
        spPixer.close();
        picture.clear();
        nextFile = 0;
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = mixctrlsim;
        // clang-format off
        static constexpr auto states = resourceStates<T, State>({.entry = &T::enter_stRscReady, .exit = &T::leave_stRscReady});
        // The added row leads from stRscReady to itself, so a resource change runs exit and entry
        // once more and puts the default view back.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<Transition<T, State>>({
            {stRscReady, evRscChange, stRscReady},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_mixctrlsim = vorn::applclass<mixctrlsim>("mixctrlsim");
