// A ZeroMQ socket driven by the main loop.
#pragma once

#include "platform/vorn/loop/loop.hpp"

#include <span>
#include <vector>
#include <zmq.hpp>

namespace vorn::broker {

using Frames = std::vector<zmq::message_t>;

class Socket {
public:
    /// Called from the loop for each message. It must not destroy the socket.
    using Receiver = std::function<void(Frames&)>;

    Socket(zmq::context_t& context, zmq::socket_type type, Receiver receiver);
    ~Socket();

    /// For options, `bind` and `connect`.
    zmq::socket_t& zmq() { return socket_; }
    /// Calls `handler` from the loop whenever one of the socket's TCP connections has ended.
    void onDisconnect(Loop::Task handler);
    /// False if the addressee is gone, or the queue stays full for the socket's send timeout or until one of its
    /// connections ends.
    bool send(std::span<zmq::message_t> frames);
    /// Sends only if the queue has room at once; false if it has not, or the addressee is gone.
    bool offer(std::span<zmq::message_t> frames);
    /// Waits on the calling thread, at most `limit`, for something to receive, and hands it to the receiver at once:
    /// for a caller that has to block the loop. False if nothing came.
    bool receiveWithin(std::chrono::milliseconds limit);

private:
    bool put(std::span<zmq::message_t> frames, bool wait);
    /// Waits until a full queue has room; false after the send timeout, or once a connection has ended.
    bool awaitRoom();
    void receiveSoon();
    void receive();

    zmq::context_t& context_;
    zmq::socket_t socket_;
    Receiver receiver_;
    Watch watch_;
    std::unique_ptr<Socket> monitor_;
    std::shared_ptr<bool> receivePosted_ = std::make_shared<bool>(false); // expires with the socket
};

} // namespace vorn::broker
