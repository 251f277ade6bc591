// Serves live views of the whole web: it splits each view over the strips of the image-processing processes and puts
// their images of one format together. See docs/live-views.md.
#pragma once

#include "zel/src/ccm/multiliveview/mlv_svr_rep.hpp"
#include "zel/src/ccm/multiliveview/view_dscr.hpp"
#include "zel/src/frmw/ports.hpp"

#include <list>
#include <set>

namespace zel::ccm::multiliveview {

class MultiLiveView : public frmw::ZelComp {
public:
    /// The most pixels that a client may ask for in either direction; this and every other process allocates them.
    static constexpr int32_t maxImgSize = 8192;

    explicit MultiLiveView(const std::string& name);

private:
    friend class MlvSvrRep;

    using ServerPort = frmw::Representative<iimgview::Client>;
    using Deliveries = std::vector<std::pair<std::string, Imgdata>>; ///< by view

    bool checkAttributes(const frmw::ZelAttributes& proposed) const override;
    void cbAttributes(const frmw::ZelAttributes& previous) override;
    iimgview::Client::Handlers createSvrRep(ServerPort& port);
    void open();
    void close();

    // requests.cpp
    iimgview::Server::Handlers liveimgOutHandlers();
    void update(const vorn::cltpctxt& client, const vorn::Mrcrd& views);
    void processUpdate(const vorn::cltpctxt& client, const vorn::Mrcrd& views);
    void enable(const vorn::cltpctxt& client, const vorn::Mstr& del, const vorn::Mstr& add);
    void remove(const vorn::cltpctxt& client, const vorn::Mstr& sel);
    void query(const vorn::cltpctxt& client, const vorn::Mstr& sel);
    /// For an abort or a detach: the client gets nothing more, and the views that only it watched are disabled.
    void dropClient(const vorn::cltpctxt& client);
    ViewDscr* findView(const std::string& id);

    // server_events.cpp
    /// Waits for every representative for which `start` returns true.
    void askServers(const std::function<bool(MlvSvrRep&)>& start);
    void waitFor(const MlvSvrRep& server);
    /// Answers now, or once the awaited servers have answered.
    void answerAfterServers(const vorn::cltpctxt& client, const char* operation);
    void processSvrEnable(const vorn::Mstr& del, const vorn::Mstr& add);
    void onSvrOpen(MlvSvrRep& server, const vorn::Drect& frame);
    void onSvrClose(const MlvSvrRep& server);
    void onSvrRes(const MlvSvrRep& server, int result);
    void onSvrEnable(const MlvSvrRep& server, const vorn::Mstr& disabled, const vorn::Mstr& enabled);
    void onSvrRemove(const MlvSvrRep& server, const vorn::Mstr& removed);
    void onSvrUpdate(const MlvSvrRep& server, const vorn::Mstr& updated, const vorn::Mstr& toEnable, bool done);
    void processCbRefresh(const MlvSvrRep& server, const Deliveries& deliveries);
    void forEachSource(const MlvSvrRep& server, const vorn::Mstr& ids,
                       const std::function<void(ViewDscr&, SrcViewDscr&)>& action);
    void refreshClients();

    frmw::Attr<double> m_FormatLength{this, "FormatLength", 1000.0};
    frmw::Attr<int16_t> m_Rotation{this, "Rotation"};
    frmw::Attr<double> m_ResV{this, "ResV", 0.22};
    frmw::Attr<int16_t> m_XDir{this, "XDir", 1};
    frmw::Attr<int16_t> m_YDir{this, "YDir", 1};
    frmw::Attr<int16_t> m_Rotate{this, "Rotate"};
    frmw::Attr<vorn::Mrcrd> m_IpmMapping{this, "IpmMapping"};

    vorn::Drect m_FrameRect; ///< tool coordinates
    std::map<std::string, ViewDscr> m_Views;
    vorn::Mstr m_Viewlist; ///< in the order of their creation
    std::map<vorn::cltpctxt, CltRep> m_CltReps;
    std::list<MlvSvrRep> m_SvrReps;

    /// While there are any, the request queue is halted.
    std::set<const MlvSvrRep*> m_SvrWaitlist;
    vorn::cltpctxt m_PendingClt;
    bool m_SvrFailed = false;
    /// Views that lost their last client during the wait.
    vorn::Mstr m_DeferredDisable;

    frmw::ServerPort<iimgview::Server> m_SpLiveimgOut{this, "spLiveimgOut", liveimgOutHandlers()};
    frmw::MultiClientPort<iimgview::Client> mcpLiveimgIn{this, "mcpLiveimgIn",
                                                         vorn::method(this, &MultiLiveView::createSvrRep)};
};

} // namespace zel::ccm::multiliveview
