// The strategy's attributes and states.

#include "zel/src/ipm/inspection/pixcomp/pixel_compare_inspect.hpp"

#include "zel/src/frmw/fsm.hpp"

namespace zel::ipm::inspection::pixcomp {

using namespace frmw::fsm;
using impl::PixCompImpl;

// Sorts changes of attributes by what they cost and keeps the engine's work for one request apart
// from the next. A new image size is handed to acceptAttributes, while a lesser change only sets a
// flag, which applyPendingChanges turns into a request in stIdle. For a request, startRequest
// stores what to do and sends evRequest, stRequest waits, and respond_evt publishes the answer and
// returns to stIdle with evRespond. stIdle runs the queue and halts it on leaving, so the next
// client's call waits for that answer.
struct evRequest : sc::event<evRequest> {};
struct evRespond : sc::event<evRespond> {};

struct PixelCompareInspect::stRscReady : State<stRscReady, PixelCompareInspect, stOperational> {
    using reactions = ReadyReactions<stRscReady>;

    explicit stRscReady(my_context c) : State(c, ".stRscReady", tools::logDEBUG1) {
        comp().queue().halt();
        // configureImpl waits for the engine with get(), which throws the engine's exception on
        // this thread; guarded turns it into false.
        if (!comp().guarded("configureImpl", [this] { comp().configureImpl(); }))
            comp().faultAttributes(); // the images do not fit into memory; a narrower channel may
    }
};

/// The port is open and formats are reported, also while a request is served.
struct PixelCompareInspect::stOperational : State<stOperational, stRscReady, stIdle> {
    explicit stOperational(my_context c) : State(c, ".stOperational") {
        PixelCompareInspect& strategy = comp();
        if (!strategy.isRscOk())
            return;
        // Calls are served in order, so once this one has returned, the earlier ones have ended,
        // their triggers included. That makes the kill below final, and lets open_spStrategy read
        // the values after the reset.
        strategy.resetImpl();
        strategy.mRespondEvt.kill(); // the engine is idle now, so no answer to an abandoned request can follow
        strategy.open_spStrategy();
        strategy.mOperational = true;
        if (strategy.mFormatDataOkay)
            strategy.mFormatData.join();
    }

    // The inner state is gone by now, so stRequest has dropped its request. Killing both events
    // drops the triggers that are still pending, before the port closes.
    ~stOperational() override {
        PixelCompareInspect& strategy = comp();
        strategy.mOperational = false;
        strategy.mRespondEvt.kill();
        strategy.mResultEvt.kill();
        strategy.flush_queue(); // the engine must have stopped reading before the formats are given back
        strategy.mFormatData.abort();
        strategy.closeServerPorts();
    }
};

struct PixelCompareInspect::stIdle : State<stIdle, stOperational> {
    using reactions = sc::transition<evRequest, stRequest>;

    explicit stIdle(my_context c) : State(c, ".stIdle") {
        comp().queue().run();
        comp().applyPendingChanges();
    }
    ~stIdle() override { comp().queue().halt(); }
};

/// Waits for the engine on behalf of any request, and appears in the log under that request's name.
struct PixelCompareInspect::stRequest : sc::state<stRequest, stOperational> {
    using reactions = sc::transition<evRespond, stIdle>;

    explicit stRequest(my_context c) : my_base(c) {}
    ~stRequest() override { strategy.mRequest = {}; }

    // Declared before trace, whose initialiser reads mRequest.state through it; startRequest
    // therefore fills mRequest before it sends evRequest.
    PixelCompareInspect& strategy = context<stOperational>().comp();
    StateTrace trace{strategy.name() + "." + strategy.mRequest.state, typeid(PixelCompareInspect), typeid(stRequest),
                     tools::logDEBUG, tools::SourceLocation::current()};
};

PixelCompareInspect::PixelCompareInspect(const std::string& name) : ZelComp(name) {
    ZEL_LOG(STARTUP) << name << " constructor";
    mProfiler.disable();
    initiate<stRscReady>();
}

PixelCompareInspect::~PixelCompareInspect() {
    // Ends the states while the members still exist, as ~stOperational uses the port and both
    // events.
    terminate();
    mProfiler.print();
}

bool PixelCompareInspect::checkAttributes(const frmw::ZelAttributes& proposed) const {
    // The limit can be set once: 0 to 4000 passes, and so does 4000 again, but 4000 to 5000 or
    // back to 0 is refused.
    if (const uint32_t lines = mMaxFormatLines.in(proposed); *mMaxFormatLines != 0 && lines != *mMaxFormatLines) {
        ZEL_LOG(ERROR) << name() << ".checkAttributes() nok MaxFormatLines " << *mMaxFormatLines << "-->" << lines;
        return false;
    }
    if (const std::optional<std::string> refused = GeometryAttributes::refused(proposed)) {
        ZEL_LOG(ERROR) << name() << ".checkAttributes() nok " << *refused;
        return false;
    }
    return ZelComp::checkAttributes(proposed);
}

void PixelCompareInspect::cbAttributes(const frmw::ZelAttributes& previous) {
    ZEL_LOG(STARTUP) << name() << ".cbAttributes() " << attributes();
    if (!isWorkable()) {
        ZEL_LOG(DEBUG1) << name() << ".cbAttributes() " << (isRscOk() ? "fault" : "still fault");
        faultAttributes();
        return;
    }

    // Taken before mTransform and mIpmId are replaced, as cameraRect() reads both. After a fault
    // it is empty and so differs from any size, which leads to acceptAttributes(true).
    const auto previousSize = isRscOk() ? std::optional(cameraRect().size()) : std::nullopt;
    mTransform = GeometryAttributes::read(attributes()).transform();
    mIpmId = *mConfiguredIpmId;
    *mProfilingEnable ? mProfiler.enable() : mProfiler.disable();
    update_FormatDataOkay();

    if (previousSize != cameraRect().size() ||
        anyChanged(previous, mGeometry.FormatLength, mGeometry.ResV, mConfiguredIpmId)) {
        acceptAttributes(true);
        return;
    }
    if (anyChanged(previous, mDeferredBuffers, mFormatsToTrain, mLuminanceRangeLearn, mLuminanceRangeInspect,
                   mDynamicDeepen, mJitter, mDeepenRef, mStructureThreshold, mMaxNumRegions, mMinSizeRegions,
                   mMinWidthRegions, mMinHeightRegions, mMinFillfactorRegions, mMaxNumSizeRegions, mMaxNumWidthRegions,
                   mMaxNumHeightRegions)) {
        ZEL_LOG(DEBUG1) << name() << ".cbAttributes() reconfigure";
        mReconfigurePending = true;
    }
    // The masks are kept in product coordinates, so other axes move them in the camera's pixels
    // and they must be sent again.
    if (mGeometry.axesChanged(previous)) {
        ZEL_LOG(DEBUG1) << name() << ".cbAttributes() update masks";
        mMaskUpdatePending = true;
    }
    if (isInState<stIdle>())
        applyPendingChanges();
}

bool PixelCompareInspect::isWorkable() const {
    if (mGeometry.IpmMapping->empty()) {
        ZEL_LOG(STARTUP) << name() << ".cbAttributes() nok:  IpmMapping empty";
        return false;
    }
    if (!formatFitsEngine()) {
        ZEL_LOG(WARNING) << name() << ".cbAttributes() nok: FormatLength/ResV > MaxFormatLines";
        return false;
    }
    return true;
}

bool PixelCompareInspect::formatFitsEngine() const {
    // A length of 300 at a ResV of 0.5 takes 600 lines, which a limit of 600 still allows and 599
    // does not.
    return *mGeometry.FormatLength / *mGeometry.ResV <= *mMaxFormatLines;
}

/// Starts one change; the next follows when stIdle is entered again.
void PixelCompareInspect::applyPendingChanges() {
    // The flag is cleared before the start, so the same change is not sent twice. With both set,
    // the configuration goes first and the masks follow after its answer, because a second
    // startRequest would overwrite mRequest.
    if (std::exchange(mReconfigurePending, false))
        reconfigure();
    else if (std::exchange(mMaskUpdatePending, false))
        guarded("mask_update", [this] { sendMasks({}); });
}

impl::Configuration PixelCompareInspect::configuration() const {
    return {.mLuminanceRangeLearn = *mLuminanceRangeLearn,
            .mLuminanceRangeInspect = *mLuminanceRangeInspect,
            .mDynamicDeepen = *mDynamicDeepen,
            .mJitter = *mJitter,
            .mDeepen = uint8_t(*mDeepenRef),
            .mStructureThreshold = uint32_t(*mStructureThreshold),
            .mMaxNumRegions = uint32_t(*mMaxNumRegions),
            .mMinSizeRegions = uint32_t(*mMinSizeRegions),
            .mMinWidthRegions = uint32_t(*mMinWidthRegions),
            .mMinHeightRegions = uint32_t(*mMinHeightRegions),
            .mMinFillfactorRegions = *mMinFillfactorRegions,
            .mMaxNumSizeRegions = uint32_t(*mMaxNumSizeRegions),
            .mMaxNumWidthRegions = uint32_t(*mMaxNumWidthRegions),
            .mMaxNumHeightRegions = uint32_t(*mMaxNumHeightRegions),
            .mDefaultSet = *mFormatsToTrain,
            .mIpmId = mIpmId};
}

vorn::Lrect PixelCompareInspect::cameraRect() const {
    return toVornRect(mTransform.tool2camera(mIpmId, mTransform.rangeOfIpm(mIpmId, false), false, true, false));
}

void PixelCompareInspect::configureImpl() {
    const auto setUp = [size = cameraRect().size(), lines = *mMaxFormatLines,
                        config = configuration()](PixCompImpl& engine) {
        engine.resize(size.x, lines); // takes the memory for the longest format
        engine.resize(size.x, size.y);
        engine.configure(config);
    };
    mImpl.call(setUp).get();
    mImpl.setLimit(*mDeferredBuffers);
    // The configuration just sent holds the current attributes, so a noted change is done; a noted
    // mask update still stands.
    mReconfigurePending = false;
}

void PixelCompareInspect::resetImpl() {
    const auto reset = [](PixCompImpl& engine) {
        engine.inspect_enable(false);
        engine.learn_enable(false);
        engine.reference_clear();
    };
    mImpl.call(reset).get();
}

void PixelCompareInspect::open_spStrategy() {
    ZEL_LOG(DEBUG) << name() << ".open_spStrategy()";
    // One call reads all five values, so no other call can come between them, and the tuple
    // carries copies to this thread. Its order must match the std::tie below.
    const auto read = [](const PixCompImpl& engine) {
        return std::tuple(engine.getReferenceInfo(), engine.getInspectEnable(), engine.getLearnEnable(),
                          engine.getSensVersion(), engine.getState());
    };
    std::tie(mReferenceInfo, mInspectEnable, mLearnEnable, mSensVersion, mState) = mImpl.call(read).get();
    mLoweredFrom.reset();
    mStartPos = mNextFormat;
    mFrameRect = toVornRect(mTransform.rangeOfIpm(mIpmId, false));
    openServerPorts();
}

void PixelCompareInspect::startRequest(Request request) {
    mRequest = std::move(request);
    process_event(evRequest());
}

void PixelCompareInspect::respond_evt() {
    ZEL_LOG(DEBUG) << name() << ".respond_evt()";
    if (!isInState<stRequest>())
        return;
    const Request request = mRequest; // a client's callback may end the state
    // finish throws what the engine threw, and the client then gets -1. On success the callbacks
    // go out first and the 0 after them.
    request.client.respond(guarded("respond_evt", request.finish) ? 0 : -1);
    process_event(evRespond());
}

} // namespace zel::ipm::inspection::pixcomp
