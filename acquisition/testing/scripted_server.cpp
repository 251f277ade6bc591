/*
 * Puts a camera under the test's control behind the real acquisition server. The client's commands
 * arrive through configure(), setFlipH(), start() and stop(), which record them in the state, and
 * sendFrame() paints the accepted window from the web function straight into a slot. Frames pass
 * only between a successful start and the next stop. One mutex guards the state, the refusal
 * switch and the log, and it is held while a frame is painted.
 */
#include "acquisition/testing/scripted_server.hpp"

#include <cstdlib>

namespace acq::testing {

namespace {

/// Word 1 of the frame buffer or of the information ring, read without resetting it as a client would.
uint32_t countIn(const std::string& name) {
    const auto memory = os::SharedMemory::open(name);
    return SharedCount(memory, sizeof(uint32_t)).value();
}

} // namespace

pixkit::bgr8_pixel_t ScriptedServer::numberedWeb(int32_t x, uint64_t line) {
    return {static_cast<uint8_t>(x), static_cast<uint8_t>(line), static_cast<uint8_t>(line >> 8)};
}

ScriptedServer::ScriptedServer(const std::string& channel, Web web, int32_t camWidth)
    : mWeb(std::move(web)),
      mCamWidth(camWidth),
      mAcq(channel, *this,
           {.log = *this,
            .namePrefix = "Scripted_",
            .ringFullText = " ring full",
            .unknownExceptionText = " unknown exception",
            .hasErrorMailbox = true,
            .endProcess = std::abort}),
      mControl(mAcq) {
    // Comes last because commands may call back into this object from here on, and they need every
    // member constructed.
    mControl.start();
}

ScriptedServer::State ScriptedServer::state() const {
    std::lock_guard lock(mMutex);
    return mState;
}

std::vector<std::string> ScriptedServer::logMessages() const {
    std::lock_guard lock(mMutex);
    return mMessages;
}

void ScriptedServer::refuseStart(bool refuse) {
    std::lock_guard lock(mMutex);
    mRefuseStart = refuse;
}

bool ScriptedServer::sendFrame(int32_t signalLine, uint32_t lps) {
    // Held until the frame is delivered, so that neither a stop nor a new window can come in the
    // middle of the painting.
    std::lock_guard lock(mMutex);
    if (!mState.started)
        return false;
    const uint64_t firstLine = uint64_t{mAcq.frameNumber()} * mState.window.height;
    const auto paint = [&](const pixkit::bgr8_view_t& slot) {
        for (int y = 0; y < slot.height(); ++y)
            for (int x = 0; x < slot.width(); ++x)
                slot(x, y) = mWeb(mState.window.xOffset + x, firstLine + y);
    };
    return mAcq.cbFrame(paint, signalLine, lps);
}

void ScriptedServer::loseFrame() {
    std::lock_guard lock(mMutex);
    if (mState.started)
        mAcq.cbFrameLost();
}

void ScriptedServer::sendError(int32_t errorCode) {
    mAcq.cbError(errorCode);
}

uint32_t ScriptedServer::fillCount() const {
    return countIn(ObjectNames(mAcq.channel()).buffer);
}

uint32_t ScriptedServer::unread() const {
    return countIn(ObjectNames(mAcq.channel()).info);
}

bool ScriptedServer::configure(const Window& window) {
    std::lock_guard lock(mMutex);
    ++mState.configures;
    // With 4096 camera columns, a width of 4000 is accepted at offset 96 and refused at 97. A
    // refusal is counted too, but the previous window stays.
    if (window.xOffset + window.width > mCamWidth)
        return false;
    mState.window = window;
    return true;
}

void ScriptedServer::setFlipH(bool flip) {
    std::lock_guard lock(mMutex);
    mState.flipH = flip;
}

bool ScriptedServer::start() {
    std::lock_guard lock(mMutex);
    ++mState.starts;
    // A refused start is counted as well, and it leaves the server stopped even if it was running.
    mState.started = !mRefuseStart;
    return mState.started;
}

void ScriptedServer::stop() {
    std::lock_guard lock(mMutex);
    mState.started = false;
}

void ScriptedServer::write(Level, std::string_view message) {
    std::lock_guard lock(mMutex);
    mMessages.emplace_back(message);
}

// Stops at the first pixel that differs; a view without pixels passes.
bool showsLines(const pixkit::bgr8c_view_t& view, uint64_t firstLine, int32_t xOffset, const ScriptedServer::Web& web) {
    for (int y = 0; y < view.height(); ++y)
        for (int x = 0; x < view.width(); ++x)
            if (view(x, y) != web(xOffset + x, firstLine + y))
                return false;
    return true;
}

} // namespace acq::testing
