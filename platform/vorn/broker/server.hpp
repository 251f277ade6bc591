// The request broker: a directory of addresses and a relay between processes. It knows nothing of ports or
// interfaces and never looks into a message.
#pragma once

#include "platform/vorn/broker/directory.hpp"
#include "platform/vorn/broker/endpoint.hpp"
#include "platform/vorn/broker/socket.hpp"
#include "platform/vorn/loop/timer.hpp"

#include <unordered_map>

namespace vorn::broker {

struct ServerSettings {
    Endpoint endpoint;
    /// The installation's name, told to every process that joins.
    std::string domain = "srb";
    /// Whether processes that join and leave are logged. Faults always are.
    bool logPeers = true;
    /// A peer that leaves more than this unread is dropped; see `costOf`.
    std::uint64_t maxBacklog = 2 * maxMessageSize;
    /// How many addresses one peer may provide and watch.
    std::size_t maxAddresses = 100'000;
};

/// Serves from the main loop for as long as it exists.
class Server {
public:
    using Log = std::function<void(const std::string& line)>;

    /// Throws `std::runtime_error` if it cannot listen.
    Server(ServerSettings settings, Log log);

private:
    struct Peer {
        PeerId id;
        std::string route; // ZeroMQ's name for the connection
        std::string label;
        std::uint64_t backlog = 0;
        enum { Present, Unreachable, Dropped } state = Present;
    };

    void receive(Frames& frames);
    void greet(const std::string& route, const Envelope& hello);
    void handle(Peer& peer, const Envelope& envelope, zmq::message_t body);
    void provide(Peer& peer, const std::string& address);
    void send(Peer& peer, const Envelope& envelope, zmq::message_t body = {});
    bool transmit(const std::string& route, const Envelope& envelope, zmq::message_t body = {});
    void drop(Peer& peer, const std::string& reason);
    void probe();
    void removeDeparted();

    ServerSettings settings_;
    Log log_;
    std::map<PeerId, Peer> peers_;
    std::unordered_map<std::string, PeerId> routes_;
    PeerId lastId_ = noPeer;
    Directory directory_;

    zmq::context_t context_;
    Socket socket_;
    std::chrono::milliseconds probeDelay_{};
    Timer probeTimer_{[this] { probe(); }};
    // A timer, because it lets what a departed peer has still sent go first.
    Timer removalTimer_{[this] { removeDeparted(); }};
};

} // namespace vorn::broker
