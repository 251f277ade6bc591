// A filled grab buffer, and the one copy that takes its pixels out.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace grabber {

using Clock = std::chrono::steady_clock;

enum class PixelFormat { Bgr8, Rgb8, Other };

/// The pixels belong to the camera; they stay until the frame is requeued or the buffers are made anew.
struct Frame {
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    std::size_t pitch = 0; ///< bytes from row to row, padding included
    PixelFormat format = PixelFormat::Other;
    bool complete = false;     ///< false: the transfer failed, and the fields above mean nothing
    uint32_t index = 0;        ///< of the grab buffer
    uint32_t missedBefore = 0; ///< frames that the camera sent since the previous one and that never arrived
    Clock::time_point arrival;
};

/// Writes a complete Bgr8 or Rgb8 frame as blue, green, red rows without padding, in one pass.
void copyAsBgr(const Frame& frame, uint8_t* destination, bool mirrored);

} // namespace grabber
