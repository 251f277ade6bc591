/*
 * Holds the life cycle of the live view as a state machine. Once its resources are there it
 * becomes operational, opens the client port and switches between stIdle and stCycle. The request
 * queue runs only in stIdle, so one request or refresh is finished before the next begins.
 * startCycle() stores the work in mTables and leaves stIdle; the scaler's response leads back, and
 * leaving stCycle sends the images and the answer. mTables lives just as long as stOperational, so
 * code that can run outside it has to test the pointer.
 */
#include "zel/src/ipm/liveview/live_view.hpp"

#include "zel/src/frmw/fsm.hpp"

namespace zel::ipm::liveview {

using namespace frmw::fsm;

namespace {

struct evCycle : sc::event<evCycle> {};
/// No view waits for the scaler any more.
struct evScaled : sc::event<evScaled> {};

} // namespace

struct LiveView::stRscReady : State<stRscReady, LiveView, stOperational> {
    using reactions = ReadyReactions<stRscReady>;
    explicit stRscReady(my_context c) : State(c, ".stRscReady", tools::logDEBUG1) { comp().queue().halt(); }
};

struct LiveView::stOperational : State<stOperational, stRscReady, stIdle> {
    explicit stOperational(my_context c) : State(c, ".stOperational") {
        LiveView& self = comp();
        // The tables must exist before the port opens, because its handlers use them without a
        // test.
        self.mTables = std::make_unique<Tables>();
        self.mViewlist.clear();
        self.mFormatData.join();
        ZEL_LOG(DEBUG) << self.name() << ".open_spImgView()";
        self.mSpImgView.open();
    }

    // The inner state is left before this runs, so a cycle that is cut short still finds its
    // tables when it answers.
    ~stOperational() override {
        LiveView& self = comp();
        self.mTables.reset(); // waits for the scaler, which reads the formats that the abort gives back
        // A response that is still pending belongs to the old tables and must not reach the next
        // ones.
        self.mScaleEvt.kill();
        self.mFormatData.abort();
        self.mSpImgView.close();
    }
};

struct LiveView::stIdle : State<stIdle, stOperational> {
    using reactions = sc::transition<evCycle, stCycle>;

    explicit stIdle(my_context c) : State(c, ".stIdle") {
        comp().queue().run();
        // Behind the held requests, so that a steady stream of formats cannot starve them.
        if (!comp().mTables->deferred.empty())
            comp().mDeferredEvt.trigger();
    }
    // Holds back further requests until the cycle that starts now has ended.
    ~stIdle() override { comp().queue().halt(); }
};

/// An enable, update or refresh that waits for the scaler. One that is cut short still gives its answer.
struct LiveView::stCycle : State<stCycle, stOperational> {
    using reactions = sc::transition<evScaled, stIdle>;

    explicit stCycle(my_context c) : State(c, ".stCycle", tools::logDEBUG4) {
        ZEL_LOG(DEBUG) << comp().name() << comp().mTables->cycle.state << " entry";
        // If nothing went to the scaler, no response will come, so the cycle has to end itself.
        // The event is posted because the state is still being entered.
        if (!comp().mTables->views.isBusy())
            post_event(evScaled());
    }
    ~stCycle() override {
        ZEL_LOG(DEBUG) << comp().name() << comp().mTables->cycle.state << " exit";
        comp().endCycle();
    }
};

LiveView::LiveView(const std::string& name) : ZelComp(name) {
    ZEL_LOG(STARTUP) << name << " constructor";
    mProfiler.disable();
    initiate<stRscReady>();
}

LiveView::~LiveView() {
    // Leaves the states while the members they use in their destructors still exist.
    terminate();
    mProfiler.print();
}

void LiveView::connect(FormatDataSvrPort& formats) {
    mFormatData.connect(formats);
    // The port may have been open before the connection, so its state is read here and not only
    // taken from the callbacks.
    mFormatsOpen.set(mFormatData.isOpen());
}

bool LiveView::checkAttributes(const frmw::ZelAttributes& proposed) const {
    const std::optional<std::string> refused = GeometryAttributes::refused(proposed);
    if (!refused)
        return ZelComp::checkAttributes(proposed);
    ZEL_LOG(ERROR) << name() << ".checkAttributes() nok " << *refused;
    return false;
}

void LiveView::cbAttributes(const frmw::ZelAttributes& previous) {
    ZEL_LOG(STARTUP) << name() << ".cbAttributes() " << attributes();
    // Without a mapping no transform can be built, so this is settled before the geometry is read.
    if (mGeometry.IpmMapping->empty()) {
        ZEL_LOG(STARTUP) << name() << ".cbAttributes() nok:  IpmMapping empty";
        ZEL_LOG(DEBUG1) << name() << ".cbAttributes() " << (isRscOk() ? "fault" : "no change");
        return faultAttributes();
    }
    mTransform = GeometryAttributes::read(attributes()).transform();
    const auto range = mTransform.rangeOfIpm(*mIpmId, false);
    ZEL_LOG(STARTUP) << name() << ".cbAttributes() mFrameRect=" << range
                     << " mImageRect=" << mTransform.tool2camera(*mIpmId, range, false, true, false)
                     << " mProdRect=" << mTransform.tool2product(range);
    *mProfilingEnable ? mProfiler.enable() : mProfiler.disable();

    // A client reads the frame when the port opens and cuts its views to it, so a moved frame opens the port again.
    const bool moved = mFrameRect != toVornRect(range);
    mFrameRect = toVornRect(range);
    acceptAttributes(moved || mGeometry.axesChanged(previous) ||
                         anyChanged(previous, mGeometry.FormatLength, mGeometry.ResV, mIpmId),
                     "no change");
}

void LiveView::cbOpen(const FormatDataSvrPort&) {
    ZEL_LOG(DEBUG) << name() << ".cbOpen(FormatDataSvrPort)";
    mFormatsOpen.set(true);
}

void LiveView::cbClose(const FormatDataSvrPort&) {
    ZEL_LOG(DEBUG) << name() << ".cbClose(FormatDataSvrPort)";
    mFormatsOpen.set(false);
}

void LiveView::startCycle(Cycle cycle) {
    // Stored first, since the constructor of stCycle already reads it.
    mTables->cycle = std::move(cycle);
    process_event(evCycle());
}

void LiveView::scale_respond_evt() {
    ZEL_LOG(DEBUG) << name() << ".scale_respond_evt()";
    // A response can arrive after the tables are gone. With several views in work, only the
    // response that finds none of them busy ends the cycle.
    if (mTables && !mTables->views.isBusy())
        guarded("scale_respond_evt", [this] { process_event(evScaled()); });
}

bool LiveView::isIdle() const {
    return isInState<stIdle>();
}

} // namespace zel::ipm::liveview
