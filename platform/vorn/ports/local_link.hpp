// The connection between a client and a server of one process.
#pragma once

#include "platform/vorn/ports/cltp.hpp"
#include "platform/vorn/ports/link.hpp"

namespace vorn {

class Session;

class LocalLink final : public Link {
public:
    LocalLink(Cltp& client, Delivery delivery);
    ~LocalLink() override;

    /// Runs the server's attach handlers, which may end the client.
    void connect(Svrp& server);
    /// Drops what is undelivered and detaches from the server.
    void sever();

    bool request(Request request) override;
    void abort() override;
    Box get(std::size_t getter, const void* input) override;
    std::string serverClass() const override;

private:
    class Inbox;

    std::shared_ptr<Inbox> mInbox;
    std::shared_ptr<Session> mSession;
};

} // namespace vorn
