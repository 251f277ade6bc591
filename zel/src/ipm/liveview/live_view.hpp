// Serves scaled sections of this channel's newest format over iimgview. An enable, an update and a new format each
// start one cycle of scaling, and cycles never overlap.
#pragma once

#include "ifaces/vistral_ifc/iimgview.hpp"
#include "platform/vorn/loop/event.hpp"
#include "zel/src/frmw/ports.hpp"
#include "zel/src/ipm/formatbuffer/format_data_port.hpp"
#include "zel/src/ipm/liveview/registry.hpp"
#include "zel/src/ipm/liveview/scaler.hpp"
#include "zel/src/tools/profiler.hpp"
#include "zel/src/zel/geometry_config.hpp"

#include <deque>

namespace zel::ipm::liveview {

class LiveView : public frmw::ZelComp, private IFormatDataCallb {
public:
    explicit LiveView(const std::string& name);
    ~LiveView() override;

    void connect(FormatDataSvrPort& formats);

private:
    struct stRscReady;
    struct stOperational;
    struct stIdle;
    struct stCycle;

    struct Format {
        uint32_t id = 0;
        boost::gil::bgr8c_view_t view;
    };

    struct Cycle {
        const char* state = "";     ///< for the log
        vorn::cltpctxt requester;   ///< answered at the end; nobody for a new format
        bool onlyRequester = false; ///< the other clients get no images
        vorn::Mstr views;           ///< whose images go out at the end
    };

    /// What exists only while the port is open.
    struct Tables {
        Format newest; ///< the one format that is held for scaling
        std::deque<Format> deferred;
        LVViews views;
        LVEnables enables;
        Cycle cycle;
    };

    // Attributes and states: live_view.cpp
    bool checkAttributes(const frmw::ZelAttributes& proposed) const override;
    void cbAttributes(const frmw::ZelAttributes& previous) override;
    void cbOpen(const FormatDataSvrPort& port) override;
    void cbClose(const FormatDataSvrPort& port) override;
    void startCycle(Cycle cycle);
    void scale_respond_evt();
    bool isIdle() const;

    // Requests, formats and scaling: cycles.cpp
    iimgview::Server::Handlers imgViewHandlers();
    void enable(const vorn::cltpctxt& client, const vorn::Mstr& off, const vorn::Mstr& on);
    void update(const vorn::cltpctxt& client, const vorn::Mrcrd& views);
    void remove(const vorn::cltpctxt& client, const vorn::Mstr& names);
    void forget(const vorn::cltpctxt& client);
    void cbBuffer(uint32_t formatId, FormatInfo::quality_ quality) override;
    void refreshFromNextFormat();
    void scaleView(LVView& view);
    void endCycle();
    void send_cbRefresh(const vorn::cltpctxt& client);

    frmw::Attr<bool> mProfilingEnable{this, "ProfilingEnable", false};
    GeometryConfig mGeometry{this};
    frmw::Attr<std::string> mIpmId{this, "IpmId", "", frmw::notEmpty};

    TransformCoordinates mTransform;
    vorn::Drect mFrameRect; ///< this channel's range, in tool coordinates
    vorn::Mstr mViewlist;
    tools::Profiler mProfiler{name()};

    FormatDataCltPort mFormatData{this};
    frmw::Resource mFormatsOpen{this};
    vorn::kernel_event mScaleEvt{[this] { scale_respond_evt(); }};
    vorn::kernel_event mDeferredEvt{[this] { refreshFromNextFormat(); }};
    AOScalerProxy mScaler{name() + "Scaler", mProfiler, [this] { mScaleEvt.trigger(); }};
    std::unique_ptr<Tables> mTables;

    frmw::ServerPort<iimgview::Server> mSpImgView{this, "spImgView", imgViewHandlers()};
};

} // namespace zel::ipm::liveview
