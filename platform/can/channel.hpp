// A CAN channel as the programs see it: one named adapter channel, opened at a bit rate, that writes frames and
// reads the frames and status of the bus without blocking. Behind it lies a SocketCAN interface or a virtual bus
// in shared memory, as the variable VORN_CAN maps the name (docs/framework/can.md).
#pragma once

#include "platform/can/frame.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace can {

using Clock = std::chrono::steady_clock;

/// One thread at a time uses a channel; closing it is destroying it.
class Channel {
public:
    virtual ~Channel() = default;

    /// 0 when the frame is on its way, else the status bits that refused it (TransmitFull: try again later).
    virtual Status write(const Frame& frame) = 0;
    /// 0 with the oldest received frame in `frame`, else the status with QueueEmpty when there is none.
    /// Never blocks. Errors of the bus may arrive as frames of type Status.
    virtual Status read(Frame& frame) = 0;
    /// Returns true as soon as a frame is there or the status changed since the previous wait, false when
    /// `deadline` passes first.
    virtual bool wait(Clock::time_point deadline) = 0;
    /// The status bits; the bits that record an event (Overrun, QueueOverrun, TransmitFull after a refused write)
    /// are reported once.
    virtual Status status() = 0;
    /// Empties the receive queue.
    virtual Status resetClient() = 0;
    /// Lets only standard frames from `first` to `last` (0 to 0x7FF) pass, besides status frames; a second call
    /// widens the range to cover both.
    virtual Status filter(uint32_t first, uint32_t last) = 0;
    /// Lets every frame pass again, as after opening.
    virtual Status resetFilter() = 0;
};

enum class Backend { SocketCan, Virtual };

/// Where VORN_CAN sends a channel name.
struct Route {
    std::string channel; ///< "PCI1", "PCI2", "USB1" or "USB2"
    Backend backend;
    std::string target; ///< the network interface, or the name of the virtual bus

    bool operator==(const Route&) const = default;
};

enum class ErrorCode {
    NotMapped = 1,  ///< the name is no channel, or VORN_CAN does not map it
    OpenFailed = 2, ///< a mapped channel cannot be opened
    BadMap = 3,     ///< VORN_CAN cannot be read
};

class Error : public std::runtime_error {
public:
    Error(ErrorCode code, const std::string& text) : std::runtime_error(text), code_(code) {}
    ErrorCode code() const { return code_; }

private:
    ErrorCode code_;
};

/// The channel's route in `map` ("PCI1=socketcan:can0 USB1=virtual:bench"); nothing when the name is none of
/// the four channels (or "USB", which is "USB1") or the map leaves it out. Throws BadMap for a map that cannot be
/// read.
std::optional<Route> routeOf(std::string_view channel, std::string_view map);
/// The same with the map in VORN_CAN.
std::optional<Route> routeOf(std::string_view channel);

/// Throws OpenFailed with the cause. Any word of the bit-timing table may be asked for; SocketCAN accepts only the
/// rate that the interface runs at.
std::unique_ptr<Channel> open(const Route& route, uint16_t bitTiming);
/// Throws NotMapped for a name that leads nowhere, and what routeOf and open(Route) throw.
std::unique_ptr<Channel> open(std::string_view channel, uint16_t bitTiming);

} // namespace can
