// A raw SocketCAN socket on one network interface.
#pragma once

#include "platform/os/descriptor.hpp"

#include <chrono>
#include <cstdint>
#include <string>

#include <linux/can.h>

namespace os {

/// Non-blocking, with every error frame of the interface and the kernel's count of frames it dropped for us.
class CanSocket {
public:
    /// Throws `std::system_error`: EAFNOSUPPORT or EPROTONOSUPPORT when the kernel has no CAN sockets, ENODEV when
    /// there is no such interface.
    explicit CanSocket(const std::string& interface);

    /// 0, or the `errno` of the send: EAGAIN or ENOBUFS when the transmit queue is full.
    int send(const can_frame& frame);

    struct Received {
        int error = 0;        ///< 0, or the `errno` of the receive: EAGAIN when nothing waits
        uint32_t dropped = 0; ///< frames the kernel dropped for this socket so far, counted since it was opened
    };
    /// Never blocks; `frame` is filled when `error` is 0.
    Received receive(can_frame& frame);

    int descriptor() const { return fd_.get(); }

private:
    Descriptor fd_;
};

} // namespace os
