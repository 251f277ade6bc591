/*
 * Runs a channel over a CAN socket, converting frames both ways and turning error frames, drop
 * counts and refused writes into status bits. A read pulls frames from the socket until Reception
 * hands one to the reader or nothing waits. Writes and reads share that one Reception, so a
 * refused write also shows in a later status call. ErrorState keeps lasting conditions apart from
 * one-time events, and reporting clears only the events. The interface's bit rate is compared with
 * the wanted one, not set.
 */
#include "platform/can/socketcan_channel.hpp"

#include "platform/os/can_socket.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <libsocketcan.h>
#include <linux/can/error.h>
#include <system_error>

namespace can {

namespace {

/// The interface's rate in kbit/s; nothing for one without bit timing, such as a virtual interface.
std::optional<uint32_t> interfaceRate(const std::string& interface) {
    can_bittiming timing{};
    if (::can_get_bittiming(interface.c_str(), &timing) != 0 || timing.bitrate == 0)
        return std::nullopt;
    // The kernel gives bit/s, so 500000 becomes 500; the division drops any remainder.
    return timing.bitrate / 1000;
}

std::string openFailure(const std::string& interface, const std::system_error& error) {
    const int code = error.code().value();
    if (code == EAFNOSUPPORT || code == EPROTONOSUPPORT)
        return fmt::format("socketcan:{}: this kernel has no CAN sockets", interface);
    if (code == ENODEV || code == ENXIO)
        return fmt::format("socketcan:{}: there is no such network interface", interface);
    return fmt::format("socketcan:{}: {}", interface, error.what());
}

class SocketCanChannel final : public Channel {
public:
    explicit SocketCanChannel(const std::string& interface) : socket_(interface) {}

    Status write(const Frame& frame) override {
        const int error = socket_.send(toSocketFrame(frame));
        return error == 0 ? 0 : reception_.refused(error);
    }

    Status read(Frame& frame) override {
        // Frames that the filter rejects are consumed here, so one call may take several from the
        // socket before it returns.
        while (true) {
            can_frame got{};
            const auto received = socket_.receive(got);
            // An empty queue reports pending events but does not forget them; status() and
            // resetClient() do.
            if (received.error == EAGAIN || received.error == EWOULDBLOCK)
                return reception_.empty();
            if (received.error != 0)
                return status::NotResponding;
            if (reception_.take(got, received.dropped, frame))
                return 0;
        }
    }

    bool wait(Clock::time_point deadline) override {
        // Rounding up keeps a remainder of 0.3 ms from becoming a wait of zero, which would end
        // before the deadline. A deadline already past gives zero instead of a negative time.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        return os::waitReadable(socket_.descriptor(), std::max(left, std::chrono::milliseconds::zero()));
    }

    Status status() override { return reception_.report(); }

    Status resetClient() override {
        can_frame discarded{};
        while (socket_.receive(discarded).error == 0) {
        }
        // Called for its side effect: pending events are forgotten, while a lasting BusOff or
        // BusHeavy stays.
        reception_.report();
        return 0;
    }

    Status filter(uint32_t first, uint32_t last) override {
        reception_.filter(first, last);
        return 0;
    }

    Status resetFilter() override {
        reception_.resetFilter();
        return 0;
    }

private:
    os::CanSocket socket_;
    Reception reception_;
};

} // namespace

can_frame toSocketFrame(const Frame& frame) {
    const bool extended = frame.type == FrameType::Extended || frame.type == FrameType::ExtendedRemote;
    can_frame sent{};
    // The flag is what tells extended 0x123 from standard 0x123, as the number alone fits both.
    sent.can_id = extended ? (frame.id & CAN_EFF_MASK) | CAN_EFF_FLAG : frame.id & CAN_SFF_MASK;
    if (frame.type == FrameType::Remote || frame.type == FrameType::ExtendedRemote)
        sent.can_id |= CAN_RTR_FLAG;
    sent.len = std::min<uint8_t>(frame.length, 8);
    std::memcpy(sent.data, frame.data.data(), 8);
    return sent;
}

Frame fromSocketFrame(const can_frame& got) {
    const bool extended = got.can_id & CAN_EFF_FLAG;
    const bool remote = got.can_id & CAN_RTR_FLAG;
    // The flags share this word with the identifier, so the mask must strip them.
    Frame frame{.id = got.can_id & (extended ? CAN_EFF_MASK : CAN_SFF_MASK),
                .type = extended ? (remote ? FrameType::ExtendedRemote : FrameType::Extended)
                                 : (remote ? FrameType::Remote : FrameType::Data),
                .length = std::min<uint8_t>(got.len, 8)};
    std::memcpy(frame.data.data(), got.data, 8);
    return frame;
}

Status ErrorState::take(const can_frame& frame) {
    // In an error frame the identifier field holds a set of error classes, and several may be set
    // at once.
    const canid_t kind = frame.can_id & CAN_ERR_MASK;
    Status reported = 0;
    if (kind & CAN_ERR_CRTL) {
        const uint8_t controller = frame.data[1];
        if (controller & (CAN_ERR_CRTL_RX_OVERFLOW | CAN_ERR_CRTL_TX_OVERFLOW))
            reported |= status::Overrun;
        constexpr uint8_t heavy =
            CAN_ERR_CRTL_RX_WARNING | CAN_ERR_CRTL_TX_WARNING | CAN_ERR_CRTL_RX_PASSIVE | CAN_ERR_CRTL_TX_PASSIVE;
        if (controller & heavy) {
            reported |= status::BusHeavy;
            state_ |= status::BusHeavy;
        }
        // Lifts the lasting BusHeavy once the controller is error-active again; a restart does so
        // too.
        if (controller & CAN_ERR_CRTL_ACTIVE)
            state_ &= ~status::BusHeavy;
    }
    // A bus error is momentary: it does not enter state_, so it lasts only until the next report.
    if (kind & (CAN_ERR_BUSERROR | CAN_ERR_PROT))
        reported |= status::BusHeavy;
    if (kind & CAN_ERR_BUSOFF) {
        reported |= status::BusOff;
        state_ |= status::BusOff;
    }
    if (kind & CAN_ERR_RESTARTED)
        state_ &= ~(status::BusOff | status::BusHeavy);
    // Bits already held as state are not events as well. A receive overflow with a transmit
    // warning reports 0x0A: 0x08 goes to state_ and only 0x02 becomes an event.
    events_ |= reported & ~state_;
    return reported;
}

bool Reception::take(const can_frame& got, uint32_t dropped, Frame& frame) {
    // The count is a running total, so any change means new losses: going from 3 to 5 notes one
    // QueueOverrun. This comes before the filter, so the loss is noted even when the frame itself
    // is rejected.
    if (dropped != dropped_) {
        dropped_ = dropped;
        errors_.noteEvent(status::QueueOverrun);
    }
    // Must precede the conversion, which would read the error classes as an identifier. Error
    // frames thereby bypass the filter.
    if (got.can_id & CAN_ERR_FLAG) {
        frame = statusFrame(errors_.take(got));
        return true;
    }
    const Frame received = fromSocketFrame(got);
    if (!passes(received))
        return false;
    frame = received;
    return true;
}

Status Reception::refused(int error) {
    // ENETDOWN and ENODEV: the interface is down or gone; nothing else is expected of a bound socket.
    const Status bits = error == EAGAIN || error == ENOBUFS ? status::TransmitFull : status::NotResponding;
    errors_.noteEvent(bits);
    return bits;
}

// The result is one range, gaps included: 0x180 to 0x1FF and then 0x700 to 0x7FF lets 0x180 to
// 0x7FF pass.
void Reception::filter(uint32_t first, uint32_t last) {
    filter_ =
        filter_ ? std::pair{std::min(filter_->first, first), std::max(filter_->second, last)} : std::pair{first, last};
}

bool Reception::passes(const Frame& frame) const {
    if (!filter_)
        return true;
    // With a filter set, extended frames are rejected even when their number lies in the range.
    const bool standard = frame.type == FrameType::Data || frame.type == FrameType::Remote;
    return standard && frame.id >= filter_->first && frame.id <= filter_->second;
}

Status ErrorState::report() {
    // Must be read before the events are cleared, or the caller would never see them.
    const Status result = bits();
    events_ = 0;
    return result;
}

std::unique_ptr<Channel> openSocketCan(const Route& route, uint16_t bitTiming) {
    const auto wanted = bitRateOf(bitTiming);
    if (!wanted)
        throw Error(ErrorCode::OpenFailed,
                    fmt::format("socketcan:{}: the bit-timing word {:#06x} names no rate", route.target, bitTiming));
    std::unique_ptr<Channel> channel;
    try {
        channel = std::make_unique<SocketCanChannel>(route.target);
    } catch (const std::system_error& error) {
        throw Error(ErrorCode::OpenFailed, openFailure(route.target, error));
    }
    const auto rate = interfaceRate(route.target);
    // An interface whose rate is unknown is accepted with any word of the table. On a mismatch the
    // throw destroys the channel just opened.
    if (rate && *rate != static_cast<uint32_t>(*wanted))
        throw Error(ErrorCode::OpenFailed,
                    fmt::format("socketcan:{}: the interface runs at {} kbit/s, not {}", route.target, *rate, *wanted));
    return channel;
}

} // namespace can
