// The camera system of the process, with the start-up keys that say which channels exist.
#pragma once

#include "acquisition/server_log.hpp"
#include "platform/grabber/camera.hpp"

namespace grabserver {

/// A start-up step failed because of its configuration or its camera.
class StartupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class MilSystem {
public:
    /// Throws StartupError if a start-up key cannot be read.
    MilSystem(const std::string& cfgFile, int32_t systemNumber, acq::ServerLog& log);

    grabber::System& cameras() { return *mCameras; }
    /// By device number: one channel, or two in dual mode.
    const std::vector<std::string>& channelIds() const { return mChannelIds; }

private:
    std::vector<std::string> mChannelIds;
    std::unique_ptr<grabber::System> mCameras;
};

} // namespace grabserver
