// The asking side: stands in, at this process's client ports, for the servers of other processes.
#pragma once

#include "platform/vorn/loop/timer.hpp"
#include "platform/vorn/remote/message.hpp"
#include "platform/vorn/remote/outbox.hpp"

#include <map>

namespace vorn::remote {

/// Nothing here runs a client's handler: events are posted, in the order in which they came.
class FarServers {
public:
    explicit FarServers(Outbox& outbox) : outbox_(outbox) {}

    /// `address` is the one that other processes use. The link must not outlive this object.
    std::unique_ptr<Link> connect(const std::string& address, Cltp& client);

    void setProvider(const std::string& address, PeerId provider);
    void receive(PeerId sender, const Header& header, Reader& in);
    /// Ends the connections to the peer; they are made again for as long as it is their provider.
    void disconnect(PeerId peer);
    /// The peer provides nothing any more.
    void forget(PeerId peer);
    void forgetAll();

private:
    class Proxy;

    struct Address {
        PeerId provider = broker::noPeer;
        std::vector<Proxy*> proxies;
    };

    void retry();

    Outbox& outbox_;
    std::map<std::string, Address> addresses_;
    std::map<ConnectionId, Proxy*> connections_;
    ConnectionId lastConnection_ = 0;
    Timer retryTimer_{[this] { retry(); }};
};

} // namespace vorn::remote
