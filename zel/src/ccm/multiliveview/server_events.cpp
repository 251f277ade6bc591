// How the combined live view waits for its servers, and what it makes of their reports and images.
#include "zel/src/ccm/multiliveview/multi_live_view.hpp"

namespace zel::ccm::multiliveview {

using frmw::logText;
using vorn::Mstr;

// Every representative is asked, even if an earlier one has nothing to do. If all return false,
// the wait list does not grow and the caller can answer at once.
void MultiLiveView::askServers(const std::function<bool(MlvSvrRep&)>& start) {
    for (MlvSvrRep& server : m_SvrReps)
        if (start(server))
            waitFor(server);
}

// Halting the queue keeps further client requests away from the representatives while a chain
// runs.
void MultiLiveView::waitFor(const MlvSvrRep& server) {
    m_SvrWaitlist.insert(&server);
    queue().halt();
}

void MultiLiveView::answerAfterServers(const vorn::cltpctxt& client, const char* operation) {
    if (m_SvrWaitlist.empty()) {
        ZEL_LOG(DEBUG) << "MultiLiveView::" << operation << "() --responding to " << client.id();
        client.respond(0);
    } else {
        ZEL_LOG(DEBUG) << "MultiLiveView::" << operation << "() waitlistsize=" << m_SvrWaitlist.size();
        // There is room for one client only. That is enough, because the halted queue lets no
        // second request through before onSvrRes has answered this one.
        m_PendingClt = client;
    }
}

void MultiLiveView::processSvrEnable(const Mstr& del, const Mstr& add) {
    ZEL_LOG(DEBUG) << "MultiLiveView::processSvrEnable() del=" << logText(del) << " add=" << logText(add);
    askServers([&](MlvSvrRep& server) { return server.doEnable(del, add); });
}

void MultiLiveView::onSvrOpen(MlvSvrRep& server, const vorn::Drect& frame) {
    ZEL_LOG(INFO) << "MultiLiveView::onSvrOpen(" << server.name() << ") framerect=" << frame;
    if (!server.initServer())
        return;
    // This can fall into a wait that is already running. The pending client is then answered only
    // when the new server has finished too.
    waitFor(server);
    ZEL_LOG(DEBUG) << "MultiLiveView::onSvrOpen() waitlistsize=" << m_SvrWaitlist.size();
}

// Ends the wait when the last server has reported. If one server reports 0 and another -3, the
// client gets -1, whichever came first.
void MultiLiveView::onSvrRes(const MlvSvrRep& server, int result) {
    ZEL_LOG(DEBUG) << "MultiLiveView::onSvrRes(" << server.name() << ") res=" << result;
    m_SvrFailed = m_SvrFailed || result != 0;
    m_SvrWaitlist.erase(&server);
    if (!m_SvrWaitlist.empty())
        return;

    ZEL_LOG(DEBUG) << "MultiLiveView::onSvrRes(" << server.name() << ") --empty";
    const bool failed = std::exchange(m_SvrFailed, false);
    // Empty if the wait came from a server that opened or from a deferred disable, or if the
    // client has left meanwhile.
    if (const vorn::cltpctxt client = std::exchange(m_PendingClt, {})) {
        ZEL_LOG(DEBUG) << "MultiLiveView::onSvrRes() --responding to " << client.id();
        client.respond(failed ? -1 : 0);
    }
    // Starts a new wait, with no client to answer. It has to come after the old wait has ended,
    // because the representatives accept no new chain before that.
    if (!m_DeferredDisable.empty()) {
        ZEL_LOG(DEBUG) << "MultiLiveView::onSvrRes(" << server.name() << ") --disable";
        processSvrEnable(std::exchange(m_DeferredDisable, {}), {});
    }
    // The deferred disable may have filled the list again. The queue then stays halted, and the
    // onSvrRes that ends that wait runs it.
    if (m_SvrWaitlist.empty())
        queue().run();
}

void MultiLiveView::onSvrClose(const MlvSvrRep& server) {
    ZEL_LOG(INFO) << "MultiLiveView::onSvrClose(" << server.name() << ')';
    forEachSource(server, m_Viewlist, [&](ViewDscr& view, SrcViewDscr& source) {
        // An update that the close cut short never reports its end.
        source.stopUpdating(false);
        if (!source.isActive())
            return;
        // The server's share is marked with its colour and the view is composed right away, since
        // no further image from this server would bring that about.
        source.deactivate(server.colour());
        if (view.compose(source.selected().mFormat))
            source.clearInvalid();
    });
    refreshClients();
}

// Nothing is done for the enabled views; their images arrive through processCbRefresh.
void MultiLiveView::onSvrEnable(const MlvSvrRep& server, const Mstr& disabled, const Mstr& enabled) {
    ZEL_LOG(DEBUG) << "MultiLiveView::onSvrEnable(" << server.name() << ") dis=" << logText(disabled)
                   << " ena=" << logText(enabled);
    forEachSource(server, disabled, [&](ViewDscr&, SrcViewDscr& source) { source.deactivate(server.colour()); });
}

// Takes effect for views that have left the server's strip. Those that a client removed are no
// longer in m_Views and are skipped.
void MultiLiveView::onSvrRemove(const MlvSvrRep& server, const Mstr& removed) {
    ZEL_LOG(DEBUG) << "MultiLiveView::onSvrRemove(" << server.name() << ") rem=" << logText(removed);
    forEachSource(server, removed, [&](ViewDscr&, SrcViewDscr& source) { source.deactivate(server.colour()); });
}

// Called twice for a chain with an update: with done false when the chain starts, and with done
// true when the server has answered the update.
void MultiLiveView::onSvrUpdate(const MlvSvrRep& server, const Mstr& updated, const Mstr& toEnable, bool done) {
    ZEL_LOG(DEBUG) << "MultiLiveView::onSvrUpdate(" << server.name() << ") updlist= " << logText(updated)
                   << " enalist= " << logText(toEnable);
    forEachSource(server, updated, [&](ViewDscr& view, SrcViewDscr& source) {
        const bool enabling = std::ranges::count(toEnable, view.id()) > 0;
        if (!done)
            return source.startUpdating(enabling);
        // A server that had the view enabled sent the new image just before its answer. Else it comes with the enable.
        source.stopUpdating(!enabling);
        if (!enabling)
            view.compose(source.latest().mFormat);
    });
    if (done)
        refreshClients();
}

void MultiLiveView::processCbRefresh(const MlvSvrRep& server, const Deliveries& deliveries) {
    for (const auto& [id, delivery] : deliveries) {
        ZEL_LOG(DEBUG) << "MultiLiveView::processCbRefresh(" << server.name() << ") format=" << delivery.mFormat
                       << " id=" << id << " imgsize=" << delivery.mImage.width() << ',' << delivery.mImage.height()
                       << " workrect=" << delivery.mWorkrect;
        // The view may have been removed while the image was on its way; the image is then
        // dropped.
        if (ViewDscr* view = findView(id))
            view->refreshSvrData(server.name(), delivery);
    }
    refreshClients();
}

// Skips ids without a view and views without a source for this server. The action must not change
// the list it runs over, which is m_Viewlist itself when a server closes.
void MultiLiveView::forEachSource(const MlvSvrRep& server, const Mstr& ids,
                                  const std::function<void(ViewDscr&, SrcViewDscr&)>& action) {
    for (const auto& id : ids)
        if (ViewDscr* view = findView(id))
            if (SrcViewDscr* source = view->findSvr(server.name()))
                action(*view, *source);
}

void MultiLiveView::refreshClients() {
    using namespace iimgview;
    // Collected first, because a client in this process may detach from inside its callback.
    std::vector<std::pair<vorn::cltpctxt, Refresh>> refreshes;
    for (auto& [client, record] : m_CltReps) {
        if (record.m_ValidViews.empty())
            continue;
        // One refresh carries a single format, taken from the last view in the list; back() needs
        // the check above for an empty list.
        Refresh refresh{record.m_ValidViews.back()->format(), vorn::Mrcrd(rdfViewImage())};
        // The exchange empties the record, so a view is sent once and comes again only after it
        // has been added anew.
        for (const ViewDscr* view : std::exchange(record.m_ValidViews, {})) {
            ZEL_LOG(DEBUG) << "MultiLiveView::prepRefresh() --fill viewid=" << view->id()
                           << " imgsize=" << view->image().width() << 'x' << view->image().height();
            refresh.Views.append().set(ViewImage::Id, view->id()).set(ViewImage::Image, view->image());
        }
        refreshes.emplace_back(client, std::move(refresh));
    }
    // Works on the collected pairs and no longer on m_CltReps, from which dropClient may erase an
    // entry during a callback.
    for (const auto& [client, refresh] : refreshes) {
        ZEL_LOG(DEBUG) << "MultiLiveView::refreshClient(" << client.id() << ") --prepok";
        m_SpLiveimgOut.cbRefresh(client, refresh);
    }
}

} // namespace zel::ccm::multiliveview
