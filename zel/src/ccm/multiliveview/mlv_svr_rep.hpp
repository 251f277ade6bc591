// Stands for the live view of one image-processing process. It keeps that process's part of every view, and turns
// each change into a chain of up to three requests: remove, update, enable.
#pragma once

#include "ifaces/vistral_ifc/iimgview.hpp"
#include "zel/src/ccm/multiliveview/partial_view.hpp"
#include "zel/src/ccm/multiliveview/src_view_dscr.hpp"

#include <map>

namespace zel::ccm::multiliveview {

class MultiLiveView;

/// The operations that return bool start a chain and say whether they did; `MultiLiveView::onSvrRes` then reports its
/// end. The owner calls none of them while a chain runs. Without a connection they only change the partial views.
class MlvSvrRep {
public:
    MlvSvrRep(MultiLiveView& owner, iimgview::Client& port, std::string ipmName, vorn::rgb24 colour);
    MlvSvrRep(const MlvSvrRep&) = delete;
    MlvSvrRep& operator=(const MlvSvrRep&) = delete;

    iimgview::Client::Handlers handlers();
    const std::string& name() const { return m_IpmName; }
    /// Marks this process's part of an image when it stops delivering.
    vorn::rgb24 colour() const { return m_Color; }

    /// Sends all views to a server that has just opened.
    bool initServer();
    bool doEnable(const vorn::Mstr& del, const vorn::Mstr& add);
    bool doRemove(const vorn::Mstr& sel);
    /// Collects the views of one client request, for `finishUpdate` to send.
    void insertUpdate(const std::string& id, const WholeView& view);
    bool finishUpdate();
    /// Drops the chain and all views, and reports nothing.
    void doAbort();

private:
    enum State { Idle = 0, RemovePending = 1, UpdatePending = 2, EnablePending = 3 };

    /// What is still to be sent or answered. Empty between chains.
    struct Chain {
        vorn::Mstr remove;
        vorn::Mstr update; ///< the views whose earlier deliveries no longer count
        vorn::Mrcrd updateRec{iimgview::rdfView()};
        vorn::Mstr disable;
        vorn::Mstr enable;
        State state = Idle;
        int result = 0; ///< the first failure
    };

    void cbOpen();
    void cbClose();
    void cbRespond(int16_t status);
    void cbRefresh(const iimgview::Refresh& refresh);

    void addToUpdateRec(const std::string& id);
    bool startChain();
    bool processChanges();
    void endChain();

    MultiLiveView& m_Owner;
    iimgview::Client& mcpLiveimgIn;
    const std::string m_IpmName;
    const vorn::rgb24 m_Color;
    std::map<std::string, ViewBase> m_Views;
    Chain m_Chain;
    vorn::Drect m_FrameRect;
    bool m_Open = false;
};

} // namespace zel::ccm::multiliveview
