// The client of one camera channel: presents the server's frames as one stream of numbered lines,
// and hands out views of them that point straight into the shared ring (docs/acquisition.md).
#pragma once

#include "zel/src/ipm/acquisition/held_frames.hpp"
#include "zel/src/ipm/acquisition/shared_grab.hpp"

#include <atomic>
#include <mutex>

namespace zel {

/// The consumer of an Acquisition. Lines are counted from 0 at every start; `end` is one past the last.
class IAcqCallbFrame {
public:
    /// On the frame thread, which must not be held up. `signalLine` counts within the frame, -1 for none.
    virtual void cbFrame(uint64_t start, uint64_t end, int32_t signalLine, uint32_t lps) = 0;
    /// On the frame thread. These lines can never be requested.
    virtual void cbFrameLost(uint64_t start, uint64_t end) = 0;
    /// On the error thread.
    virtual void cbError(int16_t errorCode) = 0;

protected:
    ~IAcqCallbFrame() = default;
};

/// One thread connects, configures, starts and stops; while started, any thread may request and
/// release lines. Misuse and failures are logged and thrown as ZelException.
class Acquisition final : private iCbSharedGrab {
public:
    explicit Acquisition(IAcqCallbFrame& callback);

    void connect(const std::string& channel);
    void disconnect();
    /// Frames are `width` pixels from `xOffset` on and `height` lines. The ring holds `bufferedLines`,
    /// and no view will be longer than `maxFormatLines`.
    void configure(uint32_t xOffset, uint32_t width, uint32_t height, uint32_t bufferedLines, uint32_t maxFormatLines);
    void setFlipH(bool flip);
    void start();
    /// No callback runs afterwards.
    void stop();

    bool isConnected() const { return mConnected; }
    bool isConfigured() const { return mSettings.has_value(); }
    bool isStarted() const { return mStarted; }

    /// The lines `start` to `end` - 1, valid until they are released.
    ::pixkit::bgr8_view_t requestView(uint64_t start, uint64_t end) const;
    /// Gives back the frames whose lines all lie below `end`, but never the newest.
    void releaseUntil(uint64_t end);

private:
    struct Settings {
        uint32_t xOffset, width, height, bufferedLines, maxFormatLines;
        bool operator==(const Settings&) const = default;
    };

    void cbFrame(uint32_t frame, int32_t signalLine, uint32_t lps) override;
    void cbFrameLost(uint32_t frame) override;
    void cbError(int32_t errorCode) override;

    void reconfigure();
    void requireStopped(const char* operation) const;
    void requireConnected(const char* operation) const;
    void requireStarted(const char* operation) const;
    uint64_t frameHeight() const { return mGrab.getSharedFrames().geometry().height; }

    IAcqCallbFrame& mCallback;
    bool mConnected = false;
    std::optional<Settings> mSettings; ///< what the server has accepted on this connection
    bool mFlipH = false;               ///< the mirroring last accepted, which a restarted server needs again
    std::atomic<bool> mStarted = false;
    mutable std::mutex mHeldMutex;
    HeldFrames mHeld;
    SharedGrab mGrab; ///< last, so that its threads end before the members they use
};

} // namespace zel
