// Stands in for a line-scan frame grabber: cuts the same lines of one image set into a frame for
// each of its clients, at the pace of the speed profile.
#pragma once

#include "acquisition/frame_source.hpp"
#include "acquisition/shared_frames.hpp"
#include "zel/src/simuProgs/simuSharedAcq/simulation/image_reader.hpp"
#include "zel/src/simuProgs/simuSharedAcq/simulation/speed_profile.hpp"

#include <array>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>

namespace zel::simu {

class iCbFrame {
public:
    /// On the grabber's frame thread. `paint` is valid during the call.
    virtual void cbFrame(const acq::FramePainter& paint) = 0;

protected:
    ~iCbFrame() = default;
};

/// The frame thread starts when every configured client has started, and ends when one of them
/// stops. Clients call from threads of their own.
class SimGrabber {
public:
    /// The keys of the speed profile.
    static constexpr std::array<std::string_view, 6> configLabels{"DURATION_MIN",      "DURATION_MAX",
                                                                  "DURATION_RISE_CNT", "DURATION_HOLDMAX_CNT",
                                                                  "DURATION_FALL_CNT", "DURATION_HOLDMIN_CNT"};

    /// Reads the speed profile from `cfgFile`; throws ZelException if it cannot.
    SimGrabber(std::string name, const std::string& cfgFile);
    ~SimGrabber();

    /// Loads the image set; false if there is nothing to play.
    bool init(const std::string& simDataCfg);
    int32_t getCamWidth() const { return mReader.getWidth(); }

    void registerCbFrame(const iCbFrame& client) const;
    /// Enters a stopped client, or removes it if the images are too narrow for it. The height
    /// applies to all clients; those with another get no frames.
    bool configure(iCbFrame& client, const acq::Window& window);
    void start(iCbFrame& client);
    /// Returns after the client's last frame.
    void stop(iCbFrame& client);

private:
    using Clock = std::chrono::steady_clock;

    struct config_t {
        acq::Window window;
        bool enabled = false;
        bool heightReported = false;
    };

    void startThreadIfAllEnabled();
    void thread_timedCbs(const std::stop_token& stop);
    /// Returns the number of lines delivered. The copiers share each frame's lines.
    int32_t deliverFrames(::pixkit::RowPool& copiers);
    /// Sleeps until the profile's next period has passed since `from`, and returns when the next frame is due.
    Clock::time_point variableSleep(Clock::time_point from, SpeedProfile& profile, const std::stop_token& stop) const;

    const std::string mName;
    const SpeedProfile::Settings mSettings;
    ImageReader mReader; ///< the frame thread's, while there is one

    std::mutex mCommandMutex; ///< one client's command at a time
    std::mutex mClientMutex;  ///< against the frame thread, for the next two members
    std::map<iCbFrame*, config_t> mClientMap;
    int32_t mFrameHeight = 0;
    mutable std::condition_variable_any mSleep; ///< woken only by the request to stop
    std::jthread mThread;
};

} // namespace zel::simu
