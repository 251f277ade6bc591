/*
 * Links local ports with those of other processes over a broker line. Local servers are offered to
 * remote clients through `clients_`, and local clients reach remote servers through `servers_`;
 * both send through the shared `outbox_`. Incoming messages are routed to one or the other by the
 * direction in their header.
 */
#include "platform/vorn/remote/exchange.hpp"

#include "platform/vorn/ports/cltp.hpp"
#include "platform/vorn/ports/svrp.hpp"

#include <fmt/format.h>

namespace vorn::remote {

// `outbox_` is declared before `clients_` and `servers_`, which are built on it, so it exists
// before them and outlives them.
Exchange::Exchange(broker::Line& line, std::string nameSpace) : nameSpace_(std::move(nameSpace)), outbox_(line) {
    setTransport(this);
}

Exchange::~Exchange() {
    // Flushed while the object is still the transport and all its members exist.
    outbox_.flush();
    setTransport(nullptr);
}

void Exchange::provided(Svrp& server) {
    // A server whose address is too long is reported and not offered to other processes.
    if (const auto address = publicAddress(server))
        clients_.provide(*address, server);
}

void Exchange::withdrawn(Svrp& server) {
    if (const auto address = publicAddress(server))
        clients_.withdraw(*address, server);
}

std::unique_ptr<Link> Exchange::connect(Cltp& client) {
    const auto address = publicAddress(client);
    return address ? servers_.connect(*address, client) : nullptr;
}

void Exchange::onProvider(const std::string& address, PeerId provider) {
    servers_.setProvider(address, provider);
}

void Exchange::onMessage(PeerId sender, std::string_view message) {
    Reader in(std::as_bytes(std::span(message)));
    try {
        const Header header = Header::read(in);
        if (header.direction == Direction::ToServer)
            clients_.receive(sender, header, in);
        else
            servers_.receive(sender, header, in);
    } catch (const WireError& error) {
        // A message that cannot be decoded ends the connections in both directions, since the
        // failure may come before the direction is known.
        report(fmt::format("the connections with peer {} are ended: {}", sender, error.what()));
        clients_.disconnect(sender);
        servers_.disconnect(sender);
    }
}

void Exchange::onGone(PeerId peer) {
    clients_.disconnect(peer);
    servers_.forget(peer);
}

void Exchange::onLost(const std::string& reason) {
    report("lost the broker: " + reason);
    clients_.dropAll();
    servers_.forgetAll();
}

std::optional<std::string> Exchange::publicAddress(const Port& port) const {
    const std::string& name = port.getName();
    // In name space "lab", "x" becomes "lab/x", while "/x" becomes "x": a leading slash bypasses
    // the name space.
    std::string address = name.starts_with('/') ? name.substr(1) : nameSpace_.empty() ? name : nameSpace_ + '/' + name;
    if (address.size() <= broker::maxTextSize)
        return address;
    report(fmt::format("the address \"{:.40}...\" ({} bytes) is too long to be used between processes", address,
                       address.size()));
    return std::nullopt;
}

} // namespace vorn::remote
