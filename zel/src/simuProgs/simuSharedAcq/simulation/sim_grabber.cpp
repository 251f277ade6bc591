/*
 * Feeds the lines of one image reader to several clients from a single timed thread. Clients enter
 * with configure() and are enabled by start(); once all that are entered are enabled, the thread
 * rewinds the reader and then repeats three steps: paint the current lines for each client of the
 * right height, move the reader on, sleep until the next frame is due. Commands are serialised by
 * mCommandMutex, while mClientMutex keeps the client map and the frame height steady during a
 * delivery.
 */
#include "zel/src/simuProgs/simuSharedAcq/simulation/sim_grabber.hpp"

#include "zel/src/tools/config_reader.hpp"
#include "zel/src/tools/log.hpp"
#include "zel/src/tools/thread_info.hpp"
#include "zel/src/tools/zel_exception.hpp"

#include <iostream>
#include <ranges>
#include <utility>

namespace zel::simu {

namespace {

/// One thread cannot copy the lines of a fast wide camera; memory can take more.
constexpr int copyThreads = 2;

SpeedProfile::Settings readSettings(const std::string& name, const std::string& cfgFile) {
    tools::ConfigReader config;
    for (const std::string_view label : SimGrabber::configLabels)
        config.addLabel(std::string(label));
    if (config.read(cfgFile) < 0) {
        std::cout << "SimGrabber::SimGrabber(" << name << ") cfgfile=" << cfgFile << " ERROR\n";
        throw ZelException("SimGrabber::SimGrabber() ERROR cfgfile.");
    }
    return {.minimum = config.get<int32_t>("DURATION_MIN"),
            .maximum = config.get<int32_t>("DURATION_MAX"),
            .holdMaxCount = config.get<int32_t>("DURATION_HOLDMAX_CNT"),
            .fallCount = config.get<int32_t>("DURATION_FALL_CNT"),
            .holdMinCount = config.get<int32_t>("DURATION_HOLDMIN_CNT"),
            .riseCount = config.get<int32_t>("DURATION_RISE_CNT")};
}

} // namespace

// The members are initialised in the order of their declaration, so mName is ready when
// readSettings() prints it.
SimGrabber::SimGrabber(std::string name, const std::string& cfgFile)
    : mName(std::move(name)), mSettings(readSettings(mName, cfgFile)), mReader(mName) {}

// mThread is the last member and so the first to be destroyed: the frame thread is stopped and
// joined while the reader, the map and the mutexes still exist.
SimGrabber::~SimGrabber() {
    ZEL_LOG(INFO) << "~~~~~~~~~~~SimGrabber()";
}

bool SimGrabber::init(const std::string& simDataCfg) {
    ZEL_LOG(STARTUP) << "SimGrabber::init(" << mName << ") simDataCfg=" << simDataCfg;
    if (!mReader.init(simDataCfg))
        return false;
    std::cout << "SimGrabber::init(" << mName << ") cfg=" << simDataCfg << " ready" << std::endl;
    return true;
}

void SimGrabber::registerCbFrame(const iCbFrame& client) const {
    ZEL_LOG(STARTUP) << "SimGrabber::registerCbFrame(" << mName << ") self=" << &client;
}

// May run while the frame thread delivers to other clients; the new window and height then apply
// from the next frame on. With images 24 wide, offset 10 and width 14 just fit, while offset 11 is
// refused.
bool SimGrabber::configure(iCbFrame& client, const acq::Window& window) {
    ZEL_LOG(STARTUP) << "SimGrabber::configure(" << mName << ") o=" << window.xOffset << " w=" << window.width
                     << " h=" << window.height << " CamWidth=" << getCamWidth();
    std::scoped_lock lock(mCommandMutex, mClientMutex);
    if (window.xOffset + window.width > getCamWidth()) {
        ZEL_LOG(ERROR) << "SimGrabber::configure(" << mName << ") failed!  o+w=" << window.xOffset + window.width
                       << " greater than  png-image-width=" << getCamWidth();
        mClientMap.erase(&client);
        // The removed client may have been the only one not yet enabled, so the others must not go
        // on waiting for it.
        startThreadIfAllEnabled();
        return false;
    }
    // Replaces an earlier entry as a whole, which leaves the client disabled until start() and
    // lets a wrong height be reported anew.
    mClientMap[&client] = {window};
    mFrameHeight = window.height;
    return true;
}

void SimGrabber::start(iCbFrame& client) {
    std::scoped_lock lock(mCommandMutex, mClientMutex);
    ZEL_LOG(INFO) << "SimGrabber::start(" << mName
                  << ") m_startCnt=" << std::ranges::count_if(mClientMap | std::views::values, &config_t::enabled)
                  << "  m_ClientMap.size()=" << mClientMap.size();
    // Throws std::out_of_range for a client that is not entered, for instance after a refused
    // configure().
    mClientMap.at(&client).enabled = true;
    startThreadIfAllEnabled();
}

void SimGrabber::startThreadIfAllEnabled() {
    // A running thread is kept, as a second one would move the same reader. The map is tested for
    // being empty because all_of() is true for no clients.
    if (!mThread.joinable() && !mClientMap.empty() &&
        std::ranges::all_of(mClientMap | std::views::values, &config_t::enabled))
        mThread = std::jthread(std::bind_front(&SimGrabber::thread_timedCbs, this));
}

void SimGrabber::stop(iCbFrame& client) {
    // Without mClientMutex: the frame thread takes it for each frame, so holding it during the
    // join below could block both for good.
    std::lock_guard lock(mCommandMutex);
    mReader.stop();
    ZEL_LOG(DEBUG2) << "SimGrabber::stop(" << mName << ")  waiting";
    // Assigning an empty jthread requests the stop and joins. The other clients stay enabled but
    // get nothing until this one starts again or is removed; then the web begins at its first line
    // for all.
    mThread = {};
    mClientMap.at(&client).enabled = false;
}

void SimGrabber::thread_timedCbs(const std::stop_token& stop) try {
    tools::ThreadInfo::setThisThreadName("SimGrabber");
    // A camera delivers at its pace whatever else the machine does; as high as the client's frame thread.
    tools::ThreadInfo::setThisThreadPriority(tools::ThreadInfo::PrioHighest);
    ZEL_LOG(STARTUP) << "Started thread SimGrabber::thread_timedCbs(" << mName << ")";
    ZEL_LOG(DEBUG) << "SimGrabber::thread_timedCbs(" << mName << ")  duration=(" << mSettings.minimum << ";"
                   << mSettings.maximum << ")ms";
    mReader.start(); // here, because reloading the strip may take longer than a client waits for its answer
    // Made by this thread, so that they inherit its priority; they end with it.
    ::pixkit::RowPool copiers(copyThreads, "SimGrabberCopy");
    SpeedProfile profile(mSettings);
    // The first frame is delivered at once. The reader moves on only after all clients have been
    // served, so they see the same lines.
    for (Clock::time_point due = Clock::now(); !stop.stop_requested(); due = variableSleep(due, profile, stop))
        mReader.nextView(deliverFrames(copiers));
} catch (const std::exception& error) {
    ZEL_LOG(ERROR) << "SimGrabber::thread_timedCbs(" << mName << ")  std::exception:(" << error.what() << ")";
    tools::exitProcess(1);
}

int32_t SimGrabber::deliverFrames(::pixkit::RowPool& copiers) {
    std::lock_guard lock(mClientMutex);
    for (auto& [client, config] : mClientMap) {
        if (!config.enabled)
            continue;
        const acq::Window& window = config.window;
        const bool fits = window.height == mFrameHeight;
        // The flag takes the new state and yields the old one, so the error is logged when a
        // height stops fitting and not again for each skipped frame.
        if (!std::exchange(config.heightReported, !fits) && !fits)
            ZEL_LOG(ERROR) << "SimGrabber::thread_timedCbs(" << mName
                           << ")  no frames for a client with h=" << window.height << ": the grabber's height is "
                           << mFrameHeight;
        if (fits)
            client->cbFrame(
                [&](const ::pixkit::bgr8_view_t& slot) { mReader.copyCurrView(window.xOffset, slot, &copiers); });
    }
    return mFrameHeight;
}

// With a period of 40 ms and 10 ms spent on copying, it sleeps for 30 ms. After 55 ms of copying
// it does not sleep, and the next period counts from then.
SimGrabber::Clock::time_point SimGrabber::variableSleep(Clock::time_point from, SpeedProfile& profile,
                                                        const std::stop_token& stop) const {
    const SpeedProfile::Period period = profile.next();
    ZEL_LOG(DEBUG) << "SimGrabber::variableSleep(" << mName << ") " << period.phase << " t=" << period.duration.count()
                   << "ms";

    // Counting from when the last frame was due keeps copying and late wake-ups out of the rate;
    // a period that has already passed is not made up.
    const Clock::time_point due = std::max(from + period.duration, Clock::now());
    // Guards no data; the condition variable just needs a lock to wait with. As the predicate is
    // always false, only the due time or a stop request ends the wait.
    std::mutex mutex;
    std::unique_lock lock(mutex);
    mSleep.wait_until(lock, stop, due, [] { return false; });
    return due;
}

} // namespace zel::simu
