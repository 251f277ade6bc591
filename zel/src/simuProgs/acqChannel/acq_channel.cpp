/*
 * Turns the line stream of a shared acquisition into images for clients. A statechart decides when
 * the acquisition runs: enable(), detach() and abort() only send it events, and the entry and exit
 * of stActive start and stop mAcq. The acquisition callbacks queue the end line of each frame,
 * kept or not, and trigger mFrameEvent. evt_frame() then takes one entry at a time, copies and
 * publishes the frame if it is to be forwarded, and gives its lines back. The queue is shared
 * between these two sides and guarded by mQueueMutex.
 */
#include "zel/src/simuProgs/acqChannel/acq_channel.hpp"

#include "zel/src/frmw/fsm.hpp"
#include "zel/src/pixkit/img_convert.hpp"
#include "zel/src/tools/clock.hpp"
#include "zel/src/tools/timed_lock.hpp"

namespace zel {

using namespace frmw::fsm;

namespace {
struct evEnable : sc::event<evEnable> {};
struct evDisable : sc::event<evDisable> {};
} // namespace

// The server ports are open exactly as long as this state lasts. Inner states are left first, so a
// fault stops a running acquisition before the ports close.
struct AcqChannel::stRscReady : State<stRscReady, AcqChannel, stInactive> {
    using reactions = sc::transition<evRscFault, stRscFault>;
    explicit stRscReady(my_context c) : State(c) { comp().openServerPorts(); }
    ~stRscReady() override { comp().closeServerPorts(); }
};

struct AcqChannel::stInactive : State<stInactive, stRscReady> {
    using reactions = sc::transition<evEnable, stActive>;
    explicit stInactive(my_context c) : State(c, {}, tools::logSTARTUP) {}
};

struct AcqChannel::stActive : State<stActive, stRscReady> {
    using reactions = sc::transition<evDisable, stInactive>;
    explicit stActive(my_context c) : State(c, {}, tools::logSTARTUP) {
        // A state cannot be left from within its own constructor, so a failed start posts
        // evDisable, which is handled once the entry is complete.
        if (!comp().guarded("startSharedAcq", [this] { comp().mAcq.start(); }))
            post_event(evDisable());
    }
    // Runs on evDisable as well as on a fault, because leaving stRscReady also leaves this state.
    ~stActive() override {
        comp().guarded("stopSharedAcq", [this] { comp().stopSharedAcq(); });
    }
};

AcqChannel::AcqChannel(const std::string& name) : ZelComp(name) {
    initiate<stRscReady>();
}

AcqChannel::~AcqChannel() {
    // Exits the states while mAcq and the queue, which ~stActive() uses, still exist; members are
    // destroyed only after this body.
    terminate();
    ZEL_LOG(STARTUP) << name() << " ~~~~~~~~~~~~~~~~";
}

bool AcqChannel::checkAttributes(const frmw::ZelAttributes& proposed) const {
    const auto refused = refusedAttribute(proposed);
    if (!refused)
        ZEL_LOG(INFO) << name() << ".checkAttributes() OK";
    else
        ZEL_LOG(ERROR) << name() << ".checkAttributes() FAILED " << *refused;
    return !refused;
}

void AcqChannel::cbAttributes(const frmw::ZelAttributes& previous) {
    ZEL_LOG(STARTUP) << name() << ".cbAttributes()" << attributes();
    // Unchanged attributes are skipped only while the resources are fine; after a fault, setting
    // the same values again repeats the configuration.
    if (isRscOk() &&
        !anyChanged(previous, mChannel, mOffset, mWidth, mHeight, mBufferedLines, mMaxFormatLines, mMinTime, mFlipH))
        return;
    ZEL_LOG(STARTUP) << name() << ".cbAttributes() changed";
    faultAttributes();
    mAcq.connect(*mChannel);
    configureSharedAcq(); // not as an entry action, where a failure would end the statechart
    acceptAttributes();
}

void AcqChannel::configureSharedAcq() {
    ZEL_LOG(STARTUP) << name() << ".configureSharedAcq()";
    mMinTimeCopy = *mMinTime;
    mAcq.configure(*mOffset, *mWidth, *mHeight, *mBufferedLines, *mMaxFormatLines);
    mAcq.setFlipH(*mFlipH);
}

void AcqChannel::stopSharedAcq() {
    // stActive is also left after a start that failed, when there may be nothing to stop.
    if (mAcq.isStarted())
        mAcq.stop();
    tools::TimedLock lock(mQueueMutex);
    mEndLines = {}; // their lines are gone, and the next run counts from 0
}

bool AcqChannel::attachreq() {
    ZEL_LOG(STARTUP) << name() << ".attachreq()";
    return true;
}

void AcqChannel::enable(const vorn::cltpctxt& client, bool on) {
    ZEL_LOG(STARTUP) << name() << ".enable() " << (on ? "TRUE" : "FALSE");
    if (on)
        process_event(evEnable());
    else
        process_event(evDisable());
    // process_event() returns only after posted events are handled too, so a failed start has
    // already led back to stInactive and is answered with -1.
    client.respond(on && isInState<stInactive>() ? -1 : 0);
}

void AcqChannel::detach() {
    ZEL_LOG(STARTUP) << name() << ".detach()";
    process_event(evDisable());
}

void AcqChannel::abort() {
    ZEL_LOG(STARTUP) << name() << ".abort()";
    process_event(evDisable());
}

void AcqChannel::cbFrame(uint64_t start, uint64_t end, int32_t, uint32_t) {
    const int64_t now = tools::get_clock();
    const double elapsedMs = 1000 * tools::diff_clock(mLastTrigger.value_or(0), now);
    ZEL_LOG(INFO) << name() << ".cbFrame()  start=" << start << " end=" << end << " diffClock=" << elapsedMs;
    // The first frame always passes. Later ones are measured from the last forwarded frame: with a
    // minimum of 100 ms, frames at 0, 60 and 120 ms give yes, no, yes.
    const bool forward = !mLastTrigger || elapsedMs > mMinTimeCopy;
    if (forward) {
        ZEL_LOG(INFO) << name() << ".cbFrame()  trigger";
        mLastTrigger = now;
    }
    // Frames that are held back are queued as well, since evt_frame() must still release their
    // lines, in order.
    enqueue({end, forward});
}

void AcqChannel::cbFrameLost(uint64_t start, uint64_t end) {
    ZEL_LOG(INFO) << name() << ".cbFrameLost() start=" << start << " end=" << end;
    enqueue({end, false});
}

void AcqChannel::cbError(int16_t errorCode) {
    ZEL_LOG(ERROR) << name() << ".cbError() errorCode=" << errorCode;
}

void AcqChannel::enqueue(const QueuedFrame& frame) {
    {
        tools::TimedLock lock(mQueueMutex);
        mEndLines.push(frame);
    }
    // Triggered after the lock is gone, so that a handler that starts at once need not wait for it
    // in dequeue().
    mFrameEvent.trigger();
}

std::optional<AcqChannel::QueuedFrame> AcqChannel::dequeue() {
    tools::TimedLock lock(mQueueMutex);
    ZEL_LOG(INFO) << name() << ".evt_frame()  size=" << mEndLines.size();
    // Stopping empties the queue, so a trigger from before the stop can find nothing here.
    if (mEndLines.empty())
        return std::nullopt;
    const QueuedFrame frame = mEndLines.front();
    mEndLines.pop();
    return frame;
}

void AcqChannel::evt_frame() {
    const std::optional<QueuedFrame> frame = dequeue();
    if (!frame)
        return;
    if (!frame->forward)
        return mAcq.releaseUntil(frame->endLine);

    ZEL_LOG(INFO) << name() << ".evt_frame()  endLine=" << frame->endLine;
    pixkit::copy_and_convert_to_vorn_bgrImage(mAcq.requestView(frame->endLine - *mHeight, frame->endLine), mImage);
    mAcq.releaseUntil(frame->endLine); // before a client can react by stopping the acquisition

    static const vorn::Rcrddscr descriptor("Image:image");
    vorn::Mrcrd info(descriptor);
    info.append().set("Image", mImage);
    spNotify.cbInfo(info);
}

} // namespace zel
