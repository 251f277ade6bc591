/*
 * Turns the positions of three motor axes into orders for a live view: x and y give its centre, z
 * its width. On entering stOperational the axes are configured, the ports opened and a first order
 * sent. A state machine then goes from stUpdate, which awaits the answer, to stWait, which pauses,
 * and on to stIdle or straight back to stUpdate if an axis has moved meanwhile. viewChanged
 * carries such moves from changeOrder to the next order. ordersSent and ordersAnswered number the
 * orders, so that an axis can hold back its done until the order showing its position is answered.
 */
#include "zel/src/ccm/liveviewconv/live_view_conv.hpp"

#include "zel/src/frmw/fsm.hpp"

namespace zel::ccm::liveviewconv {

using namespace frmw::fsm;
using vorn::Drect;

namespace {

struct evUpdate : sc::event<evUpdate> {};
struct evRespond : sc::event<evRespond> {};
struct evTimer : sc::event<evTimer> {};

} // namespace

struct LiveViewConv::stRscReady : State<stRscReady, LiveViewConv, stOperational> {
    using reactions = ReadyReactions<stRscReady>;
    explicit stRscReady(my_context c) : State(c, "::stRscReady") {}
    ~stRscReady() override { comp().scpImgview.abort(); }
};

struct LiveViewConv::stOperational : State<stOperational, stRscReady, stUpdate> {
    explicit stOperational(my_context c) : State(c, "::stOperational::") {
        // The axes get their ranges before the ports open, so no client can move an axis that is
        // not configured. stUpdate is entered after this constructor and sends the start positions
        // as the first order.
        comp().configureFormat();
        comp().openServerPorts();
    }
    ~stOperational() override {
        // Held dones are released first, while the server ports are still open.
        comp().releaseDones();
        comp().closeServerPorts();
    }
};

struct LiveViewConv::stUpdate : State<stUpdate, stOperational> {
    using reactions = sc::transition<evRespond, stWait>;
    explicit stUpdate(my_context c) : State(c, "::stUpdate::") { comp().sendOrder(); }
};

struct LiveViewConv::stIdle : State<stIdle, stOperational> {
    using reactions = sc::transition<evUpdate, stUpdate>;
    explicit stIdle(my_context c) : State(c, "::stIdle::") {}
};

/// The pause after each answer, in which the motors' steps add up to one order.
struct LiveViewConv::stWait : State<stWait, stOperational> {
    using reactions = sc::custom_reaction<evTimer>;
    explicit stWait(my_context c) : State(c, "::stWait::") { comp().updateTimer.arm(*comp().mUpdateTime); }
    // Also runs when stOperational is left during the pause, so the timer does not outlive the
    // state that needs it.
    ~stWait() override { comp().updateTimer.disarm(); }

    // stUpdate and stWait have no reaction to evUpdate, so the flag is all that remains of a move
    // made in either of them.
    sc::result react(const evTimer&) { return comp().viewChanged ? transit<stUpdate>() : transit<stIdle>(); }
};

LiveViewConv::LiveViewConv(const std::string& name) : ZelComp(name) {
    ZEL_LOG(INFO) << name << " constructor";
    // Each axis can ask which order will show its present position, and so knows how long to hold
    // its done.
    for (MotorAxis* axis : {&xAxis, &yAxis, &zAxis})
        axis->holdDones([this] { return orderShowingNow(); });
    initiate<stRscReady>();
}

LiveViewConv::~LiveViewConv() {
    ZEL_LOG(INFO) << name() << " destructor";
    // The exit code of the states calls back into this object, so the machine has to end here,
    // while the members are still alive.
    terminate();
}

bool LiveViewConv::checkAttributes(const frmw::ZelAttributes& proposed) const {
    const std::optional<std::string> refused = GeometryAttributes::refused(refusedAttribute(proposed), proposed);
    if (refused) {
        ZEL_LOG(ERROR) << name() << ".checkAttributes() FAILED: " << *refused;
        return false;
    }
    ZEL_LOG(INFO) << name() << ".checkAttributes() OK";
    return true;
}

void LiveViewConv::cbAttributes(const frmw::ZelAttributes& previous) {
    const GeometryConfig& g = mGeometry;
    if (g.IpmMapping->empty()) {
        ZEL_LOG(STARTUP) << name() << ".cbAttributes() nok:  IpmMapping empty";
        return faultAttributes();
    }
    ZEL_LOG(STARTUP) << name() << ".cbAttributes() " << attributes();
    // A mapping that moves the frame needs no restart of its own: it makes the combined live view close and reopen.
    acceptAttributes(anyChanged(previous, mScreenWidth, mScreenHeight, mViewSize, mViewId, mQuality, mRepeat,
                                mZoomFactor, mMaxSpeedX, mMaxSpeedY, mMaxSpeedZ, mMinSimTimeX, mMinSimTimeY,
                                mMinSimTimeZ, mUpdateTime, mFormatWidth, g.FormatLength, g.KX, g.KY, g.SheetOffsX,
                                g.ResV, g.XDir, g.YDir, g.Rotate));
}

iimgview::Client::Handlers LiveViewConv::imgviewHandlers() {
    // The handler keeps only the pointer, so text has to be a string literal.
    const auto logged = [this](const char* text) { return [=, this] { ZEL_LOG(DEBUG) << name() << text; }; };
    return {
        .cbOpen = logged(".cbOpen()"),
        .cbClose =
            [this] {
                ZEL_LOG(DEBUG) << name() << ".cbClose()";
                releaseDones(); // no picture follows
            },
        .cbRespond =
            [this](int16_t status) {
                ZEL_LOG(DEBUG) << name() << ".cbRespond() retval=" << status;
                // The status is not looked at: a failed order counts as answered too and releases
                // its dones.
                orderAnswered();
                process_event(evRespond());
            },
        .cbViewlist = logged(".cbViewlist()"),
        .cbUpdate = logged(".cbUpdate()"),
        .cbRefresh = logged(".cbRefresh()"),
    };
}

void LiveViewConv::configureFormat() {
    const TransformCoordinates transform = GeometryAttributes::read(attributes()).transform();
    const auto toTool = [&](const Drect& rect) { return toVornRect(transform.product2tool(toRectangle(rect))); };
    // Fails only when the server has closed; cbClose then follows.
    const Drect frame = normalize(scpImgview.getFrameRect().value_or(Drect{}));
    // Clipped, so that the view starts on a part of the product that lies within the frame, from
    // which the axis ranges are taken.
    const Drect product = clip(toVornRect(transform.formatRect(*mFormatWidth)), frame);
    const Drect range = toTool(frame);
    const vorn::Dpnt start = toTool(product).center();

    viewHeightMax = frame.height();
    xAxis.configure({range.x0, range.x1, *mMaxSpeedX, start.x, *mMinSimTimeX, false});
    yAxis.configure({range.y0, range.y1, *mMaxSpeedY, start.y, *mMinSimTimeY, true});
    zAxis.configure(zoomAttr(frame, product, transform));

    const double width = zAxis.position();
    ZEL_LOG(DEBUG) << name() << ".configureFormat()  ViewSize=(" << mViewSize->x << ',' << mViewSize->y
                   << ") zoomView=(" << width << ',' << width / viewRatio() << ")";
    xAxis.logRange(name(), "x");
    yAxis.logRange(name(), "y");
    zAxis.logRange(name(), "zoom");
}

/// From `ZoomFactor` screen pixels for a camera pixel to the whole frame.
MotorSim_Attr LiveViewConv::zoomAttr(const Drect& frame, const Drect& product,
                                     const TransformCoordinates& transform) const {
    const std::string lead = name() + ".configureFormat() ";
    const double viewRatio = this->viewRatio();
    // Where the view is relatively wider than the rectangle, the rectangle's height decides.
    const auto widthToShow = [&](const Drect& rect, const char* what, const char* position) {
        // Finds the smallest view width that shows the whole rectangle. With a view ratio of 2, a
        // rectangle of 300 by 100 needs 300, and one of 100 by 100 needs 200. Zero width and
        // height give NaN, which compares false, and the result is 0.
        const bool wider = rect.width() / rect.height() > viewRatio;
        const double width = wider ? rect.width() : rect.height() * viewRatio;
        ZEL_LOG(DEBUG1) << lead << what << (wider ? "_ratio>view_ratio " : "_ratio<=view_ratio ") << position << '='
                        << width;
        return width;
    };
    const double maxPos = widthToShow(frame, "frame", "maxPos");

    const double resH = transform.horizontalResolution();
    const double resV = transform.verticalResolution();
    const bool acrossIsFiner = resH < resV;
    // The finer resolution sets the limit. With resH 0.1, resV 0.2, a screen width of 1000 and
    // ZoomFactor 4, the smallest view is 1000 * 0.1 / 4 = 25 wide. In the other case the result is
    // a height, which viewRatio turns into a width.
    const double res_1x1mm = acrossIsFiner ? *mScreenWidth * resH : *mScreenHeight * resV;
    double minPos = res_1x1mm / *mZoomFactor * (acrossIsFiner ? 1 : viewRatio);
    ZEL_LOG(DEBUG1) << lead << (acrossIsFiner ? "ResH<ResV" : "ResH>=ResV") << " res_1x1mm=" << res_1x1mm
                    << " minPos=" << minPos;

    // A small frame can be narrower than the zoom limit. std::clamp below requires minPos <=
    // maxPos.
    minPos = std::min(minPos, maxPos);
    const double startPos = std::clamp(widthToShow(product, "product", "startPos"), minPos, maxPos);
    return {minPos, maxPos, *mMaxSpeedZ, startPos, *mMinSimTimeZ, false};
}

void LiveViewConv::changeOrder() {
    ZEL_LOG(DEBUG) << name() << ".changeOrder() x=" << xAxis.position() << " y=" << yAxis.position()
                   << " z=" << zAxis.position();
    // Set before the event, because in stIdle the event leads straight to sendOrder, which clears
    // the flag. Set afterwards, it would cause a second order for the same view.
    viewChanged = true;
    process_event(evUpdate());
}

void LiveViewConv::sendOrder() {
    using namespace iimgview;
    const double x = xAxis.position();
    const double y = yAxis.position();
    // The height follows from the width but stays within the frame. For a frame of 300 by 100 and
    // a ratio of 2, the full width of 300 would give 150, which is cut to 100. Around x = 50, y =
    // 40 the view then runs from -100 to 200 and from -10 to 90.
    const vorn::Dpnt size{zAxis.position(), std::min(zAxis.position() / viewRatio(), viewHeightMax)};
    const Drect rect = inflate(Drect{x, y, x, y}, size * 0.5);
    ZEL_LOG(DEBUG) << name() << ".changeLiveViewOrder()  view=" << toRectangle(rect);

    vorn::Mrcrd view(rdfView());
    auto row = view.append();
    row.set(View::Id, *mViewId).set(View::ViewRect, rect).set(View::Quality, *mQuality).set(View::Repeat, *mRepeat);
    row.set(View::ImgSize, vorn::Lpnt{int32_t(*mScreenWidth), int32_t(*mScreenHeight)});
    viewChanged = false;
    // Only an order that went out gets a number, so ordersSent is the newest one that can be
    // answered.
    if (scpImgview.update(view) >= 0)
        ++ordersSent;
}

std::optional<std::uint32_t> LiveViewConv::orderShowingNow() const {
    if (!scpImgview.isopen())
        return std::nullopt;
    // A move not yet sent will show in the next order. With 7 sent and 6 answered, the result is 8
    // after a move and 7 without one; with 7 answered and no move there is nothing to wait for.
    if (viewChanged)
        return ordersSent + 1;
    return ordersAnswered == ordersSent ? std::nullopt : std::optional(ordersSent);
}

void LiveViewConv::orderAnswered() {
    // Within stOperational only the answer leads out of stUpdate, so a single order is under way
    // at a time and its answer covers all those sent before.
    ordersAnswered = ordersSent;
    for (MotorAxis* axis : {&xAxis, &yAxis, &zAxis})
        axis->releaseDones(ordersAnswered);
}

void LiveViewConv::releaseDones() {
    for (MotorAxis* axis : {&xAxis, &yAxis, &zAxis})
        axis->releaseDones();
}

void LiveViewConv::event() {
    // Of the states here only stWait reacts to evTimer.
    guarded("event", [this] { process_event(evTimer()); });
}

} // namespace zel::ccm::liveviewconv
