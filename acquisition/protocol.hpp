// What an acquisition server and its client agree on: object names, commands and records
// (docs/acquisition.md). Every word is 32 bits wide and little-endian.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>

namespace acq {

static_assert(std::endian::native == std::endian::little);

/// The names of one channel's shared objects.
struct ObjectNames {
    explicit ObjectNames(const std::string& channel)
        : control("SHAREDACQ_CTRL_" + channel),
          response("SHAREDACQ_RSP_" + channel),
          error("SHAREDACQ_ERROR_" + channel),
          semaphore("SHAREDACQ_SEMAPHORE_" + channel),
          buffer("SHAREDACQ_BUFFER_" + channel),
          info("SHAREDACQ_INFO_" + channel) {}

    std::string control, response, error, semaphore, buffer, info;
};

enum CommandCode : int32_t {
    Cmd_Alive = 1,
    Cmd_Configure = 2, ///< x offset, width, height, size, extension
    Cmd_SetFlipH = 3,  ///< 1 to mirror the lines, 0 not to
    Cmd_GetCamWidth = 4,
    Cmd_Start = 5,
    Cmd_Stop = 6,
};

/// The code and up to five arguments. The answer is one int32, negative for a failure.
using CommandRecord = std::array<int32_t, 6>;

inline constexpr int32_t noSignal = -1;
inline constexpr uint32_t bytesPerPixel = 3; ///< blue, green, red

struct SharedFrameInfo {
    int32_t valid;      ///< 1: stored in the frame buffer; 0: lost
    uint32_t frame;     ///< counted from 0 at every start, lost frames included
    int32_t signalLine; ///< line within the frame at which the signal input fired, or noSignal
    uint32_t lps;       ///< lines per second; 0 for a lost frame

    bool operator==(const SharedFrameInfo&) const = default;
};
static_assert(sizeof(SharedFrameInfo) == 16);

/// The shape of a frame buffer.
struct Geometry {
    uint32_t width = 0;     ///< pixels per line
    uint32_t height = 0;    ///< lines per frame
    uint32_t size = 0;      ///< slots of the ring
    uint32_t extension = 0; ///< guard slots on each side

    /// Header and all slots; nothing if the buffer would be empty or too large for its 32-bit size word.
    std::optional<uint32_t> totalBytes() const;

    bool operator==(const Geometry&) const = default;
};

} // namespace acq
