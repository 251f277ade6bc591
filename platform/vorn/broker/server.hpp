// The request broker: a directory of addresses and a relay between processes. It knows nothing of ports or
// interfaces and never looks into a message.
#pragma once

#include "platform/vorn/broker/directory.hpp"
#include "platform/vorn/broker/endpoint.hpp"
#include "platform/vorn/broker/socket.hpp"
#include "platform/vorn/loop/timer.hpp"

#include <deque>
#include <unordered_map>

namespace vorn::broker {

struct ServerSettings {
    Endpoint endpoint;
    /// The installation's name, told to every process that joins.
    std::string domain = "srb";
    /// Whether processes that join and leave are logged. Faults always are.
    bool logPeers = true;
    /// The most that all peers together may leave unread, in bytes (see `costOf`); beyond it the peer that leaves
    /// the most is dropped.
    std::uint64_t maxBacklog = 2 * maxMessageSize;
    /// How much of what a peer leaves unread is handed to ZeroMQ; the rest waits in the broker, which can free it
    /// when it drops the peer. ZeroMQ keeps what it holds for a connection until the connection ends.
    std::uint64_t maxInFlight = 16 << 20;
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
        std::uint64_t inFlight = 0; ///< handed to ZeroMQ and not yet consumed
        std::uint64_t queued = 0;   ///< the cost of `queue`
        std::deque<std::pair<Envelope, zmq::message_t>> queue;
        enum { Present, Unreachable, Dropped } state = Present;

        std::uint64_t backlog() const { return inFlight + queued; }
    };

    void receive(Frames& frames);
    void greet(const std::string& route, const Envelope& hello);
    void handle(Peer& peer, const Envelope& envelope, zmq::message_t body);
    void provide(Peer& peer, const std::string& address);
    void send(Peer& peer, const Envelope& envelope, zmq::message_t body = {});
    /// Hands ZeroMQ what waits for the peer while less than `maxInFlight` is unconsumed.
    void flush(Peer& peer);
    void hand(Peer& peer, const Envelope& envelope, zmq::message_t body = {});
    bool transmit(const std::string& route, const Envelope& envelope, zmq::message_t body = {});
    void drop(Peer& peer, const std::string& reason);
    /// Drops the peers that leave the most unread until the rest fit under `maxBacklog`.
    void enforceBound();
    /// Ends the session on the broker's side and frees what waits in its queue.
    void leave(Peer& peer, decltype(Peer::state) state);
    void probe();
    void removeDeparted();

    ServerSettings settings_;
    Log log_;
    std::map<PeerId, Peer> peers_;
    std::unordered_map<std::string, PeerId> routes_;
    PeerId lastId_ = noPeer;
    Directory directory_;
    /// What the present peers leave unread together; a peer that is not present holds nothing of it.
    std::uint64_t backlog_ = 0;

    zmq::context_t context_;
    Socket socket_;
    std::chrono::milliseconds probeDelay_{};
    Timer probeTimer_{[this] { probe(); }};
    // A timer, because it lets what a departed peer has still sent go first.
    Timer removalTimer_{[this] { removeDeparted(); }};
};

} // namespace vorn::broker
