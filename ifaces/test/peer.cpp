// The other process of the interface tests: the servers, or with any argument a client of `iipmbuffer`.
#include "ifaces/test/servers.hpp"
#include "platform/vorn/loop/loop.hpp"
#include "platform/vorn/remote/remote_ports.hpp"

int main(int argc, char**) {
    const vorn::RemotePorts remote;
    std::optional<Servers> servers;
    iipmbuffer::Client client;
    if (argc > 1)
        client.attach("iipmbuffer");
    else
        servers.emplace();
    vorn::loop().run();
}
