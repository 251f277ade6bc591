// The serving side: stands in, at this process's server ports, for the clients of other processes.
#pragma once

#include "platform/vorn/remote/message.hpp"
#include "platform/vorn/remote/outbox.hpp"

#include <map>

namespace vorn::remote {

class FarClients {
public:
    explicit FarClients(Outbox& outbox) : outbox_(outbox) {}
    ~FarClients() { dropAll(); }

    /// `address` is the one that other processes use.
    void provide(const std::string& address, Svrp& server);
    void withdraw(const std::string& address, const Svrp& server);

    /// Throws WireError for a message that can neither be followed nor answered.
    void receive(PeerId sender, const Header& header, Reader& in);
    /// Detaches the peer's clients and tells them so.
    void disconnect(PeerId peer);
    /// Detaches all clients without a word.
    void dropAll();

private:
    class Proxy;
    using Key = std::pair<PeerId, ConnectionId>;

    void attach(const Key& key, const Attachment& wish);
    void drop(const Key& key);

    Outbox& outbox_;
    std::map<std::string, Svrp*> servers_;
    std::map<Key, std::shared_ptr<Proxy>> proxies_;
};

} // namespace vorn::remote
