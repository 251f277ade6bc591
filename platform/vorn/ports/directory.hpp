// Who in this process provides, and who is attached to, each address.
#pragma once

#include "platform/vorn/ports/link.hpp"

#include <map>
#include <vector>

namespace vorn {

class Directory {
public:
    /// The first provider of an address serves it; the next takes over when that one goes.
    void add(Svrp& server);
    void remove(Svrp& server);
    Svrp* provider(const std::string& address) const;

    void add(Cltp& client);
    void remove(Cltp& client);

    void setTransport(Transport* transport);
    Transport* transport() const { return mTransport; }

private:
    void announce(Svrp& server);
    void wakeClients(const std::string& address);

    std::map<std::string, std::vector<Svrp*>> mServers;
    std::map<std::string, std::vector<Cltp*>> mClients;
    Transport* mTransport = nullptr;
};

Directory& directory();

} // namespace vorn
