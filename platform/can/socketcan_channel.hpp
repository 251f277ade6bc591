// The channel on a SocketCAN network interface, such as "can0" of a CAN adapter that Linux drives.
#pragma once

#include "platform/can/channel.hpp"

#include <linux/can.h>

#include <optional>
#include <utility>

namespace can {

/// Throws Error(OpenFailed) naming the cause: a kernel without CAN sockets, a missing interface, or an interface
/// whose rate is not the one the bit-timing word stands for.
std::unique_ptr<Channel> openSocketCan(const Route& route, uint16_t bitTiming);

/// A frame as the socket takes it and gives it; a standard identifier keeps its low 11 bits, an extended one 29.
can_frame toSocketFrame(const Frame& frame);
Frame fromSocketFrame(const can_frame& frame);

/// The controller's state that error frames report, as status bits.
class ErrorState {
public:
    /// Takes in one error frame; returns the bits it reports.
    Status take(const can_frame& frame);
    /// BusHeavy and BusOff while the controller is in that state, and the events since the last `report`.
    Status bits() const { return state_ | events_; }
    /// bits(), after which the events are forgotten.
    Status report();
    void noteEvent(Status bits) { events_ |= bits; }

private:
    Status state_ = 0;
    Status events_ = 0;
};

/// What a channel makes of what its socket gives and refuses: the frames for the reader, the status bits, and the
/// filter. Apart from the socket, so that it can be shown without a CAN interface.
class Reception {
public:
    /// One frame from the socket, with the kernel's count of the frames it has dropped for the socket so far. True,
    /// with `frame` filled, when the reader gets it: a frame that passes the filter, or an error frame as a status
    /// frame.
    bool take(const can_frame& got, uint32_t dropped, Frame& frame);
    /// The status bits of a write that the socket refused with this `errno`.
    Status refused(int error);
    /// What a read reports when nothing waits.
    Status empty() const { return errors_.bits() | status::QueueEmpty; }
    /// The status, after which its events are forgotten.
    Status report() { return errors_.report(); }
    /// Widens the range of standard identifiers that pass to cover `first` to `last` as well.
    void filter(uint32_t first, uint32_t last);
    void resetFilter() { filter_.reset(); }

private:
    bool passes(const Frame& frame) const;

    ErrorState errors_;
    uint32_t dropped_ = 0;
    std::optional<std::pair<uint32_t, uint32_t>> filter_;
};

} // namespace can
