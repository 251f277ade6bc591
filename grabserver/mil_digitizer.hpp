// One camera input: grabs continuously, measures the line rate and the line of the input signal,
// and hands each frame to its channel.
#pragma once

#include "acquisition/shared_acq.hpp"
#include "grabserver/silence_watch.hpp"
#include "platform/grabber/camera.hpp"

#include <atomic>
#include <thread>

namespace grabserver {

/// The camera's failures are logged and passed to the channel's error mailbox.
class MilDigitizer final : public acq::FrameSource {
public:
    MilDigitizer(int device, grabber::System& system, acq::ServerLog& log);

    /// Before everything else. The channel must stop the digitizer before it goes.
    void registerCbFrame(acq::SharedAcq& channel);
    /// Opens the camera that `cfgFile` leads to.
    bool init(const std::string& cfgFile, bool freeRun);

    int32_t getCamWidth() const override { return mCamWidth; }
    bool configure(const acq::Window& window) override;
    void setFlipH(bool flip) override;
    bool start() override;
    void stop() override;

private:
    using TimePoint = grabber::Clock::time_point;

    struct Timing {
        int32_t signalLine;
        uint32_t lps;
    };

    /// The DCF file's path; nothing if the camera keys are unusable.
    std::optional<std::string> readConfig(const std::string& cfgFile, bool freeRun);
    /// Runs calls into the camera; false, after reporting it, if one fails.
    bool attempt(const std::function<void()>& calls);
    void grabFrames(const std::stop_token& stop);
    void AcqCallback(const grabber::Frame& frame);
    void reportMissedFrames(const grabber::Frame& frame);
    Timing measure(TimePoint arrival);
    void handOver(const grabber::Frame& frame, const Timing& timing);
    void InputCallback(TimePoint time);
    void ErrorHookCurrent(const grabber::Error& error);
    void ErrorHookFatal();
    void reportSilence(bool silent);

    const int mDevice;
    const std::string mName;
    grabber::System& mSystem;
    acq::ServerLog& mLog;
    acq::SharedAcq* mChannel = nullptr;

    // Set while stopped.
    int32_t mCamWidth = 0;
    acq::Window mWindow;
    bool mFlip = false;
    TimePoint mStartTime;

    // The grab thread's.
    uint32_t mFrameCount = 0;
    TimePoint mPreviousFrameTime;

    std::atomic<TimePoint> mSignalTime; ///< from the input thread to the grab thread; TimePoint() for none
    TimePoint mPreviousSignalTime;      ///< the input thread's

    std::string mCameraName; ///< as the camera file names it
    std::unique_ptr<grabber::Camera> mCamera;
    std::optional<SilenceWatch> mSilence; ///< while started
    std::jthread mGrabThread;
};

} // namespace grabserver
