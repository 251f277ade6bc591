#include "platform/vorn/ports/directory.hpp"

#include "platform/vorn/ports/cltp.hpp"
#include "platform/vorn/ports/svrp.hpp"

#include <fmt/core.h>

namespace vorn {
namespace {

template <class P>
void eraseFrom(std::map<std::string, std::vector<P*>>& ports, P& port) {
    const auto entry = ports.find(port.getName());
    std::erase(entry->second, &port);
    if (entry->second.empty())
        ports.erase(entry);
}

} // namespace

void Directory::add(Svrp& server) {
    auto& providers = mServers[server.getName()];
    providers.push_back(&server);
    if (providers.size() == 1)
        announce(server);
    else
        fmt::print(stderr, "port \"{}\" is provided twice in this process; the first one serves\n", server.getName());
}

void Directory::remove(Svrp& server) {
    const bool served = provider(server.getName()) == &server;
    if (served && mTransport && server.interface().remote)
        mTransport->withdrawn(server);
    eraseFrom(mServers, server);
    if (!served)
        return;
    if (Svrp* next = provider(server.getName()))
        announce(*next);
    else
        wakeClients(server.getName());
}

Svrp* Directory::provider(const std::string& address) const {
    const auto entry = mServers.find(address);
    return entry == mServers.end() ? nullptr : entry->second.front();
}

void Directory::add(Cltp& client) {
    mClients[client.getName()].push_back(&client);
}

void Directory::remove(Cltp& client) {
    eraseFrom(mClients, client);
}

void Directory::announce(Svrp& server) {
    if (mTransport && server.interface().remote)
        mTransport->provided(server);
    wakeClients(server.getName());
}

void Directory::wakeClients(const std::string& address) {
    if (const auto entry = mClients.find(address); entry != mClients.end())
        for (Cltp* client : entry->second)
            client->resolveSoon();
}

void Directory::setTransport(Transport* transport) {
    for (const auto& [address, clients] : mClients) {
        for (Cltp* client : clients) {
            if (!client->mLinkIsLocal)
                client->dropLink();
            client->resolveSoon();
        }
    }
    mTransport = transport;
    for (const auto& [address, providers] : mServers)
        announce(*providers.front());
}

Directory& directory() {
    // Never destroyed: ports in static objects may end after it otherwise.
    static auto& instance = *new Directory;
    return instance;
}

void setTransport(Transport* transport) {
    directory().setTransport(transport);
}

Svrp* findProvider(const std::string& address) {
    return directory().provider(address);
}

} // namespace vorn
