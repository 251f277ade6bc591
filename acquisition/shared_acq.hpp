// The frame producer of one channel: owns the shared frame objects and publishes into them what its
// FrameSource delivers.
#pragma once

#include "acquisition/frame_source.hpp"
#include "acquisition/shared_frames.hpp"

#include <mutex>

namespace acq {

/// The commands come from one thread. No lock guards the frame path: the shared objects change
/// only while the source is stopped.
class SharedAcq {
public:
    SharedAcq(const std::string& channel, FrameSource& source, const ServerTraits& traits);
    ~SharedAcq();

    const std::string& name() const { return mName; }
    const std::string& channel() const { return mChannel; }
    const ServerTraits& traits() const { return mTraits; }

    /// Only while disabled. An unchanged geometry keeps the shared objects.
    bool configure(uint32_t xOffset, const Geometry& geometry);
    void setFlipH(uint32_t flip);
    int32_t getCamWidth() const { return mSource.getCamWidth(); }
    /// Enabling starts again at frame 0 and slot 0; it fails unless the last configure succeeded.
    bool enable(bool on);

    /// The number that the next frame gets. For the thread that delivers frames.
    uint32_t frameNumber() const { return mFrameNumber; }
    /// Publishes a frame. False, without a call of `paint`, if the client has left no room for it.
    bool cbFrame(const FramePainter& paint, int32_t signalLine, uint32_t lps);
    /// Publishes that the camera lost a frame, so that later lines keep their numbers.
    void cbFrameLost();
    /// From any thread.
    void cbError(int32_t errorCode);

private:
    bool createFrames(const Geometry& geometry);
    void destroyFrames();
    bool hasRoomForEntry();
    void publish(int32_t valid, int32_t signalLine, uint32_t lps);

    const ServerTraits mTraits;
    const std::string mChannel;
    const std::string mName;
    const ObjectNames mNames;
    FrameSource& mSource;

    SharedSemaphore mSemaphore;
    std::optional<SharedMemSync> mErrorBox;
    std::mutex mErrorMutex;
    std::optional<SharedFrames> mFrames; ///< present together with mRing
    std::optional<SharedRingBuf> mRing;

    bool mConfigured = false;
    bool mEnabled = false;
    uint32_t mFrameNumber = 0;
    bool mRingFullReported = false;
};

} // namespace acq
