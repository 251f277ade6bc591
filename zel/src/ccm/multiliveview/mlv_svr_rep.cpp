/*
 * Changes to the views become a chain of requests to one server. initServer, doEnable, doRemove,
 * and insertUpdate followed by finishUpdate fill the lists of m_Chain; startChain sends the first
 * request, and cbRespond empties the answered lists and sends the next, until endChain reports to
 * the owner. Whichever lists are still filled decide what goes out next. m_Views outlives a lost
 * connection, so initServer can send the state to a server that opens later. Images bypass the
 * chain and go from cbRefresh straight to the owner.
 */
#include "zel/src/ccm/multiliveview/mlv_svr_rep.hpp"

#include "zel/src/ccm/multiliveview/multi_live_view.hpp"

namespace zel::ccm::multiliveview {

using frmw::logText;
using vorn::Mstr;

MlvSvrRep::MlvSvrRep(MultiLiveView& owner, iimgview::Client& port, std::string ipmName, vorn::rgb24 colour)
    : m_Owner(owner), mcpLiveimgIn(port), m_IpmName(std::move(ipmName)), m_Color(colour) {}

// The handlers hold a pointer to this object, so it must keep its address while the port can call
// them; the owner's std::list guarantees that.
iimgview::Client::Handlers MlvSvrRep::handlers() {
    return {
        .cbOpen = vorn::method(this, &MlvSvrRep::cbOpen),
        .cbClose = vorn::method(this, &MlvSvrRep::cbClose),
        .cbRespond = vorn::method(this, &MlvSvrRep::cbRespond),
        .cbViewlist =
            [this](const Mstr& ids) {
                ZEL_LOG(DEBUG) << "MlvSvrRep::cbViewlist(" << m_IpmName << ") val=" << logText(ids);
            },
        .cbUpdate = [this] { ZEL_LOG(DEBUG) << "MlvSvrRep::cbUpdate(" << m_IpmName << ')'; },
        .cbRefresh = vorn::method(this, &MlvSvrRep::cbRefresh),
    };
}

// Cuts every part anew, because views that arrived without a connection were stored with their
// full rectangle. Needs m_Open and m_FrameRect from cbOpen. m_Chain.update stays empty here, so
// the owner's onSvrUpdate touches no view for this chain.
bool MlvSvrRep::initServer() {
    ZEL_LOG(DEBUG) << "MlvSvrRep::initServer(" << m_IpmName << ')';
    for (auto& [id, view] : m_Views) {
        ZEL_LOG(DEBUG) << "MlvSvrRep::initServer(" << m_IpmName << ") testing rect=" << id
                       << ": full=" << view.mFull.rect << " work=" << m_FrameRect;
        view.mWorkRect = cutToFrame(view.mFull, m_FrameRect);
        view.mRemoved = view.mWorkRect.empty();
        ZEL_LOG(DEBUG) << "MlvSvrRep::initServer() --> " << (view.mRemoved ? "empty" : "passed");
        // A part outside the strip stays in m_Views but is not sent; a later update can bring it
        // back in.
        if (view.mRemoved)
            continue;
        addToUpdateRec(id);
        if (view.mFull.enabled)
            m_Chain.enable.push_back(id);
    }
    return startChain();
}

bool MlvSvrRep::doEnable(const Mstr& del, const Mstr& add) {
    ZEL_LOG(DEBUG) << "MlvSvrRep::doEnable(" << m_IpmName << ") del=" << logText(del) << " add=" << logText(add);
    // The flag is stored even without a connection, since initServer enables from it. Unknown ids
    // are skipped.
    const auto mark = [this](const Mstr& ids, bool enabled, Mstr& toSend) {
        for (const auto& id : ids) {
            if (const auto known = m_Views.find(id); known != m_Views.end()) {
                known->second.mFull.enabled = enabled;
                toSend.push_back(id);
            }
        }
    };
    mark(del, false, m_Chain.disable);
    mark(add, true, m_Chain.enable);
    return startChain();
}

// A view is forgotten even without a connection, so that initServer does not bring it back. erase
// returns 0 for an unknown or repeated id, so each id is sent at most once.
bool MlvSvrRep::doRemove(const Mstr& sel) {
    ZEL_LOG(DEBUG) << "MlvSvrRep::doRemove(" << m_IpmName << ") sel=" << logText(sel);
    for (const auto& id : sel)
        if (m_Views.erase(id) > 0)
            m_Chain.remove.push_back(id);
    return startChain();
}

void MlvSvrRep::insertUpdate(const std::string& id, const WholeView& view) {
    ZEL_LOG(DEBUG) << "MlvSvrRep::insertUpdate(" << m_IpmName << ") size=" << view.size << " rect=" << view.rect
                   << " workarea=" << m_FrameRect << " open=" << m_Open << " ena=" << view.enabled
                   << " ppm=" << view.ppm;
    // Without a connection there is no current frame to cut to, so the full rectangle stands in
    // until initServer cuts it.
    const vorn::Drect work = m_Open ? cutToFrame(view, m_FrameRect) : view.rect;
    ZEL_LOG(DEBUG) << "MlvSvrRep::insertUpdate() workrect=" << work;
    const bool isNew = !m_Views.contains(id);
    // A new view outside the strip is not even stored, so a later doEnable or doRemove passes over
    // it for this server.
    if (isNew && work.empty()) {
        ZEL_LOG(DEBUG) << "MlvSvrRep::insertUpdate() --empty";
        return;
    }

    ViewBase& part = m_Views[id];
    const bool changed = part.update(view, work);
    const bool wasRemoved = std::exchange(part.mRemoved, work.empty());
    if (part.mRemoved) {
        ZEL_LOG(DEBUG) << "MlvSvrRep::insertUpdate() " << (wasRemoved ? "--empty" : "--remove");
        // An earlier row of the same request may have had it in the strip.
        std::erase(m_Chain.update, id);
        std::erase(m_Chain.enable, id);
        if (!wasRemoved)
            m_Chain.remove.push_back(id);
        return;
    }

    // Only a view that the server does not have yet needs an enable here. For the others, doEnable
    // sends the changes.
    if (view.enabled && (isNew || wasRemoved))
        m_Chain.enable.push_back(id);
    // A view longer than the frame is sent on each request, even if nothing else changed: with a
    // frame of 1000 and a view of 1500, limited is true whatever update() returned.
    const bool limited = m_Open && view.rect.height() > m_FrameRect.height();
    const bool send = changed || limited;
    ZEL_LOG(DEBUG) << "MlvSvrRep::insertUpdate() " << (isNew ? "--new" : send ? "--change" : "--checked");
    // An id is listed once even if the request repeats it. finishUpdate builds the record later
    // from m_Views, so the last row wins.
    if (send && std::ranges::count(m_Chain.update, id) == 0)
        m_Chain.update.push_back(id);
}

bool MlvSvrRep::finishUpdate() {
    ZEL_LOG(DEBUG) << "MlvSvrRep::finishUpdate(" << m_IpmName << ')';
    for (const auto& id : m_Chain.update)
        addToUpdateRec(id);
    return startChain();
}

// The owner must clear its own wait list, as no onSvrRes follows. m_Open and m_FrameRect stay,
// because the connection itself is not closed here.
void MlvSvrRep::doAbort() {
    ZEL_LOG(DEBUG) << "MlvSvrRep::doAbort(" << m_IpmName << ')';
    mcpLiveimgIn.abort();
    m_Chain = {};
    m_Views.clear();
}

void MlvSvrRep::addToUpdateRec(const std::string& id) {
    const ViewBase& view = m_Views.at(id);
    const ViewOrder order{view.mWorkRect, view.calcSize(), view.mFull.quality, view.mFull.repeat};
    ZEL_LOG(DEBUG) << "MlvSvrRep::finishUpdate(" << m_IpmName << ") sending view=" << id << " rect=" << order.rect
                   << " size=" << order.size;
    order.appendTo(m_Chain.updateRec, id);
}

// Returns false without a connection or without work, and then empties the chain, so that the
// owner does not wait for an answer that cannot come.
bool MlvSvrRep::startChain() {
    if (!m_Open || !processChanges()) {
        m_Chain = {};
        return false;
    }
    // Reported at the start of the chain, even if a remove goes out first, so that the owner knows
    // of the update before its answer arrives.
    if (!m_Chain.updateRec.empty())
        m_Owner.onSvrUpdate(*this, m_Chain.update, m_Chain.enable, false);
    return true;
}

/// Sends the next request of the chain; false if there is none.
bool MlvSvrRep::processChanges() {
    // The order matters. A view that left the strip and came back within one request is in both
    // remove and update, and must end up present; a new view must reach the server before it can
    // be enabled. The lists stay filled until cbRespond takes them, and each state is set before
    // its request goes out, so that the answer is matched to it.
    Chain& chain = m_Chain;
    if (!chain.remove.empty()) {
        ZEL_LOG(DEBUG) << "MlvSvrRep::processChanges() --remove=" << logText(chain.remove);
        chain.state = RemovePending;
        mcpLiveimgIn.remove(chain.remove);
    } else if (!chain.updateRec.empty()) {
        ZEL_LOG(DEBUG) << "MlvSvrRep::processChanges() --update=" << logText(chain.update);
        chain.state = UpdatePending;
        mcpLiveimgIn.update(chain.updateRec);
    } else if (!chain.disable.empty() || !chain.enable.empty()) {
        ZEL_LOG(DEBUG) << "MlvSvrRep::processChanges() --enable del=" << logText(chain.disable)
                       << " add=" << logText(chain.enable);
        chain.state = EnablePending;
        mcpLiveimgIn.enable(chain.disable, chain.enable);
    } else {
        ZEL_LOG(DEBUG) << "MlvSvrRep::processChanges() --nothing to do";
        return false;
    }
    return true;
}

void MlvSvrRep::endChain() {
    // Cleared first, because the owner may start the next chain from inside the report.
    const int result = std::exchange(m_Chain, {}).result;
    m_Owner.onSvrRes(*this, result);
}

void MlvSvrRep::cbOpen() {
    m_FrameRect = mcpLiveimgIn.getFrameRect().value_or(vorn::Drect{});
    ZEL_LOG(STARTUP) << "MlvSvrRep::cbOpen(" << m_IpmName << ") framerect=" << m_FrameRect;
    // Must be set before the report, because the owner calls initServer from there and startChain
    // sends nothing while m_Open is false.
    m_Open = true;
    m_Owner.onSvrOpen(*this, m_FrameRect);
}

void MlvSvrRep::cbClose() {
    ZEL_LOG(STARTUP) << "MlvSvrRep::cbClose(" << m_IpmName << ')';
    // Cleared first, so that a disable which the owner starts from inside endChain changes only
    // m_Views. A running chain is ended before onSvrClose, else the owner would wait for it
    // forever.
    m_Open = false;
    if (m_Chain.state != Idle)
        endChain();
    m_Owner.onSvrClose(*this);
}

void MlvSvrRep::cbRespond(int16_t status) {
    ZEL_LOG_AT(status == 0 ? tools::logDEBUG : tools::logERROR, tools::SourceLocation::current())
        << "MlvSvrRep::cbRespond(" << m_IpmName << ") ret=" << status << " state=" << m_Chain.state;
    switch (m_Chain.state) {
    case Idle: ZEL_LOG(ERROR) << "MlvSvrRep::cbRespond() wrong state"; return;
    case RemovePending:
        ZEL_LOG(DEBUG) << "MlvSvrRep::cbRespond() -- remove done";
        m_Owner.onSvrRemove(*this, std::exchange(m_Chain.remove, {}));
        break;
    case UpdatePending:
        ZEL_LOG(DEBUG) << "MlvSvrRep::cbRespond() -- update done";
        // Without this, processChanges would send the same update again and never reach the
        // enable.
        m_Chain.updateRec.clear();
        m_Owner.onSvrUpdate(*this, std::exchange(m_Chain.update, {}), m_Chain.enable, true);
        break;
    case EnablePending:
        ZEL_LOG(DEBUG) << "MlvSvrRep::cbRespond() -- enable done";
        m_Owner.onSvrEnable(*this, std::exchange(m_Chain.disable, {}), std::exchange(m_Chain.enable, {}));
        break;
    }
    // A failure does not stop the chain. If remove answers 0, update -3 and enable -1, the owner
    // gets -3 at the end.
    if (m_Chain.result == 0)
        m_Chain.result = status;
    if (!processChanges())
        endChain();
}

void MlvSvrRep::cbRefresh(const iimgview::Refresh& refresh) {
    ZEL_LOG(DEBUG2) << "MlvSvrRep::cbRefresh(" << m_IpmName << ')';
    MultiLiveView::Deliveries deliveries;
    for (const auto row : refresh.Views) {
        const std::string id = row[iimgview::ViewImage::Id];
        // An image can still arrive for a part that has left the strip; it is dropped silently,
        // while an unknown id is logged as an error.
        const auto view = m_Views.find(id);
        if (view == m_Views.end())
            ZEL_LOG(ERROR) << "MlvSvrRep::cbRefresh(" << m_IpmName << ") FAILURE finding id=" << id;
        else if (!view->second.mRemoved)
            deliveries.push_back(
                {id, {refresh.Format, row[iimgview::ViewImage::Image], m_FrameRect, view->second.mWorkRect}});
    }
    m_Owner.processCbRefresh(*this, deliveries);
}

} // namespace zel::ccm::multiliveview
