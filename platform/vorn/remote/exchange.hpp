// Joins the ports of this process to the broker: the process's transport for as long as it exists.
#pragma once

#include "platform/vorn/ports/port.hpp"
#include "platform/vorn/remote/far_clients.hpp"
#include "platform/vorn/remote/far_servers.hpp"

namespace vorn::remote {

class Exchange final : public Transport, public broker::Listener {
public:
    Exchange(broker::Line& line, std::string nameSpace);
    ~Exchange() override;

    void provided(Svrp& server) override;
    void withdrawn(Svrp& server) override;
    std::unique_ptr<Link> connect(Cltp& client) override;

    void onProvider(const std::string& address, PeerId provider) override;
    void onMessage(PeerId sender, std::string_view message) override;
    void onGone(PeerId peer) override;
    void onLost(const std::string& reason) override;

private:
    /// The port's address as other processes know it; nothing if it is too long for the broker.
    std::optional<std::string> publicAddress(const Port& port) const;

    std::string nameSpace_;
    Outbox outbox_;
    FarClients clients_{outbox_};
    FarServers servers_{outbox_};
};

} // namespace vorn::remote
