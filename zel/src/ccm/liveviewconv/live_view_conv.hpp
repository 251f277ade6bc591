// Lets clients move a view of the combined live view as if it were a camera on three motors: across the web, along it,
// and zoom. See docs/live-views.md.
#pragma once

#include "ifaces/vistral_ifc/iimgview.hpp"
#include "zel/src/ccm/liveviewconv/motor_axis.hpp"
#include "zel/src/ccm/multiliveview/multi_live_view.hpp"
#include "zel/src/zel/geometry_config.hpp"

namespace zel::ccm::liveviewconv {

class LiveViewConv : public frmw::ZelComp {
public:
    explicit LiveViewConv(const std::string& name);
    ~LiveViewConv() override;

private:
    struct stRscReady;
    struct stOperational;
    struct stUpdate;
    struct stWait;
    struct stIdle;

    bool checkAttributes(const frmw::ZelAttributes& proposed) const override;
    void cbAttributes(const frmw::ZelAttributes& previous) override;
    iimgview::Client::Handlers imgviewHandlers();

    /// Gives the motors their ranges, and starts them on a view of the whole format.
    void configureFormat();
    MotorSim_Attr zoomAttr(const vorn::Drect& frame, const vorn::Drect& product,
                           const TransformCoordinates& transform) const;
    double viewRatio() const { return mViewSize->x / mViewSize->y; }
    /// A motor has moved.
    void changeOrder();
    void sendOrder();
    void event();
    /// The order whose answer shows where the motors stand now; nothing when the view shows it already.
    std::optional<std::uint32_t> orderShowingNow() const;
    void orderAnswered();
    void releaseDones();

    // The view's image: the multi live view serves no larger one.
    static constexpr auto isScreenSize = frmw::between(1, multiliveview::MultiLiveView::maxImgSize);
    frmw::Attr<uint32_t> mScreenWidth{this, "ScreenWidth", 0, isScreenSize};
    frmw::Attr<uint32_t> mScreenHeight{this, "ScreenHeight", 0, isScreenSize};
    frmw::Attr<vorn::Dpnt> mViewSize{this, "ViewSize", vorn::Dpnt{},
                                     [](vorn::Dpnt size) { return size.x > 0 && size.y > 0; }};
    frmw::Attr<std::string> mViewId{this, "ViewId", "1"};
    frmw::Attr<int16_t> mQuality{this, "Quality", 0};
    frmw::Attr<int16_t> mRepeat{this, "Repeat", 1};
    frmw::Attr<double> mZoomFactor{this, "ZoomFactor", 0.0, frmw::positive};
    frmw::Attr<double> mMaxSpeedX{this, "MaxSpeed_X", 0.0, frmw::positive};
    frmw::Attr<double> mMaxSpeedY{this, "MaxSpeed_Y", 0.0, frmw::positive};
    frmw::Attr<double> mMaxSpeedZ{this, "MaxSpeed_Z", 0.0, frmw::positive};
    frmw::Attr<double> mMinSimTimeX{this, "MinSimTime_X", 0.0, frmw::positive};
    frmw::Attr<double> mMinSimTimeY{this, "MinSimTime_Y", 0.0, frmw::positive};
    frmw::Attr<double> mMinSimTimeZ{this, "MinSimTime_Z", 0.0, frmw::positive};
    frmw::Attr<uint32_t> mUpdateTime{this, "UpdateTime", 0, frmw::positive};
    frmw::Attr<double> mFormatWidth{this, "FormatWidth", 0.0, frmw::positive};
    GeometryConfig mGeometry{this};

    double viewHeightMax = 0;
    /// A motor has moved since the last order was sent.
    bool viewChanged = true;
    /// Orders sent and answered; their answer follows the view's refresh with the new rectangle.
    std::uint32_t ordersSent = 0, ordersAnswered = 0;
    vorn::Timer updateTimer{[this] { event(); }};

    MotorAxis xAxis{this, "spXctrlZel", "XMotorSim", [this] { changeOrder(); }};
    MotorAxis yAxis{this, "spYctrlZel", "YMotorSim", [this] { changeOrder(); }};
    MotorAxis zAxis{this, "spZctrlZel", "ZMotorSim", [this] { changeOrder(); }, &mViewSize};
    frmw::ClientPort<iimgview::Client> scpImgview{this, "scpImgview", frmw::required, imgviewHandlers()};
};

} // namespace zel::ccm::liveviewconv
