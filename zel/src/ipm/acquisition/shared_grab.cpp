/*
 * Opens a channel's shared objects, passes commands on to mControl and runs two threads that turn
 * what the server sends into callbacks. init() opens the semaphore and the mailboxes, configure()
 * opens the frame buffer and the ring of entries, and start() clears what an earlier run left
 * before the threads and the server begin. The frame thread takes one ring entry per semaphore
 * wait, the error thread one code per wait on the error box. Both threads must be joined before
 * the objects they read are closed.
 */
#include "zel/src/ipm/acquisition/shared_grab.hpp"

#include "zel/src/tools/clock.hpp"
#include "zel/src/tools/log.hpp"
#include "zel/src/tools/thread_info.hpp"

namespace zel {

namespace {

constexpr double slowCallbackMs = 30;

/// Runs `body` at the highest priority; the process does not survive without either thread.
std::jthread startThread(const char* name, const char* threadName, std::function<void(const std::stop_token&)> body) {
    // Both names are captured as pointers, so they must outlive the thread; the callers pass
    // literals.
    return std::jthread([name, threadName, body = std::move(body)](const std::stop_token& stop) {
        using tools::ThreadInfo;
        ThreadInfo::setThisThreadName(threadName);
        ThreadInfo::setThisThreadPriority(ThreadInfo::PrioHighest);
        ThreadInfo::setThisThreadPriorityBoost(true);
        ZEL_LOG(STARTUP) << "SharedGrab Started thread " << ThreadInfo::getThisThreadInfo();
        try {
            body(stop);
            ZEL_LOG(STARTUP) << "SharedGrab::" << name << "() stopped";
            return;
        } catch (const std::exception& error) {
            ZEL_LOG(ERROR) << "SharedGrab::" << name << "() std::exception:(" << error.what() << ")";
        } catch (...) {
            ZEL_LOG(ERROR) << "SharedGrab::" << name << "() exception:(not specified)";
        }
        tools::exitProcess(1);
    });
}

} // namespace

SharedGrab::SharedGrab(iCbSharedGrab& callback) : mCallback(callback) {
    ZEL_LOG(STARTUP) << "SharedGrab constructor";
}

SharedGrab::~SharedGrab() {
    ZEL_LOG(INFO) << "SharedGrab() ~~~~~~~~~~~";
    joinThreads();
    destroyFrames();
}

int32_t SharedGrab::init(const std::string& channel) {
    if (channel == mChannel) {
        ZEL_LOG(STARTUP) << "SharedGrab::init() nothing to do.";
        return 0;
    }
    // Also true after an init() that failed at the control mailboxes, when mChannel is still empty
    // but the semaphore is open.
    if (mSemaphore)
        deinit();

    const acq::ObjectNames names(channel);
    try {
        mSemaphore.emplace(names.semaphore);
    } catch (const std::exception& error) {
        ZEL_LOG(ERROR) << "SharedGrab::init(): An exception occurred. (" << error.what() << ").";
        ZEL_LOG(ERROR) << "SharedGrab::init(): open named_semaphore failed. " << names.semaphore;
        return -1;
    }
    mErrorBox.emplace(names.error, sizeof(int32_t));
    if (mControl.init(channel) < 0)
        return -1;
    // Set last, so that a failed init() is not taken for a finished one when it is called again.
    mChannel = channel;
    return 0;
}

void SharedGrab::deinit() {
    destroyFrames();
    mSemaphore.reset();
    mErrorBox.reset();
    mChannel.clear();
}

int32_t SharedGrab::configure(uint32_t xOffset, const acq::Geometry& geometry) {
    // A new offset alone does not count as a change: it is sent to the server, and the buffer
    // stays open. The buffer of a server that has ended counts as changed even at the same
    // geometry.
    const bool changed = !hasFrames() || mFrames->geometry() != geometry;
    ZEL_LOG(STARTUP) << "SharedGrab::configure() Xoffset=" << xOffset << " width=" << geometry.width
                     << " height=" << geometry.height << " frameBufCnt=" << geometry.size
                     << " extension=" << geometry.extension << " changed=" << changed;
    if (changed && mFrames)
        destroyFrames();

    const int32_t answer = mControl.sendConfigure(xOffset, geometry);
    if (answer < 0)
        ZEL_LOG(ERROR) << "SharedGrab::configure() send confifuration to sharedAcq failed!";
    if (answer != 0 || !changed)
        return answer;

    const int32_t result = createFrames(geometry);
    if (result < 0)
        ZEL_LOG(ERROR) << "SharedGrab::configure() createFrames failed!";
    return result;
}

int32_t SharedGrab::createFrames(const acq::Geometry& geometry) {
    const acq::ObjectNames names(mChannel);
    try {
        // mFrames is set first, so in the handler it tells which of the two failed to open. It is
        // then dropped, so that hasFrames() does not find it without mRing.
        mFrames.emplace(acq::SharedFrames::open(names.buffer, geometry));
        mRing.emplace(acq::SharedRingBuf::open(names.info, geometry.size));
        return 0;
    } catch (const std::exception& error) {
        ZEL_LOG(ERROR) << "SharedGrab::createFrames() " << (mFrames ? "name2= " + names.info : "name1= " + names.buffer)
                       << "An exception occurred. (" << error.what() << ").";
        mFrames.reset();
        return -1;
    }
}

void SharedGrab::destroyFrames() {
    ZEL_LOG(STARTUP) << "SharedGrab::destroyFrames()";
    mRing.reset();
    mFrames.reset();
}

int32_t SharedGrab::setSetFlipH(bool flip) {
    const int32_t answer = mControl.sendSetFlipH(flip);
    if (answer < 0) {
        ZEL_LOG(ERROR) << "SharedGrab::setSetFlipH() send confifuration to sharedAcq failed!";
        ZEL_LOG(ERROR) << "SharedGrab::setSetFlipH() " << flip;
    } else {
        ZEL_LOG(STARTUP) << "SharedGrab::setSetFlipH() " << flip;
    }
    return answer;
}

int32_t SharedGrab::start() {
    ZEL_LOG(STARTUP) << "SharedGrab::start() ";
    // A server that missed the stop would take the start for a repetition, and go on from its old slot.
    if (!mStopConfirmed)
        mStopConfirmed = mControl.sendStop() == 0;
    if (!mFrames || !mStopConfirmed)
        return -1;
    // Leftovers of an earlier run would be reported as new frames or errors. Clearing them has to
    // wait for the confirmed stop, as the server must not write meanwhile, and to precede the
    // threads, which read the same objects.
    mRing->reset();
    mFrames->reset();
    mSemaphore->drain();
    mErrorBox->drain();
    mFrameThread = startThread("thread_cbFrame", "SharedGrab", std::bind_front(&SharedGrab::thread_cbFrame, this));
    mErrorThread = startThread("thread_cbError", "SharedGrabError", std::bind_front(&SharedGrab::thread_cbError, this));
    return mControl.sendStart();
}

void SharedGrab::stop() {
    ZEL_LOG(STARTUP) << "SharedGrab::stop() ";
    // An unanswered stop is repeated by the next start(); here the threads end all the same.
    mStopConfirmed = mControl.sendStop() == 0;
    joinThreads();
}

void SharedGrab::joinThreads() {
    // Assigning an empty jthread asks the old one to stop and joins it, so a callback in progress
    // is finished first.
    mFrameThread = {};
    mErrorThread = {};
}

void SharedGrab::printStatus() const {
    const uint32_t slots = mFrames->geometry().size;
    // Limited to the number of slots, so that slots - used cannot wrap below zero. 5 of 8 is
    // logged as +++++  5/3, while 4 of 8 is not above half and stays silent.
    const uint32_t used = std::min(getFillCount(), slots);
    if (used > slots / 2)
        ZEL_LOG(WARNING) << "SharedGrab::printStatus() " << std::string(used, '+') << "  " << used << "/"
                         << slots - used;
}

void SharedGrab::thread_cbFrame(const std::stop_token& stop) {
    // One entry per wait keeps semaphore and ring in step. A lost frame has an entry too, but no
    // slot to give back.
    while (mSemaphore->wait(stop)) {
        const acq::SharedFrameInfo entry = mRing->pop();
        if (entry.valid != 1) {
            ZEL_LOG(WARNING) << "SharedGrab::thread_cbFrame() lost frame=" << entry.frame;
            mCallback.cbFrameLost(entry.frame);
            continue;
        }
        ZEL_LOG(INFO) << "SharedGrab::thread_cbFrame() new frame=" << entry.frame;
        printStatus();
        const int64_t begin = tools::get_clock();
        mCallback.cbFrame(entry.frame, entry.signalLine, entry.lps);
        const double milliseconds = 1000 * tools::diff_clock(begin, tools::get_clock());
        if (milliseconds > slowCallbackMs)
            ZEL_LOG(STARTUP) << "SharedGrab\t\tdT=" << milliseconds;
    }
}

void SharedGrab::thread_cbError(const std::stop_token& stop) {
    while (mErrorBox->wait(stop))
        mCallback.cbError(mErrorBox->read<int32_t>());
}

} // namespace zel
