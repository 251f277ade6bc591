// The frame side of the acquisition client: opens a channel's shared objects and turns the server's
// entries and error codes into callbacks, each on a thread of its own.
#pragma once

#include "acquisition/shared_frames.hpp"
#include "zel/src/ipm/acquisition/control_svr.hpp"

#include <thread>

namespace zel {

/// An exception that leaves a callback ends the process with status 1.
class iCbSharedGrab {
public:
    virtual void cbFrame(uint32_t frame, int32_t signalLine, uint32_t lps) = 0; ///< frame thread
    virtual void cbFrameLost(uint32_t frame) = 0;                               ///< frame thread
    virtual void cbError(int32_t errorCode) = 0;                                ///< error thread

protected:
    ~iCbSharedGrab() = default;
};

/// The owner calls init, configure, setSetFlipH, start, stop and deinit from one thread. Results are
/// the server's answers: negative for a failure.
class SharedGrab {
public:
    explicit SharedGrab(iCbSharedGrab& callback);
    /// Ends the threads if they still run, without telling the server.
    ~SharedGrab();

    int32_t init(const std::string& channel);
    void deinit();

    int32_t configure(uint32_t xOffset, const acq::Geometry& geometry);
    int32_t setSetFlipH(bool flip);
    /// The threads may run although it fails; a failed start is undone with stop().
    int32_t start();
    /// No callback runs afterwards, even if the server does not answer.
    void stop();
    /// Whether a server answered the last stop.
    bool stopConfirmed() const { return mStopConfirmed; }

    /// False also when the server that made the frame buffer has ended since.
    bool hasFrames() const { return mFrames && mFrames->serverAlive(); }
    /// These three need a successful configure().
    const acq::SharedFrames& getSharedFrames() const { return mFrames.value(); }
    uint32_t getFillCount() const { return getSharedFrames().fillCount(); }
    /// Gives the oldest frame's slot back to the server.
    void releaseFrame() { mFrames.value().release(); }

private:
    int32_t createFrames(const acq::Geometry& geometry);
    void destroyFrames();
    void printStatus() const;
    void joinThreads();
    void thread_cbFrame(const std::stop_token& stop);
    void thread_cbError(const std::stop_token& stop);

    iCbSharedGrab& mCallback;
    std::string mChannel; ///< empty until init() has succeeded
    ControlSvr mControl;
    bool mStopConfirmed = true; ///< false if the server did not answer the last stop
    std::optional<acq::SharedSemaphore> mSemaphore;
    std::optional<acq::SharedMemSync> mErrorBox;
    std::optional<acq::SharedFrames> mFrames; ///< present together with mRing
    std::optional<acq::SharedRingBuf> mRing;
    std::jthread mFrameThread;
    std::jthread mErrorThread;
};

} // namespace zel
