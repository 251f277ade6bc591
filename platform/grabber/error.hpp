// How the grabber layer reports a failure.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace grabber {

/// The numbers reach logs and other processes.
enum class ErrorCode : int32_t {
    CameraNotFound = 1,
    BadCameraFile = 2,
    Feature = 3,         ///< a feature is missing, refuses a value or cannot be reached
    Stream = 4,          ///< grabbing cannot start
    IncompleteFrame = 5, ///< a frame arrived damaged
    FramesMissed = 6,    ///< frames of the camera never arrived
    CameraRemoved = 7,
};

class Error : public std::runtime_error {
public:
    Error(ErrorCode code, std::string function, const std::string& text)
        : std::runtime_error(text), code_(code), function_(std::move(function)) {}

    ErrorCode code() const { return code_; }
    /// The operation or feature that failed.
    const std::string& function() const { return function_; }

private:
    ErrorCode code_;
    std::string function_;
};

} // namespace grabber
