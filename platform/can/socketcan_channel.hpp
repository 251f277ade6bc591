// The channel on a SocketCAN network interface, such as "can0" of a CAN adapter that Linux drives.
#pragma once

#include "platform/can/channel.hpp"

#include <linux/can.h>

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

} // namespace can
