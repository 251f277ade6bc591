// What the combined live view does for its clients. Views are shared by all of them; only enabling is per client.
#include "zel/src/ccm/multiliveview/multi_live_view.hpp"

namespace zel::ccm::multiliveview {

using namespace iimgview;
using frmw::logText;
using vorn::cltpctxt;
using vorn::Drect;
using vorn::Mstr;

namespace {

bool isValid(const std::string& id, const Drect& rect, vorn::Lpnt size) {
    // The upper limit keeps out an infinite height, for which std::fmod in wrap would give no
    // number.
    const auto isExtent = frmw::between(0, std::numeric_limits<double>::max());
    const auto isSize = frmw::between(0, MultiLiveView::maxImgSize);
    return !id.empty() && isExtent(rect.width()) && isExtent(rect.height()) && isSize(size.x) && isSize(size.y);
}

/// Takes whole format lengths off the position along the web.
Drect wrap(const Drect& rect, double formatLength) {
    // With a format length of 1000, a view from 2100 to 2300 has its middle at 2200, which becomes
    // 200, so it moves to 100 to 300. std::fmod keeps the sign, so a middle of -1200 becomes -200.
    // Halving before adding keeps the sum of two large values from overflowing. The length must
    // not be zero, which checkAttributes ensures for the frame.
    const double middle = std::fmod(0.5 * rect.y0 + 0.5 * rect.y1, formatLength);
    return {rect.x0, middle - 0.5 * rect.height(), rect.x1, middle + 0.5 * rect.height()};
}

} // namespace

// Attaching creates no record for the client; the first enable does. An abort is handled like a
// detach.
Server::Handlers MultiLiveView::liveimgOutHandlers() {
    return {
        .attachreq =
            [](const cltpctxt& client) {
                ZEL_LOG(STARTUP) << "==>MultiLiveView::attachreq(" << client.id() << ')';
                return true;
            },
        .detach =
            [this](const cltpctxt& client) {
                ZEL_LOG(STARTUP) << "==>MultiLiveView::detach(" << client.id() << ')';
                dropClient(client);
            },
        .abort =
            [this](const cltpctxt& client) {
                ZEL_LOG(STARTUP) << "==>MultiLiveView::abort(" << client.id() << ')';
                dropClient(client);
            },
        .getFrameRect =
            [this](const cltpctxt& client) {
                ZEL_LOG(INFO) << "==>MultiLiveView::getFrameRect(" << client.id() << ") = " << m_FrameRect.x0 << ','
                              << m_FrameRect.y0 << ',' << m_FrameRect.x1 << ',' << m_FrameRect.y1;
                return m_FrameRect;
            },
        .getViewlist =
            [this](const cltpctxt& client) {
                ZEL_LOG(INFO) << "==>MultiLiveView::getViewlist(" << client.id() << ") = " << logText(m_Viewlist);
                return m_Viewlist;
            },
        .enable = vorn::method(this, &MultiLiveView::enable),
        .update = vorn::method(this, &MultiLiveView::update),
        .remove = vorn::method(this, &MultiLiveView::remove),
        .query = vorn::method(this, &MultiLiveView::query),
    };
}

// All rows are checked before the first is applied, so one invalid row rejects the whole request
// with -1 and leaves the views as they were.
void MultiLiveView::update(const cltpctxt& client, const vorn::Mrcrd& views) {
    ZEL_LOG(INFO) << "==>MultiLiveView::update(" << client.id() << ')';
    for (const auto row : views) {
        if (!isValid(row[View::Id], row[View::ViewRect], row[View::ImgSize])) {
            ZEL_LOG(ERROR) << "MultiLiveView::update() INVALID Id=" << row[View::Id] << " rect=" << row[View::ViewRect]
                           << " size=" << row[View::ImgSize];
            return client.respond(-1);
        }
    }
    processUpdate(client, views);
}

void MultiLiveView::processUpdate(const cltpctxt& client, const vorn::Mrcrd& views) {
    const size_t viewsBefore = m_Viewlist.size();
    std::set<std::string> changed;
    for (const auto row : views) {
        const std::string id = row[View::Id];
        const ViewOrder order{wrap(row[View::ViewRect], m_FrameRect.height()), row[View::ImgSize], row[View::Quality],
                              row[View::Repeat]};
        ZEL_LOG(DEBUG) << "MultiLiveView::processUpdate() Id=" << id << " inrect=" << row[View::ViewRect]
                       << " newrect=" << order.rect << " size=" << order.size;
        // Builds a view only if the id is new. An existing one takes the new order through
        // update(), whose result decides whether the change is reported below.
        const auto [entry, isNew] = m_Views.try_emplace(id, id, order);
        ViewDscr& view = entry->second;
        ZEL_LOG(DEBUG) << "MultiLiveView::processUpdate() " << (isNew ? "--new=" + id : "--found");
        if (isNew)
            m_Viewlist.push_back(id);
        else if (view.update(order))
            changed.insert(id);
        // The representatives only collect here. Their requests go out once, after the last row,
        // through finishUpdate.
        for (MlvSvrRep& server : m_SvrReps)
            server.insertUpdate(id, view.whole());
    }
    askServers(&MlvSvrRep::finishUpdate);

    // Built from the set after all rows are applied, so an id that the request repeats is reported
    // once, with its final values.
    vorn::Mrcrd changes(rdfView());
    for (const auto& id : changed)
        m_Views.at(id).working().appendTo(changes, id);
    if (!changes.empty())
        m_SpLiveimgOut.cbUpdate({changes});
    // Comparing the sizes is enough, because this method adds ids but never takes any away.
    if (m_Viewlist.size() != viewsBefore)
        m_SpLiveimgOut.cbViewlist();

    // No chain has started, so no server report will lead to a refresh. It is done here instead,
    // for all views and not just those of the request.
    if (m_SvrWaitlist.empty()) {
        for (auto& [id, view] : m_Views)
            view.setRefrUpd();
        refreshClients();
    }
    answerAfterServers(client, "processUpdate");
}

// Views are shared, so the servers hear only of those for which remClt or addClt returns true.
// Removals come first, so an id in both lists ends up enabled, here as well as in doEnable.
// Unknown ids are ignored.
void MultiLiveView::enable(const cltpctxt& client, const Mstr& del, const Mstr& add) {
    ZEL_LOG(INFO) << "==>MultiLiveView::enable(" << client.id() << ')';
    ZEL_LOG(DEBUG) << "MultiLiveView::processEnable() del=" << logText(del) << " add=" << logText(add);
    CltRep& record = m_CltReps[client];
    Mstr lastGone, firstCome;
    for (const auto& id : del)
        if (ViewDscr* view = findView(id); view && view->remClt(record))
            lastGone.push_back(id);
    for (const auto& id : add)
        if (ViewDscr* view = findView(id); view && view->addClt(record))
            firstCome.push_back(id);
    processSvrEnable(lastGone, firstCome);

    // No server will deliver these, so the client gets them as they are.
    if (m_SvrWaitlist.empty()) {
        for (const auto& id : firstCome)
            record.addValidView(m_Views.at(id));
        refreshClients();
    }
    answerAfterServers(client, "processSvrEnable");
}

void MultiLiveView::remove(const cltpctxt& client, const Mstr& sel) {
    ZEL_LOG(INFO) << "==>MultiLiveView::remove(" << client.id() << ')';
    ZEL_LOG(DEBUG) << "MultiLiveView::processRemove() sel=" << logText(sel);
    const Mstr known = vorn::mstr_intersect(m_Viewlist, sel);
    for (const auto& id : known) {
        // The records hold plain pointers to the views. They must go before the view is erased, or
        // refreshClients would follow a dangling pointer.
        for (auto& [context, record] : m_CltReps)
            std::erase(record.m_ValidViews, &m_Views.at(id));
        std::erase(m_Viewlist, id);
        m_Views.erase(id);
    }
    // The views are already gone from m_Views, so the onSvrRemove that follows finds nothing to
    // deactivate for them. Ids that a representative does not know start no chain.
    askServers([&](MlvSvrRep& server) { return server.doRemove(sel); });
    if (!known.empty())
        m_SpLiveimgOut.cbViewlist();
    answerAfterServers(client, "processRemove");
}

// Answered from the stored views without asking a server; unknown ids are left out. The client
// gets nominal(), whereas the change reports of processUpdate carry working().
void MultiLiveView::query(const cltpctxt& client, const Mstr& sel) {
    ZEL_LOG(INFO) << "==>MultiLiveView::query(" << client.id() << ") sel=" << logText(sel);
    vorn::Mrcrd views(rdfView());
    for (const auto& id : sel)
        if (const ViewDscr* view = findView(id))
            view->nominal().appendTo(views, id);
    m_SpLiveimgOut.query_respond(client, views);
}

// Can come in the middle of a wait. The pending client is forgotten first, so that onSvrRes does
// not answer a client that has gone. A client that never enabled anything has no record and needs
// nothing more.
void MultiLiveView::dropClient(const cltpctxt& client) {
    if (m_PendingClt == client)
        m_PendingClt = {};
    const auto record = m_CltReps.find(client);
    if (record == m_CltReps.end())
        return;
    // The views must let go of the record before it is erased.
    for (auto& [id, view] : m_Views)
        if (view.remClt(record->second))
            m_DeferredDisable.push_back(id);
    m_CltReps.erase(record);
    // No representative may be given work while its chain runs, so during a wait the ids stay in
    // m_DeferredDisable until onSvrRes takes them.
    if (m_SvrWaitlist.empty())
        processSvrEnable(std::exchange(m_DeferredDisable, {}), {});
}

// Gives null for an unknown id. The pointer holds until that view is erased, as std::map does not
// move its entries.
ViewDscr* MultiLiveView::findView(const std::string& id) {
    const auto found = m_Views.find(id);
    return found == m_Views.end() ? nullptr : &found->second;
}

} // namespace zel::ccm::multiliveview
