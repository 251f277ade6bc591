// What a CAN channel carries and reports: frames, status bits and bit-timing words, the same for every back-end.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace can {

enum class FrameType : uint8_t {
    Data = 0,
    Remote = 1,
    Extended = 2, ///< a data frame with a 29-bit identifier
    ExtendedRemote = 3,
    Status = 0x80, ///< no frame of the bus: the channel's status, its low byte in data byte 3
};

struct Frame {
    uint32_t id = 0;
    FrameType type = FrameType::Data;
    uint8_t length = 0; ///< 0 to 8
    std::array<uint8_t, 8> data{};

    bool operator==(const Frame&) const = default;
};

/// Bits of a channel's status word, which also is the result of every operation: 0 is success.
using Status = uint32_t;

namespace status {
inline constexpr Status Overrun = 0x02;  ///< the controller lost frames
inline constexpr Status BusHeavy = 0x08; ///< error warning or error passive, or a bus error
inline constexpr Status BusOff = 0x10;
inline constexpr Status QueueEmpty = 0x20;   ///< nothing to read
inline constexpr Status QueueOverrun = 0x40; ///< the receive queue was full and frames were dropped
inline constexpr Status TransmitFull = 0x80; ///< the frame was not sent; try again later
inline constexpr Status NotResponding = 0x200;
} // namespace status

/// A status frame reporting `bits`.
Frame statusFrame(Status bits);

/// The bit-timing word for a rate in kbit/s; a rate that is not in the table gets that of 250 kbit/s.
uint16_t bitTimingFor(int kbitPerSecond);
/// The rate in kbit/s that a word of that table stands for; nothing for any other word.
std::optional<int> bitRateOf(uint16_t bitTiming);

} // namespace can
