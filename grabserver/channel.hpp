// One camera channel of grabserver: the shared-memory server, fed by a digitizer.
#pragma once

#include "acquisition/control_clt.hpp"
#include "grabserver/mil_digitizer.hpp"

namespace grabserver {

/// Serves its client from construction to destruction.
class Channel {
public:
    struct Settings {
        std::string id;
        int device = 0;
        std::string cfgFile; ///< with the camera keys
        bool freeRun = false;
    };

    /// Throws StartupError if the camera cannot be opened.
    Channel(const Settings& settings, grabber::System& system, acq::ServerLog& log);

private:
    MilDigitizer mDigitizer;
    acq::SharedAcq mAcq;
    std::optional<acq::ControlClt> mControl; ///< takes commands only once the camera is open
};

} // namespace grabserver
