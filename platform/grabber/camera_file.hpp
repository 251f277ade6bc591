// The camera configuration (DCF) file: which camera to open and which features to set (docs/grabber.md).
#pragma once

#include "platform/grabber/camera.hpp"

#include <filesystem>

namespace grabber {

struct CameraFile {
    struct Setting {
        std::string feature;
        std::optional<std::string> value; ///< none: the feature is a command
    };

    /// Throws an Error that names the file and the line.
    static CameraFile read(const std::filesystem::path& file);

    /// Opens the camera and applies the settings in their order.
    std::unique_ptr<Camera> open(System& system) const;

    Transport transport = Transport::GigEVision;
    std::string cameraId;
    std::string inputSignal; ///< the feature for Camera::watchInput; empty for none
    StreamSettings stream;
    std::vector<Setting> settings;
};

} // namespace grabber
