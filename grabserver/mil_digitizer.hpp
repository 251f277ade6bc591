// One camera input: grabs continuously, measures the line rate and the line of the input signal,
// and hands each frame to its channel.
#pragma once

#include "acquisition/shared_acq.hpp"
#include "grabserver/silence_watch.hpp"
#include "platform/grabber/camera_file.hpp"

#include <atomic>
#include <thread>

namespace grabserver {

/// The camera's failures are logged and passed to the channel's error mailbox. A camera that goes away is let go
/// and opened again from its camera file: while grabbing, it is looked for every few seconds and its grab taken up
/// again; while stopped, at the next command.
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
    /// Opens the camera of the camera file anew, with the window, buffers and input of the last setup.
    void reopen();
    /// Reopens a camera that went away while stopped; false, after reporting it, if it is not back.
    bool ensureCamera();
    /// Starts the camera, with the frame count and the timing from zero.
    void beginGrab();
    void grabFrames(const std::stop_token& stop);
    /// After the camera was lost while grabbing: looks for it until it grabs again; false once `stop` is requested.
    bool takeUpAgain(const std::stop_token& stop);
    /// One line for each loss and for each return, whoever notices first.
    void noteLoss();
    void noteBack();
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

    grabber::CameraFile mFile;
    bool mWatchingInput = false;
    std::string mCameraName;               ///< as the camera file names it
    std::atomic<bool> mCameraGone = false; ///< set from a thread of the camera; outlives it
    std::unique_ptr<grabber::Camera> mCamera;
    std::optional<SilenceWatch> mSilence; ///< while started
    std::jthread mGrabThread;
};

} // namespace grabserver
