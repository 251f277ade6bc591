/*
 * Turns a channel's numbered frames into one run of lines and lends out views of them without
 * copying pixels. The frame thread enters each new or lost frame in mHeld and then tells the
 * consumer; requestView() checks a line range against mHeld and maps it to ring slots, and
 * releaseUntil() drops frames from mHeld and gives their slots back. mHeldMutex guards that shared
 * record. A run needs connect, configure and start in this order, and the require functions throw
 * when a call comes in the wrong state. The accepted settings are kept so that a server started
 * again can be given them once more.
 */
#include "zel/src/ipm/acquisition/acquisition.hpp"

#include "zel/src/tools/log.hpp"
#include "zel/src/tools/profiler.hpp"
#include "zel/src/tools/timed_lock.hpp"
#include "zel/src/tools/zel_exception.hpp"

#include <fmt/format.h>

namespace zel {

namespace {

using tools::TimedLock;

constexpr float lostFrameLimitMs = 50;

/// Throws `thrown`, or the logged text if there is none.
[[noreturn]] void fail(const std::string& logged, const char* thrown = nullptr) {
    ZEL_LOG(ERROR) << logged;
    throw ZelException(thrown ? thrown : logged);
}

// Throws unless the lines `start` to `end` - 1 are all held and none belongs to a lost frame.
// mergeView() relies on this: afterwards end - start cannot wrap, and every frame in the range has
// a slot.
void checkLinesAreHeld(uint64_t start, uint64_t end, const HeldFrames& held, uint64_t height) {
    const uint64_t acquiredStart = held.begin() * height;
    const uint64_t acquiredEnd = held.end() * height;
    if (acquiredStart == acquiredEnd)
        fail("Acquisition.mergeView(): no acquiered lines.", "Acquisition.mergeView():  no acquiered lines.");

    if (const auto& lost = held.lost(); !lost.empty()) {
        ZEL_LOG(DEBUG) << "Acquisition.mergeView()  framesLost";
        // The first lost frame not before the one that holds `start` decides. With 10 lines a
        // frame and frame 4 lost, 39 to 41 finds frame 4, and 40 < 41 refuses it; 20 to 40 finds
        // it too, but 40 < 40 is false.
        const auto next = std::ranges::lower_bound(lost, start / height);
        if (next != lost.end() && *next * height < end)
            fail(fmt::format("Acquisition.mergeView(): lost frames requested! ({}/{}  framesLost {}/{})", start, end,
                             lost.front() * height, (lost.back() + 1) * height),
                 "Acquisition.mergeView(): lost frames requested!");
    }
    if (start > end)
        fail(fmt::format("Acquisition.mergeView(): start({}) is greater than end({})!", start, end),
             "Acquisition.mergeView(): start is greater than end!");
    if (start < acquiredStart)
        fail(fmt::format("Acquisition.mergeView(): start({}) is smaller than acquiredStart({})!", start, acquiredStart),
             "Acquisition.mergeView(): start is smaller than acquiredStart!");
    if (end > acquiredEnd)
        fail(fmt::format("Acquisition.mergeView(): end({}) is greater than acquiredEnd({})!", end, acquiredEnd),
             "Acquisition.mergeView(): end is greater than acquiredEnd!");
}

/// The slot from which `count` frames, the first in `startSlot`, lie in a row. Of a run that wraps
/// around the ring, the shorter side is read from the guard slots; nothing if they are too few.
std::optional<int64_t> baseSlot(int64_t startSlot, int64_t count, const acq::Geometry& ring) {
    // With 8 slots and 2 guard slots, 3 frames from slot 6 have back 2 and front 1 and are read
    // from slots 6, 7 and 8, the last a guard slot. From slot 7 they have back 1 and front 2, so
    // the base is -1 and slots -1, 0 and 1 are read.
    const int64_t back = ring.size - startSlot;
    const int64_t front = count - back;
    if (front <= 0)
        return startSlot;
    if (count > ring.size || std::min(front, back) > ring.extension)
        return std::nullopt;
    if (front > back) {
        ZEL_LOG(DEBUG) << "Acquisition.mergeView()  front>back  ( " << front << ">" << back << " )";
        return -back;
    }
    ZEL_LOG(DEBUG) << "Acquisition.mergeView()  back>=front  ( " << back << ">=" << front << " )";
    return startSlot;
}

::pixkit::bgr8_view_t mergeView(uint64_t start, uint64_t end, const HeldFrames& held, const acq::SharedFrames& frames) {
    const acq::Geometry& ring = frames.geometry();
    checkLinesAreHeld(start, end, held, ring.height);

    const auto rows = static_cast<int64_t>(end - start);
    // Slots go by stored frames, as a lost one takes none: if frame 1 was lost, frame 2 lies in
    // slot 1.
    const auto startSlot = static_cast<int64_t>(held.storedBefore(start / ring.height) % ring.size);
    const auto startLine = static_cast<int64_t>(start % ring.height);
    const int64_t count = (startLine + rows + ring.height - 1) / ring.height;
    ZEL_LOG(DEBUG) << "Acquisition.mergeView() H=" << rows << " (" << start << "/" << end << ") startidx=" << startSlot
                   << " stopidx=" << (startSlot + count + ring.size - 1) % ring.size << " startline=" << startLine;

    const std::optional<int64_t> base = baseSlot(startSlot, count, ring);
    if (!base)
        fail(fmt::format("Acquisition.mergeView(): range({}/{}) exceeds the guard frames!", start, end),
             "Acquisition.mergeView(): range exceeds the guard frames!");
    const ::pixkit::bgr8_view_t slot = frames.getView(*base);
    // The rows run on past the end of the first slot, which works because baseSlot() has made sure
    // that the frames lie in a row.
    return boost::gil::interleaved_view(ring.width, rows, slot.row_begin(startLine), ::pixkit::row_step(slot));
}

} // namespace

Acquisition::Acquisition(IAcqCallbFrame& callback) : mCallback(callback), mGrab(*this) {
    ZEL_LOG(STARTUP) << "Acquisition constructor";
}

void Acquisition::connect(const std::string& channel) {
    requireStopped("connect");
    if (mConnected) {
        ZEL_LOG(WARNING) << "Acquisition.connect(): already connected.";
        return;
    }
    ZEL_LOG(STARTUP) << "Acquisition.connect()" << channel;
    if (mGrab.init(channel) != 0)
        fail("Acquisition.connect()  failed.", "Acquisition.connect()  failed");
    mConnected = true;
}

void Acquisition::disconnect() {
    requireStopped("disconnect");
    if (!mConnected) {
        ZEL_LOG(WARNING) << "Acquisition.disconnect(): not connected.";
        return;
    }
    ZEL_LOG(STARTUP) << "Acquisition.disconnect()";
    mGrab.deinit();
    mConnected = false;
    mSettings.reset();
}

void Acquisition::configure(uint32_t xOffset, uint32_t width, uint32_t height, uint32_t bufferedLines,
                            uint32_t maxFormatLines) {
    requireStopped("configure");
    requireConnected("configure");
    ZEL_LOG(STARTUP) << "Acquisition.configure()";
    const Settings settings{xOffset, width, height, bufferedLines, maxFormatLines};
    // Equal settings are not enough: without a live server's frame buffer they must be sent again.
    if (mSettings == settings && mGrab.hasFrames())
        return;

    ZEL_LOG(STARTUP) << "Acquisition configure() Xoffset=" << xOffset << " width=" << width << " height=" << height
                     << " bufferedLines=" << bufferedLines << " maxFormatLines=" << maxFormatLines;
    // Keeps the divisions below from a zero height, and the ring from zero slots, by which
    // mergeView() takes a remainder.
    if (height == 0 || bufferedLines < height)
        fail("Acquisition.configure(): the ring would hold no frame!", "Acquisition.configure(): failed!");

    mSettings.reset(); // a refusal leaves the server without the earlier configuration too
    // 80 buffered lines of height 10 make 8 slots, and 30 format lines make 30 / 10 / 2 + 1 = 2
    // guard slots. A view of 30 lines that starts inside a frame touches 4 frames, so the shorter
    // side of a wrap is at most 2.
    const acq::Geometry geometry{
        .width = width, .height = height, .size = bufferedLines / height, .extension = maxFormatLines / height / 2 + 1};
    if (mGrab.configure(xOffset, geometry) < 0)
        fail("Acquisition.configure(): failed!");
    mSettings = settings;
}

void Acquisition::setFlipH(bool flip) {
    requireStopped("setFlipH");
    requireConnected("setFlipH");
    ZEL_LOG(STARTUP) << "Acquisition.setFlipH() " << (flip ? "TRUE" : "FALSE");
    if (mGrab.setSetFlipH(flip) < 0)
        fail("Acquisition.setFlipH(): failed!");
    mFlipH = flip;
}

void Acquisition::start() {
    if (mStarted) {
        ZEL_LOG(WARNING) << "Acquisition.start(): Acquisition already started!";
        return;
    }
    if (!isConfigured())
        fail("Acquisition.start(): not configured!");
    if (!mGrab.hasFrames())
        reconfigure();
    ZEL_LOG(STARTUP) << "Acquisition.start() ";
    {
        // Frame numbers begin at 0 again, and a loss count left over would shift the slots that
        // storedBefore() yields.
        TimedLock lock(mHeldMutex);
        mHeld = {};
    }
    mStarted = true; // the first frame may come before the server's answer
    if (mGrab.start() != 0) {
        mGrab.stop();
        mStarted = false;
        fail("Acquisition.start(): failed!");
    }
}

void Acquisition::stop() {
    if (!mStarted) {
        ZEL_LOG(WARNING) << "Acquisition.stop(): Acquisition not started!";
        return;
    }
    ZEL_LOG(STARTUP) << "Acquisition.stop() ";
    // Comes before mStarted is cleared: a callback that is still running may request or release
    // lines until its thread has been joined. Because of that join, stop() must not be called from
    // a callback.
    mGrab.stop();
    mStarted = false;
    // Configured now rather than at the next start, which would start this channel later than the others of the
    // same server by the time of the configuration.
    if (mGrab.stopConfirmed() && !mGrab.hasFrames()) {
        try {
            reconfigure();
        } catch (const ZelException&) {
            // already logged; the next start tries again
        }
    }
}

// A server that has ended since it was configured left the ring orphaned, and one started again in its place knows
// nothing of the configuration: it gets it again, since nothing else tells the client to resend it.
void Acquisition::reconfigure() {
    const Settings settings = *mSettings;
    configure(settings.xOffset, settings.width, settings.height, settings.bufferedLines, settings.maxFormatLines);
    setFlipH(mFlipH);
}

::pixkit::bgr8_view_t Acquisition::requestView(uint64_t start, uint64_t end) const {
    requireStarted("requestView");
    ZEL_LOG(DEBUG) << "Acquisition.requestView() start=" << start << " end=" << end;
    TimedLock lock(mHeldMutex);
    return mergeView(start, end, mHeld, mGrab.getSharedFrames());
}

void Acquisition::releaseUntil(uint64_t end) {
    requireStarted("releaseUntil");
    ZEL_LOG(INFO) << "Acquisition.releaseUntil() end=" << end;
    // Rounds down, so that a frame stays while one of its lines may still be needed: 29 at height
    // 10 gives frame 2, and only frames 0 and 1 go.
    const uint64_t frame = end / frameHeight();

    TimedLock lock(mHeldMutex);
    ZEL_LOG(DEBUG) << "Acquisition.releaseUntil()  frame=" << frame << " acquired " << mHeld.begin() << "/"
                   << mHeld.end();
    const HeldFrames::Released released = mHeld.releaseBefore(frame);
    if (released.lost > 0)
        ZEL_LOG(STARTUP) << "Acquisition.releaseUntil()  framesLost=" << released.lost;
    // Lost frames took no slot, so releasing one for them too would give away a frame that is
    // still held. The lock is kept meanwhile, so that no view is found in a slot on its way back.
    for (uint64_t i = 0; i < released.stored; ++i)
        mGrab.releaseFrame();
    ZEL_LOG(INFO) << "Acquisition.releaseUntil() end=" << end << " (" << released.stored
                  << " frames released) acquired " << mHeld.begin() << "/" << mHeld.end();
}

void Acquisition::cbFrame(uint32_t frame, int32_t signalLine, uint32_t lps) {
    {
        // Entered before the callback, so the consumer can request the new lines from within it,
        // and unlocked again by then, since requestView() takes the same mutex.
        TimedLock lock(mHeldMutex);
        mHeld.add(frame);
        ZEL_LOG(INFO) << "Acquisition.cbFrame() frame=" << frame << " signalLine=" << signalLine << " lps=" << lps
                      << " acquired " << mHeld.begin() << "/" << mHeld.end();
    }
    const uint64_t start = frame * frameHeight();
    if (signalLine >= 0)
        ZEL_LOG(DEBUG) << "Acquisition.cbFrame() signalLine=" << start + signalLine;
    mCallback.cbFrame(start, start + frameHeight(), signalLine, lps);
    ZEL_LOG(DEBUG2) << "Acquisition.cbFrame() end";
}

void Acquisition::cbFrameLost(uint32_t frame) {
    {
        tools::ProfileTimer timer("cbFrame_push_back_timer", true, lostFrameLimitMs);
        TimedLock lock(mHeldMutex);
        mHeld.addLost(frame);
        ZEL_LOG(WARNING) << "Acquisition.cbFrameLost() frame=" << frame << " acquired " << mHeld.begin() << "/"
                         << mHeld.end();
    }
    const uint64_t start = frame * frameHeight();
    tools::ProfileTimer timer("cbFrame_timer", true, lostFrameLimitMs);
    mCallback.cbFrameLost(start, start + frameHeight());
}

// Only the low 16 bits reach the consumer, while the log has the whole code: 0x12345 arrives as
// 0x2345, which is 9029.
void Acquisition::cbError(int32_t errorCode) {
    ZEL_LOG(ERROR) << "Acquisition.cbError() errorCode=" << errorCode;
    mCallback.cbError(static_cast<int16_t>(errorCode));
}

void Acquisition::requireStopped(const char* operation) const {
    if (mStarted)
        fail(fmt::format("Acquisition.{}(): Acquisition started!", operation));
}

void Acquisition::requireConnected(const char* operation) const {
    if (!mConnected)
        fail(fmt::format("Acquisition.{}(): not connected!", operation));
}

void Acquisition::requireStarted(const char* operation) const {
    if (!mStarted)
        fail(fmt::format("Acquisition.{}(): Acquisition stopped!", operation));
}

} // namespace zel
