/*
 * Runs one camera for the shared-memory server. init() reads the configuration and opens the
 * camera, configure() sets window and buffers, and start() launches a grab thread that stop()
 * ends. On that thread a frame is timed, checked against the window and copied into the channel,
 * then its buffer goes back to the camera. Input signals come in by callback and meet the frames
 * through mSignalTime. A removed camera is reopened with the remembered window, by the grab thread
 * or by the next configure() or start().
 */
#include "grabserver/mil_digitizer.hpp"

#include "grabserver/log.hpp"
#include "platform/grabber/camera_file.hpp"
#include "zel/src/tools/config_reader.hpp"

#include <algorithm>
#include <condition_variable>
#include <iostream>
#include <utility>

namespace grabserver {

namespace {

// Also the modulus by which AcqCallback() works out which buffer a frame should be in.
constexpr uint32_t grabBufferCount = 16;
/// A started camera that delivers no frame for this long is named in the log (docs/programs/grabserver.md).
constexpr std::chrono::seconds silenceLimit{3};
/// How often a camera that was lost while grabbing is looked for; each look is one search for the camera file's id.
constexpr std::chrono::seconds searchInterval{2};

double secondsOf(grabber::Clock::duration time) {
    return std::chrono::duration<float>(time).count();
}

} // namespace

MilDigitizer::MilDigitizer(int device, grabber::System& system, acq::ServerLog& log)
    : mDevice(device), mName("MilDigitizer_Dev" + std::to_string(device)), mSystem(system), mLog(log) {
    ACQ_LOG(mLog, STARTUP) << mName << " constructor:  dev=" << device << "  milSystem=" << system.description();
}

// Must come before init() and start(), which use mChannel without testing it.
void MilDigitizer::registerCbFrame(acq::SharedAcq& channel) {
    ACQ_LOG(mLog, INFO) << mName << "::registerCbFrame()";
    mChannel = &channel;
}

bool MilDigitizer::init(const std::string& cfgFile, bool freeRun) {
    ACQ_LOG(mLog, INFO) << mName << "::init()";
    const std::optional<std::string> path = readConfig(cfgFile, freeRun);
    if (!path)
        return false;
    ACQ_LOG(mLog, INFO) << mName << "::init()  " << *path;

    grabber::Window window{};
    // The camera's name is stored before reopen(), because the removal callback set up there logs
    // it.
    const bool opened = attempt([&] {
        mFile = grabber::CameraFile::read(*path);
        mCameraName = mFile.cameraId;
        reopen();
        mCamWidth = mCamera->sensorWidth();
        window = mCamera->window();
    });
    if (!opened) {
        ACQ_LOG(mLog, ERROR) << mName << "::init() MdigAlloc failed.";
        return false;
    }
    ACQ_LOG(mLog, STARTUP) << mName << "::init() CamWidth=" << mCamWidth << "  Offset=" << window.xOffset
                           << "  Width=" << window.width << "  Height=" << window.height << " device=" << mDevice;

    const auto watchInput = [&] {
        mCamera->watchInput(mFile.inputSignal, std::bind_front(&MilDigitizer::InputCallback, this));
    };
    // Set only after this first watch succeeds, so the reopen() above did not watch the input,
    // while later ones do. A camera whose input cannot be watched still serves, only without
    // signal lines.
    mWatchingInput = !mFile.inputSignal.empty() && attempt(watchInput);
    if (!mFile.inputSignal.empty() && !mWatchingInput)
        std::cout << "error 0" << std::endl;
    return true;
}

// Throws grabber::Error on failure, so callers wrap it in attempt() or catch it themselves.
// Besides opening the camera it restores the callbacks, the window and the buffers that went with
// the old one.
void MilDigitizer::reopen() {
    mCamera.reset(); // a lost camera gives up its control first
    mCamera = mFile.open(mSystem);
    mCamera->watchRemoval([this] { noteLoss(); });
    // In init() no window has been accepted yet; configure() then sets the window and the buffers
    // itself.
    if (mWindow.width > 0) {
        mCamera->setWindow({.xOffset = mWindow.xOffset, .width = mWindow.width, .height = mWindow.height});
        mCamera->allocateBuffers(grabBufferCount);
    }
    if (mWatchingInput)
        mCamera->watchInput(mFile.inputSignal, std::bind_front(&MilDigitizer::InputCallback, this));
}

// Covers a camera lost between grabs, and a search that stop() cut short with mCamera empty. The
// flag is cleared only after the whole of reopen(), so a half-finished attempt is repeated at the
// next call.
bool MilDigitizer::ensureCamera() {
    if (mCamera && !mCameraGone)
        return true;
    if (!attempt([&] { reopen(); }))
        return false;
    noteBack();
    return true;
}

std::optional<std::string> MilDigitizer::readConfig(const std::string& cfgFile, bool freeRun) {
    zel::tools::ConfigReader config;
    for (const char* label : {"FILE_PATH", "FILE_DCF", "FILE_DCF_FR", "EXPOSURE_TIMER2_PULSE", "EXPOSURE_TIMER2_DELAY"})
        config.addLabel(label);
    if (config.read(cfgFile) < 0) {
        ACQ_LOG(mLog, ERROR) << mName << "::readConfig() cfg.read ";
        return std::nullopt;
    }
    // Exactly one of the two must be set: both true is refused, and so is both false.
    if (config.get<bool>("EXPOSURE_TIMER2_PULSE") == config.get<bool>("EXPOSURE_TIMER2_DELAY")) {
        ACQ_LOG(mLog, ERROR) << mName << "::readConfig() : EXPOSURE_TIMER2_PULSE == EXPOSURE_TIMER2_DELAY";
        return std::nullopt;
    }
    // Joined without a separator, so FILE_PATH has to end with its own slash.
    return config.getString("FILE_PATH") + config.getString(freeRun ? "FILE_DCF_FR" : "FILE_DCF");
}

bool MilDigitizer::configure(const acq::Window& window) {
    ACQ_LOG(mLog, STARTUP) << mName << "::configure() Xoffset=" << window.xOffset << "  width=" << window.width
                           << "  height=" << window.height;
    if (!ensureCamera())
        return false;
    if (window.xOffset + window.width > mCamWidth) {
        ACQ_LOG(mLog, ERROR) << mName << "::configure() offset+width > CamWidth" << window.xOffset << "+"
                             << window.width << " > " << mCamWidth;
        return false;
    }
    const bool accepted = attempt([&] {
        if (mCamera->pixelFormat() == grabber::PixelFormat::Other)
            throw grabber::Error(grabber::ErrorCode::Feature, "PixelFormat", "three bands of 8 bits are needed");
        mCamera->setWindow({.xOffset = window.xOffset, .width = window.width, .height = window.height});
    });
    if (!accepted)
        return false;
    // Remembered only once the camera has taken it, since reopen() applies it again and handOver()
    // rejects frames of any other size.
    mWindow = window;

    ACQ_LOG(mLog, STARTUP) << mName << "::destroyFrames()";
    ACQ_LOG(mLog, INFO) << mName << "::createFrames() SizeInBytes=" << acq::bytesPerPixel;
    if (attempt([&] { mCamera->allocateBuffers(grabBufferCount); }))
        return true;
    ACQ_LOG(mLog, ERROR) << mName << "::createFrames(): GrabBuffer allocation failed!!";
    return false;
}

void MilDigitizer::setFlipH(bool flip) {
    ACQ_LOG(mLog, STARTUP) << mName << "::setFlipH() flip=" << flip;
    mFlip = flip;
}

bool MilDigitizer::start() {
    ACQ_LOG(mLog, STARTUP) << mChannel->name() << "TIME=" << NowTime();
    ACQ_LOG(mLog, INFO) << mName << "::start()";
    if (!ensureCamera() || !attempt([&] { beginGrab(); }))
        return false;
    // Must exist before the thread, which calls it for the first frame.
    mSilence.emplace(silenceLimit, std::bind_front(&MilDigitizer::reportSilence, this));
    mGrabThread = std::jthread([this](const std::stop_token& stop) { grabFrames(stop); });
    return true;
}

// Also run after a recovery, so the count and the rate that stop() logs cover only the time since
// then. The count restarts at 0 to match the buffer indices, and a default TimePoint means that no
// signal is waiting.
void MilDigitizer::beginGrab() {
    mFrameCount = 0;
    mStartTime = mPreviousFrameTime = grabber::Clock::now();
    mSignalTime = mPreviousSignalTime = TimePoint();
    mCamera->start();
}

void MilDigitizer::stop() {
    // Assigning an empty jthread requests a stop and joins, so the grab thread no longer uses
    // mSilence or mCamera below.
    mGrabThread = {};
    mSilence.reset();
    // Empty if the thread was stopped while it was searching for a lost camera.
    if (mCamera)
        mCamera->stop();
    // For example, 300 frames in 10 s log as 30 frames/sec and 33.3 ms/frame.
    const double rate = mFrameCount / secondsOf(grabber::Clock::now() - mStartTime);
    ACQ_LOG(mLog, INFO) << mName << "::stop(): " << mFrameCount << " frames grabbed at " << rate << " frames/sec ("
                        << 1000 / rate << " ms/frame).";
}

// Only grabber::Error becomes false, after it is logged and sent to the client; other exceptions
// pass through.
bool MilDigitizer::attempt(const std::function<void()>& calls) {
    try {
        calls();
        return true;
    } catch (const grabber::Error& error) {
        ErrorHookCurrent(error);
        return false;
    }
}

void MilDigitizer::grabFrames(const std::stop_token& stop) {
    do {
        try {
            while (const std::optional<grabber::Frame> frame = mCamera->grab(stop)) {
                // Noted before the frame is checked, so even a damaged one that handOver()
                // discards ends the silence.
                mSilence->delivered();
                AcqCallback(*frame);
                // Returned only after the copy, because the camera may fill the buffer again.
                mCamera->requeue(*frame);
            }
            return;
        } catch (const grabber::Error& error) {
            ErrorHookCurrent(error);
            // Only a removed camera is worth searching for; any other error ends the thread, and
            // grabbing resumes with the next start().
            if (error.code() != grabber::ErrorCode::CameraRemoved) {
                ErrorHookFatal();
                return;
            }
        }
        noteLoss();
    } while (takeUpAgain(stop));
}

bool MilDigitizer::takeUpAgain(const std::stop_token& stop) {
    mCamera.reset();
    std::mutex mutex;
    std::condition_variable_any wakeUp;
    std::unique_lock lock(mutex);
    // Nothing notifies wakeUp; it serves as a sleep that a stop request can break. A timeout
    // yields false and leads to one more try, a stop yields true and leaves the loop.
    while (!wakeUp.wait_for(lock, stop, searchInterval, [&] { return stop.stop_requested(); })) {
        try {
            reopen();
            beginGrab();
            noteBack();
            return true;
        } catch (const grabber::Error& error) {
            // Kept out of ErrorHookCurrent(), so that a long absence does not send the client an
            // error at each try.
            ACQ_LOG(mLog, DEBUG) << mName << ": camera " << mCameraName << " not back: " << error.what();
        }
    }
    return false;
}

void MilDigitizer::noteLoss() {
    // The removal callback and the grab thread can both report the same loss; the exchange lets
    // just the first one log it.
    if (mCameraGone.exchange(true))
        return;
    ACQ_LOG(mLog, WARNING) << mName << ": lost camera " << mCameraName;
    mLog.flush();
}

void MilDigitizer::noteBack() {
    if (!mCameraGone.exchange(false))
        return;
    ACQ_LOG(mLog, WARNING) << mName << ": camera " << mCameraName << " is back";
    mLog.flush();
}

void MilDigitizer::AcqCallback(const grabber::Frame& frame) {
    // Comes first because it moves mPreviousFrameTime, from which measure() takes the period.
    if (frame.missedBefore > 0)
        reportMissedFrames(frame);
    handOver(frame, measure(frame.arrival));

    // Frame 35 of a grab, counted from 0, belongs in buffer 3.
    if (mFrameCount % grabBufferCount != frame.index)
        ACQ_LOG(mLog, ERROR) << mName << ".AcqCallback() MILBUFFER lost (" << mFrameCount % grabBufferCount << ","
                             << frame.index << ")";
    ++mFrameCount;
    ACQ_LOG(mLog, DEBUG) << mName << " AcqCallback() milIndex=" << frame.index << " end";
}

// Tells the channel of each lost frame, then shortens the period. With 3 missed and 40 ms since
// the last frame, each share is 10 ms, so the previous frame time moves to 10 ms before this
// arrival.
void MilDigitizer::reportMissedFrames(const grabber::Frame& frame) {
    ErrorHookCurrent({grabber::ErrorCode::FramesMissed, "grab", std::to_string(frame.missedBefore) + " frames missed"});
    for (uint32_t count = 0; count < frame.missedBefore; ++count)
        mChannel->cbFrameLost();

    // Only the last share of the elapsed time is this frame's, and only a signal within that share.
    mPreviousFrameTime = frame.arrival - (frame.arrival - mPreviousFrameTime) / (frame.missedBefore + 1);
    // Clears the signal only if it is still the one just read; a newer one from the input callback
    // stays.
    if (TimePoint signal = mSignalTime; signal < mPreviousFrameTime)
        mSignalTime.compare_exchange_strong(signal, TimePoint());
}

MilDigitizer::Timing MilDigitizer::measure(TimePoint arrival) {
    const TimePoint begin = std::exchange(mPreviousFrameTime, arrival);
    // At least one clock tick, so the divisions by the period never meet zero.
    const double period = secondsOf(std::max(arrival - begin, grabber::Clock::duration(1)));
    const double lps = mWindow.height / period;

    double dist = -1;
    double fact = 0;
    int32_t line = acq::noSignal;
    // Taking the signal also clears it, so it counts for one frame only.
    if (const TimePoint signal = mSignalTime.exchange(TimePoint()); signal != TimePoint()) {
        dist = secondsOf(signal - begin);
        fact = dist / period;
        // A signal at the very edge of the period may be stamped just outside it.
        line = static_cast<int32_t>(std::clamp<double>(mWindow.height * fact, 0, mWindow.height - 1));
    }
    ACQ_LOG(mLog, INFO) << mName << " frame  " << period * 1000 << "ms";
    ACQ_LOG(mLog, DEBUG) << mName << " lps=" << lps << " dist=" << dist << " fact=" << fact << " line=" << line
                         << " height=" << mWindow.height;
    // A very short period can push lps beyond 32 bits; the cap keeps the conversion in range.
    return {.signalLine = line, .lps = static_cast<uint32_t>(std::min<double>(lps, INT32_MAX))};
}

void MilDigitizer::handOver(const grabber::Frame& frame, const Timing& timing) {
    const uint32_t number = mChannel->frameNumber();
    ACQ_LOG(mLog, INFO) << mChannel->name() << ".cbFrame() " << number << " sigLine=" << timing.signalLine
                        << " lps=" << timing.lps;
    // Checked before the copy, and a rejected frame is still reported to the channel as lost.
    if (!frame.complete || frame.format == grabber::PixelFormat::Other || frame.width != mWindow.width ||
        frame.height != mWindow.height) {
        ErrorHookCurrent({grabber::ErrorCode::IncompleteFrame, "grab", "the frame is damaged or of another size"});
        mChannel->cbFrameLost();
        return;
    }
    const auto paint = [&](const pixkit::bgr8_view_t& slot) { copyAsBgr(frame, pixkit::row_data(slot, 0), mFlip); };
    if (mChannel->cbFrame(paint, timing.signalLine, timing.lps))
        ACQ_LOG(mLog, INFO) << mChannel->name() << ".cbFrame() frame=" << number << " srcview=" << frame.width << "/"
                            << frame.height << " signalLine=" << timing.signalLine << " lps=" << timing.lps;
}

void MilDigitizer::InputCallback(TimePoint time) {
    // One signal is kept at a time: a second one before the next frame replaces the first.
    mSignalTime = time;
    ACQ_LOG(mLog, DEBUG) << mName << " InputCallback() " << time.time_since_epoch().count();
    ACQ_LOG(mLog, INFO) << mName << " InputCallback() diff=" << secondsOf(time - mPreviousSignalTime) * 1000 << "ms";
    mPreviousSignalTime = time;
}

// The log gets the function and the text, the client only the numeric code.
void MilDigitizer::ErrorHookCurrent(const grabber::Error& error) {
    const auto code = static_cast<int32_t>(error.code());
    ACQ_LOG(mLog, ERROR) << "###ErrorHookCurrent\n";
    std::cout << "\n###ErrorHookCurrent" << std::endl;
    ACQ_LOG(mLog, ERROR) << "Error in Function=" << error.function() << " type=" << error.what() << "type-id=" << code;
    mLog.flush();
    mChannel->cbError(code);
}

// Can be called only while mSilence lives, from start() to stop(). It writes to the log alone and
// sends the client no error.
void MilDigitizer::reportSilence(bool silent) {
    if (silent)
        ACQ_LOG(mLog, WARNING) << mName << ": no frame from camera " << mCameraName << " for " << silenceLimit.count()
                               << " s";
    else
        ACQ_LOG(mLog, WARNING) << mName << ": frames from camera " << mCameraName << " again";
    mLog.flush();
}

// Marks the end of the grab thread; the error itself has already gone out through
// ErrorHookCurrent().
void MilDigitizer::ErrorHookFatal() {
    ACQ_LOG(mLog, ERROR) << "\n###ErrorHookFatal\n";
    std::cout << "\n###ErrorHookFatal" << std::endl;
    mLog.flush();
}

} // namespace grabserver
