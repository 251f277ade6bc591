/*
 * Relays messages between peers, answers their address requests and bounds the unread data.
 * `receive` finds the peer by its route and passes the envelope to `greet` or `handle`. What goes
 * out passes through `send` into the addressee's queue, and `flush` hands it to ZeroMQ while the
 * peer has room in flight; `Consumed` reports make new room. A peer that fails is only marked by
 * `leave`, and a timer later has `removeDeparted` tell the others and erase it, so references to
 * peers stay valid in between.
 */
#include "platform/vorn/broker/server.hpp"

#include "platform/os/heap.hpp"

#include <fmt/format.h>

namespace vorn::broker {

using namespace std::chrono_literals;

namespace {

/// A peer's text must not forge log lines or steer a terminal.
std::string printable(std::string text) {
    // The unsigned parameter matters, since `iscntrl` is undefined for negative values. A name
    // "a\nb" becomes "a?b".
    std::ranges::replace_if(
        text, [](unsigned char c) { return std::iscntrl(c); }, '?');
    return text;
}

} // namespace

Server::Server(ServerSettings settings, Log log)
    : settings_(std::move(settings)),
      log_(std::move(log)),
      directory_([this](PeerId watcher, const std::string& address, PeerId provider) {
          // `at` finds every watcher, because `removeDeparted` makes the directory forget a peer
          // before erasing it.
          send(peers_.at(watcher), {Kind::Provider, provider, address});
      }),
      socket_(context_, zmq::socket_type::router, [this](Frames& frames) { receive(frames); }) {
    // Without this, ZeroMQ silently discards what is sent to a route that is gone, and `hand`
    // could not notice that a peer has left.
    socket_.zmq().set(zmq::sockopt::router_mandatory, true);
    socket_.zmq().set(zmq::sockopt::sndhwm, 0); // `maxBacklog` bounds the queues, in bytes
    socket_.onDisconnect([this] {
        // A delay of 1 ms means that a first ping is already pending, so a burst of disconnects
        // does not postpone it. Otherwise the intervals start over.
        if (std::exchange(probeDelay_, 1ms) != 1ms)
            probeTimer_.arm(probeDelay_);
    });
    try {
        socket_.zmq().bind("tcp://" + settings_.endpoint.text());
    } catch (const zmq::error_t& error) {
        throw std::runtime_error(fmt::format("cannot listen on {}: {}", settings_.endpoint.text(), error.what()));
    }
    log_(fmt::format("domain {}, listening on {}", settings_.domain, settings_.endpoint.text()));
}

void Server::receive(Frames& frames) {
    const std::string route = frames.front().to_string();
    // The frames are route, envelope and body. An envelope exists only if there are three, which
    // is what makes `frames[2]` valid below.
    const auto envelope = frames.size() == 3 ? Envelope::decode(frames[1].to_string_view()) : std::nullopt;
    const auto known = routes_.find(route);
    if (known == routes_.end()) {
        // Anything else is left over from a session that has ended, or comes from a stranger.
        if (envelope && envelope->kind == Kind::Hello)
            greet(route, *envelope);
        return;
    }
    Peer& peer = peers_.at(known->second);
    if (peer.state == Peer::Dropped)
        return;
    if (!envelope)
        return drop(peer, "it sent a malformed envelope");
    handle(peer, *envelope, std::move(frames[2]));
    // Checked after the change, so with a limit of 100000 it is address 100001 that drops the
    // peer. An address both provided and watched counts once.
    if (directory_.countOf(peer.id) > settings_.maxAddresses)
        drop(peer, fmt::format("it uses more than {} addresses", settings_.maxAddresses));
}

void Server::greet(const std::string& route, const Envelope& hello) {
    // Incremented before use, so the first id is 1 and `noPeer` is never given out.
    const PeerId id = ++lastId_;
    // Entered before the version check, so that a refused peer gets its `Bye` and is cleared away
    // like any other.
    routes_[route] = id;
    Peer& peer = peers_[id] = {id, route, fmt::format("peer {} ({})", id, printable(hello.text))};
    if (hello.number != protocolVersion)
        return drop(peer, fmt::format("it speaks protocol version {}, not {}", hello.number, protocolVersion));
    if (settings_.logPeers)
        log_(peer.label + " joined");
    // The domain is cut because `Envelope::decode` refuses a longer text.
    send(peer, {Kind::Welcome, id, settings_.domain.substr(0, maxTextSize)});
}

void Server::handle(Peer& peer, const Envelope& envelope, zmq::message_t body) {
    switch (envelope.kind) {
    case Kind::Provide: return provide(peer, envelope.text);
    case Kind::Withdraw: return directory_.withdraw(peer.id, envelope.text);
    case Kind::Watch: return directory_.watch(peer.id, envelope.text);
    case Kind::Unwatch: return directory_.unwatch(peer.id, envelope.text);
    // The number changes its meaning on the way: if peer 3 sends a message with number 5, peer 5
    // receives it with number 3.
    case Kind::Piece:
    case Kind::Message:
        // If the addressee has left, the sender's `Gone` is on its way.
        if (const auto addressee = peers_.find(envelope.number); addressee != peers_.end())
            send(addressee->second, {envelope.kind, peer.id}, std::move(body));
        return;
    case Kind::Consumed:
        // Keeps the unsigned subtractions below from wrapping around.
        if (envelope.number > peer.inFlight)
            return drop(peer, "it claims to have read more than it was sent");
        peer.inFlight -= envelope.number;
        backlog_ -= envelope.number;
        return flush(peer);
    default: return drop(peer, fmt::format("it sent an envelope of kind {}", static_cast<int>(envelope.kind)));
    }
}

void Server::provide(Peer& peer, const std::string& address) {
    if (const PeerId provider = directory_.provide(peer.id, address); provider != peer.id)
        log_(fmt::format("{} is a second provider of '{}', which {} serves", peer.label, printable(address),
                         peers_.at(provider).label));
}

void Server::send(Peer& peer, const Envelope& envelope, zmq::message_t body) {
    if (peer.state != Peer::Present)
        return;
    const std::uint64_t cost = costOf(body.size());
    peer.queue.emplace_back(envelope, std::move(body));
    peer.queued += cost;
    backlog_ += cost;
    // This may drop `peer` itself; `flush` then finds it no longer present and does nothing.
    enforceBound();
    flush(peer);
}

void Server::flush(Peer& peer) {
    // The limit is tested before each envelope, so the last one may overshoot it. The state is
    // tested again each time because `hand` may find the peer gone.
    while (peer.state == Peer::Present && !peer.queue.empty() && peer.inFlight < settings_.maxInFlight) {
        auto [envelope, body] = std::move(peer.queue.front());
        peer.queue.pop_front();
        const std::uint64_t cost = costOf(body.size());
        peer.queued -= cost;
        // `hand` adds the same cost back as in flight, so moving an envelope out of the queue
        // leaves the total unchanged.
        backlog_ -= cost;
        hand(peer, envelope, std::move(body));
    }
}

void Server::hand(Peer& peer, const Envelope& envelope, zmq::message_t body) {
    const std::uint64_t cost = costOf(body.size());
    // Charged before sending, so that on failure `leave` takes back exactly what was added.
    peer.inFlight += cost;
    backlog_ += cost;
    if (transmit(peer.route, envelope, std::move(body)))
        return;
    leave(peer, Peer::Unreachable);
    if (settings_.logPeers)
        log_(peer.label + " left");
}

void Server::enforceBound() {
    // `backlog_` is the sum over present peers, so while it is too high there is one to drop, and
    // each drop lowers it. Of equals, the lowest id goes.
    while (backlog_ > settings_.maxBacklog) {
        Peer* largest = nullptr;
        for (auto& [id, peer] : peers_)
            if (peer.state == Peer::Present && (!largest || peer.backlog() > largest->backlog()))
                largest = &peer;
        drop(*largest, fmt::format("it has stopped reading, {} bytes are waiting", largest->backlog()));
    }
}

void Server::leave(Peer& peer, decltype(Peer::state) state) {
    if (peer.state == Peer::Present)
        backlog_ -= peer.backlog();
    peer.queue.clear();
    peer.inFlight = peer.queued = 0;
    peer.state = state;
    // Removal is put off because callers still hold references to peers, or are walking `peers_`
    // or an entry's watchers.
    removalTimer_.arm(0);
}

bool Server::transmit(const std::string& route, const Envelope& envelope, zmq::message_t body) {
    std::array frames{zmq::message_t(route), zmq::message_t(envelope.encode()), std::move(body)};
    return socket_.send(frames);
}

void Server::drop(Peer& peer, const std::string& reason) {
    log_(fmt::format("{} is disconnected: {}", peer.label, reason));
    // Sent past the queue, where it would wait behind everything unread. The result does not
    // matter, as the peer leaves either way.
    transmit(peer.route, {.kind = Kind::Bye, .text = reason});
    leave(peer, Peer::Dropped);
}

// ZeroMQ reports that a connection has ended, but not which, and a moment before sending to it fails. So everybody
// is pinged at growing intervals.
void Server::probe() {
    // Past the queue, so that a peer whose share of ZeroMQ's queue is full is found gone as well.
    for (auto& [id, peer] : peers_)
        if (peer.state == Peer::Present)
            hand(peer, {Kind::Ping});
    // ZeroMQ frees what it held for a connection when the connection ends; the heap would keep it.
    os::releaseFreedMemory();
    // The pings follow after 1, 4, 16, 64, 256 and 1024 ms; then the delay is 4096 ms and the
    // series ends.
    probeDelay_ *= 4;
    if (probeDelay_ < 2s)
        probeTimer_.arm(probeDelay_);
}

void Server::removeDeparted() {
    // Collected first, since erasing would upset the walk. Peers that fail during the sends below
    // are not in the list; `leave` arms the timer again for them.
    std::vector<PeerId> departed;
    for (const auto& [id, peer] : peers_)
        if (peer.state != Peer::Present)
            departed.push_back(id);
    // `Gone` is queued before `forget` announces successors, so a watcher learns of the loss
    // before it hears of the new provider. The route must be erased while the peer that holds its
    // name still exists.
    for (const PeerId id : departed) {
        for (auto& [otherId, other] : peers_)
            send(other, {Kind::Gone, id});
        directory_.forget(id);
        routes_.erase(peers_.at(id).route);
        peers_.erase(id);
    }
    // What waited for them is freed, but the heap would keep it.
    if (!departed.empty())
        os::releaseFreedMemory();
}

} // namespace vorn::broker
