#include "platform/vorn/broker/socket.hpp"

#include "platform/os/heap.hpp"
#include "platform/vorn/broker/envelope.hpp"

#include <fmt/format.h>

namespace vorn::broker {

namespace {

/// Messages per turn, after which the rest of the loop gets its own.
constexpr int batchSize = 256;
/// How long the other computer may stay silent. Its kernel answers, so a busy process is never taken for dead.
constexpr int silenceLimitMs = 3000;

template <class Call>
auto despiteSignals(Call call) {
    for (;;) {
        try {
            return call();
        } catch (const zmq::error_t& error) {
            if (error.num() != EINTR)
                throw;
        }
    }
}

} // namespace

Socket::Socket(zmq::context_t& context, zmq::socket_type type, Receiver receiver)
    : context_(context),
      socket_(context, type),
      receiver_(std::move(receiver)),
      watch_(socket_.get(zmq::sockopt::fd), [this] { receive(); }) {
    os::keepFreedMemory();
    socket_.set(zmq::sockopt::linger, 0);
    socket_.set(zmq::sockopt::maxmsgsize, static_cast<std::int64_t>(maxPieceSize));
    socket_.set(zmq::sockopt::tcp_keepalive, 1);
    socket_.set(zmq::sockopt::tcp_keepalive_idle, 1);
    socket_.set(zmq::sockopt::tcp_keepalive_intvl, 1);
    socket_.set(zmq::sockopt::tcp_maxrt, silenceLimitMs);
    receiveSoon();
}

Socket::~Socket() {
    if (monitor_) // ZeroMQ's thread would block on reporting to a monitor that is gone
        zmq_socket_monitor(socket_.handle(), nullptr, 0);
}

void Socket::onDisconnect(Loop::Task handler) {
    static std::uint64_t monitors = 0;
    const auto address = fmt::format("inproc://monitor{}", ++monitors);
    if (zmq_socket_monitor(socket_.handle(), address.c_str(), ZMQ_EVENT_DISCONNECTED) < 0)
        throw zmq::error_t();
    monitor_ = std::make_unique<Socket>(context_, zmq::socket_type::pair, [handler](Frames&) { handler(); });
    monitor_->zmq().set(zmq::sockopt::rcvhwm, 0);
    monitor_->zmq().connect(address);
}

bool Socket::send(std::span<zmq::message_t> frames) {
    return put(frames, true);
}

bool Socket::offer(std::span<zmq::message_t> frames) {
    return put(frames, false);
}

// ZeroMQ takes the later frames of a message whenever it has taken the first, so only the first may have to wait.
bool Socket::put(std::span<zmq::message_t> frames, bool wait) {
    receiveSoon();
    try {
        for (auto& frame : frames) {
            const auto flags = (&frame == &frames.back() ? zmq::send_flags::none : zmq::send_flags::sndmore) |
                               zmq::send_flags::dontwait;
            while (!despiteSignals([&] { return socket_.send(frame, flags); }))
                if (!wait || !awaitRoom())
                    return false;
        }
    } catch (const zmq::error_t& error) {
        if (error.num() != EHOSTUNREACH)
            throw;
        return false;
    }
    return true;
}

// Waiting on the monitor too lets a full queue to a peer that has gone end at once, rather than after the send
// timeout: a process whose broker ended with it withdraws all of its addresses on the way out.
bool Socket::awaitRoom() {
    std::array<zmq::pollitem_t, 2> items{{{socket_.handle(), 0, ZMQ_POLLOUT, 0}, {nullptr, 0, ZMQ_POLLIN, 0}}};
    if (monitor_)
        items[1].socket = monitor_->socket_.handle();
    const std::chrono::milliseconds limit{socket_.get(zmq::sockopt::sndtimeo)};
    if (despiteSignals([&] { return zmq::poll(items.data(), monitor_ ? 2 : 1, limit); }) == 0)
        return false;
    if (items[1].revents & ZMQ_POLLIN) {
        monitor_->receive();
        return false;
    }
    return true;
}

bool Socket::receiveWithin(std::chrono::milliseconds limit) {
    std::array<zmq::pollitem_t, 2> items{{{socket_.handle(), 0, ZMQ_POLLIN, 0}, {nullptr, 0, ZMQ_POLLIN, 0}}};
    if (monitor_)
        items[1].socket = monitor_->socket_.handle();
    try {
        if (zmq::poll(items.data(), monitor_ ? 2 : 1, limit) == 0)
            return false;
    } catch (const zmq::error_t& error) {
        if (error.num() != EINTR)
            throw;
        return false;
    }
    if (items[0].revents & ZMQ_POLLIN)
        receive();
    if (items[1].revents & ZMQ_POLLIN)
        monitor_->receive();
    return true;
}

// ZeroMQ's descriptor signals only changes, and any call on the socket may swallow the signal. So each use of
// the socket must be followed by reading until there is nothing left.
void Socket::receiveSoon() {
    if (std::exchange(*receivePosted_, true))
        return;
    loop().post([this, weak = std::weak_ptr(receivePosted_)] {
        if (const auto posted = weak.lock(); posted && std::exchange(*posted, false))
            receive();
    });
}

void Socket::receive() {
    Frames frames;
    for (int count = 0; count < batchSize;) {
        auto& frame = frames.emplace_back();
        if (!despiteSignals([&] { return socket_.recv(frame, zmq::recv_flags::dontwait); })) {
            *receivePosted_ = false;
            return;
        }
        if (frame.more())
            continue;
        receiver_(frames);
        frames.clear();
        ++count;
    }
    receiveSoon();
}

} // namespace vorn::broker
