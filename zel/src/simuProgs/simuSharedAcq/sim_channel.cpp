/*
 * Connects one shared-memory server to an image grabber and the server's log to the program's log.
 * The control object passes the client's requests on to the channel, which hands them to the
 * grabber; the grabber calls back with a painter for each frame, and the channel publishes it with
 * a line rate measured from its own clock.
 */
#include "zel/src/simuProgs/simuSharedAcq/sim_channel.hpp"

#include "zel/src/tools/clock.hpp"
#include "zel/src/tools/log.hpp"

namespace zel::simu {

namespace {

/// Writes the shared server code's lines into the program's log, each switched by its own location.
class ProgramLog final : public acq::ServerLog {
    // The cast relies on both level enumerations using the same numbers.
    bool enabled(acq::Level level, const char* file, int line) override {
        return tools::zelLogMan.LogEnabled(static_cast<tools::TLogLevel>(level), {file, line});
    }
    void write(acq::Level level, std::string_view message) override {
        tools::FILELog().Get(static_cast<tools::TLogLevel>(level)) << message;
    }
    void flush() override { tools::zelLogMan.flush(); }
};

// Defined before the traits, which refer to it.
ProgramLog programLog;

const acq::ServerTraits traits{.log = programLog,
                               .namePrefix = "SharedAcqSimu_",
                               .ringFullText = ".cbFrame() m_FramesInfoBuf full()",
                               .unknownExceptionText = " unknown exception: (not specified)",
                               .hasErrorMailbox = false,
                               .endProcess = [] { tools::exitProcess(1); }};

} // namespace

SimChannel::SimChannel(const std::string& ipmId, SimGrabber& grabber)
    : mGrabber(grabber), mAcq(ipmId, *this, traits), mControl(mAcq) {
    mGrabber.registerCbFrame(*this);
    // Comes last, because requests may arrive from here on and need a grabber that already knows
    // this channel.
    mControl.start();
}

bool SimChannel::configure(const acq::Window& window) {
    mWindow = window;
    return mGrabber.configure(*this, window);
}

bool SimChannel::start() {
    // Set before the grabber starts, since the first frame measures its duration from here.
    mLastClock = tools::get_clock();
    mGrabber.start(*this);
    return true;
}

void SimChannel::cbFrame(const acq::FramePainter& paint) {
    // At least one tick after the last frame, so the duration is never zero or negative and can be
    // divided by.
    const int64_t now = std::max(tools::get_clock(), mLastClock + 1);
    const double duration = tools::diff_clock(mLastClock, now);
    // Lines per second: a frame of 1000 lines after 0.05 s gives 20000.
    const double lps = mWindow.height / duration;
    const uint32_t frame = mAcq.frameNumber();
    if (mAcq.cbFrame(paint, acq::noSignal, static_cast<uint32_t>(std::llround(lps))))
        ZEL_LOG(INFO) << mAcq.name() << ".cbFrame() frame=" << frame << " srcview=" << mWindow.width << "/"
                      << mWindow.height << " dur=" << duration * 1000 << "ms  lps=" << lps;
    // Only a frame that advanced the number moves the clock on. Otherwise the next duration still
    // counts from the last numbered frame.
    if (mAcq.frameNumber() != frame)
        mLastClock = now;
}

} // namespace zel::simu
